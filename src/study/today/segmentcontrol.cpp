/*
 * Draws a row of checkable buttons on a rounded bar and keeps one index as the selection. A click
 * on a button goes through setSelection first and then calls onSelect, so the callback already
 * sees the new selection. The bar paints only its background; each button paints its own raised
 * shape, label and focus ring from its checked state.
 */
#include "study/today/segmentcontrol.h"

#include "study/today/roundedpanel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

class SegmentButton final : public QAbstractButton
{
public:
    // The title doubles as the accessible name because the label is painted by hand.
    SegmentButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        Palette::watch(this);
    }

    QFont labelFont() const { return pixelFont(font(), 13, isChecked() ? QFont::DemiBold : QFont::Medium); }

    QSize sizeHint() const override
    {
        // Measured in the heavier DemiBold font even when unchecked, so selecting a segment never
        // changes its width. A title 40 pixels wide gives 68 by 29.
        const QFontMetrics metrics(pixelFont(font(), 13, QFont::DemiBold));
        return {metrics.horizontalAdvance(text()) + 28, 29};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bottom is inset one pixel more than the top, leaving room for the shadow: at height
        // 29 the shape ends at 27.5 and the shadow at 28.5.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        if (isChecked()) {
            QPainterPath shadow;
            shadow.addRoundedRect(shape.translated(0, 1), 7, 7);
            painter.fillPath(shadow, QColor(0, 0, 0, 20));
            QPainterPath path;
            path.addRoundedRect(shape, 7, 7);
            painter.fillPath(path, Palette::paper());
        }
        painter.setFont(labelFont());
        painter.setPen(isChecked() ? Palette::deep() : Palette::muted());
        painter.drawText(shape, Qt::AlignCenter | Qt::TextSingleLine, text());
        if (showsKeyboardFocus(this))
            paintFocusRing(painter, shape, 7);
    }
};

} // namespace

SegmentControl::SegmentControl(const QStringList &titles, const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(accessibleName);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new SegmentButton(titles.at(i), this);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            // A click toggles a checkable button, so clicking the selected one would uncheck it;
            // setSelection checks it again.
            setSelection(i);
            if (onSelect)
                onSelect(i);
        });
        m_buttons.append(button);
        layout->addWidget(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSelection(0);
    Palette::watch(this);
}

// Checks the button at the index and unchecks the others, which is what keeps the choice
// exclusive. Does not call onSelect, so callers can set the selection without triggering a
// callback.
void SegmentControl::setSelection(int index)
{
    m_selection = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == index);
}

void SegmentControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedPanel(painter, QRectF(rect()), 10, faded(Palette::wash(), 0.75), faded(Palette::border(), 0.8), 0.75);
}
