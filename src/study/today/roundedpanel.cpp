/*
 * Paints a rounded panel behind its child widgets, calling the fill and border functions afresh on
 * each paint.
 */
#include "study/today/roundedpanel.h"

#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QPainter>

RoundedPanel::RoundedPanel(qreal radius, Colour fill, Colour border, qreal borderWidth, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(std::move(fill))
    , m_border(std::move(border))
    , m_borderWidth(borderWidth)
{
    Palette::watch(this);
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An empty std::function throws when called, so a colour left unset is painted as transparent.
    paintRoundedPanel(painter, QRectF(rect()), m_radius, m_fill ? m_fill() : QColor(Qt::transparent),
                      m_border ? m_border() : QColor(Qt::transparent), m_borderWidth);
}
