#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>

#include <optional>
#include <variant>

// The four looks of the application's buttons. Each is a small value the
// caller fills in; StyledButton draws it. Sizes are device-independent
// pixels.

// The themed rectangular button; `accent` is the call-to-action variant.
struct QuivButtonStyle
{
    bool accent = false;
    bool compact = false;
};

// The small capsule button for secondary actions.
struct PillButtonStyle
{
    bool compact = false;
};

// The fixed-height action button of the sidebar and the word page.
// `expands` fills the row; a `fixedWidth` wins over `expands`.
struct LookupButtonStyle
{
    bool primary = false;
    bool small = false;
    bool expands = false;
    std::optional<int> fixedWidth;
};

// One selectable row of the sidebar lists and the settings page list.
struct SidebarRowStyle
{
    // The minimum height of one row; the sidebar pages its lists by it.
    static constexpr int height = 33;
    bool selected = false;
};

using ButtonStyle = std::variant<QuivButtonStyle, PillButtonStyle, LookupButtonStyle, SidebarRowStyle>;

// What a chrome looks like in one state: everything the painter needs. Pure
// data, so the rules can be checked without a widget.
struct ChromeState
{
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool reduceMotion = false;
};

struct ChromeLook
{
    enum class Shape { Rounded, Capsule, Rectangle };

    int pixelSize = 0;          // 0: the caller's font size
    QFont::Weight weight = QFont::Normal;
    int horizontalPadding = 0;
    int minimumHeight = 0;
    std::optional<int> exactHeight;
    std::optional<int> fixedWidth;
    bool expands = false;       // takes the full width offered
    bool centred = true;        // label centred, else leading
    bool oneLine = false;       // the label is elided rather than grown

    QColor text;
    // A diagonal gradient from the top-left to the bottom-right corner; a
    // plain fill has two equal stops.
    QColor fillStart;
    QColor fillEnd;
    QColor border;
    qreal borderWidth = 0;
    Shape shape = Shape::Rounded;
    qreal radius = 0;
    bool hitShapeOnly = false;  // clicks outside the shape's curve miss

    QColor shadow;              // transparent: no shadow
    qreal shadowBlur = 0;
    QPointF shadowOffset;

    qreal opacity = 1;
    qreal scale = 1;

    // The sidebar row's selection bar (0 × 0 elsewhere).
    qreal barWidth = 0;
    qreal barHeight = 0;
    qreal barOpacity = 0;
    qreal barSpacing = 0;
};

ChromeLook chromeLook(const ButtonStyle &style, const ChromeState &state);

// The look between two states, `t` of the way from `from` to `to`. Colours
// mix with premultiplied alpha and stay within the two ends; sizes follow
// `t` as given, so a spring's overshoot shows in the scale.
ChromeLook blendLooks(const ChromeLook &from, const ChromeLook &to, qreal t);

// Colour mix with premultiplied alpha (a clear end only fades the other).
QColor mixColors(const QColor &from, const QColor &to, qreal t);
