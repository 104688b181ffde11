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

RoundedPanel::RoundedPanel(Qt::Orientation orientation, qreal radius, ColourFn fill, ColourFn border,
                           qreal borderWidth, QMargins padding, int spacing, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth)
{
    m_box = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    m_box->setContentsMargins(padding);
    m_box->setSpacing(spacing);
    Palette::watch(this);
}

void RoundedPanel::setColours(ColourFn fill, ColourFn border, qreal borderWidth)
{
    m_fill = std::move(fill);
    m_border = std::move(border);
    m_borderWidth = borderWidth;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedPanel(painter, QRectF(rect()), m_radius, m_fill ? m_fill() : QColor(Qt::transparent),
                      m_border ? m_border() : QColor(Qt::transparent), m_borderWidth);
}

CapsuleLabel::CapsuleLabel(const QString &text, Look look, QWidget *parent) : QWidget(parent), m_look(std::move(look))
{
    setFont(pixelFont(font(), m_look.size, m_look.weight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
    Palette::watch(this);
}

void CapsuleLabel::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize CapsuleLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 2 * m_look.horizontalPadding)),
                 int(std::ceil(metrics.height() + 2 * m_look.verticalPadding)));
}

void CapsuleLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintRoundedPanel(painter, box, box.height() / 2, m_look.fill(), m_look.border(), m_look.borderWidth);
    painter.setPen(m_look.text());
    painter.setFont(font());
    painter.drawText(box.adjusted(m_look.horizontalPadding, 0, -m_look.horizontalPadding, 0),
                     Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

ColourFn withOpacity(ColourFn colour, qreal opacity)
{
    return [colour = std::move(colour), opacity] {
        QColor c = colour();
        c.setAlphaF(c.alphaF() * opacity);
        return c;
    };
}

ColourFn srgb(qreal red, qreal green, qreal blue, qreal opacity)
{
    return [=] { return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity)); };
}

PlainTextButton::PlainTextButton(const QString &text, qreal size, QFont::Weight weight, ColourFn colour,
                                 QWidget *parent)
    : QAbstractButton(parent), m_colour(std::move(colour))
{
    setText(text);
    setAccessibleName(text);
    setFont(pixelFont(font(), size, weight));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    noFocusRing(this);
    Palette::watch(this);
}

QSize PlainTextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 4, int(std::ceil(metrics.height())) + 2);
}

void PlainTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = m_colour();
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.45);
    else if (isDown())
        colour.setAlphaF(colour.alphaF() * 0.7);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRectF(rect()).adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
    if (showsKeyboardFocus(this))
        paintFocusRing(painter, QRectF(rect()), 4);
}
