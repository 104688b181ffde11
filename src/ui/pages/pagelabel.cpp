/*
 * Builds a plain-text label and a one-pixel rule that follow the palette. The label keeps a
 * function instead of a colour, calls it once on construction and again on each appearanceChanged
 * signal, and copies the answer into its own QPalette. The rule reads its colour while painting.
 */
#include "ui/pages/pagelabel.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"

#include <QPainter>

PageLabel::PageLabel(int pixelSize, QFont::Weight weight, std::function<QColor()> colour, QWidget *parent)
    : QLabel(parent), m_colour(std::move(colour))
{
    setTextFormat(Qt::PlainText);
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setWeight(faceWeight(font, weight));
    setFont(font);
    recolour();
    connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { recolour(); });
}

PageLabel::PageLabel(const QString &text, int pixelSize, QFont::Weight weight, std::function<QColor()> colour,
                     QWidget *parent)
    : PageLabel(pixelSize, weight, std::move(colour), parent)
{
    setPlainText(text);
}

void PageLabel::setWrappingSelectable()
{
    setWordWrap(true);
    setSelectable(true);
    // Ignored drops the text's natural width from the layout's reckoning, so a long line wraps
    // instead of forcing the page wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void PageLabel::setSelectable(bool selectable)
{
    const Qt::TextInteractionFlags flags =
        selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::NoTextInteraction;
    // Skips the setter when nothing changes, which spares QLabel from setting up its text handling
    // again.
    if (textInteractionFlags() != flags)
        setTextInteractionFlags(flags);
}

void PageLabel::setPlainText(const QString &text)
{
    setText(text);
    setAccessibleName(text);
}

void PageLabel::recolour()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_colour());
    palette.setColor(QPalette::Text, m_colour());
    setPalette(palette);
}

PageRule::PageRule(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    Palette::watch(this);
}

void PageRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::border());
}
