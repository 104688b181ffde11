/*
 * Draws and runs a checkable chip for a key word. entryOf() turns the translation's data into an
 * Entry, the constructor feeds it to the button, the tool tip and the accessibility texts, and
 * sizeHint() and paintEvent() lay the same parts out from the same constants and fonts. Those two
 * must change together, or the text no longer fits the chip. Selection is the button's own checked
 * state, while the context menu reports its choice through signals and leaves the action to the
 * receiver.
 */
#include "ui/pages/keywordchip.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {

constexpr int paddingX = 10;
constexpr int paddingY = 5;
constexpr int gap = 5;
constexpr qreal radius = 8;
constexpr qreal borderWidth = 1;

QFont markFont(const QFont &base)
{
    return pixelFont(base, 11, QFont::Bold);
}

QFont wordFont(const QFont &base)
{
    return pixelFont(base, 12.5, QFont::DemiBold);
}

QFont tagFont(const QFont &base)
{
    return pixelFont(base, 10, QFont::DemiBold);
}

QString markOf(bool selected)
{
    return selected ? QStringLiteral("✓") : QStringLiteral("＋");
}

// The room of the mark: the wider of the two, so a chip keeps its width.
int markWidth(const QFont &base)
{
    const QFontMetrics metrics(markFont(base));
    return std::max(metrics.horizontalAdvance(markOf(true)), metrics.horizontalAdvance(markOf(false)));
}

} // namespace

KeyWordChip::Entry KeyWordChip::entryOf(const J &keyWord)
{
    // value(0) gives a default value when there are no tags, so an empty list needs no test of its
    // own; a first tag that is not text leaves the tag empty.
    const J &first = keyWord["tags"].arrayValue().value(0);
    return {keyWord.wordText(), keyWord["phonetic"].text(), keyWord["meaning"].text(),
            first.isString() ? first.text() : QString()};
}

QString KeyWordChip::helpText(const Entry &entry)
{
    QString text = entry.word;
    if (!entry.phonetic.isEmpty())
        text += QStringLiteral(" /") + entry.phonetic + QStringLiteral("/");
    return text + QLatin1Char('\n') + entry.meaning;
}

QString KeyWordChip::lookupItemText(const QString &word)
{
    return QStringLiteral("查看「") + word + QStringLiteral("」释义");
}

KeyWordChip::KeyWordChip(const Entry &entry, QWidget *parent) : QAbstractButton(parent), m_entry(entry)
{
    // Must come before any setSelected(): a button that is not checkable ignores setChecked().
    setCheckable(true);
    setText(entry.word);
    setAccessibleName(entry.word);
    setAccessibleDescription(helpText(entry));
    setToolTip(plainToolTip(helpText(entry)));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    noFocusRing(this);
    Palette::watch(this);
}

void KeyWordChip::setSelected(bool selected)
{
    // setChecked() emits toggled(), so a change made from code is reported just as a click is;
    // asking for the present state does nothing.
    if (selected != isChecked())
        setChecked(selected);
}

QSize KeyWordChip::sizeHint() const
{
    const QFont base = font();
    // Follows paintEvent() from left to right: padding, mark, gap, word, then a gap and the tag if
    // there is one, and padding again.
    int width = 2 * paddingX + markWidth(base) + gap + QFontMetrics(wordFont(base)).horizontalAdvance(m_entry.word);
    if (!m_entry.tag.isEmpty())
        width += gap + QFontMetrics(tagFont(base)).horizontalAdvance(m_entry.tag);
    // The tag's font counts even without a tag, so chips with the same base font are equally high.
    // With a tallest line of 16 the chip is 16 + 2 * 5 = 26 high.
    const int text = std::max({QFontMetrics(markFont(base)).height(), QFontMetrics(wordFont(base)).height(),
                               QFontMetrics(tagFont(base)).height()});
    return {width, text + 2 * paddingY};
}

void KeyWordChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (isDown())
        painter.setOpacity(0.7);
    const QRectF bounds(rect());
    paintRoundedPanel(painter, bounds, radius, selected ? Palette::wash() : Palette::paper(),
                      selected ? Palette::accent() : Palette::border(), borderWidth);

    const QFont base = font();
    const int middle = height() / 2;
    int x = paddingX;
    // Draws one part at x and moves x past it and a gap. In a chip 26 high, a font with ascent 12
    // and descent 4 gets its baseline at 13 + 4 = 17 and so fills 5 to 21.
    const auto draw = [&](const QString &text, const QFont &font, const QColor &colour) {
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(colour);
        // Centred on the row, as each part has its own size.
        painter.drawText(QPoint(x, middle + (metrics.ascent() - metrics.descent()) / 2), text);
        x += metrics.horizontalAdvance(text) + gap;
    };
    draw(markOf(selected), markFont(base), selected ? Palette::deep() : Palette::muted());
    // Starts the word after the room kept for the wider mark, not after the mark just drawn, so
    // the word stays put when the selection flips.
    x = paddingX + markWidth(base) + gap;
    draw(m_entry.word, wordFont(base), selected ? Palette::ink() : Palette::muted());
    if (!m_entry.tag.isEmpty())
        draw(m_entry.tag, tagFont(base), Palette::deep());
}

void KeyWordChip::contextMenuEvent(QContextMenuEvent *event)
{
    // Not a child of the chip: a new key-word list may delete the chip while
    // the menu is open.
    QMenu menu;
    QAction *lookup = menu.addAction(lookupItemText(m_entry.word));
    QAction *save = menu.addAction(saveItemText());
    QPointer<KeyWordChip> self(this);
    QAction *chosen = menu.exec(event->globalPos());
    // The chip may be gone once the menu returns (a new key-word list).
    if (!self || !chosen)
        return;
    // A copy, because a slot may delete the chip, and its entry with it, while the signal is being
    // delivered.
    const QString word = m_entry.word;
    if (chosen == lookup)
        emit lookupRequested(word);
    else if (chosen == save)
        emit saveRequested(word);
}
