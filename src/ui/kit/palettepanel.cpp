/*
 * Fills the widget with whatever its stored colour function returns, asking again at every paint
 * so that an appearance change shows.
 */
#include "ui/kit/palettepanel.h"

#include "ui/kit/palette.h"

#include <QPainter>

PalettePanel::PalettePanel(QColor (*colour)(), QWidget *parent) : QWidget(parent), m_colour(colour)
{
    Palette::watch(this);
}

void PalettePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour());
}
