/*
 * Shows the lookup history as a filtered list from which words can be looked up again, removed or
 * cleared. Records flow from the model through refresh(), which filters them into HistoryRows, and
 * HistoryDelegate paints them. The chosen records are kept by identity in Private::selected; the
 * list's own selection is only the visible part of that set, written by showSelection() and read
 * back by onSelection. HistoryList tells clicks on a word from clicks on the row around it and
 * reports both through callbacks, which the constructor sets before the first refresh().
 */
#include "shell/historyview.h"

#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/confirm.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "ui/kit/searchbox.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

enum HistoryRole { IdRole = Qt::UserRole + 1 };

// Row insets: the selection sits 6 pixels inside the list, the content 10
// inside the selection.
constexpr int rowInset = 6;
constexpr int rowPadding = 10;
constexpr int rowVerticalPadding = 6;

QString countText(qint64 count)
{
    return QString::number(count) + QStringLiteral(" 次");
}

// The records that pass the filter, in the history's order.
class HistoryRows final : public QAbstractListModel
{
public:
    // The format is worked out once, as dateText() runs whenever a row is measured or painted.
    explicit HistoryRows(QObject *parent) : QAbstractListModel(parent), m_dateFormat(HistoryView::dateFormat(QLocale())) {}

    void reset(QList<SearchRecord> records)
    {
        // A reset empties the view's selection and current row without a selectionChanged signal,
        // so the view's own set of chosen records is untouched and can be shown again afterwards.
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }

    const QList<SearchRecord> &records() const { return m_records; }

    QString dateText(const SearchRecord &record) const
    {
        return QLocale().toString(record.date.toLocalTime(), m_dateFormat);
    }

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_records.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_records.size())
            return {};
        const SearchRecord &record = m_records.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return record.word;
        case IdRole:
            return record.identity();
        case Qt::AccessibleTextRole:
            // The row is painted by hand, so its three parts are joined here for screen readers; a
            // count of 3 ends the text with “3 次”.
            return record.word + QStringLiteral("，") + dateText(record) + QStringLiteral("，") + countText(record.count);
        default:
            return {};
        }
    }

private:
    QList<SearchRecord> m_records;
    QString m_dateFormat;
};

// Where the parts of a row go.
struct RowParts
{
    QRectF background;
    // Covers just the shown text, since it is also the area that reacts to clicks.
    QRectF word;
    QString shownWord;
    QRectF date;
    QRectF capsule;
};

// Draws a row: the word (a link-like button), the date and the count
// capsule, on the selection when the row is selected.
class HistoryDelegate final : public QStyledItemDelegate
{
public:
    HistoryDelegate(const HistoryRows *rows, QObject *parent) : QStyledItemDelegate(parent), m_rows(rows) {}

    static QFont wordFont(const QFont &base) { return pixelFont(base, 14, QFont::DemiBold); }
    static QFont dateFont(const QFont &base) { return pixelFont(base, 11, QFont::Normal); }
    static QFont countFont(const QFont &base) { return pixelFont(base, 11, QFont::DemiBold); }

    // Lays a row out from the right: the capsule takes the width of its text plus 16, the date
    // ends 10 pixels to its left, and the word gets what remains. paint() and
    // HistoryList::wordAt() both use it, so the clickable word matches the drawn one. For a row
    // from 0 to 500 the content runs from 16 to 484; a count 30 wide puts the capsule at 438, a
    // date 120 wide starts at 308, and the word has 282. The index must be a row of the model.
    RowParts parts(const QRect &rect, const QFont &base, const QModelIndex &index) const
    {
        RowParts parts;
        const SearchRecord &record = m_rows->records().at(index.row());
        const QRectF row(rect);
        parts.background = row.adjusted(rowInset, 1, -rowInset, -1);
        const QRectF content = parts.background.adjusted(rowPadding, 0, -rowPadding, 0);

        const QFontMetricsF countMetrics(countFont(base));
        const qreal capsuleWidth = countMetrics.horizontalAdvance(countText(record.count)) + 16;
        const qreal capsuleHeight = countMetrics.height() + 5;
        parts.capsule = QRectF(content.right() - capsuleWidth, content.center().y() - capsuleHeight / 2, capsuleWidth,
                               capsuleHeight);

        const QFontMetricsF dateMetrics(dateFont(base));
        const qreal dateWidth = dateMetrics.horizontalAdvance(m_rows->dateText(record));
        parts.date = QRectF(parts.capsule.left() - 10 - dateWidth, content.top(), dateWidth, content.height());

        const QFontMetricsF wordMetrics(wordFont(base));
        const qreal room = std::max<qreal>(0, parts.date.left() - 10 - content.left());
        parts.shownWord = wordMetrics.elidedText(record.word, Qt::ElideRight, room);
        // An ellipsis can be wider than the room, and the word must not reach the date.
        const qreal wordWidth = std::min(room, wordMetrics.horizontalAdvance(parts.shownWord));
        parts.word = QRectF(content.left(), content.center().y() - wordMetrics.height() / 2, wordWidth,
                            wordMetrics.height());
        return parts;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The word has the largest of the three fonts, so it sets the height: 17.4 is rounded up
        // to 18 and becomes 30 with the padding.
        const int height = int(std::ceil(QFontMetricsF(wordFont(option.font)).height())) + 2 * rowVerticalPadding;
        return {option.rect.width(), height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const RowParts row = parts(option.rect, option.font, index);
        const SearchRecord &record = m_rows->records().at(index.row());
        // The view paints its rows with one painter, so the hints, fonts and pens set here must be
        // undone.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        if (selected || hovered) {
            QPainterPath shape;
            shape.addRoundedRect(row.background, 7, 7);
            QColor fill = Palette::wash();
            // Hovering alone gives a fainter fill: an opaque wash drops to an alpha of 0.45. A
            // selected row keeps the full wash under the mouse.
            if (!selected)
                fill.setAlphaF(fill.alphaF() * 0.45f);
            painter->fillPath(shape, fill);
        }

        painter->setFont(wordFont(option.font));
        painter->setPen(Palette::deep());
        painter->drawText(row.word, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.shownWord);

        painter->setFont(dateFont(option.font));
        painter->setPen(Palette::muted());
        painter->drawText(row.date, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_rows->dateText(record));

        QPainterPath capsule;
        capsule.addRoundedRect(row.capsule, row.capsule.height() / 2, row.capsule.height() / 2);
        painter->fillPath(capsule, Palette::wash());
        painter->setFont(countFont(option.font));
        painter->setPen(Palette::deep());
        painter->drawText(row.capsule, Qt::AlignCenter | Qt::TextSingleLine, countText(record.count));
        painter->restore();
    }

private:
    const HistoryRows *m_rows;
};

// The list: rows selected the usual way, except on the word itself, which is
// a button that looks the word up. Remembers whether the last selection
// command replaced the whole selection, so that records hidden by the filter
// leave the selection only then.
class HistoryList final : public QListView
{
public:
    HistoryList(HistoryRows *rows, QWidget *parent) : QListView(parent), m_rows(rows), m_delegate(new HistoryDelegate(rows, this))
    {
        setModel(rows);
        setItemDelegate(m_delegate);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        // sizeHint() gives the rows one height, so the view may measure a single row for the whole
        // list.
        setUniformItemSizes(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Without tracking, moves arrive only while a button is held, and the cursor over a word
        // would not change.
        setMouseTracking(true);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setAccessibleName(QStringLiteral("查词历史记录"));
        noFocusRing(this);
        slimScrollBar(verticalScrollBar());
    }

    std::function<void(const QString &word)> onWord;
    // Up on the first row: the keyboard goes back above the list.
    std::function<void()> onLeaveTop;

    // Takes the keyboard from above: the current row stays, or becomes the
    // first; the selection is left as it is.
    void enterFromAbove()
    {
        if (m_rows->rowCount({}) == 0)
            return;
        setFocus(Qt::TabFocusReason);
        if (!currentIndex().isValid())
            selectionModel()->setCurrentIndex(m_rows->index(0), QItemSelectionModel::NoUpdate);
    }
    // Takes the list's selection into the sheet's.
    std::function<void()> onSelection;

    // True once after a command that cleared the selection first.
    bool takeReplaced() { return std::exchange(m_replaced, false); }

protected:
    // The base class asks for this command while it handles a mouse or key event, before it
    // changes the selection, so the flag is up by the time selectionChanged arrives. A plain click
    // on a row carries Clear; a Ctrl click toggles the row and does not.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override
    {
        const QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
        if (flags.testFlag(QItemSelectionModel::Clear))
            m_replaced = true;
        return flags;
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A flag left over from an earlier event must not make this one look like a replacement.
        m_replaced = false;
        if (event->button() == Qt::LeftButton) {
            // A press on the word is kept from the base class, so it neither selects the row nor
            // makes it current.
            if (const QModelIndex index = wordAt(event->position().toPoint()); index.isValid()) {
                m_pressedWord = index;
                event->accept();
                return;
            }
        }
        QListView::mousePressEvent(event);
        settle();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const bool overWord = wordAt(event->position().toPoint()).isValid();
        viewport()->setCursor(overWord ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // While a word is held, moves do not reach the base class, which would start selecting the
        // rows passed over.
        if (m_pressedWord.isValid()) {
            event->accept();
            return;
        }
        m_replaced = false;
        QListView::mouseMoveEvent(event);
        settle();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_pressedWord.isValid()) {
            // Cleared on the release of any button; the word runs only when the left button comes
            // up over the same word, so sliding off it cancels the click.
            const QPersistentModelIndex pressed = std::exchange(m_pressedWord, {});
            if (event->button() == Qt::LeftButton && wordAt(event->position().toPoint()) == pressed)
                runWord(pressed);
            event->accept();
            return;
        }
        QListView::mouseReleaseEvent(event);
        settle();
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // A quick second click on the word is a second click of its button.
        if (wordAt(event->position().toPoint()).isValid()) {
            mousePressEvent(event);
            return;
        }
        QListView::mouseDoubleClickEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        m_replaced = false;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            runWord(currentIndex());
            return;
        }
        // Also leaves when there is no current row, as in an empty list. With a modifier held, Up
        // is left to the list.
        if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier
            && (!currentIndex().isValid() || currentIndex().row() == 0) && onLeaveTop) {
            onLeaveTop();
            return;
        }
        QListView::keyPressEvent(event);
        settle();
    }

private:
    // A command that replaced the selection with what it already showed
    // changes nothing the list reports, but it still drops hidden records.
    void settle()
    {
        // When the selection did change, onSelection has already taken the flag during the base
        // class's handling, so it runs here only for a replacement that changed nothing visible.
        // With one visible row chosen and another record hidden by the filter, a plain click on
        // the visible row raises no signal, yet it drops the hidden one.
        if (m_replaced && onSelection)
            onSelection();
        m_replaced = false;
    }

    QModelIndex wordAt(const QPoint &position) const
    {
        const QModelIndex index = indexAt(position);
        if (!index.isValid())
            return {};
        return m_delegate->parts(visualRect(index), font(), index).word.contains(position) ? index : QModelIndex();
    }

    void runWord(const QModelIndex &index)
    {
        if (onWord && index.isValid())
            onWord(m_rows->records().at(index.row()).word);
    }

    HistoryRows *m_rows;
    HistoryDelegate *m_delegate;
    // Persistent, so a refresh between press and release invalidates it and the word does not run.
    QPersistentModelIndex m_pressedWord;
    // Mutable because selectionCommand() is const in the base class.
    mutable bool m_replaced = false;
};

// The list's rounded outline; the list sits inside it.
class ListFrame final : public QWidget
{
public:
    explicit ListFrame(QWidget *parent) : QWidget(parent) { Palette::watch(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::border(), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 pixel pen is centred on its line, so moving the line in by half a pixel keeps the
        // whole outline inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// The tool row's panel: canvas fill, a border inside the rounded edge.
class ToolPanel final : public QWidget
{
public:
    explicit ToolPanel(QWidget *parent) : QWidget(parent) { Palette::watch(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        painter.fillPath(shape, Palette::canvas());
        painter.setPen(QPen(Palette::border(), 0.8));
        // Half of the 0.8 pen lies outside its line: an inset of 0.4 keeps it in the widget, and a
        // radius of 11 less 0.4 keeps it parallel to the fill's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 10.6, 10.6);
    }
};

} // namespace

struct HistoryView::Private
{
    HistoryRows *rows = nullptr;
    HistoryList *list = nullptr;
    QLineEdit *filter = nullptr;
    QLabel *total = nullptr;
    QLabel *heading = nullptr;
    StyledButton *removeSelected = nullptr;
    // Identities of the chosen records, including those the filter hides at the moment.
    QSet<QString> selected;
    // Set while the list's selection is being made to match `selected`.
    bool syncing = false;
    Confirmation confirmation;
};

HistoryView::HistoryView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model), d(std::make_unique<Private>())
{
    setFixedSize(sheetSize);
    QFont body = font();
    body.setPixelSize(13);
    setFont(body);
    paperBackground(this);
    noFocusRing(this);
    d->confirmation = [this](const QString &title, const QString &message, const QString &action) {
        return confirm(title, message, action, this);
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DialogHeader(QStringLiteral("查词历史"), [&model] { model.setSheet(std::nullopt); }, this));

    auto *content = new QVBoxLayout;
    content->setContentsMargins(23, 23, 23, 23);
    content->setSpacing(14);
    column->addLayout(content, 1);

    // Title row.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    d->heading = new QLabel(QStringLiteral("查词历史"), this);
    d->heading->setFont(pixelFont(body, 23, QFont::DemiBold));
    d->total = new QLabel(this);
    d->total->setTextFormat(Qt::PlainText);
    titleRow->addWidget(d->heading);
    titleRow->addStretch(1);
    titleRow->addWidget(d->total);
    content->addLayout(titleRow);

    // Tool row: the filter field, then the buttons.
    auto *tools = new ToolPanel(this);
    auto *toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(12, 12, 12, 12);
    toolRow->setSpacing(10);

    // The symbol is 12.5 pixels, as the sidebar's field has it; ours keep a
    // margin inside their square.
    auto *field = new SearchBox(tools, 34, 16);
    d->filter = field->field();
    d->filter->setPlaceholderText(QStringLiteral("筛选单词"));
    d->filter->setAccessibleName(QStringLiteral("筛选单词"));
    d->filter->setTextMargins(0, 0, 0, 0);
    toolRow->addWidget(field, 1);

    const ButtonStyle toolStyle = QuivButtonStyle{false, true};
    auto *selectAll = new StyledButton(QStringLiteral("全选当前结果"), toolStyle, tools);
    d->removeSelected = new StyledButton(QStringLiteral("删除选中"), toolStyle, tools);
    auto *clear = new StyledButton(QStringLiteral("清空记录"), toolStyle, tools);
    for (StyledButton *button : {selectAll, d->removeSelected, clear})
        button->setAccessibleName(button->text());
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(selectAll);
    buttons->addWidget(d->removeSelected);
    buttons->addStretch(1);
    buttons->addWidget(clear);
    toolRow->addLayout(buttons, 1);
    content->addWidget(tools);

    // The list in its frame.
    auto *frame = new ListFrame(this);
    auto *frameLayout = new QVBoxLayout(frame);
    // The side margin leaves the 1 pixel outline uncovered, and the 5 above and below keep rows
    // away from the rounded corners.
    frameLayout->setContentsMargins(1, 5, 1, 5);
    d->rows = new HistoryRows(this);
    d->list = new HistoryList(d->rows, frame);
    frameLayout->addWidget(d->list);
    content->addWidget(frame, 1);

    auto restyle = [this] {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Palette::ink());
        colours.setColor(QPalette::Text, Palette::ink());
        colours.setColor(QPalette::PlaceholderText, Palette::muted());
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Window, Qt::transparent);
        setPalette(colours);
        QPalette mutedColours = d->total->palette();
        mutedColours.setColor(QPalette::WindowText, Palette::muted());
        d->total->setPalette(mutedColours);
    };
    restyle();
    connect(&Palette::instance(), &Palette::appearanceChanged, this, restyle);

    // The list follows the history and the filter; the selection is ours and
    // the list only shows the part of it that passes the filter.
    auto showSelection = [this] {
        d->syncing = true;
        QItemSelection shown;
        const QList<SearchRecord> &records = d->rows->records();
        for (int row = 0; row < records.size(); ++row) {
            if (d->selected.contains(records.at(row).identity()))
                shown.select(d->rows->index(row), d->rows->index(row));
        }
        d->list->selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        d->syncing = false;
        // onSelection returned early while syncing, so the button is updated here. It counts
        // hidden records too: it stays on when the filter hides all that is chosen.
        d->removeSelected->setEnabled(!d->selected.isEmpty());
    };
    auto refresh = [this, showSelection] {
        const QString filter = d->filter->text();
        QList<SearchRecord> shown;
        const QList<SearchRecord> history = m_model.history();
        for (const SearchRecord &record : history) {
            if (passesFilter(record.word, filter))
                shown.append(record);
        }
        d->rows->reset(std::move(shown));
        // Counts the whole history, not the matches: with 3 of 200 shown it still says 200.
        d->total->setText(QString::number(history.size()) + QStringLiteral(" 条记录"));
        showSelection();
    };
    connect(&m_model, &AppModel::historyChanged, this, refresh);
    connect(d->filter, &QLineEdit::textChanged, this, refresh);

    d->list->onSelection = [this] {
        if (d->syncing)
            return;
        QSet<QString> visible;
        QSet<QString> chosen;
        const QList<SearchRecord> &records = d->rows->records();
        for (int row = 0; row < records.size(); ++row) {
            visible.insert(records.at(row).identity());
            if (d->list->selectionModel()->isRowSelected(row, {}))
                chosen.insert(records.at(row).identity());
        }
        // With a and b chosen, b hidden by the filter and a, c, d visible, a Ctrl click on c gives
        // ({a, b} − {a, c, d}) | {a, c} = {a, b, c}; a plain click on c leaves only c.
        if (d->list->takeReplaced())
            d->selected = chosen;
        else
            d->selected = (d->selected - visible) | chosen;
        d->removeSelected->setEnabled(!d->selected.isEmpty());
    };
    // Calls the callback without testing it, so onSelection must be set before any selection can
    // change.
    connect(d->list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { d->list->onSelection(); });

    // Takes just the rows that pass the filter; records chosen earlier and now hidden drop out.
    connect(selectAll, &QAbstractButton::clicked, this, [this, showSelection] {
        d->selected.clear();
        for (const SearchRecord &record : d->rows->records())
            d->selected.insert(record.identity());
        showSelection();
    });
    connect(d->removeSelected, &QAbstractButton::clicked, this, [this] {
        // The set is emptied before the model changes, so a refresh set off by the removal finds
        // nothing chosen and turns the button off. Hidden records that were chosen are passed on
        // as well.
        const QSet<QString> ids = std::exchange(d->selected, {});
        m_model.removeHistory(ids);
    });
    connect(clear, &QAbstractButton::clicked, this, [this, showSelection] {
        if (!d->confirmation(QStringLiteral("清空查词历史？"), QStringLiteral("此操作仅删除本机的查词记录。"),
                             QStringLiteral("清空")))
            return;
        d->selected.clear();
        m_model.clearHistory();
        showSelection();
    });

    // Down in the filter goes on into the list, Up on its first row comes
    // back.
    d->filter->installEventFilter(this);
    // A line edit that gets the focus by Backtab selects its text, so typing replaces the old
    // filter.
    d->list->onLeaveTop = [this] { d->filter->setFocus(Qt::BacktabFocusReason); };

    // The sheet closes at once; the lookup runs right after this event, so
    // nothing here runs on once the host has let the sheet go.
    d->list->onWord = [&model](const QString &word) {
        model.setSheet(std::nullopt);
        // With the model as context, the call is dropped if the model is destroyed first.
        QTimer::singleShot(0, &model, [&model, word] { model.lookup(word, true, false, false, false); });
    };

    refresh();
}

HistoryView::~HistoryView() = default;

bool HistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->filter && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
            // The key is consumed even when the list is empty and enterFromAbove() does nothing.
            d->list->enterFromAbove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool HistoryView::passesFilter(const QString &word, const QString &filter)
{
    // Trimming only decides whether there is a filter. Otherwise its spaces count as typed and
    // case does not: “AB” finds “cabin”, while “ ab” does not.
    if (filter.trimmed().isEmpty())
        return true;
    return word.contains(filter, Qt::CaseInsensitive);
}

// Builds a format such as “MMM d, yyyy HH:mm” from the locale's long date and short time. From
// “dddd, MMMM d, yyyy” the leading weekday goes with its comma, then MMMM becomes MMM.
QString HistoryView::dateFormat(const QLocale &locale)
{
    // Qt offers no format built from fields, so the locale's long date is
    // cut down: without the weekday, with the month's short name.
    QString date = locale.dateFormat(QLocale::LongFormat);
    // Three or more d's stand for the weekday's name; d and dd, the day of the month, are left
    // alone.
    static const QRegularExpression leadingWeekday(QStringLiteral("^d{3,}[\\s,，、]*"));
    static const QRegularExpression trailingWeekday(QStringLiteral("[\\s,，、]*d{3,}$"));
    static const QRegularExpression innerWeekday(QStringLiteral("d{3,}[\\s,，、]*"));
    date.remove(leadingWeekday);
    // The trailing pattern must run before the inner one: on “d MMMM yyyy, dddd” the inner one
    // would take just the weekday and leave the comma at the end.
    date.remove(trailingWeekday);
    date.remove(innerWeekday);
    date.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Hours and minutes only. Some locales mark the time of day with a day
    // period ("B"), which Qt prints as a letter: the AM/PM marker stands in
    // for it.
    QString time;
    // Text between single quotes is literal, so a B inside it is kept. A doubled quote flips the
    // flag twice and so changes nothing.
    bool quoted = false;
    // The separator goes with the seconds: “HH.mm.ss” becomes “HH.mm”.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    for (const QChar c : shortTime) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('B'))
            time += QStringLiteral("AP");
        else
            time += c;
    }
    return date.trimmed() + QLatin1Char(' ') + time;
}

// The clear button calls it without a test, so it must not be empty.
void HistoryView::setConfirmation(Confirmation confirmation)
{
    d->confirmation = std::move(confirmation);
}

QSet<QString> HistoryView::selection() const
{
    return d->selected;
}
