#include "settings/settingscard.h"

#include "ui/kit/palette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal radius = 12;
constexpr qreal borderWidth = 0.6;

} // namespace

SettingsCard::SettingsCard(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(15, 15, 15, 15);
    m_layout->setSpacing(12);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_layout->addWidget(m_title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    Palette::watch(this);
}

QString SettingsCard::title() const
{
    return m_title->text();
}

void SettingsCard::addContent(QWidget *content)
{
    m_layout->addWidget(content);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, Palette::paper());
    const qreal inset = borderWidth / 2;
    painter.setPen(QPen(Palette::border(), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}
