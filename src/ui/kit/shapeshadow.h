#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>

#include <functional>

// A soft shadow under a widget whose outline is a rounded rectangle (a card,
// a button). The blurred corners are drawn once for a given look and kept,
// and a larger outline stretches their straight middle; the widget itself is
// painted straight onto its surface. A repaint thus costs a few pixmap
// copies, where a drop-shadow effect renders the widget offscreen and blurs
// it again every time.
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

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // How far the shadow spreads, in pixels (about two standard deviations).
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    QPointF offset() const { return m_offset; }
    void setOffset(const QPointF &offset);

    QRectF boundingRectFor(const QRectF &rect) const override;

    // The blurred outline as an alpha mask, `padding` pixels larger on each
    // side than the outline's rectangle.
    static QImage blurredMask(const Rounded &outline, qreal blurRadius, qreal devicePixelRatio, int &padding);

protected:
    void draw(QPainter *painter) override;

private:
    Outline m_outline;
    QColor m_color = Qt::transparent;
    qreal m_blurRadius = 0;
    QPointF m_offset;

    // The last shadow drawn, reused while nothing it depends on changes.
    Rounded m_cachedOutline;
    QColor m_cachedColor;
    qreal m_cachedBlur = -1;
    qreal m_cachedRatio = 0;
    QPixmap m_cached;
    int m_cachedPadding = 0;
};
