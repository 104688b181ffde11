/*
 * Draws a button's label through a caller's function, on top of the chrome StyledButton paints,
 * and measures it with a second function fed by the same look.
 */
#include "ui/kit/decoratedbutton.h"

#include <QPainter>

DecoratedButton::DecoratedButton(ButtonStyle style, QWidget *parent)
    : StyledButton(std::move(style), parent)
{
}

void DecoratedButton::setLabelWidth(std::function<int(const QFont &labelFont)> width)
{
    m_labelWidth = std::move(width);
    // Layouts cache size hints, so a new measuring function has no effect on them until they are
    // told to ask again.
    updateGeometry();
}

QSize DecoratedButton::sizeHint() const
{
    // With no text of its own the kit button asks for its chrome alone.
    QSize size = StyledButton::sizeHint();
    const ChromeLook look = currentLook();
    if (m_labelWidth && !look.fixedWidth) {
        ChromeLook widest = look;
        // A sidebar row is measured semibold whatever its present weight, so its hint stays the
        // same when the weight changes.
        if (std::holds_alternative<SidebarRowStyle>(buttonStyle()))
            widest.weight = QFont::DemiBold;
        size.rwidth() += m_labelWidth(labelFont(widest));
    }
    return size;
}

QSize DecoratedButton::minimumSizeHint() const
{
    // Only an expanding one-line look without a fixed width may shrink below its label.
    const ChromeLook look = currentLook();
    if (look.oneLine && look.expands && !look.fixedWidth)
        return StyledButton::minimumSizeHint();
    return sizeHint();
}

void DecoratedButton::paintEvent(QPaintEvent *event)
{
    StyledButton::paintEvent(event);
    if (!m_paintLabel)
        return;
    const ChromeLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    const QRectF bounds(rect());
    // The base class painted with its own painter, so the scale is repeated here, about the
    // button's centre.
    if (look.scale != 1.0) {
        painter.translate(bounds.center());
        painter.scale(look.scale, look.scale);
        painter.translate(-bounds.center());
    }
    QRectF content = bounds.adjusted(look.horizontalPadding, 0, -look.horizontalPadding, 0);
    if (look.barWidth > 0)
        content.setLeft(content.left() + look.barWidth + look.barSpacing);
    painter.setFont(labelFont(look));
    painter.setPen(look.text);
    m_paintLabel(painter, content, look);
}
