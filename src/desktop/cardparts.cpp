/*
 * Draws the small widgets of a card by hand: a rounded panel, a text button and a symbol button,
 * plus helpers for text, colours and labels. The buttons leave clicks and the pressed state to
 * QAbstractButton and only paint, fading their colour while held down. The text button's
 * sizeHint() and paintEvent() share the same gap and baseline rules, so a change to one must be
 * made in the other.
 */
#include "desktop/cardparts.h"

#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QLabel>
#include <QPainter>

QString CardParts::lineBreaks(QString text)
{
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

QColor CardParts::withAlpha(QColor color, qreal alpha)
{
    // Scales the alpha the colour already has and does not replace it: 0.5 with a factor of 0.6
    // becomes 0.3.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QLabel *CardParts::label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Keeps Qt from detecting markup, so tags in the text are shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    return label;
}

// ---- RoundedPanel ----

RoundedPanel::RoundedPanel(qreal radius, std::function<QColor()> fill, std::function<QColor()> border, qreal borderWidth,
                           QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth)
{
    Palette::watch(this);
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border function may be empty and then counts as transparent; the fill function is called
    // without a test and must be set.
    paintRoundedPanel(painter, QRectF(rect()), m_radius, m_fill(), m_border ? m_border() : QColor(Qt::transparent),
                      m_borderWidth);
}

// ---- CardTextButton ----

CardTextButton::CardTextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it is, and Tab skips it.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);
}

void CardTextButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void CardTextButton::setTrailing(const QString &text, const QFont &font, const QColor &color)
{
    m_trailing = text;
    m_trailingFont = font;
    m_trailingColor = color;
    updateGeometry();
}

QSize CardTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    int height = metrics.height();
    if (!m_trailing.isEmpty()) {
        const QFontMetrics trailing(m_trailingFont);
        width += 8 + trailing.horizontalAdvance(m_trailing);
        // Both texts sit on the label's baseline, so the trailing text can only add depth below
        // it. With a label of ascent 12 and descent 3 and a trailing descent of 5, the height is
        // max(15, 17) = 17. The trailing font's ascent is not counted.
        height = std::max(height, metrics.ascent() + trailing.descent());
    }
    return {width + 1, height};
}

void CardTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int baseline = metrics.ascent();
    painter.setFont(font());
    // Until setColor() is given a valid colour, the text follows the widget's palette.
    QColor color = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    if (isDown())
        color = CardParts::withAlpha(color, 0.6);
    painter.setPen(color);
    const int available = width();
    // The label takes the room first and the trailing text gets the rest. At width 100, a label 60
    // wide puts the trailing text at 68 with 32 left; a label filling the whole width leaves it 0,
    // which is why the remainder is held at zero or above.
    const QString label = metrics.elidedText(text(), Qt::ElideRight, available);
    painter.drawText(QPoint(0, baseline), label);
    if (!m_trailing.isEmpty()) {
        const int x = metrics.horizontalAdvance(label) + 8;
        painter.setFont(m_trailingFont);
        painter.setPen(m_trailingColor);
        painter.drawText(QPoint(x, baseline), QFontMetrics(m_trailingFont).elidedText(m_trailing, Qt::ElideRight,
                                                                                     std::max(0, available - x)));
    }
}

// ---- CardSymbolButton ----

CardSymbolButton::CardSymbolButton(const QString &symbol, int side, qreal symbolSize, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_side(side), m_symbolSize(symbolSize)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    Palette::watch(this);
}

void CardSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_circle) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::wash());
        painter.drawEllipse(QRectF(rect()));
    }
    // Centres the symbol: a side of 28 and a symbol of 16 leave a margin of 6 all round.
    const QRectF symbol(QPointF((m_side - m_symbolSize) / 2, (m_side - m_symbolSize) / 2), QSizeF(m_symbolSize, m_symbolSize));
    Icons::paint(painter, m_symbol, symbol, isDown() ? CardParts::withAlpha(Palette::deep(), 0.6) : Palette::deep());
}

