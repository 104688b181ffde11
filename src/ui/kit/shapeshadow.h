#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// Draws a picture whose corners keep their size and whose sides and middle
// stretch to fill `target` (edge: the width of the fixed border, in logical
// pixels). The middle can be left out where something opaque covers it.
void drawNineSlice(QPainter &painter, const QRect &target, const QPixmap &picture, int edge, bool withMiddle = true);

// The soft shadow of a rounded rectangle. Only its corners are blurred, once
// for a given radius, blur, colour and pixel ratio, and kept: a larger
// outline stretches their straight middle. Painting it costs a few pixmap
// copies.
class RoundedShadow
{
public:
    struct Look
    {
        qreal radius = 0;
        QColor color;
        qreal blur = 0;
        QPointF offset;
        friend bool operator==(const Look &, const Look &) = default;
    };

    // Paints the shadow of `rect`; `underOpaque` leaves out the middle, which
    // the outline's own painting covers anyway.
    void paint(QPainter &painter, const QRectF &rect, const Look &look, bool underOpaque = false);

    // How far beyond the outline the shadow reaches, on each side.
    static qreal reach(const Look &look);

    // The blurred outline as an alpha mask, `padding` pixels larger on each
    // side than `rect`.
    static QImage blurredMask(const QRectF &rect, qreal radius, qreal blur, qreal devicePixelRatio, int &padding);

private:
    Look m_look;
    qreal m_ratio = 0;
    QSizeF m_size;
    QPixmap m_picture;
    int m_padding = 0;
};

// A soft shadow under a button or a small panel whose outline is a rounded
// rectangle, as a graphics effect: the widget itself is painted straight onto
// its surface and the shadow comes from a RoundedShadow. (A large panel with
// shadowed buttons inside draws its shadow from beneath instead, as Card
// does: Qt cannot paint an effect inside an effect straight onto a window.)
class ShapeShadow final : public QGraphicsEffect
{
    Q_OBJECT
public:
    struct Rounded
    {
        QRectF rect;
        qreal radius = 0;
        friend bool operator==(const Rounded &, const Rounded &) = default;
    };
    // The outline of the widget's painting within `bounds` (its rectangle).
    using Outline = std::function<Rounded(const QRectF &bounds)>;

    explicit ShapeShadow(Outline outline, QObject *parent = nullptr);

    QColor color() const { return m_look.color; }
    void setColor(const QColor &color);
    // How far the shadow spreads, in pixels (about two standard deviations).
    qreal blurRadius() const { return m_look.blur; }
    void setBlurRadius(qreal radius);
    QPointF offset() const { return m_look.offset; }
    void setOffset(const QPointF &offset);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    Outline m_outline;
    RoundedShadow::Look m_look{0, Qt::transparent, 0, {}};
    RoundedShadow m_shadow;
};
