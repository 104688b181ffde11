/*
 * Draws a chip whose whole selection state is QAbstractButton's checked flag. A click emits
 * clicked but leaves that flag alone, so the owner has to answer with setSelected before the chip
 * looks different. The setters return early when nothing changes, and otherwise ask for a new
 * layout or repaint.
 */
#include "study/sentences/sheetparts.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

SelectChip::SelectChip(const QString &title, Look look, QWidget *parent) : QAbstractButton(parent), m_look(std::move(look))
{
    setText(title);
    setAccessibleName(title);
    // Checkable so that screen readers hear the selection; a click leaves
    // the state to the owner (nextCheckState).
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    noFocusRing(this);
    Palette::watch(this);
}

void SelectChip::setSelected(bool selected)
{
    if (isChecked() == selected)
        return;
    setChecked(selected);
    updateGeometry();
    update();
}

void SelectChip::setTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    // The size hint depends on the title and the size policy is fixed, so the layout must be told
    // to measure again.
    updateGeometry();
}

QFont SelectChip::titleFont() const
{
    return pixelFont(font(), m_look.pixelSize, isChecked() ? QFont::DemiBold : QFont::Normal);
}

QSize SelectChip::sizeHint() const
{
    // Measured semibold either way, so a selection never moves its neighbours.
    const QFontMetricsF metrics(pixelFont(font(), m_look.pixelSize, QFont::DemiBold));
    const qreal width = metrics.horizontalAdvance(text()) + 2 * m_look.horizontalPadding;
    const qreal height = metrics.height() + 2 * m_look.verticalPadding;
    // Rounded up so the title is not cut: a text 40.2 wide with paddings of 10 asks for 61, not
    // 60.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void SelectChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // A negative radius becomes half the height, so a chip 26 high gets 13 and its ends are
    // semicircles.
    const qreal radius = m_look.radius < 0 ? bounds.height() / 2 : m_look.radius;
    const QColor fill = isChecked() ? Palette::wash() : (m_look.idleFill ? m_look.idleFill() : Palette::paper());
    const QColor border = isChecked() ? Palette::accent() : Palette::border();
    paintRoundedPanel(painter, bounds, radius, fill, border,
                      isChecked() ? m_look.selectedBorderWidth : m_look.idleBorderWidth);
    // Set after the panel is painted, so pressing dims the title but not the fill or outline.
    if (isDown())
        painter.setOpacity(0.75);
    painter.setFont(titleFont());
    painter.setPen(isChecked() ? Palette::deep() : Palette::muted());
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (showsKeyboardFocus(this))
        paintFocusRing(painter, bounds, radius);
}
