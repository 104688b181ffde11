/*
 * Paints a rounded panel, keeping its corners in a cached pixmap. A paint asks the look for its
 * colours and redraws the pixmap only if a colour, the radius or the pixel ratio has changed. It
 * then stretches the pixmap around the rim and fills the middle flat; a box too small for that is
 * drawn directly.
 */
#include "ui/pages/tintedbox.h"

#include "ui/kit/palette.h"
#include "ui/kit/shapeshadow.h"

#include <QPainter>

#include <cmath>

TintedBox::TintedBox(Look look, QWidget *parent) : QWidget(parent), m_look(std::move(look))
{
    Palette::watch(this);
}

QColor TintedBox::faded(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

void TintedBox::paintShape(QPainter &painter, const QRectF &bounds, const QColor &fill, const QColor &border,
                           qreal radius) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_look.borderWidth / 2;
    const QRectF shape = bounds.adjusted(inset, inset, -inset, -inset);
    // The path runs half a border inside the edge, so its radius shrinks too: 12 with a border of
    // 1 gives 11.5.
    const qreal inner = std::max<qreal>(0, radius - inset);
    painter.setBrush(fill);
    if (border.isValid() && m_look.borderWidth > 0)
        painter.setPen(QPen(border, m_look.borderWidth));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(shape, inner, inner);
}

void TintedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor fill = m_look.fill ? m_look.fill() : QColor(Qt::transparent);
    const QColor border = m_look.border ? m_look.border() : QColor();
    const qreal radius = m_look.radius < 0 ? std::min(width(), height()) / 2.0 : m_look.radius;
    // Radius 12 and border 1 give an edge of 14 and a picture 29 wide: two corners and one middle
    // pixel to stretch.
    const int edge = int(std::ceil(radius + m_look.borderWidth)) + 1;
    const int side = 2 * edge + 1;
    // A capsule is drawn here, since its two edges together exceed its shorter side.
    if (width() < side || height() < side) {
        paintShape(painter, QRectF(rect()), fill, border, radius);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The border width is not compared, because m_look is set just in the constructor.
    if (m_picture.isNull() || fill != m_pictureFill || border != m_pictureBorder || radius != m_pictureRadius
        || !qFuzzyCompare(ratio, m_pictureRatio)) {
        QPixmap picture(QSize(side, side) * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter small(&picture);
        paintShape(small, QRectF(0, 0, side, side), fill, border, radius);
        small.end();
        auto *self = const_cast<TintedBox *>(this);
        self->m_picture = picture;
        self->m_pictureFill = fill;
        self->m_pictureBorder = border;
        self->m_pictureRadius = radius;
        self->m_pictureRatio = ratio;
    }
    drawNineSlice(painter, rect(), m_picture, edge, false);
    painter.fillRect(rect().adjusted(edge, edge, -edge, -edge), fill);
}
