/*
 * Works out how a button looks from its style and its momentary state, without touching a widget.
 * chromeLook() picks the function for the style held in the variant, and that function fills a
 * ChromeLook with the help of the shared fill, shadow and press-scale rules. blendLooks() then
 * mixes two finished looks for a transition, with mixColors() doing the colours.
 */
#include "ui/kit/buttonstyles.h"

#include "ui/kit/palette.h"

#include <algorithm>
#include <type_traits>

namespace {

// Replaces the colour's own alpha rather than multiplying it.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor srgb(qreal red, qreal green, qreal blue, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

struct Gradient
{
    QColor start;
    QColor end;
};

// The call-to-action fill; its hovered stops follow the pointer alone, even
// on a disabled button.
Gradient accentGradient(bool hovered, qreal opacity)
{
    if (hovered)
        return {srgb(0.24, 0.76, 1.0, opacity), srgb(0.07, 0.59, 0.86, opacity)};
    return {srgb(0.17, 0.72, 0.97, opacity), srgb(0.05, 0.53, 0.78, opacity)};
}

// Two equal stops make a plain fill, so plain and gradient fills can be blended stop by stop.
void setFill(ChromeLook &look, const QColor &color)
{
    look.fillStart = color;
    look.fillEnd = color;
}

void setFill(ChromeLook &look, const Gradient &gradient)
{
    look.fillStart = gradient.start;
    look.fillEnd = gradient.end;
}

// White text on the accent gradient: the accent and primary buttons alike.
void setCallToAction(ChromeLook &look, const ChromeState &state, qreal pressedOpacity)
{
    look.text = Qt::white;
    // Pressing only thins the gradient; the choice of stops still depends on hover alone.
    setFill(look, accentGradient(state.hovered, state.pressed ? pressedOpacity : 1.0));
    look.border = withAlpha(Qt::white, 0.18);
}

// Only an enabled call-to-action button casts its accent shadow.
void setAccentShadow(ChromeLook &look, const ChromeState &state, bool callToAction)
{
    const bool shadowed = callToAction && state.enabled;
    // Without a shadow the colour is transparent but the blur and offset are still set, so a blend
    // between the two states fades the shadow by its colour.
    look.shadow = shadowed ? srgb(0.05, 0.53, 0.78, state.hovered ? 0.34 : 0.22) : QColor(Qt::transparent);
    look.shadowBlur = state.hovered ? 8 : 5;
    look.shadowOffset = QPointF(0, 2);
}

// The shrink needs an enabled, pressed button and motion that is not reduced; otherwise the scale
// is 1.
qreal pressScale(const ChromeState &state)
{
    return state.enabled && state.pressed && !state.reduceMotion ? 0.97 : 1.0;
}

ChromeLook quivLook(const QuivButtonStyle &style, const ChromeState &state)
{
    // Hover counts for the plain variant only while the button is enabled. The accent fill reads
    // state.hovered directly instead.
    const bool live = state.hovered && state.enabled;
    ChromeLook look;
    look.pixelSize = style.compact ? 12 : 13;
    look.weight = style.accent ? QFont::DemiBold : QFont::Medium;
    look.horizontalPadding = style.compact ? 11 : 15;
    look.minimumHeight = style.compact ? 28 : 34;
    look.shape = ChromeLook::Shape::Rounded;
    look.radius = 9;
    look.borderWidth = 0.8;
    if (style.accent) {
        setCallToAction(look, state, 0.85);
    } else {
        look.text = live ? Palette::deep() : Palette::ink();
        // Pressed is tested before hover, because a pressed button is normally hovered as well and
        // the stronger fill has to win.
        if (state.pressed)
            setFill(look, Palette::wash());
        else if (live)
            setFill(look, withAlpha(Palette::wash(), 0.75));
        else
            setFill(look, Palette::control());
        look.border = live ? withAlpha(Palette::accent(), 0.68) : Palette::border();
    }
    setAccentShadow(look, state, style.accent);
    look.opacity = state.enabled ? 1.0 : 0.42;
    look.scale = pressScale(state);
    return look;
}

ChromeLook pillLook(const PillButtonStyle &style, const ChromeState &state)
{
    const bool live = state.hovered && state.enabled;
    ChromeLook look;
    look.pixelSize = style.compact ? 12 : 13;
    look.weight = QFont::DemiBold;
    look.horizontalPadding = style.compact ? 11 : 14;
    look.minimumHeight = style.compact ? 27 : 31;
    look.text = Palette::deep();
    if (state.pressed)
        setFill(look, withAlpha(Palette::accent(), 0.24));
    else if (live)
        setFill(look, withAlpha(Palette::accent(), 0.18));
    else
        setFill(look, Palette::wash());
    look.shape = ChromeLook::Shape::Capsule;
    look.borderWidth = 0.85;
    // The border follows hover alone, so pressing changes the fill but not the outline.
    look.border = withAlpha(Palette::accent(), live ? 0.75 : 0.28);
    look.hitShapeOnly = true;
    look.shadow = Qt::transparent;
    look.opacity = state.enabled ? 1.0 : 0.42;
    look.scale = pressScale(state);
    return look;
}

ChromeLook lookupLook(const LookupButtonStyle &style, const ChromeState &state)
{
    const bool live = state.hovered && state.enabled;
    ChromeLook look;
    look.pixelSize = style.small ? 11 : 12;
    look.weight = style.primary ? QFont::DemiBold : QFont::Medium;
    look.oneLine = true;
    // The tight padding of 6 needs both small and expands; a small button that does not expand
    // keeps 10.
    if (style.primary)
        look.horizontalPadding = 15;
    else
        look.horizontalPadding = style.small && style.expands ? 6 : 10;
    look.expands = style.expands;
    look.fixedWidth = style.fixedWidth;
    look.exactHeight = style.small ? 28 : 34;
    // The minimum repeats the exact height, so both fields give the same answer: 28 when small,
    // else 34.
    look.minimumHeight = *look.exactHeight;
    look.shape = ChromeLook::Shape::Rounded;
    look.radius = 9;
    look.hitShapeOnly = true;
    look.borderWidth = 0.85;
    if (style.primary) {
        setCallToAction(look, state, 0.84);
    } else {
        look.text = Palette::deep();
        // Pressed comes first here too: 0.78 when pressed, 1.0 when hovered and enabled, 0.88 at
        // rest.
        const qreal opacity = state.pressed ? 0.78 : live ? 1.0 : 0.88;
        setFill(look, withAlpha(Palette::wash(), opacity));
        look.border = withAlpha(Palette::accent(), live ? 0.75 : 0.28);
    }
    setAccentShadow(look, state, style.primary);
    look.opacity = state.enabled ? 1.0 : 0.43;
    look.scale = pressScale(state);
    return look;
}

// Enabled and reduceMotion are not consulted here. Opacity and scale keep their default of 1, so a
// row shows its state through fill, text, weight and bar only.
ChromeLook sidebarLook(const SidebarRowStyle &style, const ChromeState &state)
{
    ChromeLook look;
    // Zero leaves the size to the caller's font.
    look.pixelSize = 0;
    look.weight = style.selected ? QFont::DemiBold : QFont::Normal;
    look.horizontalPadding = 8;
    look.minimumHeight = SidebarRowStyle::height;
    look.expands = true;
    look.centred = false;
    look.oneLine = true;
    look.text = style.selected ? Palette::deep() : Palette::ink();
    // A selected row keeps the full wash whether or not it is hovered.
    if (style.selected || state.pressed)
        setFill(look, Palette::wash());
    else if (state.hovered)
        setFill(look, withAlpha(Palette::wash(), 0.55));
    else
        setFill(look, QColor(Qt::transparent));
    look.shape = ChromeLook::Shape::Rounded;
    look.radius = 8;
    look.border = Qt::transparent;
    look.shadow = Qt::transparent;
    look.barWidth = 3;
    // Bar width and spacing are the same for every row; only height and opacity drop to 0 when
    // unselected. A blend can therefore grow or shrink the bar without its width jumping.
    look.barHeight = style.selected ? 16 : 0;
    look.barOpacity = style.selected ? 1 : 0;
    look.barSpacing = 7;
    return look;
}

// Does not clamp t, so a value outside 0 to 1 runs past the ends; callers that can't allow that
// clamp first.
qreal mixReal(qreal from, qreal to, qreal t)
{
    return from + (to - from) * t;
}

} // namespace

// The branches are chosen at compile time, and the last one takes whatever is left, now
// SidebarRowStyle. A style added to ButtonStyle needs a branch of its own before it.
ChromeLook chromeLook(const ButtonStyle &style, const ChromeState &state)
{
    return std::visit(
        [&state](const auto &s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, QuivButtonStyle>)
                return quivLook(s, state);
            else if constexpr (std::is_same_v<S, PillButtonStyle>)
                return pillLook(s, state);
            else if constexpr (std::is_same_v<S, LookupButtonStyle>)
                return lookupLook(s, state);
            else
                return sidebarLook(s, state);
        },
        style);
}

QColor mixColors(const QColor &from, const QColor &to, qreal t)
{
    t = std::clamp(t, 0.0, 1.0);
    // An invalid colour, such as a look's unset field, counts as fully transparent.
    const QColor a = from.isValid() ? from.toRgb() : QColor(Qt::transparent);
    const QColor b = to.isValid() ? to.toRgb() : QColor(Qt::transparent);
    const qreal alpha = mixReal(a.alphaF(), b.alphaF(), t);
    // Returning here also keeps channel() from dividing by zero.
    if (alpha <= 0)
        return QColor(0, 0, 0, 0);
    auto channel = [&](qreal ca, qreal cb) {
        // Each channel is weighted by its alpha, mixed, then divided by the mixed alpha. From
        // transparent to opaque red at t = 0.5, alpha is 0.5 and red is 0.5 / 0.5 = 1, so the
        // colour stays pure red at half strength instead of darkening.
        return std::clamp(mixReal(ca * a.alphaF(), cb * b.alphaF(), t) / alpha, 0.0, 1.0);
    };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                            float(channel(a.blueF(), b.blueF())), float(alpha));
}

ChromeLook blendLooks(const ChromeLook &from, const ChromeLook &to, qreal t)
{
    // Fields that are not mixed below, such as weight, padding, shape and radius, switch from one
    // end to the other at the halfway point; t = 0.5 already takes `to`.
    ChromeLook look = t < 0.5 ? from : to;
    look.text = mixColors(from.text, to.text, t);
    look.fillStart = mixColors(from.fillStart, to.fillStart, t);
    look.fillEnd = mixColors(from.fillEnd, to.fillEnd, t);
    look.border = mixColors(from.border, to.border, t);
    look.shadow = mixColors(from.shadow, to.shadow, t);
    look.shadowBlur = mixReal(from.shadowBlur, to.shadowBlur, std::clamp(t, 0.0, 1.0));
    look.opacity = mixReal(from.opacity, to.opacity, std::clamp(t, 0.0, 1.0));
    // Left unclamped for the overshoot: from 0.97 to 1.0 at t = 1.1 gives 1.003.
    look.scale = mixReal(from.scale, to.scale, t);
    // Overshoot may lengthen the bar, but a shrinking one must not go negative: from 16 to 0 at t
    // = 1.1 would give -1.6, and is held at 0.
    look.barHeight = std::max(0.0, mixReal(from.barHeight, to.barHeight, t));
    look.barOpacity = mixReal(from.barOpacity, to.barOpacity, std::clamp(t, 0.0, 1.0));
    return look;
}
