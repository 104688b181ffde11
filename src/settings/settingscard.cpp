/*
 * Builds a titled panel: the constructor puts a bold title at the top of a vertical layout,
 * addContent() appends widgets below it, and paintEvent() draws the rounded background they sit
 * on.
 */
#include "settings/settingscard.h"

#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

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
    // Maximum caps the height at the size hint, so in a tall page the card stays as high as its
    // content and the spare space goes elsewhere.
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
    paintRoundedPanel(painter, QRectF(rect()), radius, Palette::paper(), Palette::border(), borderWidth);
}
