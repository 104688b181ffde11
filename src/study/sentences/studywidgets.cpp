#include "study/sentences/studywidgets.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

TintedLabel::TintedLabel(const QString &text, qreal size, QFont::Weight weight, ColourFn colour, QWidget *parent)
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
    setText(text);
    setAccessibleName(text);
}

void TintedLabel::setColour(ColourFn colour)
{
    m_colour = std::move(colour);
    recolour();
}

void TintedLabel::setWrapping(qreal lineSpacing)
{
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (lineSpacing > 0) {
        // A plain-text label has no line spacing of its own: the same text
        // as an escaped document with a line height.
        setTextFormat(Qt::RichText);
        const QString escaped = text().toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
        setText(QStringLiteral("<div style=\"line-height:%1px; white-space:pre-wrap\">%2</div>")
                    .arg(std::round(QFontMetricsF(font()).height() + lineSpacing))
                    .arg(escaped));
    }
}

void TintedLabel::recolour()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_colour());
    palette.setColor(QPalette::Text, m_colour());
    setPalette(palette);
}

StudyPanel::StudyPanel(Qt::Orientation orientation, qreal radius, ColourFn fill, ColourFn border,
                           qreal borderWidth, QMargins padding, int spacing, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth)
{
    m_box = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    m_box->setContentsMargins(padding);
    m_box->setSpacing(spacing);
    Palette::watch(this);
}

void StudyPanel::setColours(ColourFn fill, ColourFn border, qreal borderWidth)
{
    m_fill = std::move(fill);
    m_border = std::move(border);
    m_borderWidth = borderWidth;
    update();
}

void StudyPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedPanel(painter, QRectF(rect()), m_radius, m_fill ? m_fill() : QColor(Qt::transparent),
                      m_border ? m_border() : QColor(Qt::transparent), m_borderWidth);
}

CapsuleLabel *capsule(const QString &text, CapsuleLabel::Look look, QWidget *parent)
{
    auto *label = new CapsuleLabel(std::move(look), parent);
    label->setPlainText(text);
    return label;
}

ColourFn srgb(qreal red, qreal green, qreal blue, qreal opacity)
{
    return [=] { return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity)); };
}

