/*
 * Shows words with their meanings as a table, either with a kind column and no selection or
 * without it and with multiple selection. The model holds the rows, while concealment, revealed
 * words and meanings are read from the shared TodayStudy at each use. The delegate paints rows
 * directly from the model; where no local meaning exists, the view lays a live widget over the
 * meaning area. Those widgets are placed by hand, so syncCells() has to follow whatever changes
 * rows, meanings, concealment, scroll position or size. A panel adds the headings and swaps the
 * list for a message when it is empty.
 */
#include "study/today/wordlist.h"

#include "model/appmodel.h"
#include "study/today/todaystudy.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/wordlistmeaning.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Used both by rowGeometry() and by the header's layout, so a change here moves rows and headings
// together.
constexpr int spacing = 10;
constexpr int inset = 10;
constexpr int headerHeight = 29;

enum Role { IdRole = Qt::UserRole + 1 };

// Where the parts of a row go.
struct RowGeometry
{
    QRect word;
    QRect meaning;
    QRect kind;
};

// The meaning gets what the other columns leave. For a 400 px row at x 0 with a kind column, the
// content runs from 10 to 389, the kind from 322 to 389, and the meaning ends at 312.
// QRect::right() is left + width - 1, which explains the pair 67 and 68 and the + 1 after the
// word. Painting, hit testing and cell placement share this function and so agree.
RowGeometry rowGeometry(const QRect &rect, bool showKind)
{
    RowGeometry g;
    const QRect content = rect.adjusted(inset, 0, -inset, 0);
    g.word = QRect(content.left(), content.top(), WordListView::wordColumn, content.height());
    int right = content.right();
    if (showKind) {
        g.kind = QRect(content.right() - 67, content.top(), 68, content.height());
        right = g.kind.left() - spacing;
    }
    g.meaning = QRect(QPoint(g.word.right() + 1 + spacing, content.top()), QPoint(right, content.bottom()));
    return g;
}

// Decides just the capsule's colours; one matching character anywhere in the kind is enough.
bool isNewKind(const QString &kind)
{
    return kind.contains(QStringLiteral("新"));
}

class WordRowDelegate final : public QStyledItemDelegate
{
public:
    WordRowDelegate(const WordListRows *rows, const TodayStudy &study, bool showKind, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_rows(rows)
        , m_study(study)
        , m_showKind(showKind)
    {
    }

    // The view assumes uniform item sizes, so the height must be the same for all rows of a list
    // and may not depend on the index.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), m_showKind ? 31 : 27};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const WordListRow &row = m_rows->rows().at(index.row());
        const RowGeometry g = rowGeometry(option.rect, m_showKind);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The base class's paint() is not called, so the selection highlight has to be drawn here.
        if (option.state.testFlag(QStyle::State_Selected)) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 6, 6);
            painter->fillPath(shape, faded(Palette::accent(), 0.18));
        }

        painter->setFont(pixelFont(option.font, 13, QFont::Medium));
        painter->setPen(Palette::ink());
        const QString word = painter->fontMetrics().elidedText(row.spelling, Qt::ElideRight, g.word.width());
        painter->drawText(g.word, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word);

        const bool covered = m_rows->covered(row);
        // In conceal mode a covered row gets a plate behind its hint. A revealed row loses the
        // plate but keeps the text inset below, so the text does not shift on a click.
        if (m_study.conceal) {
            const QRectF cover = QRectF(g.meaning).adjusted(0, 3, 0, -3);
            if (covered) {
                QPainterPath shape;
                shape.addRoundedRect(cover, 5, 5);
                painter->fillPath(shape, Palette::wash());
            }
        }
        // A row whose meaning is looked up online has the kit's cell over it.
        const std::optional<QString> local = m_study.meaning(row.spelling);
        // Three cases of local: nullopt means still reading, an empty text means nothing was found
        // locally, and other text is the meaning. Just the uncovered row with an empty text is
        // skipped, since painting there would show beneath the cell.
        if (covered || !local || !local->isEmpty()) {
            const QRect text = m_study.conceal ? g.meaning.adjusted(5, 3, -5, -3) : g.meaning;
            painter->setFont(pixelFont(option.font, 12));
            painter->setPen(covered || !local ? Palette::muted() : Palette::ink());
            // simplified() turns line breaks into blanks first, so that a meaning of several lines
            // fits the single line before it is cut to width.
            const QString meaning =
                painter->fontMetrics().elidedText(m_rows->meaningText(row).simplified(), Qt::ElideRight, text.width());
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, meaning);
        }

        if (row.kind) {
            const QFont font = pixelFont(option.font, 11, QFont::DemiBold);
            const QFontMetricsF metrics(font);
            // The capsule fits its text with 16 px to spare, up to the column's width: 40 px of
            // text gives 56, while 60 would give 76 and is held at 68.
            const qreal width = std::min<qreal>(g.kind.width(), metrics.horizontalAdvance(*row.kind) + 16);
            const qreal height = metrics.height() + 5;
            const QRectF capsule(g.kind.left(), g.kind.center().y() - height / 2 + 0.5, width, height);
            const bool accent = isNewKind(*row.kind);
            paintRoundedPanel(*painter, capsule, height / 2, accent ? Palette::wash() : Palette::canvas(),
                              accent ? faded(Palette::accent(), 0.28) : Palette::border(), 0.75);
            painter->setFont(font);
            painter->setPen(accent ? Palette::deep() : Palette::muted());
            painter->drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, *row.kind);
        }
        painter->restore();
    }

private:
    const WordListRows *m_rows;
    const TodayStudy &m_study;
    bool m_showKind;
};

} // namespace

WordListRows::WordListRows(const TodayStudy &study, QObject *parent)
    : QAbstractListModel(parent)
    , m_study(study)
{
}

// Invalidates the indexes handed out so far; the view's selection has to be set again afterwards,
// as setRows() does.
void WordListRows::reset(QList<WordListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Announces a change of all rows without touching them, since what they show also depends on the
// study. An empty model has no first or last index to report.
void WordListRows::touch()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// Revealing goes by spelling, not by id, so rows with the same spelling are uncovered together.
bool WordListRows::covered(const WordListRow &row) const
{
    return m_study.conceal && !m_study.revealed.contains(row.spelling);
}

// The cover is checked first, so neither the painting nor the accessible text gives away a
// concealed meaning. Online meanings are looked up by lower-case spelling, and the result is empty
// until one is stored.
QString WordListRows::meaningText(const WordListRow &row) const
{
    if (covered(row))
        return QStringLiteral("点击查看释义");
    const std::optional<QString> local = m_study.meaning(row.spelling);
    if (!local)
        return QStringLiteral("正在读取…");
    if (!local->isEmpty())
        return *local;
    return m_study.meanings.online.value(row.spelling.toLower());
}

// A flat list: a valid parent is a row, and rows have no children.
int WordListRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WordListRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const WordListRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.spelling;
    case IdRole:
        return row.id;
    // Reads as word, meaning and kind, with a missing or empty kind left out.
    case Qt::AccessibleTextRole: {
        QString text = row.spelling + QStringLiteral("，") + meaningText(row);
        if (row.kind && !row.kind->isEmpty())
            text += QStringLiteral("，") + *row.kind;
        return text;
    }
    default:
        return {};
    }
}

WordListView::WordListView(TodayStudy &study, bool showKind, QWidget *parent)
    : QListView(parent)
    , m_study(study)
    , m_showKind(showKind)
    , m_rows(new WordListRows(study, this))
{
    // Has to come before the connection to selectionModel() below, because setModel() installs a
    // new selection model.
    setModel(m_rows);
    setItemDelegate(new WordRowDelegate(m_rows, study, showKind, this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(showKind ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    noFocusRing(this);
    slimScrollBar(verticalScrollBar());
    // Reports the full set of selected ids, not the difference. m_syncing marks changes made by
    // code, which must not come back as the user's choice.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing || !onSelection)
            return;
        QSet<QString> ids;
        for (const QModelIndex &index : selectionModel()->selectedIndexes())
            ids.insert(index.data(IdRole).toString());
        onSelection(ids);
    });
}

// The order matters: indexes to select exist only after the reset, and cells are placed by the new
// rows.
void WordListView::setRows(QList<WordListRow> rows, const QSet<QString> &selected)
{
    m_syncing = true;
    m_rows->reset(std::move(rows));
    // m_syncing is a plain flag, not a counter, and selectIds() raises and lowers it itself.
    m_syncing = false;
    selectIds(selected);
    syncCells();
}

// Ids without a row are ignored, and an empty set clears the selection. The rows are collected
// first so that the old selection is replaced in one step.
void WordListView::selectIds(const QSet<QString> &ids)
{
    m_syncing = true;
    QItemSelection selection;
    for (int i = 0; i < m_rows->rowCount(); ++i) {
        if (ids.contains(m_rows->rows().at(i).id))
            selection.select(m_rows->index(i), m_rows->index(i));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

// In viewport coordinates with scrolling included, so it suits both mouse positions and the cells,
// which are the viewport's children.
QRect WordListView::meaningRect(const QModelIndex &index) const
{
    return rowGeometry(visualRect(index), m_showKind).meaning;
}

// Cells still needed move from m_cells to kept by row id, and the rest are deleted. If rows a and
// b have cells and scrolling leaves b and c in view, b keeps its cell, a's is deleted and c gets a
// new one.
void WordListView::syncCells()
{
    // Cells only for visible rows whose meaning has to be found online.
    QHash<QString, WordListMeaning *> kept;
    const QRect shown = viewport()->rect();
    for (int i = 0; i < m_rows->rowCount(); ++i) {
        const WordListRow &row = m_rows->rows().at(i);
        const std::optional<QString> local = m_study.meaning(row.spelling);
        const QRect rect = meaningRect(m_rows->index(i));
        if (!local || !local->isEmpty() || m_rows->covered(row) || !rect.intersects(shown))
            continue;
        WordListMeaning *cell = m_cells.take(row.id);
        if (!cell) {
            cell = new WordListMeaning(m_study.model().core(), viewport());
            cell->setAccessibleName(QStringLiteral("释义"));
            // The spelling is captured by value because the row reference does not outlive a reset
            // of the rows.
            cell->onResolved = [this, spelling = row.spelling](const QString &meaning) {
                m_study.setOnlineMeaning(spelling, meaning);
            };
        }
        cell->setFields({row.spelling, QString(), false, false, std::nullopt});
        const QRect text = m_study.conceal ? rect.adjusted(5, 3, -5, -3) : rect;
        // Takes the height the cell wants, but no more than the row offers, and centres it: a 27
        // px row leaves 21 px in conceal mode.
        const int height = std::min(text.height(), cell->heightForWidth(text.width()));
        cell->setGeometry(text.left(), text.center().y() - height / 2, text.width(), height);
        cell->show();
        kept.insert(row.id, cell);
    }
    qDeleteAll(m_cells);
    m_cells = kept;
}

// In conceal mode a left click on the meaning toggles it and stops here, so it leaves the
// selection alone. Other clicks get the usual list behaviour.
void WordListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (m_study.conceal && index.isValid() && event->button() == Qt::LeftButton
        && meaningRect(index).contains(event->position().toPoint())) {
        m_study.toggleRevealed(m_rows->rows().at(index.row()).spelling);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

// The base class goes first, since the cells are placed by the new scroll offset.
void WordListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    syncCells();
}

// Likewise after the base class: a new width changes the meaning column and which rows are in
// view.
void WordListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    syncCells();
}

// The list and the message share the space below the header with equal stretch; setEmptyText()
// shows one of them at a time.
WordListPanel::WordListPanel(TodayStudy &study, bool showKind, const QString &accessibleName, QWidget *parent)
    : RoundedPanel(8, &Palette::paper, &Palette::border, 1, parent)
    , m_list(new WordListView(study, showKind, this))
    , m_empty(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto *header = new RoundedPanel(7, &Palette::wash, {}, 0, this);
    header->setFixedHeight(headerHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(inset - 1, 0, inset - 1, 0);
    row->setSpacing(spacing);
    // A width of 0 stands for the column that takes the remaining room, as the meaning does in the
    // rows.
    const auto heading = [&](const QString &text, int width) {
        QLabel *label = tintedLabel(text, 11, QFont::Normal, &Palette::muted, header);
        if (width > 0)
            label->setFixedWidth(width);
        row->addWidget(label, width > 0 ? 0 : 1);
    };
    heading(QStringLiteral("单词"), WordListView::wordColumn);
    heading(QStringLiteral("释义"), 0);
    if (showKind)
        heading(QStringLiteral("学习类型"), WordListView::kindColumn);
    layout->addWidget(header);

    m_list->setAccessibleName(accessibleName);
    layout->addWidget(m_list, 1);
    m_empty->setFont(pixelFont(font(), 12));
    m_empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_empty->setContentsMargins(10, 10, 10, 10);
    m_empty->setWordWrap(true);
    tintText(m_empty, &Palette::muted);
    layout->addWidget(m_empty, 1);
    m_empty->hide();
}

// With nullopt the old message stays in the hidden label and the list comes back.
void WordListPanel::setEmptyText(const std::optional<QString> &empty)
{
    m_empty->setVisible(empty.has_value());
    m_list->setVisible(!empty.has_value());
    if (empty)
        m_empty->setText(*empty);
}
