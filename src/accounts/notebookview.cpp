/*
 * Shows a word notebook for editing, on top of a NotebookEditor that holds the data. User input
 * goes to the editor's setters, and the editor's signals come back to the sync methods, which
 * rewrite the widgets from its state. Such rewrites could pass for user input, so text is replaced
 * with signals blocked and list changes are ignored while syncingSelection is set. Two stacks are
 * nested: the outer one swaps the editor for a card practice, the inner one swaps the word page
 * for the information page. Loading waits for the first show.
 */
#include "accounts/notebookview.h"

#include "model/appmodel.h"
#include "model/notebookeditor.h"
#include "settings/settingscard.h"
#include "settings/settingswidgets.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/searchbox.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"
#include "ui/kit/wordlistmeaning.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int sheetWidth = 820;
constexpr int preferredHeight = 700;
constexpr int screenMargin = 60;
constexpr int inset = 23;
constexpr int fieldHeight = 34;
constexpr int editorHeight = 150;
// Used for the column itself and in the sum of WordRow::heightFor(), which have to agree for the
// meaning's line breaks to be predicted correctly.
constexpr int wordColumn = 170;
constexpr int rowPadding = 6;
constexpr int listMinimumHeight = 160;

// One builder shared by all notebook views. The static is made at the first call, so
// registerPractice() may run at any point of the start-up without depending on the order in which
// globals are initialized.
NotebookPracticeBuilder &practiceBuilder()
{
    static NotebookPracticeBuilder builder;
    return builder;
}

StyledButton *button(const QString &text, QuivButtonStyle style, QWidget *parent)
{
    auto *button = new StyledButton(text, style, parent);
    button->setAccessibleName(text);
    return button;
}

// A panel painted with a fill and a thin outline.
class OutlinedPanel final : public QWidget
{
public:
    // The fill is a function, not a colour: it is asked at each paint, so a changed palette shows
    // with the next repaint.
    OutlinedPanel(std::function<QColor()> fill, qreal radius, QWidget *parent)
        : QWidget(parent), m_fill(std::move(fill)), m_radius(radius)
    {
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintRoundedPanel(painter, QRectF(rect()), m_radius, m_fill(), Palette::border(), 0.6);
    }

private:
    std::function<QColor()> m_fill;
    qreal m_radius;
};

// The count of selected words on a wash capsule.
class CountBadge final : public QLabel
{
public:
    explicit CountBadge(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(pixelFont(font(), 12, QFont::DemiBold));
        setContentsMargins(10, 4, 10, 4);
        tintText(this, [] { return Palette::deep(); });
        Palette::watch(this);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::wash());
        // A radius of half the height makes the ends full half circles at whatever height the font
        // gives the label.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // Has to end before QLabel paints, since a widget can have one active painter at a time.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// A word in the list: plain text that looks the word up when clicked. It
// spans the word column, but only the text itself is the button: a click
// beside it falls through to the list, which selects the row.
class WordButton final : public QAbstractButton
{
public:
    WordButton(const QString &word, QWidget *parent) : QAbstractButton(parent)
    {
        setText(word);
        setAccessibleName(word);
        setCursor(Qt::PointingHandCursor);
        setFont(pixelFont(font(), 14, QFont::DemiBold));
        // Clicking a word leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Palette::watch(this);
    }

    QSize sizeHint() const override { return {wordColumn, fontMetrics().height()}; }

protected:
    bool hitButton(const QPoint &pos) const override
    {
        // A word 60 pixels wide in the 170-pixel column reacts up to x = 60. A word wider than the
        // column is shortened when painted and reacts across the whole width.
        return pos.x() <= std::min(width(), fontMetrics().horizontalAdvance(text()));
    }
    // An ignored press travels up through the row to the list, which treats it as a click on the
    // row.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (hitButton(event->position().toPoint()))
            QAbstractButton::mousePressEvent(event);
        else
            event->ignore();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Palette::deep());
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// One word row: the word in a column of its own, then its meaning, tops
// aligned. Clicks beside the word fall through to the list, which selects.
class WordRow final : public QWidget
{
public:
    // Ties one word to two outgoing paths: a click on the word runs `open`, and a meaning found
    // online goes to the editor, which keeps it when the rows are rebuilt.
    WordRow(NotebookEditor &editor, const QString &word, const QString &meaning, std::function<void()> open,
            QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
        layout->setSpacing(10);
        auto *column = new QWidget(this);
        column->setFixedWidth(wordColumn);
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        auto *wordButton = new WordButton(word, column);
        QObject::connect(wordButton, &QAbstractButton::clicked, this, std::move(open));
        columnLayout->addWidget(wordButton, 0, Qt::AlignTop);
        columnLayout->addStretch(1);
        layout->addWidget(column);

        m_meaning = new WordListMeaning(editor.model().core(), this);
        // Lets clicks on the meaning reach the row beneath, so they select it.
        m_meaning->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A meaning may be found after the editor is gone, hence the guarded pointer. The word is
        // captured by value for the same reason.
        m_meaning->onResolved = [editor = QPointer<NotebookEditor>(&editor), word](const QString &found) {
            if (editor)
                editor->setOnlineMeaning(word, found);
        };
        // Set after the callback, so a meaning resolved at once would not be missed.
        m_meaning->setFields({word, meaning, false, false, std::nullopt});
        layout->addWidget(m_meaning, 1, Qt::AlignTop);
    }

    // Repeats the layout's arithmetic, so the two paddings, the word column and the 10-pixel gap
    // have to match the constructor. A list 600 pixels wide leaves 600 - 12 - 170 - 10 = 408 for
    // the meaning. With a word line of 19 pixels and a meaning of 36, the row becomes 36 + 12 = 48
    // high. The floor of 40 keeps a width to wrap in when the list is very narrow.
    int heightFor(int width) const
    {
        const int meaningWidth = std::max(40, width - 2 * rowPadding - wordColumn - 10);
        const int text = std::max(QFontMetrics(pixelFont(font(), 14, QFont::DemiBold)).height(),
                                  m_meaning->heightForWidth(meaningWidth));
        return text + 2 * rowPadding;
    }

private:
    WordListMeaning *m_meaning;
};

// The list of rows: one per visible row, chapter headings not selectable.
class WordList final : public QListWidget
{
public:
    explicit WordList(QWidget *parent) : QListWidget(parent)
    {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setAccessibleName(QStringLiteral("词本单词"));
        setUniformItemSizes(false);
        slimScrollBar(verticalScrollBar());
        // The viewport and the list stay unfilled, so the sheet's own background shows behind the
        // rows.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        // A selected row is tinted, so its deep-coloured word stays legible.
        const auto colours = [this] {
            QPalette palette = this->palette();
            palette.setColor(QPalette::Base, Qt::transparent);
            // Both groups are set so that selected rows keep their tint when the window is not
            // active.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                palette.setColor(group, QPalette::Highlight, Palette::wash());
                palette.setColor(group, QPalette::HighlightedText, Palette::ink());
            }
            setPalette(palette);
        };
        colours();
        connect(&Palette::instance(), &Palette::appearanceChanged, this, colours);
        Palette::watch(this);
    }

    // Gives every row the height its text needs at the list's width.
    void fitRows()
    {
        const int width = viewport()->width();
        for (int i = 0; i < count(); ++i) {
            QListWidgetItem *entry = item(i);
            // Chapter headings have no row widget, so the cast gives null and they keep the height
            // syncRows() set for them.
            if (auto *row = dynamic_cast<WordRow *>(itemWidget(entry)))
                entry->setSizeHint(QSize(width, row->heightFor(width)));
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QListWidget::resizeEvent(event);
        // A new width wraps the meanings differently, so the row heights have to be worked out
        // again.
        fitRows();
    }
    void paintEvent(QPaintEvent *event) override
    {
        QListWidget::paintEvent(event);
        // Painting in a scroll area goes to its viewport. The outline comes after the base class
        // has drawn, with a transparent fill, so it lies on top without covering the items.
        QPainter painter(viewport());
        paintRoundedPanel(painter, QRectF(viewport()->rect()), 8, Qt::transparent, Palette::border(), 0.6);
    }
};

// Two choices side by side, the chosen one accented.
class PageSwitch final : public QWidget
{
public:
    // A click just reports the index; the accent moves when setCurrent() is called. That way the
    // switch follows the editor's tab instead of keeping a state of its own. The first segment
    // starts out accented.
    PageSwitch(const QStringList &titles, std::function<void(int)> chosen, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        for (int i = 0; i < titles.size(); ++i) {
            auto *segment = button(titles.at(i), QuivButtonStyle{i == 0, true}, this);
            QObject::connect(segment, &QAbstractButton::clicked, this, [chosen, i] { chosen(i); });
            layout->addWidget(segment);
            m_segments.append(segment);
        }
        layout->addStretch(1);
    }

    void setCurrent(int index)
    {
        for (int i = 0; i < m_segments.size(); ++i)
            m_segments.at(i)->setButtonStyle(QuivButtonStyle{i == index, true});
    }

private:
    QList<StyledButton *> m_segments;
};

// The disclosure's line: a chevron that turns, then the label.
class DisclosureButton final : public QAbstractButton
{
public:
    DisclosureButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setFont(pixelFont(font(), 13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        Palette::watch(this);
    }

    QSize sizeHint() const override
    {
        // The text starts 20 pixels in, as in paintEvent(), past the 12-pixel chevron and its gap;
        // 2 pixels are left over at the end. A change to either number has to be made in both
        // places.
        return {22 + fontMetrics().horizontalAdvance(text()), std::max(22, fontMetrics().height() + 6)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF symbol(0, (height() - 12) / 2.0, 12, 12);
        Icons::paint(painter, isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), symbol,
                     Palette::muted());
        painter.setPen(Palette::ink());
        painter.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (showsKeyboardFocus(this))
            paintFocusRing(painter, QRectF(rect()), 6);
    }
};

// The multi-line editors: outlined, on the control colour.
QPlainTextEdit *textEditor(const QString &name, const QFont &font, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setAccessibleName(name);
    editor->setFont(font);
    editor->setFixedHeight(editorHeight);
    editor->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of typing a tab character into the text.
    editor->setTabChangesFocus(true);
    controlSurface(editor);
    editor->viewport()->setAutoFillBackground(false);
    editor->document()->setDocumentMargin(8);
    slimScrollBar(editor->verticalScrollBar());
    tintText(editor, [] { return Palette::ink(); });
    return editor;
}

// Sets an editor's text only when it differs, so typing keeps its cursor.
void showText(QPlainTextEdit *editor, const QString &text)
{
    if (editor->toPlainText() != text) {
        // setPlainText() emits textChanged, which is connected to the editor's setters; unblocked,
        // text coming from the editor would go straight back as if it had been typed.
        const QSignalBlocker quiet(editor);
        editor->setPlainText(text);
    }
}

// The counterpart for single-line fields: setText() would move the cursor to the end, so equal
// text is left alone.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() != text) {
        const QSignalBlocker quiet(field);
        field->setText(text);
    }
}

} // namespace

struct NotebookView::Private
{
    QStackedWidget *modes = nullptr;
    QWidget *content = nullptr;
    QScrollArea *contentScroller = nullptr;
    QWidget *practiceHolder = nullptr;
    QVBoxLayout *practiceLayout = nullptr;
    // Null means that no practice is on show. It also becomes null by itself if the practice view
    // is deleted elsewhere.
    QPointer<QWidget> practice;
    QLabel *bookTitle = nullptr;
    StyledButton *practiceButton = nullptr;
    StyledButton *reloadButton = nullptr;
    PageSwitch *pageSwitch = nullptr;
    QStackedWidget *pages = nullptr;
    QLabel *error = nullptr;

    QLineEdit *filter = nullptr;
    StyledButton *removeButton = nullptr;
    CountBadge *count = nullptr;
    WordList *list = nullptr;
    DisclosureButton *disclosure = nullptr;
    QWidget *disclosed = nullptr;
    QPlainTextEdit *text = nullptr;

    QLineEdit *title = nullptr;
    QPlainTextEdit *brief = nullptr;

    // The words of the rows the list shows now, by row.
    QStringList shownWords;
    // Set at the first show, so that the notebook is opened once per view.
    bool loaded = false;
    // True while the code changes the list's rows or selection; takeListSelection() ignores what
    // the list reports in that time.
    bool syncingSelection = false;
};

NotebookView::NotebookView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(new NotebookEditor(model, this))
    , d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("云词本"));
    setAccessibleName(QStringLiteral("云词本"));
    setFont(pixelFont(font(), 13));
    noFocusRing(this);
    tintText(this, [] { return Palette::ink(); });
    Palette::watch(this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Closing goes through the model: clearing the sheet there is what dismisses this view.
    root->addWidget(new DialogHeader(QStringLiteral("云词本"), [this] { m_model.setSheet(std::nullopt); }, this));

    d->modes = new QStackedWidget(this);
    root->addWidget(d->modes, 1);

    // The editor content.
    d->content = new QWidget(d->modes);
    auto *column = new QVBoxLayout(d->content);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    d->bookTitle = tintedLabel(QString(), 23, QFont::DemiBold, [] { return Palette::ink(); }, d->content);
    // An ignored width hint keeps a long notebook title from widening the sheet; the title takes
    // whatever room the buttons leave.
    d->bookTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(d->bookTitle, 1);
    d->practiceButton = button(QStringLiteral("卡片自测"), QuivButtonStyle{true, true}, d->content);
    // Merely asks the editor for a session. The practice appears when stateChanged brings
    // syncPractice() to it.
    connect(d->practiceButton, &QAbstractButton::clicked, m_editor, &NotebookEditor::startPractice);
    titleRow->addWidget(d->practiceButton);
    d->reloadButton = button(QStringLiteral("重新载入"), QuivButtonStyle{false, true}, d->content);
    connect(d->reloadButton, &QAbstractButton::clicked, m_editor, [this] { m_editor->reload(); });
    titleRow->addWidget(d->reloadButton);
    column->addLayout(titleRow);

    d->pageSwitch = new PageSwitch({QStringLiteral("单词与释义"), QStringLiteral("编辑词本")},
                                   [this](int tab) { m_editor->setTab(tab); }, d->content);
    column->addWidget(d->pageSwitch);

    d->pages = new QStackedWidget(d->content);
    auto *wordsPage = new QWidget(d->pages);
    // Fills in the list, filter and text members of d, which the sync calls at the end of the
    // constructor use without checking. Both pages therefore have to be built before those calls.
    buildWordsPage(wordsPage);
    d->pages->addWidget(wordsPage);
    auto *infoPage = new QWidget(d->pages);
    buildInfoPage(infoPage);
    d->pages->addWidget(infoPage);
    column->addWidget(d->pages, 1);

    d->error = tintedLabel(QString(), 12, QFont::Normal, SettingsWidgets::errorColour, d->content);
    d->error->setWordWrap(true);
    d->error->setObjectName(QStringLiteral("notebookError"));
    column->addWidget(d->error);
    // On a short screen the content scrolls rather than crowding itself.
    d->contentScroller = verticalScroller(d->modes, d->content);
    d->contentScroller->setWidgetResizable(true);
    d->contentScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->modes->addWidget(d->contentScroller);

    // The practice, when one runs.
    d->practiceHolder = new QWidget(d->modes);
    d->practiceLayout = new QVBoxLayout(d->practiceHolder);
    d->practiceLayout->setContentsMargins(inset, inset, inset, inset);
    d->modes->addWidget(d->practiceHolder);

    // The connections follow the building of the widgets, as each slot writes to them.
    // stateChanged drives two slots: the general state and the coming or going of a practice.
    connect(m_editor, &NotebookEditor::fieldsChanged, this, &NotebookView::syncFields);
    connect(m_editor, &NotebookEditor::rowsChanged, this, &NotebookView::syncRows);
    connect(m_editor, &NotebookEditor::selectionChanged, this, &NotebookView::syncSelection);
    connect(m_editor, &NotebookEditor::stateChanged, this, &NotebookView::syncState);
    connect(m_editor, &NotebookEditor::stateChanged, this, &NotebookView::syncPractice);
    // Shows the editor's state before anything is loaded. syncPractice() is not needed here: the
    // outer stack already shows the editor content, its first page.
    syncFields();
    syncRows();
    syncState();
}

// Defined here because the unique_ptr can delete Private just where that type is complete.
NotebookView::~NotebookView() = default;

QSize NotebookView::sheetSize(std::optional<int> availableHeight)
{
    // An available height of 720 gives 660; one of 900 would give 840 and is capped at 700. With
    // no height known, the preferred one is used.
    const int height = availableHeight ? std::min(*availableHeight - screenMargin, preferredHeight) : preferredHeight;
    return {sheetWidth, height};
}

// Counts for practices started from now on. One already on show keeps its view.
void NotebookView::registerPractice(NotebookPracticeBuilder builder)
{
    practiceBuilder() = std::move(builder);
}

void NotebookView::buildWordsPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *card = new OutlinedPanel([] { return Palette::canvas(); }, 12, page);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(10);

    auto *filterLine = new SearchBox(card, fieldHeight, 16);
    d->filter = filterLine->field();
    d->filter->setPlaceholderText(QStringLiteral("筛选单词或释义"));
    d->filter->setAccessibleName(QStringLiteral("筛选单词或释义"));
    // textEdited fires for the user's typing and not for setText(), so syncRows() can write the
    // filter back without setting off another change.
    connect(d->filter, &QLineEdit::textEdited, m_editor, &NotebookEditor::setFilter);
    cardLayout->addWidget(filterLine);

    auto *selectionLine = new QHBoxLayout;
    selectionLine->setSpacing(8);
    auto *selectAll = button(QStringLiteral("全选当前结果"), QuivButtonStyle{false, true}, card);
    // Select all, clear and delete change the editor, not the list; the list's highlight follows
    // through syncSelection().
    connect(selectAll, &QAbstractButton::clicked, m_editor, &NotebookEditor::selectAll);
    selectionLine->addWidget(selectAll);
    auto *clear = button(QStringLiteral("清除选择"), QuivButtonStyle{false, true}, card);
    connect(clear, &QAbstractButton::clicked, m_editor, &NotebookEditor::clearSelection);
    selectionLine->addWidget(clear);
    d->removeButton = button(QStringLiteral("删除选中"), QuivButtonStyle{false, true}, card);
    connect(d->removeButton, &QAbstractButton::clicked, m_editor, [this] { m_editor->removeSelected(); });
    selectionLine->addWidget(d->removeButton);
    selectionLine->addStretch(1);
    d->count = new CountBadge(card);
    d->count->setObjectName(QStringLiteral("notebookCount"));
    selectionLine->addWidget(d->count);
    cardLayout->addLayout(selectionLine);
    layout->addWidget(card);

    d->list = new WordList(page);
    d->list->setMinimumHeight(listMinimumHeight);
    // Reports changes made by code as well as by the user, hence the syncingSelection guard.
    connect(d->list, &QListWidget::itemSelectionChanged, this, &NotebookView::takeListSelection);
    layout->addWidget(d->list, 1);

    d->disclosure = new DisclosureButton(QStringLiteral("添加 / 编辑词条与分组"), page);
    // toggled also fires when code sets the check mark, which is why syncState() blocks the
    // button's signals.
    connect(d->disclosure, &QAbstractButton::toggled, m_editor, &NotebookEditor::setEditing);
    layout->addWidget(d->disclosure, 0, Qt::AlignLeft);

    d->disclosed = new QWidget(page);
    auto *disclosedLayout = new QVBoxLayout(d->disclosed);
    disclosedLayout->setContentsMargins(0, 0, 0, 0);
    disclosedLayout->setSpacing(8);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    d->text = textEditor(QStringLiteral("词条与分组"), mono, d->disclosed);
    // QPlainTextEdit has no signal for typing alone, so this one also fires for text set by code.
    // showText() blocks signals for that reason, and other code that fills this editor has to do
    // the same.
    connect(d->text, &QPlainTextEdit::textChanged, m_editor,
            [this] { m_editor->setContent(d->text->toPlainText()); });
    disclosedLayout->addWidget(d->text);
    auto *saveLine = new QHBoxLayout;
    saveLine->addWidget(tintedLabel(QStringLiteral("每行一个词，# 开头为分组。"), 11, QFont::Normal,
                              [] { return Palette::muted(); }, d->disclosed));
    saveLine->addStretch(1);
    auto *saveWords = button(QStringLiteral("保存词表"), QuivButtonStyle{true, true}, d->disclosed);
    // The two save buttons share one method and differ in its argument: false here for the word
    // list, true on the information page.
    connect(saveWords, &QAbstractButton::clicked, m_editor, [this] { m_editor->save(false); });
    saveLine->addWidget(saveWords);
    disclosedLayout->addLayout(saveLine);
    layout->addWidget(d->disclosed);

    layout->addWidget(tintedLabel(listHint(), 11, QFont::Normal, [] { return Palette::muted(); }, page));
}

void NotebookView::buildInfoPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new SettingsCard(QStringLiteral("云词本信息"), page);
    // Adds a small muted heading to the card, above the field added next.
    const auto section = [card](const QString &text) {
        card->addContent(tintedLabel(text, 11, QFont::DemiBold, [] { return Palette::muted(); }, card));
    };
    section(QStringLiteral("词本名称"));
    d->title = new QLineEdit(card);
    d->title->setPlaceholderText(QStringLiteral("名称"));
    d->title->setAccessibleName(QStringLiteral("词本名称"));
    inputFrame(d->title, fieldHeight);
    connect(d->title, &QLineEdit::textEdited, m_editor, &NotebookEditor::setTitle);
    card->addContent(d->title);
    section(QStringLiteral("简介"));
    d->brief = textEditor(QStringLiteral("简介"), pixelFont(font(), 14), card);
    // As with the word text, this fires for changes by code too and relies on showText() to stay
    // quiet.
    connect(d->brief, &QPlainTextEdit::textChanged, m_editor, [this] { m_editor->setBrief(d->brief->toPlainText()); });
    card->addContent(d->brief);
    auto *saveLine = new QWidget(card);
    auto *saveLayout = new QHBoxLayout(saveLine);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    saveLayout->addStretch(1);
    auto *save = button(QStringLiteral("保存词本信息"), QuivButtonStyle{true, false}, saveLine);
    connect(save, &QAbstractButton::clicked, m_editor, [this] { m_editor->save(true); });
    saveLayout->addWidget(save);
    card->addContent(saveLine);
    layout->addWidget(card);
    layout->addStretch(1);
}

void NotebookView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::paper());
}

void NotebookView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (d->loaded)
        return;
    // Set before opening, so a second show event arriving during open() does not open the notebook
    // again. Hiding and showing the view later keeps the loaded state; the reload button is the
    // way to fetch it anew.
    d->loaded = true;
    m_editor->open();
}

// Also runs as an echo of the user's own typing if the editor answers a setter with fieldsChanged.
// The texts are equal then, and showText() leaves the fields untouched.
void NotebookView::syncFields()
{
    d->bookTitle->setText(m_editor->bookTitle());
    showText(d->text, m_editor->content());
    showText(d->title, m_editor->title());
    showText(d->brief, m_editor->brief());
}

void NotebookView::syncRows()
{
    showText(d->filter, m_editor->filter());
    const J::Array rows = m_editor->visible();
    QStringList words;
    // A chapter stands as an empty string, so that index i means the same row here and in the
    // list. The selection code takes an empty word as a row that cannot be selected.
    for (const J &row : rows)
        words.append(NotebookEditor::rowIsChapter(row) ? QString() : NotebookEditor::rowWord(row));
    // Online meanings arriving change nothing the list shows itself.
    if (words != d->shownWords || d->list->count() != rows.size()) {
        // Clearing the list drops its selection. Without the guard that would reach the editor as
        // the user deselecting all the words shown.
        d->syncingSelection = true;
        d->list->clear();
        d->shownWords = words;
        for (const J &row : rows) {
            auto *entry = new QListWidgetItem(d->list);
            const QString word = NotebookEditor::rowWord(row);
            if (NotebookEditor::rowIsChapter(row)) {
                entry->setText(word);
                // Leaves out the selectable flag, so neither clicks nor a select-all in the list
                // pick a heading.
                entry->setFlags(Qt::ItemIsEnabled);
                entry->setFont(pixelFont(font(), 13, QFont::DemiBold));
                entry->setForeground(Palette::muted());
                // No widget fills a heading, so its height is fixed here: a text line of 18 pixels
                // gives 18 + 12 + 4 = 34.
                entry->setSizeHint(QSize(0, QFontMetrics(entry->font()).height() + 2 * rowPadding + 4));
                continue;
            }
            // The row widget draws the word, so the item itself has no text and needs the word set
            // for screen readers.
            entry->setData(Qt::AccessibleTextRole, word);
            // The word is captured by value, because the callback outlives this loop.
            auto *rowWidget = new WordRow(*m_editor, word, NotebookEditor::rowMeaning(row),
                                          [this, word] { openWord(word); }, d->list);
            d->list->setItemWidget(entry, rowWidget);
        }
        // Done once after all rows exist, as the heights depend on the list's width and on the row
        // widgets set above.
        d->list->fitRows();
        d->syncingSelection = false;
    }
    // Follows the words left by the filter: with none visible there is nothing to practise.
    d->practiceButton->setEnabled(!m_editor->visibleWords().isEmpty());
    // Freshly built rows start unselected, so the editor's selection is put back on them.
    syncSelection();
}

void NotebookView::syncSelection()
{
    const QSet<QString> &selected = m_editor->selected();
    d->syncingSelection = true;
    for (int i = 0; i < d->list->count(); ++i) {
        QListWidgetItem *entry = d->list->item(i);
        // value() returns an empty string for an index out of range, which counts as not selected.
        const QString word = d->shownWords.value(i);
        entry->setSelected(!word.isEmpty() && selected.contains(word));
    }
    d->syncingSelection = false;
    // Counts the editor's whole selection, including words the filter hides. The badge can
    // therefore say 5 while two rows are highlighted.
    d->count->setText(QStringLiteral("已选 ") + QString::number(selected.size()) + QStringLiteral(" 个"));
    d->removeButton->setEnabled(!selected.isEmpty());
}

// The list edits the selection of what it shows; words the filter hides
// stay selected.
void NotebookView::takeListSelection()
{
    if (d->syncingSelection)
        return;
    // With a, b and c selected, a filter showing a and b, and the user leaving just b highlighted,
    // removing the shown words leaves c, and adding the highlighted ones gives b and c.
    QSet<QString> selected = m_editor->selected();
    for (const QString &word : std::as_const(d->shownWords))
        selected.remove(word);
    for (int i = 0; i < d->list->count(); ++i) {
        if (d->list->item(i)->isSelected() && !d->shownWords.value(i).isEmpty())
            selected.insert(d->shownWords.value(i));
    }
    // If the editor answers with selectionChanged, syncSelection() runs under its guard, so the
    // exchange ends there.
    m_editor->setSelected(selected);
}

void NotebookView::syncState()
{
    d->pageSwitch->setCurrent(m_editor->tab());
    // Tab 0 is the word page; any other value shows the information page.
    d->pages->setCurrentIndex(m_editor->tab() == 0 ? 0 : 1);
    {
        // Setting the check mark emits toggled, which would call setEditing() from within the
        // editor's own change signal.
        const QSignalBlocker quiet(d->disclosure);
        d->disclosure->setChecked(m_editor->editing());
    }
    d->disclosed->setVisible(m_editor->editing());
    // While the editor is busy the whole content is locked, but the header lies outside it, so the
    // sheet can still be closed.
    d->content->setEnabled(!m_editor->busy());
    d->error->setText(m_editor->error());
    // Hidden when empty, so the label takes no room in the column.
    d->error->setVisible(!m_editor->error().isEmpty());
}

// Brings the outer stack in line with the editor's session, at each stateChanged. Without a
// session it returns to the editor content; with a session and a view it leaves the view alone, so
// unrelated state changes do not restart a running practice; with a session and no view it builds
// one.
void NotebookView::syncPractice()
{
    const std::optional<NotebookEditor::Practice> &session = m_editor->practiceSession();
    if (!session) {
        // The session may be ended by a button inside this very view, so the view has to outlive
        // the current event.
        if (d->practice)
            d->practice->deleteLater();
        // Cleared at once, not when the deletion happens, so that a session started in between
        // gets a view of its own.
        d->practice = nullptr;
        d->modes->setCurrentWidget(d->contentScroller);
        return;
    }
    if (d->practice)
        return;
    const QString scope = m_editor->practiceScope();
    // Saved progress is loaded just for a session that persists; the others start without any.
    // Ending the practice means clearing the editor's session, which leads back here through
    // stateChanged.
    NotebookPractice practice{m_model,
                              session->words,
                              m_editor->bookTitle() + QStringLiteral(" · 卡片自测"),
                              session->persists ? m_model.loadFlashcardProgress(scope) : std::nullopt,
                              session->persists,
                              scope,
                              [editor = QPointer<NotebookEditor>(m_editor)] {
                                  // The callback may be kept by a view that outlives the editor,
                                  // so it checks the pointer first.
                                  if (editor)
                                      editor->setPracticeSession(std::nullopt);
                              }};
    QWidget *view = nullptr;
    if (const NotebookPracticeBuilder &builder = practiceBuilder())
        view = builder(practice, d->practiceHolder);
    if (!view) {
        view = new QWidget(d->practiceHolder);
        auto *layout = new QVBoxLayout(view);
        layout->addStretch(1);
        auto *line = tintedLabel(QStringLiteral("这个功能即将推出，敬请期待。"), 13, QFont::Normal,
                           [] { return Palette::muted(); }, view);
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
        auto *back = button(QStringLiteral("返回词本"), QuivButtonStyle{false, true}, view);
        // Copied into the connection, since `practice` is local to this method. The view is the
        // context, so the connection ends with it.
        connect(back, &QAbstractButton::clicked, view, practice.close);
        layout->addWidget(back, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    }
    // Remembered before the stack switches, so the next stateChanged finds the view and does not
    // build another.
    d->practice = view;
    d->practiceLayout->addWidget(view);
    d->modes->setCurrentWidget(d->practiceHolder);
}

void NotebookView::openWord(const QString &word)
{
    // Clears the sheet as the header's close button does, then hands the word to the model's
    // lookup. Clicks on a word in the list end here.
    m_model.setSheet(std::nullopt);
    m_model.lookup(word, true, false, false, false);
}
