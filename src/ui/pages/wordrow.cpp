/*
 * Sets a word, an optional note and its meaning as child labels on a panel that the button paints
 * itself. The size methods hand their questions to the layout, so the row's height follows the
 * wrapped text at the given width. The hover and focus handlers keep the base behaviour and ask
 * for a repaint, in which paintEvent() reads the current state.
 */
#include "ui/pages/wordrow.h"

#include "ui/kit/palette.h"
#include "ui/pages/pagelabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

WordRow::WordRow(const QString &word, const QString &note, bool emphasised, const QString &meaning, QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(word);
    setAccessibleName(word);
    // Assistive tools get the note before the meaning, or the meaning alone when the note is
    // empty, without a stray comma.
    setAccessibleDescription(note.isEmpty() ? meaning : note + QStringLiteral("，") + meaning);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 11, 15, 11);
    layout->setSpacing(14);
    auto *wordColumn = new QWidget(this);
    // The fixed width makes the meanings of stacked rows start at the same distance from the left.
    wordColumn->setFixedWidth(146);
    auto *wordLayout = new QVBoxLayout(wordColumn);
    wordLayout->setContentsMargins(0, 0, 0, 0);
    wordLayout->setSpacing(5);
    auto *wordLabel = new PageLabel(word, 15, QFont::Bold, [] { return Palette::deep(); }, wordColumn);
    wordLabel->setWordWrap(true);
    wordLayout->addWidget(wordLabel);
    if (!note.isEmpty()) {
        auto *noteLabel = new PageLabel(note, 11, QFont::DemiBold,
                                        [emphasised] { return emphasised ? Palette::deep() : Palette::muted(); },
                                        wordColumn);
        noteLabel->setWordWrap(true);
        wordLayout->addWidget(noteLabel);
    }
    wordLayout->addStretch(1);
    layout->addWidget(wordColumn, 0, Qt::AlignTop);
    auto *meaningLabel = new PageLabel(meaning, 13, QFont::Normal, [] { return Palette::ink(); }, this);
    meaningLabel->setWordWrap(true);
    // The meaning's preferred width is ignored, so a long text wraps in the room left beside the
    // word column instead of asking for a wider row.
    meaningLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(meaningLabel, 1, Qt::AlignTop);
    // The labels are only drawing: clicks go to the row.
    for (QLabel *label : findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    Palette::watch(this);
}

QSize WordRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize WordRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

int WordRow::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void WordRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.75 pen, 0.375, falls outside the box; the inset of 0.4 keeps that half within
    // the widget, where it is not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    const bool lit = hasFocus() || underMouse();
    painter.setPen(QPen(lit ? Palette::accent() : Palette::border(), 0.75));
    painter.setBrush(isDown() ? Palette::wash() : Palette::paper());
    painter.drawRoundedRect(box, 10, 10);
}

void WordRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void WordRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void WordRow::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void WordRow::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}
