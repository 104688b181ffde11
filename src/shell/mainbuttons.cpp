/*
 * Draws a button without chrome that shows either its text or one symbol. The setters store the
 * look and ask for a repaint or a new layout, and paintEvent reads that state afresh, with a
 * symbol name taking precedence over the text. The size hint prefers a frame, then the symbol,
 * then the measured text, so the setters may be called in any order.
 */
#include "shell/mainbuttons.h"

#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal disabledOpacity = 0.4;
constexpr qreal pressedOpacity = 0.65;
constexpr qreal focusRingRadius = 6;

} // namespace

PlainButton::PlainButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_color([] { return Palette::ink(); })
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    noFocusRing(this);
    Palette::watch(this);
}

void PlainButton::setColor(std::function<QColor()> color)
{
    m_color = std::move(color);
    update();
}

void PlainButton::setTextFont(qreal size, QFont::Weight weight)
{
    setFont(pixelFont(font(), size, weight));
    updateGeometry();
    update();
}

void PlainButton::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void PlainButton::setSymbolName(const QString &name, qreal size)
{
    m_symbol = name;
    m_symbolSize = size;
    updateGeometry();
    update();
}

void PlainButton::setFrame(QSize size)
{
    m_frame = size;
    setFixedSize(size);
    updateGeometry();
}

QSize PlainButton::sizeHint() const
{
    if (m_frame.isValid())
        return m_frame;
    if (!m_symbol.isEmpty()) {
        // A 16-pixel symbol asks for 20 by 20, two pixels of room on each side.
        const int side = int(std::ceil(m_symbolSize)) + 4;
        return {side, side};
    }
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 4, int(std::ceil(metrics.height()))};
}

QSize PlainButton::minimumSizeHint() const
{
    // Only text may shrink, down to about the width of "…", because paintEvent elides it; a symbol
    // or a frame keeps its full size.
    if (m_frame.isValid() || !m_symbol.isEmpty())
        return sizeHint();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 2, metrics.height()};
}

void PlainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    else if (isDown())
        painter.setOpacity(pressedOpacity);
    // Calling an empty std::function would throw, so an empty one given to setColor falls back to
    // ink.
    const QColor color = m_color ? m_color() : Palette::ink();
    if (!m_symbol.isEmpty()) {
        const QRectF box(QPointF(0, 0), QSizeF(m_symbolSize, m_symbolSize));
        Icons::paint(painter, m_symbol, box.translated(QRectF(rect()).center() - box.center()), color);
    } else {
        painter.setFont(font());
        painter.setPen(color);
        const QRect room = rect().adjusted(1, 0, -1, 0);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        painter.drawText(room, int(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }
    if (showsKeyboardFocus(this))
        paintFocusRing(painter, QRectF(rect()), focusRingRadius);
}

