#pragma once

#include <QRectF>

class QLineEdit;
class QPainter;
class QWidget;

// The common look of input controls: a rounded, filled and outlined surface.
// Corner radius, in device-independent pixels.
constexpr qreal controlSurfaceRadius = 8;
constexpr qreal controlSurfaceBorderWidth = 0.65;
// The gap between a framed field's edge and its text.
constexpr int inputFrameTextInset = 10;

// Paints the surface into `rect`: Palette::control() fill, Palette::border()
// outline inside the edge.
void paintControlSurface(QPainter &painter, const QRectF &rect);

// Gives `widget` the surface behind its own painting. The surface is the
// widget's own background, so a click on its outline still reaches the
// widget. Follows the appearance while the widget lives.
void controlSurface(QWidget *widget);

// The complete chrome of a single-line field (plain, password): no native
// frame, text 10 pixels from either side, exactly `height` high with the
// text centred, the control surface, and no focus ring.
void inputFrame(QLineEdit *field, int height);

// Asks that `widget` show no focus effect. The kit's own controls never draw
// one; this tells the platform style the same.
void noFocusRing(QWidget *widget);
