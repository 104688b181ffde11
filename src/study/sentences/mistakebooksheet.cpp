/*
 * Shows the mistakes of one book at a time and runs a practice over them in place of the list.
 * What is on show is derived in refresh from the model's items, the active tab, the sub-filter and
 * the search text; actions change that state and then call refresh, and so do the model's change
 * signals. A practice starts from the filtered words, waits for the model's answer, and is put on
 * the second page by showPractice until closePractice returns to the list. Callbacks given to the
 * model hold QPointers, because the sheet can close before they run.
 */
#include "study/sentences/mistakebooksheet.h"

#include "model/appmodel.h"
#include "study/cards/stubbornflashcardview.h"
#include "study/sentences/contextquizview.h"
#include "study/sentences/mistakelist.h"
#include "study/sentences/sheetparts.h"
#include "study/sentences/studywidgets.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "ui/kit/searchbox.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/sectionwidgets.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <random>

using namespace MistakeBook;

namespace {

// The texts of tabText double as the categories sent to the model when mistakes are sampled or
// removed, so changing them changes those requests too.
QString categoryOf(BookTab tab)
{
    return tabText(tab);
}

SelectChip::Look tabLook()
{
    SelectChip::Look look;
    look.pixelSize = 12.5;
    look.horizontalPadding = 14;
    look.verticalPadding = 6;
    look.radius = 9;
    look.idleFill = Palette::canvas;
    look.selectedBorderWidth = 1.1;
    look.idleBorderWidth = 0.85;
    return look;
}

SelectChip::Look chipLook()
{
    SelectChip::Look look;
    look.pixelSize = 11.5;
    look.horizontalPadding = 10;
    look.verticalPadding = 5;
    look.radius = -1;
    look.idleFill = Palette::paper;
    return look;
}

} // namespace

MistakeBookSheet::MistakeBookSheet(AppModel &model, std::optional<int> availableHeight, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // Kept in a callable member; startCurrentBookPractice uses it when the model returns no sample
    // and the listed words have to be put in random order here.
    shuffle = [](QStringList &words) { std::shuffle(words.begin(), words.end(), *QRandomGenerator::global()); };

    setFixedSize(sheetSize(availableHeight));
    setWindowTitle(QStringLiteral("错题本"));
    setAccessibleName(QStringLiteral("错题本"));
    setFont(pixelFont(font(), 13));
    paperBackground(this);
    noFocusRing(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new DialogHeader(headerTitle(std::nullopt), [this] { m_model.setSheet(std::nullopt); }, this);
    layout->addWidget(m_header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(22, 22, 22, 22);
    m_pages = new QStackedWidget(this);
    body->addWidget(m_pages);
    layout->addLayout(body, 1);

    auto *listPage = new QWidget(m_pages);
    auto *column = new QVBoxLayout(listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Title, summary and the two header actions.
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new TintedLabel(QString(), 22, QFont::DemiBold, Palette::ink, listPage);
    title->setPlainText(QStringLiteral("错题本"));
    titles->addWidget(title);
    m_summary = new TintedLabel(QString(), 12, QFont::Normal, Palette::muted, listPage);
    titles->addWidget(m_summary);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    m_cloudButton = new StyledButton(QStringLiteral("加入云词本"), PillButtonStyle{false}, listPage);
    connect(m_cloudButton, &QAbstractButton::clicked, this, [this] { addFilteredToCloud(); });
    headerRow->addWidget(m_cloudButton, 0, Qt::AlignVCenter);
    m_practiceButton = new StyledButton(QString(), QuivButtonStyle{true, false}, listPage);
    connect(m_practiceButton, &QAbstractButton::clicked, this, [this] { startCurrentBookPractice(); });
    headerRow->addWidget(m_practiceButton, 0, Qt::AlignVCenter);
    column->addLayout(headerRow);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    m_spellingTab = new SelectChip(QString(), tabLook(), listPage);
    connect(m_spellingTab, &QAbstractButton::clicked, this, [this] { selectTab(BookTab::spelling); });
    tabs->addWidget(m_spellingTab);
    m_sentenceTab = new SelectChip(QString(), tabLook(), listPage);
    connect(m_sentenceTab, &QAbstractButton::clicked, this, [this] { selectTab(BookTab::sentence); });
    tabs->addWidget(m_sentenceTab);
    tabs->addStretch(1);
    column->addLayout(tabs);

    auto *banner = new TintedBox({faded(Palette::wash, 0.82), faded(Palette::accent, 0.28), 0.8, 10}, listPage);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(new SymbolIcon(QStringLiteral("info.circle.fill"), 13, Palette::deep, banner), 0, Qt::AlignTop);
    m_explanation = new TintedLabel(QString(), 11.5, QFont::Normal, Palette::deep, banner);
    m_explanation->setWordWrap(true);
    bannerRow->addWidget(m_explanation, 1);
    column->addWidget(banner);

    m_notice = new TintedLabel(QString(), 11.5, QFont::Medium, [] { return QColor::fromRgbF(0.05f, 0.54f, 0.36f); }, listPage);
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);

    auto *filterBar = new TintedBox({Palette::canvas, Palette::border, 0.8, 11}, listPage);
    auto *filterRow = new QHBoxLayout(filterBar);
    filterRow->setContentsMargins(10, 10, 10, 10);
    filterRow->setSpacing(8);
    auto *searchBox = new SearchBox(filterBar);
    m_search = searchBox->field();
    m_search->setPlaceholderText(QStringLiteral("搜索当前分类中的单词、释义或例句…"));
    m_search->setAccessibleName(QStringLiteral("搜索错题"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { setFilterText(text); });
    filterRow->addWidget(searchBox, 1);
    m_allChip = new SelectChip(QString(), chipLook(), filterBar);
    connect(m_allChip, &QAbstractButton::clicked, this, [this] { selectSubFilter(SubFilter::all); });
    filterRow->addWidget(m_allChip);
    m_heavyChip = new SelectChip(QString(), chipLook(), filterBar);
    connect(m_heavyChip, &QAbstractButton::clicked, this, [this] { selectSubFilter(SubFilter::highWeight); });
    filterRow->addWidget(m_heavyChip);
    column->addWidget(filterBar);

    MistakeCard::Actions actions;
    actions.lookUp = [this](const QString &word) {
        // Taken as a local so that the lookup does not reach through this sheet, which may be gone
        // once setSheet has returned.
        AppModel &model = m_model;
        // Closing the sheet first: the word's page shows behind it.
        model.setSheet(std::nullopt);
        model.lookup(word, true, false, false, false);
    };
    actions.speak = [this](const QString &word) { m_model.speakWord(word, EnglishAccent::american); };
    // The category is read when the button is pressed, not when the card is made. It is needed
    // because the same word can stand in both books, and the removal is meant for the one on show.
    actions.remove = [this](const QString &word) { m_model.removeMistake(word, categoryOf(m_activeTab)); };
    m_list = new MistakeList(std::move(actions), listPage);
    column->addWidget(m_list, 1);

    m_footer = new TintedLabel(QString(), 11.5, QFont::Normal, Palette::muted, listPage);
    m_footer->setWordWrap(true);
    column->addWidget(m_footer);
    // Has to be the first page added: closePractice returns to the list by index 0.
    m_pages->addWidget(listPage);

    m_practiceHost = new QWidget(m_pages);
    // showPractice adds the view through this layout, so the host needs one before the first
    // practice starts.
    auto *practiceLayout = new QVBoxLayout(m_practiceHost);
    practiceLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_practiceHost);

    // The items decide the lists and counts; the login and the selected word book decide whether
    // the cloud button shows and which title its tooltip names.
    connect(&model, &AppModel::mistakeItemsChanged, this, &MistakeBookSheet::refresh);
    connect(&model, &AppModel::loggedInChanged, this, &MistakeBookSheet::refresh);
    connect(&model, &AppModel::selectedPadChanged, this, &MistakeBookSheet::refresh);
    // Comes last because refresh writes to nearly all the widgets made above, and many of them
    // have no text until it has run.
    refresh();
}

MistakeBookSheet::~MistakeBookSheet() = default;

QSize MistakeBookSheet::sheetSize(std::optional<int> availableHeight)
{
    // With 700 available the sheet is 640 high; from 750 upwards it stays at 690. An unknown
    // screen height also gives 690.
    const int height = availableHeight ? std::min(*availableHeight - 60, 690) : 690;
    return {780, height};
}

// The books are computed from the model at each call and not kept, so callers see its current
// items.
J::Array MistakeBookSheet::spellingItems() const
{
    return bookItems(m_model.mistakeItems(), BookTab::spelling);
}

J::Array MistakeBookSheet::sentenceItems() const
{
    return bookItems(m_model.mistakeItems(), BookTab::sentence);
}

J::Array MistakeBookSheet::currentBookItems() const
{
    return bookItems(m_model.mistakeItems(), m_activeTab);
}

J::Array MistakeBookSheet::filteredItems() const
{
    // The namespace has to be written out: inside this class the bare name finds the member
    // function itself, which hides the free one.
    return MistakeBook::filteredItems(currentBookItems(), m_activeSubFilter, m_filterText);
}

SelectChip *MistakeBookSheet::tabButton(BookTab tab) const
{
    return tab == BookTab::sentence ? m_sentenceTab : m_spellingTab;
}

SelectChip *MistakeBookSheet::subFilterChip(SubFilter filter) const
{
    return filter == SubFilter::highWeight ? m_heavyChip : m_allChip;
}

void MistakeBookSheet::selectTab(BookTab tab)
{
    if (tab == m_activeTab)
        return;
    // The sub-filter and the notice belong to the book being left and are reset. The search text
    // stays and is applied to the new book.
    m_activeTab = tab;
    m_activeSubFilter = SubFilter::all;
    m_noticeText.clear();
    refresh();
}

void MistakeBookSheet::selectSubFilter(SubFilter filter)
{
    m_activeSubFilter = filter;
    refresh();
}

void MistakeBookSheet::setFilterText(const QString &text)
{
    m_filterText = text;
    // When the call comes from code rather than typing, the field has to follow. setText emits
    // textChanged and enters this function again, but by then the field holds the same text, so
    // the nested call only refreshes and the recursion ends there. Without the comparison, typing
    // would write the text back into the field being edited.
    if (m_search->text() != text)
        m_search->setText(text);
    refresh();
}

void MistakeBookSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the sheet again after it was hidden must not report a view or choose a tab a second
    // time.
    if (std::exchange(m_appeared, true))
        return;
    const QPointer<MistakeBookSheet> self(this);
    m_model.markMistakeBookViewed([self] {
        if (!self)
            return;
        // The reload starts only after the view has been reported, and the opening tab is chosen
        // after the reload, when the counts are current.
        self->m_model.refreshMistakeBook([self] {
            // The tab is chosen once, so a later run of this callback cannot move the user. With 0
            // spelling and 3 sentence mistakes the sentence book opens; with both filled the tab
            // stays.
            if (!self || std::exchange(self->m_initializedTab, true))
                return;
            // Open on the only book that has something in it.
            if (self->spellingItems().isEmpty() && !self->sentenceItems().isEmpty())
                self->selectTab(BookTab::sentence);
        });
    });
}

void MistakeBookSheet::startCurrentBookPractice()
{
    // An empty list ends here, before any state changes. These words have two uses: as the filter
    // when one is active, and as the fallback for a spelling drill.
    QStringList words = practiceWords(filteredItems());
    if (words.isEmpty())
        return;
    m_noticeText.clear();
    // Without a filter no words are recorded, and the requests below then pass an empty list
    // instead of naming the whole book.
    const std::optional<QStringList> filter = isFiltered(m_activeSubFilter, m_filterText)
                                                  ? std::optional(words)
                                                  : std::nullopt;
    const QPointer<MistakeBookSheet> self(this);
    if (m_activeTab == BookTab::spelling) {
        refresh();
        m_model.sampleMistakeWords(filter.value_or(QStringList()), 0, categoryOf(BookTab::spelling),
                                   [self, words](const QStringList &sample) mutable {
                                       if (!self)
                                           return;
                                       // An empty sample does not cancel the drill: the listed
                                       // words captured at the start are shuffled in place, which
                                       // is why the lambda is mutable, and all of them are used.
                                       if (sample.isEmpty())
                                           self->shuffle(words);
                                       ActivePractice practice;
                                       practice.kind = PracticeKind::spelling;
                                       practice.words = sample.isEmpty() ? words : sample;
                                       self->showPractice(std::move(practice));
                                   });
        return;
    }
    // Set before refresh, which disables the button and shows that a quiz is being built, so a
    // second press cannot start another build meanwhile.
    m_buildingQuiz = true;
    refresh();
    m_model.buildSentenceMistakeQuiz(filter.value_or(QStringList()), [self, filter](const J::Array &questions) {
        if (!self)
            return;
        // Cleared before the branches because both end in a refresh that reads it, the second one
        // through showPractice.
        self->m_buildingQuiz = false;
        if (questions.isEmpty()) {
            self->m_noticeText = QStringLiteral("这些例句错题缺少对应例句，请先在「我的例句」中补充例句。");
            self->refresh();
            return;
        }
        ActivePractice practice;
        practice.kind = PracticeKind::sentence;
        practice.questions = questions;
        // Kept with the practice so that later rounds are drawn under the filter of the start,
        // even if the search has changed since.
        practice.filterWords = filter;
        self->showPractice(std::move(practice));
    });
}

void MistakeBookSheet::addFilteredToCloud()
{
    const QStringList words = cloudWords(filteredItems());
    if (words.isEmpty())
        return;
    // Holds the button disabled until the answer arrives; success and failure both clear it at the
    // end of the callback.
    m_addingToCloud = true;
    refresh();
    const QPointer<MistakeBookSheet> self(this);
    // The model gets its own guard because it is needed even when the sheet is gone. On failure
    // any older notice is removed, so that it cannot be read as the result of this attempt.
    const QPointer<AppModel> model(&m_model);
    m_model.batchAddToNotepad(words, [self, model](qint64 added, const std::optional<CoreFailure> &failure) {
        if (!model)
            return;
        // The result reaches the status line even when the sheet has closed.
        if (failure) {
            if (self)
                self->m_noticeText.clear();
            model->fail(*failure);
        } else {
            const QString text = cloudAddNotice(added, model->selectedNotepadTitle());
            if (self)
                self->m_noticeText = text;
            model->setStatus(text);
        }
        if (self) {
            self->m_addingToCloud = false;
            self->refresh();
        }
    });
}

void MistakeBookSheet::showPractice(ActivePractice practice)
{
    if (m_practiceView)
        m_practiceView->deleteLater();
    // Stored before the view is built, since the view is made from the stored copy, and before
    // refresh, which takes the header title from its kind.
    m_activePractice = std::move(practice);
    m_practiceView = buildPracticeView(*m_activePractice);
    m_practiceHost->layout()->addWidget(m_practiceView);
    m_pages->setCurrentWidget(m_practiceHost);
    refresh();
    // Moves the keyboard from the list page, where the search field may still have it, to the
    // practice.
    m_practiceView->setFocus(Qt::OtherFocusReason);
}

QWidget *MistakeBookSheet::buildPracticeView(const ActivePractice &practice)
{
    const auto back = [self = QPointer<MistakeBookSheet>(this)] {
        if (self)
            self->closePractice();
    };
    if (practice.kind == PracticeKind::sentence) {
        // A new round is built from the words of the questions asked for,
        // among those the practice started with.
        const QPointer<AppModel> model(&m_model);
        // The callbacks share one constant copy of the practice. They cannot refer to
        // m_activePractice, which closePractice resets while the view is still waiting for its
        // deferred deletion.
        const auto started = std::make_shared<const ActivePractice>(practice);
        // If the practice began with "run" and "go" and only the id of "run" is asked for, the new
        // round is built from "run" alone. When no id matches, the starting filter is used, or an
        // empty list if there was none. Once the model is gone, done is not called.
        const auto rebuild = [model, started](const QStringList &ids, ClozeQuizSession::QuestionsDone done) {
            if (model)
                model->buildSentenceMistakeQuiz(
                    rebuildWords(started->questions, ids, started->filterWords).value_or(QStringList()), std::move(done));
        };
        const auto rebuildAll = [model, started](ClozeQuizSession::QuestionsDone done) {
            if (model)
                model->buildSentenceMistakeQuiz(started->filterWords.value_or(QStringList()), std::move(done));
        };
        // A mistake round is never saved nor resumed.
        return new ContextQuizView(m_model, practice.questions, std::nullopt, false, rebuild, rebuildAll, back,
                                   m_practiceHost);
    }
    StubbornFlashcardView::Options options = StubbornFlashcardView::spellingDrill(m_model, back);
    // Changes to the ready-made drill options have to come before the constructor below, which
    // takes them over by move.
    options.title = headerTitle(PracticeKind::spelling);
    const QPointer<AppModel> model(&m_model);
    options.onContextReviewed = [model](const QString &id) {
        if (model)
            model->recordContextReview(id);
    };
    return new StubbornFlashcardView(m_model.core(), m_model.scheduler(), practice.words, std::move(options),
                                     m_practiceHost);
}

void MistakeBookSheet::closePractice()
{
    // A repeated call does nothing, so one practice is reported and reloaded once.
    if (!m_activePractice)
        return;
    m_activePractice.reset();
    // This usually runs from the view's own back callback, so deleting the view at once would
    // destroy it while its code is still running.
    if (m_practiceView)
        m_practiceView->deleteLater();
    m_practiceView = nullptr;
    m_pages->setCurrentIndex(0);
    refresh();
    // The practice may have changed weights and counts, so the book is reloaded after the report.
    // Only the model is captured, so the reload also happens if the sheet closes first.
    const QPointer<AppModel> model(&m_model);
    m_model.markMistakeBookViewed([model] {
        if (model)
            model->refreshMistakeBook();
    });
}

void MistakeBookSheet::refresh()
{
    const J::Array spelling = spellingItems();
    const J::Array sentence = sentenceItems();
    // Counts come from different stages. With 12 items in the book, 3 of them heavy, and a search
    // that matches 2, the tab and the first chip say 12 and the heavy chip says 3, while the
    // practice button says 2.
    const J::Array book = m_activeTab == BookTab::sentence ? sentence : spelling;
    const J::Array listed = MistakeBook::filteredItems(book, m_activeSubFilter, m_filterText);

    const std::optional<PracticeKind> practice =
        m_activePractice ? std::optional(m_activePractice->kind) : std::nullopt;
    m_header->setTitle(headerTitle(practice));
    m_summary->setPlainText(summaryText(spelling.size(), sentence.size()));

    // Without a login or a titled word book there is nowhere to add to, so the button is hidden
    // rather than disabled.
    m_cloudButton->setVisible(m_model.loggedIn() && !m_model.selectedNotepadTitle().isEmpty());
    m_cloudButton->setText(m_addingToCloud ? QStringLiteral("加入中…") : QStringLiteral("加入云词本"));
    m_cloudButton->setAccessibleName(m_cloudButton->text());
    m_cloudButton->setEnabled(!listed.isEmpty() && !m_addingToCloud);
    m_cloudButton->setToolTip(QStringLiteral("将当前列表中的错词批量加入到「") + m_model.selectedNotepadTitle()
                              + QStringLiteral("」"));

    m_practiceButton->setText(practiceTitle(m_activeTab, listed.size(), m_buildingQuiz));
    m_practiceButton->setAccessibleName(m_practiceButton->text());
    m_practiceButton->setEnabled(!listed.isEmpty() && !m_buildingQuiz);
    m_practiceButton->setToolTip(practiceTooltip(m_activeTab));

    m_spellingTab->setTitle(QStringLiteral("拼写错题 (%1)").arg(spelling.size()));
    m_spellingTab->setSelected(m_activeTab == BookTab::spelling);
    m_sentenceTab->setTitle(QStringLiteral("例句错题 (%1)").arg(sentence.size()));
    m_sentenceTab->setSelected(m_activeTab == BookTab::sentence);
    m_explanation->setPlainText(explanationText(m_activeTab));
    m_notice->setPlainText(m_noticeText);
    // A hidden label takes no room in the column, so an empty notice leaves no gap above the
    // filter bar.
    m_notice->setVisible(!m_noticeText.isEmpty());

    m_allChip->setTitle(QStringLiteral("全部 (%1)").arg(book.size()));
    m_allChip->setSelected(m_activeSubFilter == SubFilter::all);
    m_heavyChip->setTitle(QStringLiteral("重点易错 (%1)").arg(heavyCount(book)));
    m_heavyChip->setSelected(m_activeSubFilter == SubFilter::highWeight);

    // The list is handed over again only when the tab or the listed items differ from last time,
    // so a refresh for a button or the notice leaves it alone. The tab is compared as well because
    // an item in both books can give equal lists, while the tab is also passed to the list.
    if (!m_listShown || m_listShown->first != m_activeTab || m_listShown->second != listed) {
        m_listShown = std::pair(m_activeTab, listed);
        m_list->show(listed, m_activeTab, book.isEmpty());
    }
    m_footer->setPlainText(footerText(m_activeTab));
}
