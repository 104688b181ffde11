/*
 * Lays out the today's-study sheet and ties its widgets to one TodayStudy, which holds the state.
 * User actions go to that object's setters, and its changed signal runs sync(), which writes the
 * state back into the widgets. Writing a widget can itself raise signals, so comparisons with the
 * state and signals limited to user edits keep this circle from running on. Adding words takes a
 * detour: the button raises a flag, sync() sees it and asks on the next event-loop turn, and a yes
 * leads to submit(). The first show starts the loading.
 */
#include "study/today/todaystudyview.h"

#include "base/records.h"
#include "model/appmodel.h"
#include "study/today/roundedpanel.h"
#include "study/today/segmentcontrol.h"
#include "study/today/todaystudy.h"
#include "study/today/wordlist.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/confirm.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The caption doubles as the accessible name, but just at creation: whoever changes the text later
// must set the name again, as sync() does for manualToggle.
StyledButton *button(const QString &text, bool accent, QWidget *parent)
{
    auto *made = new StyledButton(text, QuivButtonStyle{accent, true}, parent);
    made->setAccessibleName(text);
    return made;
}


// The plan's progress: a paper capsule and over it a blue gradient capsule
// as wide as the share done, its width eased over a quarter second.
class ProgressBar final : public QWidget
{
public:
    explicit ProgressBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(6);
        setAccessibleName(QStringLiteral("今日学习进度"));
        Palette::watch(this);
        m_animation.setDuration(250);
        m_animation.setEasingCurve(QEasingCurve::OutCubic);
        // m_shown is the share on screen and moves with the animation, while m_target is the last
        // share asked for; painting uses m_shown alone.
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_shown = value.toDouble();
            update();
        });
    }

    // Moves the bar to a share of the plan, where 1 is full. sync() calls this at each change of
    // state, so an unchanged share returns at once and leaves a running animation alone.
    void setValue(double value)
    {
        // qFuzzyCompare is relative to the smaller value, so next to 0 it would take the tiniest
        // difference for a change; with 1 added to both sides, 0 and 1e-15 count as equal.
        if (qFuzzyCompare(1 + value, 1 + m_target))
            return;
        m_target = value;
        // Rounded to whole per cent: 0.256 reads as 26%.
        setAccessibleDescription(QStringLiteral("已完成 %1%").arg(qRound(value * 100)));
        m_animation.stop();
        // With reduced motion, or while the bar is not on screen as during the constructor's
        // sync(), the new share is set outright.
        if (Palette::reduceMotion() || !isVisible()) {
            m_shown = value;
            update();
            return;
        }
        // Starting from m_shown rather than the old target avoids a jump when a share arrives
        // midway: at 0.3 on the way to 0.5, a call with 0.8 runs from 0.3 to 0.8.
        m_animation.setStartValue(m_shown);
        m_animation.setEndValue(value);
        m_animation.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        QPainterPath back;
        back.addRoundedRect(track, track.height() / 2, track.height() / 2);
        painter.fillPath(back, faded(Palette::paper(), 0.9));
        // A share of 0.5 on a 600 px track fills 300 px; at 0 the paper track stays bare.
        const qreal width = std::max<qreal>(0, m_shown * track.width());
        if (width <= 0)
            return;
        // The gradient spans the filled part, not the track, so both end colours show however
        // short the bar is.
        QLinearGradient gradient(track.topLeft(), track.topLeft() + QPointF(width, 0));
        gradient.setColorAt(0, QColor::fromRgbF(0.17f, 0.72f, 0.97f));
        gradient.setColorAt(1, QColor::fromRgbF(0.05f, 0.53f, 0.78f));
        QPainterPath done;
        done.addRoundedRect(QRectF(track.topLeft(), QSizeF(width, track.height())), track.height() / 2, track.height() / 2);
        painter.fillPath(done, gradient);
    }

private:
    QVariantAnimation m_animation;
    double m_target = 0;
    double m_shown = 0;
};

// The small spinner of the status row while a request runs.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(14, 14);
        setAccessibleName(QStringLiteral("正在处理"));
        // Twelve steps of 30 degrees at 80 ms each make one turn in just under a second.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

    void setSpinning(bool spinning)
    {
        setVisible(spinning);
        // sync() repeats this call while a request runs, and starting a running QTimer restarts
        // its interval, so frequent changes could hold the spinner still. A running timer is
        // therefore left as it is.
        if (spinning && !m_timer.isActive())
            m_timer.start(80);
        else if (!spinning)
            m_timer.stop();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::muted(), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree and counter-clockwise, hence the factor
        // 16 and the minus sign for a clockwise turn. The arc covers 270 degrees, and the 2 px
        // inset leaves room for the pen's width.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Blocks Escape and the window's close while a write runs.
class WriteGuard final : public QObject
{
public:
    WriteGuard(const TodayStudy &study, QObject *parent) : QObject(parent), m_study(study) {}

    // The flag is read anew at each event, so one installed filter also covers writes that start
    // later. Returning true keeps the event from the dialog.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!m_study.writing)
            return false;
        if (event->type() == QEvent::Close) {
            // A close event starts out accepted and QWidget checks that after delivery, so
            // swallowing it is not enough: without ignore() the window would still close.
            event->ignore();
            return true;
        }
        // Escape is how a QDialog rejects itself, so that key is stopped as well; other keys pass
        // through.
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    }

private:
    const TodayStudy &m_study;
};

} // namespace

// The pointers refer to widgets and to the study without owning them; Qt's parent-child tree does.
// The key lists and flags remember what sync() and showEvent() have already done.
struct TodayStudyView::Private
{
    TodayStudy *study = nullptr;
    QLabel *summary = nullptr;
    StyledButton *refresh = nullptr;
    ProgressBar *progress = nullptr;
    SegmentControl *pages = nullptr;
    QLineEdit *search = nullptr;
    QCheckBox *conceal = nullptr;
    QStackedWidget *stack = nullptr;
    Spinner *spinner = nullptr;
    QLabel *status = nullptr;

    // The due page.
    SegmentControl *filter = nullptr;
    WordListPanel *dueList = nullptr;
    // What the due list was last given, one string per row; sync() compares against it to tell
    // whether the rows must be replaced.
    QStringList dueKey;

    // The selection page.
    QWidget *sourceRow = nullptr;
    QuivPicker *books = nullptr;
    StyledButton *readBook = nullptr;
    QLineEdit *count = nullptr;
    StyledButton *random = nullptr;
    StyledButton *manualToggle = nullptr;
    QWidget *manualRow = nullptr;
    QPlainTextEdit *manual = nullptr;
    StyledButton *stage = nullptr;
    WordListPanel *candidateList = nullptr;
    // The candidate ids last given to the list, in their order.
    QStringList candidateKey;
    StyledButton *selectAll = nullptr;
    StyledButton *clearSelection = nullptr;
    QLabel *selectionText = nullptr;
    StyledButton *confirmAdd = nullptr;
    // Set at the first show and not cleared again, so loading and the event filter happen once per
    // view.
    bool opened = false;
    // True from the moment the add question is scheduled until it is answered.
    bool asking = false;
};

// The study comes first because the lists and handlers below keep references to it. sync() uses
// the pointers in d unchecked, so the widgets it touches must be built before it is connected and
// called at the end.
TodayStudyView::TodayStudyView(AppModel &model, std::optional<int> availableHeight, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , d(std::make_unique<Private>())
{
    d->study = new TodayStudy(model, this);
    TodayStudy &study = *d->study;
    setWindowTitle(QStringLiteral("今日学习"));
    setAccessibleName(QStringLiteral("今日学习"));
    // The height leaves 45 px of the available room free and stops at 760: 700 gives 655, while
    // 900 or no value gives 760.
    setFixedSize(730, std::min(availableHeight ? *availableHeight - 45 : 760, 760));
    setAutoFillBackground(false);
    Palette::watch(this);
    askAdd = [this](const QString &title, const QString &message) { return confirm(title, message, QStringLiteral("添加"), this); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DialogHeader(QStringLiteral("今日学习"), [this] { close(); }, this));
    auto *content = new QVBoxLayout;
    content->setContentsMargins(16, 12, 16, 12);
    content->setSpacing(10);
    layout->addLayout(content, 1);

    // The summary card.
    auto *card = new RoundedPanel(11, [] { return faded(Palette::wash(), 0.6); }, &Palette::border, 0.8, this);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(9);
    auto *summaryRow = new QHBoxLayout;
    d->summary = new QLabel(card);
    // Keeps QLabel from guessing the format, so markup characters in the summary show as they are.
    d->summary->setTextFormat(Qt::PlainText);
    d->summary->setWordWrap(true);
    d->summary->setFont(pixelFont(font(), 13, QFont::Medium));
    tintText(d->summary, &Palette::ink);
    d->summary->setObjectName(QStringLiteral("todaySummary"));
    summaryRow->addWidget(d->summary, 1);
    d->refresh = button(QStringLiteral("刷新"), false, card);
    summaryRow->addWidget(d->refresh, 0, Qt::AlignTop);
    cardLayout->addLayout(summaryRow);
    d->progress = new ProgressBar(card);
    cardLayout->addWidget(d->progress);
    content->addWidget(card);

    // The controls row.
    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    // The segment order has to match the order in which the pages join the stack: 0 is the due
    // page, 1 the selection page, and sync() sets both from study.page.
    d->pages = new SegmentControl({QStringLiteral("待学词汇"), QStringLiteral("加入新学")}, QStringLiteral("页面"), this);
    controls->addWidget(d->pages);
    // One field serves both pages; the study holds a search text for each, and sync() swaps them
    // when the page changes.
    d->search = new QLineEdit(this);
    d->search->setPlaceholderText(QStringLiteral("搜索单词或释义"));
    d->search->setAccessibleName(QStringLiteral("搜索单词或释义"));
    inputFrame(d->search, 30);
    controls->addWidget(d->search, 1);
    d->conceal = new QCheckBox(QStringLiteral("遮住释义"), this);
    d->conceal->setAccessibleName(QStringLiteral("遮住释义"));
    tintText(d->conceal, &Palette::ink);
    controls->addWidget(d->conceal);
    content->addLayout(controls);

    // The page panel.
    auto *panel = new RoundedPanel(10, &Palette::canvas, &Palette::border, 1, this);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(9, 9, 9, 9);
    d->stack = new QStackedWidget(panel);
    panelLayout->addWidget(d->stack);
    content->addWidget(panel, 1);

    auto *duePage = new QWidget(d->stack);
    auto *dueLayout = new QVBoxLayout(duePage);
    dueLayout->setContentsMargins(0, 0, 0, 0);
    dueLayout->setSpacing(9);
    d->filter = new SegmentControl({QStringLiteral("全部待学"), QStringLiteral("待新学"), QStringLiteral("待复习")},
                                   QStringLiteral("待学筛选"), duePage);
    dueLayout->addWidget(d->filter, 0, Qt::AlignLeft);
    // The true adds the kind column and turns row selection off.
    d->dueList = new WordListPanel(study, true, QStringLiteral("待学词汇列表"), duePage);
    dueLayout->addWidget(d->dueList, 1);
    d->stack->addWidget(duePage);

    auto *selectionPage = new QWidget(d->stack);
    auto *selectionLayout = new QVBoxLayout(selectionPage);
    selectionLayout->setContentsMargins(0, 0, 0, 0);
    selectionLayout->setSpacing(7);
    // A widget of its own instead of a bare layout, so that sync() can switch off the whole row at
    // once; manualRow is built the same way and can also be hidden.
    d->sourceRow = new QWidget(selectionPage);
    auto *source = new QHBoxLayout(d->sourceRow);
    source->setContentsMargins(0, 0, 0, 0);
    source->setSpacing(8);
    d->books = new QuivPicker(QStringLiteral("选择云词本"), {}, QString(), std::nullopt, 34, d->sourceRow);
    d->books->setFixedWidth(158);
    d->books->setAccessibleName(QStringLiteral("选择云词本"));
    source->addWidget(d->books);
    d->readBook = button(QStringLiteral("读取词本"), false, d->sourceRow);
    source->addWidget(d->readBook);
    d->count = new QLineEdit(d->sourceRow);
    d->count->setPlaceholderText(QStringLiteral("数量"));
    d->count->setToolTip(QStringLiteral("随机选词数量"));
    d->count->setAccessibleName(QStringLiteral("随机选词数量"));
    inputFrame(d->count, 30);
    d->count->setFixedWidth(60);
    source->addWidget(d->count);
    d->random = button(QStringLiteral("随机选词"), false, d->sourceRow);
    source->addWidget(d->random);
    source->addStretch(1);
    d->manualToggle = button(QStringLiteral("手动输入"), false, d->sourceRow);
    source->addWidget(d->manualToggle);
    selectionLayout->addWidget(d->sourceRow);

    d->manualRow = new QWidget(selectionPage);
    auto *manualLayout = new QHBoxLayout(d->manualRow);
    manualLayout->setContentsMargins(0, 0, 0, 0);
    manualLayout->setSpacing(8);
    d->manual = new QPlainTextEdit(d->manualRow);
    d->manual->setPlaceholderText(QStringLiteral("输入英文单词或短语，换行或用逗号分隔"));
    d->manual->setAccessibleName(QStringLiteral("输入英文单词或短语"));
    d->manual->setFixedHeight(46);
    d->manual->setFrameShape(QFrame::NoFrame);
    controlSurface(d->manual);
    noFocusRing(d->manual);
    manualLayout->addWidget(d->manual, 1);
    d->stage = button(QStringLiteral("选入待确认"), false, d->manualRow);
    manualLayout->addWidget(d->stage);
    selectionLayout->addWidget(d->manualRow);

    // The false leaves out the kind column and allows several rows to be selected, which the
    // buttons below rely on.
    d->candidateList = new WordListPanel(study, false, QStringLiteral("候选新词列表"), selectionPage);
    selectionLayout->addWidget(d->candidateList, 1);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    d->selectAll = button(QStringLiteral("全选当前结果"), false, selectionPage);
    d->clearSelection = button(QStringLiteral("清除选择"), false, selectionPage);
    d->selectionText = tintedLabel(QString(), 12, QFont::Normal, &Palette::muted, selectionPage);
    d->confirmAdd = button(QStringLiteral("确认添加"), true, selectionPage);
    bar->addWidget(d->selectAll);
    bar->addWidget(d->clearSelection);
    bar->addWidget(d->selectionText);
    bar->addStretch(1);
    bar->addWidget(d->confirmAdd);
    selectionLayout->addLayout(bar);
    d->stack->addWidget(selectionPage);

    // The status row.
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    d->spinner = new Spinner(this);
    statusRow->addWidget(d->spinner);
    d->status = tintedLabel(QString(), 12, QFont::Normal, &Palette::muted, this);
    d->status->setMinimumHeight(16);
    d->status->setObjectName(QStringLiteral("todayStatus"));
    statusRow->addWidget(d->status, 1);
    content->addLayout(statusRow);

    // What the controls do.
    connect(d->refresh, &QAbstractButton::clicked, &study, &TodayStudy::refreshButton);
    d->pages->onSelect = [&study](int index) { study.setPage(index); };
    d->filter->onSelect = [&study](int index) { study.setFilter(index); };
    // textEdited reports the user's typing but not setText(), so sync() can fill the field without
    // landing here.
    connect(d->search, &QLineEdit::textEdited, &study, [&study](const QString &text) {
        if (study.page != 0)
            study.setCandidateSearch(text);
        else
            study.setDueSearch(text);
    });
    // toggled also fires when sync() changes the box, but then it carries the value the state
    // already holds.
    connect(d->conceal, &QCheckBox::toggled, &study, &TodayStudy::setConceal);
    // A value equal to the current book is dropped, so setting the picker from the state is not
    // taken for a new choice.
    connect(d->books, &QuivPicker::selectionChanged, &study, [&study](const QVariant &value) {
        if (value.toString() != study.bookID)
            study.setBookID(value.toString());
    });
    connect(d->readBook, &QAbstractButton::clicked, &study, &TodayStudy::readCloudButton);
    connect(d->count, &QLineEdit::textEdited, &study, &TodayStudy::setRandomCount);
    connect(d->random, &QAbstractButton::clicked, &study, &TodayStudy::pickRandomButton);
    // The flag is read again after the flip, so the text box gets the focus on opening and not on
    // folding.
    connect(d->manualToggle, &QAbstractButton::clicked, &study, [this, &study] {
        study.setManualExpanded(!study.manualExpanded);
        if (study.manualExpanded)
            d->manual->setFocus(Qt::OtherFocusReason);
    });
    // QPlainTextEdit has no signal for user edits alone, and textChanged also fires on sync()'s
    // setPlainText(). The comparison here and the one in sync() break that circle.
    connect(d->manual, &QPlainTextEdit::textChanged, &study, [this, &study] {
        if (d->manual->toPlainText() != study.manual)
            study.setManual(d->manual->toPlainText());
    });
    connect(d->stage, &QAbstractButton::clicked, &study, &TodayStudy::stageManualButton);
    d->candidateList->list()->onSelection = [&study](const QSet<QString> &ids) { study.setSelected(ids); };
    connect(d->selectAll, &QAbstractButton::clicked, &study, &TodayStudy::selectAllVisible);
    connect(d->clearSelection, &QAbstractButton::clicked, &study, &TodayStudy::clearSelection);
    // Just raises the flag; sync() asks the question and submits on a yes.
    connect(d->confirmAdd, &QAbstractButton::clicked, &study, [&study] { study.setConfirming(true); });
    connect(&study, &TodayStudy::changed, this, &TodayStudyView::sync);
    // Fills the widgets from the initial state without waiting for a first change.
    sync();
}

// Defined here because unique_ptr needs the complete Private to delete it, and the header merely
// declares that type.
TodayStudyView::~TodayStudyView() = default;

TodayStudy &TodayStudyView::study() const
{
    return *d->study;
}

QString TodayStudyView::confirmMessage(qsizetype count)
{
    return QStringLiteral("将选中的 %1 个单词添加到今日新学？\n\n学习状态依赖手机端同步。可在「墨墨背单词 → 我的 → 学习数据同步」开启自动同步。")
        .arg(count);
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer reaches Qt's
// version instead. The sheet goes away by clearing the model's sheet, and while a write runs the
// call does nothing.
void TodayStudyView::close()
{
    if (d->study->writing)
        return;
    m_model.setSheet(std::nullopt);
}

// The work waits for the first show because window() yields the enclosing dialog only once the
// view sits in it. Later shows return early, or a second filter and a second load would follow.
void TodayStudyView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (d->opened)
        return;
    d->opened = true;
    // Close events arrive at the dialog, so the guard is installed there. As the view's child it
    // is deleted with the view, and Qt then drops the filter.
    if (QWidget *dialog = window(); dialog != this)
        dialog->installEventFilter(new WriteGuard(*d->study, this));
    d->study->openingLoad();
}

// Writes the whole state into the widgets, whatever changed. It can run in the middle of typing,
// so text fields are written only where they differ.
void TodayStudyView::sync()
{
    TodayStudy &study = *d->study;
    d->summary->setText(TodayPlan::summary(study.plan));
    d->refresh->setEnabled(!study.busy);
    d->progress->setValue(TodayPlan::studyProgress(study.plan));
    d->pages->setSelection(study.page == 0 ? 0 : 1);
    d->stack->setCurrentIndex(study.page == 0 ? 0 : 1);
    const QString search = study.page == 0 ? study.dueSearch : study.candidateSearch;
    // setText() moves the cursor to the end, so it is skipped while field and state agree, as they
    // do during typing.
    if (d->search->text() != search)
        d->search->setText(search);
    d->conceal->setChecked(study.conceal);
    d->spinner->setSpinning(study.busy);
    d->status->setText(statusMessage(study.status));

    // The due page.
    d->filter->setSelection(study.filter);
    const J::Array due = study.dueItems();
    QList<WordListRow> dueRows;
    QStringList dueKey;
    for (const J &item : due) {
        dueRows.append({item["id"].text(), item["spelling"].text(), item["kind"].text()});
        // The line breaks keep the parts apart: without them, id "a1" with "b" and id "a" with
        // "1b" would give the same key.
        dueKey.append(item["id"].text() + u'\n' + item["spelling"].text() + u'\n' + item["kind"].text());
    }
    if (dueKey != d->dueKey) {
        d->dueKey = dueKey;
        d->dueList->list()->setRows(dueRows, {});
    } else {
        // The rows are the same, but meanings, concealment or revealed words may have changed. The
        // list is repainted and its online cells are placed anew, without a model reset that would
        // drop the current row.
        d->dueList->list()->rows()->touch();
        d->dueList->list()->syncCells();
    }
    // A text takes the place of the list and nullopt brings the list back. Without a plan the text
    // says to wait; with one it says that nothing matches.
    d->dueList->setEmptyText(due.isEmpty() ? std::optional<QString>(study.plan.isNull() ? QStringLiteral("等待今日词表")
                                                                                         : QStringLiteral("没有符合条件的待学词汇"))
                                           : std::nullopt);

    // The selection page.
    d->sourceRow->setEnabled(!study.busy);
    DropdownOptionList options;
    for (const J &book : study.books)
        options.append({book["id"].text(), book["title"].text()});
    d->books->setOptions(options);
    d->books->setSelection(study.bookID);
    // While sourceRow is disabled its children stay disabled whatever is set here, so these two
    // conditions need not repeat the busy check.
    d->readBook->setEnabled(!study.bookID.isEmpty());
    d->random->setEnabled(!study.bookID.isEmpty());
    if (d->count->text() != study.randomCount)
        d->count->setText(study.randomCount);
    // The caption names what the next click does, and the accessible name has to follow it.
    d->manualToggle->setText(study.manualExpanded ? QStringLiteral("收起输入") : QStringLiteral("手动输入"));
    d->manualToggle->setAccessibleName(d->manualToggle->text());
    d->manualRow->setVisible(study.manualExpanded);
    d->manualRow->setEnabled(!study.busy);
    // setPlainText() resets the cursor and the undo history, so it must not run for text the user
    // has just typed.
    if (d->manual->toPlainText() != study.manual)
        d->manual->setPlainText(study.manual);
    // Blanks and line breaks alone do not count as input.
    d->stage->setEnabled(!study.manual.trimmed().isEmpty());

    const QStringList visible = study.visibleCandidateIDs();
    QList<WordListRow> candidateRows;
    for (const QString &id : visible)
        candidateRows.append({id, study.candidates.value(id)["spelling"].text(), std::nullopt});
    // Order counts too: the same ids in another order replace the rows, and the selection is
    // applied along with them.
    if (visible != d->candidateKey) {
        d->candidateKey = visible;
        d->candidateList->list()->setRows(candidateRows, study.selected);
    } else {
        // The selection can change while the rows stay, for example after the clear button, so it
        // is pushed on its own.
        d->candidateList->list()->selectIds(study.selected);
        d->candidateList->list()->rows()->touch();
        d->candidateList->list()->syncCells();
    }
    d->candidateList->list()->setEnabled(!study.busy);
    d->candidateList->setEmptyText(visible.isEmpty() ? std::optional<QString>(study.candidates.isEmpty()
                                                                                  ? QStringLiteral("选择云词本或手动输入单词")
                                                                                  : QStringLiteral("未找到匹配的单词"))
                                                     : std::nullopt);
    // Counts the study's whole selection, not the highlighted rows.
    const qsizetype chosen = study.selected.size();
    d->selectAll->setEnabled(!study.busy && !visible.isEmpty());
    d->clearSelection->setEnabled(!study.busy && chosen > 0);
    // With 3 words chosen the text carries the multi-select hint; at 1001 it turns into the limit
    // notice and the add button goes off, while exactly 1000 still passes.
    d->selectionText->setText(QStringLiteral("已选 %1").arg(chosen)
                              + (chosen <= 1000 ? QStringLiteral(" 词 · Ctrl / Shift 多选")
                                                : QStringLiteral(" 词（单次最多提交 1000 词，请缩小筛选）")));
    d->confirmAdd->setEnabled(!study.busy && chosen > 0 && chosen <= 1000);

    if (study.confirming && !d->asking) {
        // Raised before the timer is set: sync() can run again before the question is answered,
        // and each run would otherwise schedule another.
        d->asking = true;
        // Shown on the next turn, outside the change that asked for it.
        QTimer::singleShot(0, this, [this] {
            TodayStudy &current = *d->study;
            // The count is taken when the question opens, and an empty askAdd counts as a no.
            const bool add = askAdd && askAdd(confirmTitle(), confirmMessage(current.selected.size()));
            d->asking = false;
            // Lowered before submit(): a sync() during the submission that still saw confirming,
            // with asking already down, would ask a second time.
            current.setConfirming(false);
            if (add)
                current.submit();
        });
    }
}
