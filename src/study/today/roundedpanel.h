#pragma once

#include "ui/kit/tintedtext.h"

#include <QColor>
#include <QWidget>

#include <functional>

// A rounded panel of the today's-study and dashboard screens: its fill and
// border come from the palette when painted, so it follows the appearance.
class RoundedPanel : public QWidget
{
    Q_OBJECT
public:
    using Colour = std::function<QColor()>;

    RoundedPanel(qreal radius, Colour fill, Colour border, qreal borderWidth, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    Colour m_fill;
    Colour m_border;
    qreal m_borderWidth;
};
