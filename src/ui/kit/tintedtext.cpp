#include "ui/kit/tintedtext.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

// The palette roles a label, a check box or an edit draws its text with.
void paintText(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace

void tintText(QWidget *widget, PaletteColour colour)
{
    const auto recolour = [widget, colour] { paintText(widget, colour()); };
    recolour();
    QObject::connect(&Palette::instance(), &Palette::appearanceChanged, widget, recolour);
}

QColor faded(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

TintedLabel::TintedLabel(const QString &text, qreal size, QFont::Weight weight, PaletteColour colour, QWidget *parent)
    : QLabel(parent), m_colour(std::move(colour))
{
    setTextFormat(Qt::PlainText);
    setFont(pixelFont(font(), size, weight));
    setPlainText(text);
    recolour();
    connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { recolour(); });
}

void TintedLabel::setPlainText(const QString &text)
{
    setAccessibleName(text);
    if (m_lineSpacing <= 0) {
        setText(text);
        return;
    }
    // A plain-text label has no line spacing of its own: the same text as an
    // escaped document with a line height.
    const QString escaped = text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    setText(QStringLiteral("<div style=\"line-height:%1px; white-space:pre-wrap\">%2</div>")
                .arg(std::round(QFontMetricsF(font()).height() + m_lineSpacing))
                .arg(escaped));
}

void TintedLabel::setColour(PaletteColour colour)
{
    m_colour = std::move(colour);
    recolour();
}

void TintedLabel::setWrapping(qreal lineSpacing)
{
    m_wrapping = true;
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label's own policy carries its height-for-width flag; a plain new
    // policy would drop it, and a label wrapped once, at its first text,
    // would keep the taller height of its size hint.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (lineSpacing > 0) {
        const QString shown = text();
        m_lineSpacing = lineSpacing;
        setTextFormat(Qt::RichText);
        setPlainText(shown);
    }
}

QSize TintedLabel::minimumSizeHint() const
{
    if (!m_wrapping)
        return QLabel::minimumSizeHint();
    return {0, fontMetrics().height()};
}

void TintedLabel::recolour()
{
    paintText(this, m_colour());
}
