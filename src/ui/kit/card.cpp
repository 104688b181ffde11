#include "ui/kit/card.h"

#include "ui/kit/palette.h"
#include "ui/kit/shapeshadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

Card::Card(int padding, QWidget *parent)
    : QWidget(parent)
    , m_padding(padding)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    // As tall as its content; as wide as offered.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto *shadow = new ShapeShadow(
        [](const QRectF &bounds) { return ShapeShadow::Rounded{bounds, cornerRadius}; },
        this);
    shadow->setColor(shadowColor());
    shadow->setBlurRadius(14);
    shadow->setOffset(QPointF(0, 4));
    setGraphicsEffect(shadow);

    Palette::watch(this);
}

QColor Card::shadowColor()
{
    return QColor::fromRgbF(0.06f, 0.24f, 0.36f, 0.06f);
}

void Card::setPadding(int padding)
{
    m_padding = padding;
    m_layout->setContentsMargins(padding, padding, padding, padding);
}

void Card::addContent(QWidget *content)
{
    m_layout->addWidget(content);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(shape, Palette::paper());
    const qreal inset = borderWidth / 2;
    painter.setPen(QPen(Palette::border(), borderWidth));
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
}
