/*
 * Shows lookup results as painted panels in a list view that never scrolls itself but asks for the
 * full height of its rows. setRows() turns the engine's replies into Row values held by the model.
 * layOut() breaks a row's texts into lines and measures them, and layoutOf() caches that by panel
 * width and row, so the size hints, heightForWidth() and the delegate's painting agree. Mouse and
 * keyboard input both end in choose(), which emits the row's word.
 */
#include "ui/pages/chineseresultlist.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int paddingX = 15;
constexpr int paddingY = 11;
// Fixed width for the word and its badge, so the meanings of different rows start at the same x.
constexpr int wordColumn = 146;
constexpr int columnGap = 14;
constexpr int wordStackGap = 5;
constexpr int badgePaddingX = 7;
constexpr int badgePaddingY = 2;
constexpr int meaningLineLimit = 3;
constexpr qreal panelRadius = 10;
constexpr qreal borderWidth = 0.75;
// Limit on the widths each cache holds; a fifth width empties that cache before being added.
constexpr qsizetype keptWidths = 4;
// The width asked for: the word column and room for a short meaning.
constexpr int preferredWidth = 2 * paddingX + wordColumn + columnGap + 240;

QFont wordFont()
{
    return pixelFont(QApplication::font(), 15, QFont::Bold);
}

QFont badgeFont()
{
    return pixelFont(QApplication::font(), 10.5, QFont::DemiBold);
}

QFont meaningFont()
{
    return pixelFont(QApplication::font(), 12.5);
}

// `text` broken into lines `width` wide, hard line breaks kept; at most
// `limit` lines (0: all), the last cut short with "…" when text remains.
QStringList wrapped(const QString &text, const QFont &font, int width, int limit)
{
    if (text.isEmpty())
        return {};
    const QFontMetrics metrics(font);
    QStringList lines;
    bool more = false;
    QString prepared = text;
    prepared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A closing line break starts no line of its own.
    while (prepared.endsWith(QLatin1Char('\n')))
        prepared.chop(1);
    const QStringList paragraphs = prepared.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size() && !more; ++p) {
        const QString &paragraph = paragraphs.at(p);
        // The limit is already reached and a paragraph remains, so text is being left out. With a
        // limit of 3, "a\nb\nc\nd" stops here at "d" and ends as "a", "b", "c…".
        if (limit > 0 && lines.size() == limit) {
            more = true;
            break;
        }
        // Most lines fit: measuring is cheaper than laying out.
        if (metrics.horizontalAdvance(paragraph) <= width) {
            lines.append(paragraph);
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // Breaks between words where possible, and inside a word wider than the column, so no text
        // runs past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A valid line beyond the limit proves that this paragraph has more text; it is
            // dropped and the last kept line gets the ellipsis.
            if (limit > 0 && lines.size() == limit) {
                more = true;
                break;
            }
            line.setLineWidth(width);
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            // The space at a wrap point belongs to the line before it; dropping it keeps a gap
            // from appearing before an added ellipsis.
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            lines.append(piece);
        }
        layout.endLayout();
    }
    if (more && !lines.isEmpty()) {
        const QString ellipsis(QChar(0x2026));
        QString &last = lines.last();
        // Room for the ellipsis is set aside first. If the line fits in what is left, it comes
        // back unchanged and the ellipsis is appended; if not, elidedText() has already shortened
        // it and added one.
        const QString cut = metrics.elidedText(last, Qt::ElideRight, width - metrics.horizontalAdvance(ellipsis));
        last = cut == last ? last + ellipsis : cut;
    }
    return lines;
}

int badgeHeight()
{
    // Shared by layOut() and the delegate, so the height reserved for a badge is the height
    // painted.
    return QFontMetrics(badgeFont()).height() + 2 * badgePaddingY;
}

} // namespace

// The rows, as a list model for the view and for accessibility clients.
class ChineseResultList::Model final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    QList<Row> rows;

    void replaceRows(QList<Row> replacement)
    {
        // The reset brackets tell the view that its indexes and item positions no longer hold;
        // swapping the rows outside them would leave it working with the old count.
        beginResetModel();
        rows = std::move(replacement);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: rows exist under the invalid root index, and a row has no children.
        return parent.isValid() ? 0 : int(rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        const Row &row = rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.word;
        case Qt::AccessibleDescriptionRole:
            // Gives accessibility clients what the panel shows beside the word: the kind, a comma
            // and the meaning, or the meaning alone when there is no kind.
            return row.kind.isEmpty() ? row.meaning : row.kind + QStringLiteral("，") + row.meaning;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Enabled but not selectable: a row can become current for the keyboard, yet is never
        // marked as selected.
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
};

// Paints one row's panel.
class ChineseResultList::Delegate final : public QAbstractItemDelegate
{
public:
    explicit Delegate(ChineseResultList *list) : QAbstractItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Uses the same width as paint(), so both read one cached layout and the text fits the
        // height given to the item. The gap below the panel is part of the item.
        const int width = m_list->viewport()->width();
        return {width, m_list->layoutOf(index.row(), width).height + rowGap};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.row() >= m_list->m_model->rows.size())
            return;
        const Row &row = m_list->m_model->rows.at(index.row());
        // This reference points into the list's cache. Calling layoutOf() again while it is in use
        // could clear or rearrange that cache.
        const RowLayout &layout = m_list->layoutOf(index.row(), m_list->viewport()->width());
        const QRect panel = panelRect(option.rect);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool pressed = m_list->pressedRow() == index.row();
        // The accent border marks the row under the pointer and, while the list has focus, the
        // current row, so keyboard users can see where they are.
        const bool lit = (option.state & QStyle::State_MouseOver)
                         || (m_list->hasFocus() && m_list->currentIndex() == index);
        paintRoundedPanel(*painter, QRectF(panel), panelRadius, pressed ? Palette::wash() : Palette::paper(),
                          lit ? Palette::accent() : Palette::border(), borderWidth);

        const int left = panel.left() + paddingX;
        int y = panel.top() + paddingY;
        const QFont word = wordFont();
        const QFontMetrics wordMetrics(word);
        painter->setFont(word);
        painter->setPen(Palette::deep());
        for (const QString &line : layout.wordLines) {
            // drawText() takes a baseline, so the ascent is added to the top of the line.
            painter->drawText(QPoint(left, y + wordMetrics.ascent()), line);
            y += wordMetrics.lineSpacing();
        }

        if (const Badge look = badgeOf(row.kind); look != Badge::None) {
            // These steps mirror the height sum in layOut(); a change to the gap or badge here
            // must be made there too.
            y += wordStackGap;
            const bool exact = look == Badge::Exact;
            const QFont badge = badgeFont();
            const QFontMetrics badgeMetrics(badge);
            // The capsule fits its text but stays within the word column. At the cap of 146, the
            // padding leaves 132 for the text, which is elided to that.
            const int width = std::min(wordColumn, badgeMetrics.horizontalAdvance(row.kind) + 2 * badgePaddingX);
            const QRectF capsule(left, y, width, badgeHeight());
            const qreal radius = capsule.height() / 2;
            QColor edge = exact ? Palette::accent() : Palette::border();
            if (exact)
                edge.setAlphaF(0.28f);
            paintRoundedPanel(*painter, capsule, radius, exact ? Palette::wash() : Palette::canvas(), edge, borderWidth);
            painter->setFont(badge);
            painter->setPen(exact ? Palette::deep() : Palette::muted());
            painter->drawText(capsule.adjusted(badgePaddingX, 0, -badgePaddingX, 0), Qt::AlignCenter,
                              badgeMetrics.elidedText(row.kind, Qt::ElideRight, width - 2 * badgePaddingX));
        }

        const QFont meaning = meaningFont();
        const QFontMetrics meaningMetrics(meaning);
        painter->setFont(meaning);
        painter->setPen(Palette::ink());
        const int meaningLeft = left + wordColumn + columnGap;
        // Starts again from the panel's top, because the meaning runs beside the word and badge,
        // not below them.
        int meaningY = panel.top() + paddingY;
        for (const QString &line : layout.meaningLines) {
            painter->drawText(QPoint(meaningLeft, meaningY + meaningMetrics.ascent()), line);
            meaningY += meaningMetrics.lineSpacing();
        }
        painter->restore();
    }

private:
    ChineseResultList *m_list;
};

ChineseResultList::Row ChineseResultList::rowOf(const J &result)
{
    return {result.wordText(), result["kind"].text(), result["displayMeaning"].text()};
}

ChineseResultList::Badge ChineseResultList::badgeOf(const QString &kind)
{
    if (kind.isEmpty())
        return Badge::None;
    return kind == QStringLiteral("完全匹配") ? Badge::Exact : Badge::Other;
}

ChineseResultList::RowLayout ChineseResultList::layOut(const Row &row, int width)
{
    RowLayout layout;
    layout.wordLines = wrapped(row.word, wordFont(), wordColumn, 0);
    // The meaning gets what the fixed parts leave: a panel 400 wide gives 400 - 30 - 146 - 14 =
    // 210. Below 230 the floor of 40 applies, which keeps the wrapping width positive.
    const int meaningWidth = std::max(40, width - 2 * paddingX - wordColumn - columnGap);
    layout.meaningLines = wrapped(row.meaning, meaningFont(), meaningWidth, meaningLineLimit);

    int wordHeight = int(layout.wordLines.size()) * QFontMetrics(wordFont()).lineSpacing();
    if (badgeOf(row.kind) != Badge::None)
        wordHeight += wordStackGap + badgeHeight();
    const int meaningHeight = int(layout.meaningLines.size()) * QFontMetrics(meaningFont()).lineSpacing();
    // The taller of the two columns sets the height, with padding above and below.
    layout.height = 2 * paddingY + std::max(wordHeight, meaningHeight);
    return layout;
}

ChineseResultList::ChineseResultList(QWidget *parent)
    : QListView(parent)
    , m_model(new Model(this))
{
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The page's scroll area scrolls; the list is as tall as its rows.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), which is how the list gets a height that matches its
    // wrapped text.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Lets the view follow the pointer with no button held, which the hover border needs.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    QPalette colours = palette();
    // With a transparent base the surroundings show through the gaps between panels.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    noFocusRing(this);
    Palette::watch(viewport());
}

ChineseResultList::~ChineseResultList() = default;

void ChineseResultList::setRows(const J::Array &results)
{
    QList<Row> rows;
    rows.reserve(results.size());
    for (const J &result : results)
        rows.append(rowOf(result));
    // Done while the old rows are still in place, so the pressed panel can be repainted and its
    // number cannot carry over to a new row.
    setPressed(-1);
    // Both caches are keyed by width and row number, not by content. They are emptied before the
    // model reset so the view cannot measure new rows with old layouts.
    m_layouts.clear();
    m_heights.clear();
    m_model->replaceRows(std::move(rows));
    // The wanted height depends on the rows, so the parent layout has to ask again.
    updateGeometry();
}

int ChineseResultList::rowCount() const
{
    return int(m_model->rows.size());
}

ChineseResultList::Row ChineseResultList::row(int index) const
{
    // An index out of range gives a default Row.
    return m_model->rows.value(index);
}

int ChineseResultList::panelWidth(int width) const
{
    return std::max(0, width - trailingGap);
}

const ChineseResultList::RowLayout &ChineseResultList::layoutOf(int index, int width) const
{
    // Takes the full list width and keys the cache by the panel's share of it. Rows are laid out
    // on first request, so an uncached width costs nothing for rows that nobody asks about.
    const int panel = panelWidth(width);
    // The layouts answer for a few widths at once: the scroll area and the
    // view ask at the widths with and without a scroll bar in turn.
    auto layouts = m_layouts.find(panel);
    if (layouts == m_layouts.end()) {
        if (m_layouts.size() >= keptWidths)
            m_layouts.clear();
        layouts = m_layouts.insert(panel, {});
    }
    auto found = layouts->find(index);
    if (found == layouts->end())
        found = layouts->insert(index, layOut(m_model->rows.value(index), panel));
    return *found;
}

int ChineseResultList::heightForWidth(int width) const
{
    auto known = m_heights.find(width);
    if (known != m_heights.end())
        return *known;
    // Adds a gap after each row, the last included, to match the delegate's size hints; without it
    // the final row would be cut off. An empty list has height 0.
    int height = 0;
    for (int i = 0; i < m_model->rows.size(); ++i)
        height += layoutOf(i, width).height + rowGap;
    if (m_heights.size() >= keptWidths)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QSize ChineseResultList::sizeHint() const
{
    // The current width once there is one: layouts ask for the height at
    // the hinted width, and every other width lays all rows out again.
    const int width = this->width() > 0 ? this->width() : preferredWidth;
    return {width, heightForWidth(width)};
}

QSize ChineseResultList::minimumSizeHint() const
{
    // Lets the surrounding layout make the list narrower than its hint, down to nothing.
    return {0, 0};
}

QRect ChineseResultList::panelRect(const QRect &itemRect)
{
    return itemRect.adjusted(0, 0, -trailingGap, -rowGap);
}

void ChineseResultList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Row heights follow the width; the view would keep the old ones.
    if (event->size().width() != event->oldSize().width() && m_model->rowCount() > 0)
        doItemsLayout();
}

void ChineseResultList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // Arrow keys end up here through the base view. As the list does not scroll, the signal lets
    // its owner bring the row into view.
    if (current.isValid())
        emit currentRowMoved(visualRect(current));
}

void ChineseResultList::wheelEvent(QWheelEvent *event)
{
    // The page's scroll area scrolls.
    event->ignore();
}

void ChineseResultList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no current row, these keys fall through to the base view like any other key.
        if (currentIndex().isValid()) {
            choose(currentIndex());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void ChineseResultList::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // An item's rectangle includes the gaps right of and below the panel, so hitting the item is
    // not enough.
    const bool onPanel = index.isValid() && panelRect(visualRect(index)).contains(event->position().toPoint());
    setPressed(onPanel && event->button() == Qt::LeftButton ? index.row() : -1);
    QListView::mousePressEvent(event);
}

void ChineseResultList::mouseReleaseEvent(QMouseEvent *event)
{
    // Saved before the reset on the next line, since the click test below needs the row where the
    // press began.
    const int pressed = m_pressed;
    setPressed(-1);
    QListView::mouseReleaseEvent(event);
    // A click counts on the panel it began on; the gaps between panels are
    // nobody's.
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (event->button() == Qt::LeftButton && pressed >= 0 && index.isValid() && index.row() == pressed
        && panelRect(visualRect(index)).contains(point))
        choose(index);
}

void ChineseResultList::setPressed(int row)
{
    if (row == m_pressed)
        return;
    const int before = m_pressed;
    m_pressed = row;
    // Repaints the panel that loses the pressed look and the one that gains it. The range check
    // skips -1, which stands for no row.
    for (const int changed : {before, row}) {
        if (changed >= 0 && changed < m_model->rows.size())
            viewport()->update(visualRect(m_model->index(changed)));
    }
}

void ChineseResultList::choose(const QModelIndex &index)
{
    if (index.isValid() && index.row() < m_model->rows.size())
        emit wordChosen(m_model->rows.at(index.row()).word);
}
