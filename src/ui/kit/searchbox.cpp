/*
 * Lays out a search line as a fixed-size icon followed by a text field that takes all the
 * remaining width.
 */
#include "ui/kit/searchbox.h"

#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

SymbolIcon::SymbolIcon(const QString &name, int size, std::function<QColor()> colour, QWidget *parent)
    : QWidget(parent), m_name(name), m_colour(std::move(colour))
{
    setFixedSize(size, size);
    Palette::watch(this);
}

void SymbolIcon::setSymbol(const QString &name)
{
    m_name = name;
    update();
}

void SymbolIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is a function called at every paint, not a stored value, so a repaint after a
    // palette change picks up the new tint. An empty function falls back to the ink colour.
    Icons::paint(painter, m_name, QRectF(rect()), m_colour ? m_colour() : Palette::ink());
}

SearchBox::SearchBox(QWidget *parent, int height, int symbolSize) : QWidget(parent)
{
    setFixedHeight(height);
    controlSurface(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolIcon(QStringLiteral("magnifyingglass"), symbolSize, &Palette::muted, this), 0,
                   Qt::AlignVCenter);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    plainFieldColours(m_field);
    noFocusRing(m_field);
    row->addWidget(m_field, 1);
}
