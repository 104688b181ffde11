#pragma once

#include <QMargins>
#include <QRectF>

class QColor;
class QLineEdit;
class QScrollArea;
class QScrollBar;
class QPainter;
class QWidget;

// The common look of input controls: a rounded, filled and outlined surface.
// Corner radius, in device-independent pixels.
constexpr qreal controlSurfaceRadius = 8;
constexpr qreal controlSurfaceBorderWidth = 0.65;
// The gap between a framed field's edge and its text.
constexpr int inputFrameTextInset = 10;

// Paints a rounded panel: `fill` over the whole shape and a `borderWidth`
// outline in `border` drawn inside its edge. A clear fill or border is left
// out. The painter's state is kept.
void paintRoundedPanel(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
                       qreal borderWidth);

// Paints the surface into `rect`: Palette::control() fill, Palette::border()
// outline inside the edge.
void paintControlSurface(QPainter &painter, const QRectF &rect);

// Paints Palette::paper() behind `widget` (a sheet's own background),
// following the appearance while the widget lives.
void paperBackground(QWidget *widget);

// Gives `widget` the surface behind its own painting. The surface is the
// widget's own background, so a click on its outline still reaches the
// widget. Follows the appearance while the widget lives.
void controlSurface(QWidget *widget);

// The complete chrome of a single-line field (plain, password): no native
// frame, text 10 pixels from either side, exactly `height` high with the
// text centred, the control surface, and no focus ring.
void inputFrame(QLineEdit *field, int height);

// The kit's vertical scroll bar: a slim thumb in the palette's colours, no
// arrows and no track, instead of the platform's bar, which stands out in
// our surfaces and stays light in the dark. `width` is the bar's; `margins`
// keep the thumb off the bar's edges. Follows the appearance while the bar
// lives.
struct SlimScrollBar
{
    int width = 8;
    QMargins margins{0, 4, 2, 4};
    int minimumThumb = 24;

    friend bool operator==(const SlimScrollBar &, const SlimScrollBar &) = default;
};
void slimScrollBar(QScrollBar *bar, SlimScrollBar look = {});

// A vertically scrolling area in the kit's look: no frame, no horizontal
// bar, the slim scroll bar, and whatever lies behind it showing through (the
// viewport and the content fill nothing). The content may come later, through
// setScrollerContent().
QScrollArea *verticalScroller(QWidget *parent, QWidget *content = nullptr);
void setScrollerContent(QScrollArea *scroller, QWidget *content);

// Gives a frameless field over a painted surface our colours: no fill of
// its own, Palette::ink() text and a Palette::muted() placeholder, kept as
// the appearance changes.
void plainFieldColours(QLineEdit *field);

// Asks that `widget` show no focus effect of the platform style: the kit's
// own controls draw their own mark, and only for keyboard focus.
void noFocusRing(QWidget *widget);

// Whether `widget` has the focus and the keyboard put it there (Tab,
// Backtab): a control clicked or focused by the window on opening shows no
// mark, as on the desktops that draw rings only for keyboard users.
bool showsKeyboardFocus(const QWidget *widget);

// The keyboard focus mark: a ring in the accent colour just inside `rect`,
// rounded by `radius` (a capsule when the radius is half the height).
void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius);
