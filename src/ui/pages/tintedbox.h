#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

// A rounded panel of the word page (a hint box, the recall mask, the forms
// panel): a fill and a border drawn inside the edge, both from the palette so
// they follow the appearance. Its layout and children are the caller's. The
// corners are drawn once into a small picture and kept; the sides stretch
// it, so a repaint costs a few copies instead of antialiasing the outline.
class TintedBox : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        std::function<QColor()> fill;
        std::function<QColor()> border;
        qreal borderWidth = 0;
        qreal radius = 0; // negative: a capsule
    };

    explicit TintedBox(Look look, QWidget *parent = nullptr);

    // `colour` with its alpha multiplied by `opacity`, as a fill "at opacity".
    static QColor faded(QColor colour, qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintShape(QPainter &painter, const QRectF &bounds, const QColor &fill, const QColor &border,
                    qreal radius) const;

    Look m_look;
    // The small picture of the last look drawn.
    QPixmap m_picture;
    QColor m_pictureFill;
    QColor m_pictureBorder;
    qreal m_pictureRadius = -1;
    qreal m_pictureRatio = 0;
};
