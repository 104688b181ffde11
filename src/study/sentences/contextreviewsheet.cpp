/*
 * Shows the collected sentences as a list that can be filtered and searched, and opens the quiz or
 * the editor in its place. Lists from the model enter through takeItems() on opening and
 * prepareItems() later; refreshList() then derives from m_items and m_index the rows on show,
 * which feed both the cards and startQuiz(). m_shownBy records the filter and search key behind
 * those rows, and m_indexGeneration marks worker results that came too late. updateMode() chooses
 * the visible page from m_quiz and m_editor, so it must run after either is set or cleared.
 * Callbacks that can arrive late hold a QPointer, because the sheet may be closed by then.
 */
#include "study/sentences/contextreviewsheet.h"

#include "model/appmodel.h"
#include "model/sentencerecords.h"
#include "study/sentences/clozequestioncard.h"
#include "study/sentences/contexteditorform.h"
#include "study/sentences/contextquizview.h"
#include "study/sentences/sentencecardlist.h"
#include "study/sentences/sheetparts.h"
#include "study/sentences/studywidgets.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/searchbox.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/linkhandler.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// Lists up to this size are prepared at once when they change; a bigger one
// on a worker.
constexpr qsizetype preparedInline = 2000;

// The order here is the order of the chips on screen. refreshList() matches m_chips to this array
// by index, so both must keep the same length and order.
constexpr ContextReviewSheet::FilterKind filterKinds[] = {
    ContextReviewSheet::FilterKind::all, ContextReviewSheet::FilterKind::cloud, ContextReviewSheet::FilterKind::local,
    ContextReviewSheet::FilterKind::unreviewed};

// Walks the whole list for a single count. refreshList() takes its counts from the index instead,
// which spares it one walk per chip.
qsizetype countIf(const J::Array &items, ContextReviewSheet::FilterKind kind)
{
    return std::count_if(items.cbegin(), items.cend(),
                         [kind](const J &item) { return ContextReviewSheet::passesFilter(item, kind); });
}

// The tags of an item as shown and searched: its texts, blanks dropped.
QStringList tagsOf(const J &item)
{
    QStringList tags = item["tags"].texts();
    tags.removeAll(QString());
    return tags;
}

QVBoxLayout *column(QWidget *parent, int spacing, QMargins margins = {})
{
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

CapsuleLabel::Look smallCapsule(qreal size, ColourFn text, ColourFn fill, ColourFn border, qreal width, qreal h, qreal v)
{
    return {size, QFont::Normal, std::move(text), std::move(fill), std::move(border), width, h, v, false};
}

// Runs `work` on a worker thread and hands its result to `then` on the main
// thread; `then` checks that what it was for is still wanted.
template <typename Work, typename Then>
void offThread(Work work, Then then)
{
    // Both functions are moved into the task and the result is moved on, so a large index or text
    // list is not copied between the threads.
    QThreadPool::globalInstance()->start([work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        // A queued call runs in the thread of its receiver, here the application object, so `then`
        // may touch widgets. Closing the sheet does not cancel the call, which is why callers
        // check a QPointer and a generation in it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); },
            Qt::QueuedConnection);
    });
}

} // namespace

QSize ContextReviewSheet::sheetSize(std::optional<int> availableHeight)
{
    // Leaves 60 free of the available height, up to a height of 690: 700 gives 640, while 800
    // would give 740 and is held at 690. Without a known height it is 690.
    return {780, std::min(availableHeight ? *availableHeight - 60 : 690, 690)};
}

bool ContextReviewSheet::passesFilter(const J &item, FilterKind kind)
{
    switch (kind) {
    case FilterKind::cloud:
        return sentenceOrigin(item) == SentenceOrigin::cloud;
    case FilterKind::local:
        // Whatever is not in the cloud counts as local, unsynced sentences included. Cloud and
        // local therefore add up to the total, which refreshList() uses when it subtracts one from
        // the other.
        return sentenceOrigin(item) != SentenceOrigin::cloud;
    case FilterKind::unreviewed:
        // This kind cuts across the other two: a sentence without a review can be cloud or local,
        // so the chip counts are not meant to add up.
        return sentenceReviewCount(item) == 0;
    case FilterKind::all:
        break;
    }
    return true;
}

bool ContextReviewSheet::matchesSearch(const J &item, const QString &filterText)
{
    // The query is searched as one piece, inner blanks included, and in one field at a time, so it
    // cannot match across the end of the word and the start of the sentence. A query of blanks
    // passes everything. refreshList() uses this test until the index has its search texts.
    const QString query = filterText.trimmed();
    if (query.isEmpty())
        return true;
    for (const QString &text : {item["word"].text(), item["sentence"].text(), item["translation"].text(),
                                item["source"].text()}) {
        if (text.contains(query, Qt::CaseInsensitive))
            return true;
    }
    const QStringList tags = tagsOf(item);
    return std::any_of(tags.cbegin(), tags.cend(),
                       [&](const QString &tag) { return tag.contains(query, Qt::CaseInsensitive); });
}

QString ContextReviewSheet::chipTitle(FilterKind kind, qsizetype count)
{
    switch (kind) {
    case FilterKind::cloud:
        return QStringLiteral("云端 (%1)").arg(count);
    case FilterKind::local:
        return QStringLiteral("本地 (%1)").arg(count);
    case FilterKind::unreviewed:
        return QStringLiteral("未自测 (%1)").arg(count);
    case FilterKind::all:
        break;
    }
    return QStringLiteral("全部 (%1)").arg(count);
}

QString ContextReviewSheet::chipTitle(FilterKind kind, const J::Array &items)
{
    // Counts by walking the items. The sheet itself calls the other overload with counts it
    // already has.
    return chipTitle(kind, countIf(items, kind));
}

QString ContextReviewSheet::summaryText(qsizetype total, qsizetype distinctWords, qsizetype cloud)
{
    if (total == 0)
        return QStringLiteral("在真题例句、段落翻译中点击「收藏例句」，或直接在此「添加例句」");
    // 12 sentences of 9 words with 3 in the cloud give "共 12 条例句 · 9 个单词 · 云端 3 条". With none in
    // the cloud the last part is left out, and an empty list shows the hint above instead.
    QString text = QStringLiteral("共 %1 条例句 · %2 个单词").arg(total).arg(distinctWords);
    if (cloud > 0)
        text += QStringLiteral(" · 云端 %1 条").arg(cloud);
    return text;
}

QString ContextReviewSheet::summaryText(const J::Array &items)
{
    // Builds an index just for this one text; the sheet passes the counts of its own m_index to
    // the other overload.
    const SentenceListIndex index(items);
    return summaryText(items.size(), index.distinctWordCount(), index.cloudCount());
}

QString ContextReviewSheet::reviewButtonTitle(qsizetype shown, bool filtered, const std::optional<J> &savedProgress)
{
    if (shown == 0)
        return QStringLiteral("开始自测");
    // The filter is looked at before the saved progress, because startQuiz() builds a fresh round
    // for a filtered list and does not resume there.
    if (filtered)
        return QStringLiteral("自测当前 (%1)").arg(shown);
    if (savedProgress) {
        const qint64 index = (*savedProgress)["currentIndex"].intValue();
        const qsizetype count = (*savedProgress)["questions"].arrayValue().size();
        // Index 3 of 10 questions reads "继续自测 (3/10)". Index 0 and index 10 both fall through to
        // the plain start title with the number of sentences shown.
        if (index > 0 && index < count)
            return QStringLiteral("继续自测 (%1/%2)").arg(index).arg(count);
    }
    return QStringLiteral("开始自测 (%1)").arg(shown);
}

ContextReviewSheet::ContextReviewSheet(AppModel &model, std::optional<int> availableHeight, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    const QString title = QStringLiteral("我的例句");
    setWindowTitle(title);
    setAccessibleName(title);
    setFixedSize(sheetSize(availableHeight));
    paperBackground(this);
    auto *layout = column(this, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_list = buildList();
    m_stack->addWidget(m_list);

    // A word clicked in a sentence closes the sheet and shows its page.
    LinkHandler::install(this, [this](const QString &link) {
        if (const std::optional<QString> word = LinkHandler::appSchemeWord(link))
            lookUpFromQuiz(m_model, *word);
        else
            LinkHandler::openOutside(link);
    });
    connect(&model, &AppModel::contextSentencesChanged, this, &ContextReviewSheet::prepareItems);
    // What the model already holds is put on show first, so the sheet does not open blank while
    // the refresh below runs. buildList() must have run before this, since refreshList() writes to
    // its widgets.
    takeItems();
    refreshList();

    const QPointer<ContextReviewSheet> self(this);
    // The progress is loaded after the refresh reports back. The sheet may have been closed in the
    // meantime, so the callback goes through a QPointer.
    model.refreshContextSentences([self] {
        if (self)
            self->loadSavedProgress();
    });
}

ContextReviewSheet::~ContextReviewSheet() = default;

ContextQuizView *ContextReviewSheet::quiz() const
{
    return m_quiz;
}

ContextSentenceEditorForm *ContextReviewSheet::editor() const
{
    return m_editor;
}

// Creates the widgets without any sentence data. Titles and counts left empty here are filled by
// refreshList() and refreshHeader(), so this needs to run once only.
QWidget *ContextReviewSheet::buildList()
{
    auto *page = new QWidget;
    auto *layout = column(page, 0);
    layout->addWidget(new DialogHeader(QStringLiteral("我的例句"), [this] { m_model.setSheet(std::nullopt); }, page));
    auto *body = new QWidget(page);
    auto *content = column(body, 12, QMargins(22, 22, 22, 22));

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(new TintedLabel(QStringLiteral("我的例句"), 22, QFont::DemiBold, &Palette::ink, body));
    m_summary = new TintedLabel(QString(), 12, QFont::Normal, &Palette::muted, body);
    titles->addWidget(m_summary);
    header->addLayout(titles);
    header->addStretch(1);
    auto *add = new StyledButton(QStringLiteral("＋ 添加例句"), PillButtonStyle{false}, body);
    add->setToolTip(QStringLiteral("新建自定义例句，支持保存到本地或同步到墨墨云端"));
    connect(add, &QAbstractButton::clicked, this, [this] { openEditor(std::nullopt); });
    header->addWidget(add);
    m_start = new StyledButton(QString(), QuivButtonStyle{true, false}, body);
    m_start->setToolTip(
        QStringLiteral("使用当前列表中的例句进行四选一语境填空自测（含近义词/形近词/派生词混淆与解析）"));
    connect(m_start, &QAbstractButton::clicked, this, &ContextReviewSheet::startQuiz);
    header->addWidget(m_start);
    content->addLayout(header);

    // Stays hidden until sayNoQuestions() has something to report about a round.
    m_notice = new TintedLabel(QString(), 12, QFont::DemiBold, srgb(0.85, 0.47, 0.03), body);
    m_notice->setWrapping();
    m_notice->hide();
    content->addWidget(m_notice);

    auto *filters = new StudyPanel(Qt::Vertical, 11, &Palette::canvas, &Palette::border, 0.8, QMargins(12, 12, 12, 12), 9,
                                   body);
    auto *search = new SearchBox(filters);
    m_search = search->field();
    m_search->setPlaceholderText(QStringLiteral("筛选单词、例句、译文、来源或标签…"));
    m_search->setAccessibleName(QStringLiteral("筛选例句"));
    // Typing and setFilterText() from code meet in the same method, so the field and m_filterText
    // stay equal.
    connect(m_search, &QLineEdit::textChanged, this, &ContextReviewSheet::setFilterText);
    filters->box()->addWidget(search);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (FilterKind kind : filterKinds) {
        auto *chip = new SelectChip(QString(), {11.5, 10, 4, -1, &Palette::paper, 0.9, 0.9}, filters);
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { setFilter(kind); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    filters->box()->addLayout(chips);
    content->addWidget(filters);

    // An inner stack of the cards and the empty panel. refreshList() finds it as the parent of
    // m_cards, so the card list must stay directly inside it.
    auto *area = new QStackedWidget(body);
    // The list gets a maker of cards rather than finished ones; it is handed the items by
    // setItems() in refreshList().
    m_cards = new SentenceCardList([this](const J &item, int, QWidget *parent) { return sentenceCard(item, parent); },
                                   area);
    m_cards->setAccessibleName(QStringLiteral("例句列表"));
    area->addWidget(m_cards);
    m_empty = new QWidget(area);
    auto *emptyColumn = column(m_empty, 0);
    auto *emptyPanel = new StudyPanel(Qt::Vertical, 12, &Palette::canvas, &Palette::border, 0.8, QMargins(16, 44, 16, 44),
                                      8, m_empty);
    emptyPanel->box()->addWidget(new SymbolIcon(QStringLiteral("bubble.left"), 28, &Palette::muted, emptyPanel), 0,
                                 Qt::AlignHCenter);
    m_emptyTitle = new TintedLabel(QString(), 15, QFont::DemiBold, &Palette::ink, emptyPanel);
    m_emptyLine = new TintedLabel(QString(), 12, QFont::Normal, &Palette::muted, emptyPanel);
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    m_emptyLine->setAlignment(Qt::AlignHCenter);
    emptyPanel->box()->addWidget(m_emptyTitle);
    emptyPanel->box()->addWidget(m_emptyLine);
    emptyColumn->addWidget(emptyPanel);
    emptyColumn->addStretch(1);
    area->addWidget(m_empty);
    content->addWidget(area, 1);

    auto *footer = new TintedLabel(QStringLiteral("点击单词可跳转查词；点击右上角「开始自测」可进行四选一语境填空练习（含近义词、形近词、派生词混淆与详细解析）。"),
                                   11.5, QFont::Normal, &Palette::muted, body);
    footer->setWrapping();
    content->addWidget(footer);
    layout->addWidget(body, 1);
    return page;
}

QWidget *ContextReviewSheet::sentenceCard(const J &item, QWidget *parent)
{
    // The button handlers below hold copies of the item or its texts, not a row number, so a card
    // keeps acting on its own sentence after the list behind it has changed. They are tied to the
    // card and end with it.
    auto *card = new StudyPanel(Qt::Vertical, 11, faded(&Palette::wash, 0.68), &Palette::border, 0.85,
                                QMargins(14, 11, 14, 11), 7, parent);
    const QString word = item["word"].text();
    const QString sentence = item["sentence"].text();
    card->setAccessibleName(word + QStringLiteral("：") + sentence);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *wordButton = new StyledButton(word, PillButtonStyle{true}, card);
    wordButton->setToolTip(QStringLiteral("点击跳转到「") + word + QStringLiteral("」词条页"));
    connect(wordButton, &QAbstractButton::clicked, card, [this, word] { lookUpFromQuiz(m_model, word); });
    top->addWidget(wordButton);

    const SentenceOrigin origin = sentenceOrigin(item);
    // Starts with the look of a local sentence; cloud and unsynced sentences replace it as a
    // whole. The text comes separately from sentenceOriginBadge().
    CapsuleLabel::Look badge{10.5, QFont::DemiBold, &Palette::muted, &Palette::paper, &Palette::border, 0.75, 7, 2, false};
    if (origin == SentenceOrigin::cloud)
        badge = {10.5, QFont::DemiBold, &Palette::deep, faded(&Palette::accent, 0.18), faded(&Palette::accent, 0.32), 0.75,
                 7, 2, false};
    else if (origin == SentenceOrigin::unsynced)
        badge = {10.5, QFont::DemiBold, srgb(0.65, 0.34, 0.03), srgb(0.96, 0.62, 0.04, 0.16), srgb(0.96, 0.62, 0.04, 0.35),
                 0.75, 7, 2, false};
    top->addWidget(capsule(sentenceOriginBadge(origin), badge, card));

    QString meta = item["source"].text();
    // A sentence with no review shows its source alone; after three reviews " · 已自测 3 次" follows
    // it.
    if (const qint64 reviews = sentenceReviewCount(item); reviews >= 1)
        meta += QStringLiteral(" · 已自测 %1 次").arg(reviews);
    top->addWidget(capsule(meta, smallCapsule(10.5, &Palette::muted, &Palette::paper, &Palette::border, 0.7, 7, 2), card));
    // The first three tags are shown to keep the row short. The search still reads the rest, so a
    // sentence can match by a tag its card does not show.
    for (const QString &tag : tagsOf(item).mid(0, 3))
        top->addWidget(capsule(tag, smallCapsule(10, &Palette::muted, &Palette::paper, &Palette::border, 0.65, 6, 1.5), card));
    top->addStretch(1);
    top->addSpacing(4);

    auto *speak = new StyledButton(QStringLiteral("朗读"), PillButtonStyle{true}, card);
    speak->setToolTip(QStringLiteral("朗读例句"));
    speak->setAccessibleName(QStringLiteral("朗读例句"));
    connect(speak, &QAbstractButton::clicked, card, [this, sentence] { m_model.speakSentence(sentence); });
    top->addWidget(speak);
    auto *edit = new PlainTextButton(QStringLiteral("编辑"), 11, QFont::Medium, &Palette::deep, card);
    connect(edit, &QAbstractButton::clicked, card, [this, item] { openEditor(item); });
    top->addWidget(edit);
    auto *remove = new PlainTextButton(QStringLiteral("删除"), 11, QFont::Normal, &Palette::muted, card);
    AppModel *model = &m_model;
    // The card is not removed here. The list changes when the model publishes it again and
    // prepareItems() runs.
    connect(remove, &QAbstractButton::clicked, card, [model, item] { model->deleteContextSentence(item, false); });
    top->addWidget(remove);
    card->box()->addLayout(top);

    LinkedText::Fields fields;
    fields.text = sentence;
    // The sentence may contain another form than the word itself, such as "ran" for "run", so both
    // are highlighted. Empty texts are dropped, as they would name nothing to mark.
    for (const QString &highlight : {word, item["matchedForm"].text()}) {
        if (!highlight.isEmpty())
            fields.highlights.append(highlight);
    }
    fields.size = 14;
    auto *text = new LinkedText(std::move(fields), card);
    LinkHandler::route(text);
    card->box()->addWidget(text);
    if (const QString translation = item["translation"].text(); !translation.isEmpty()) {
        auto *shown = new SpacedTextLabel(12.5, &Palette::muted, 3, card);
        shown->setPlainText(translation);
        card->box()->addWidget(shown);
    }
    return card;
}

J::Array ContextReviewSheet::filteredItems() const
{
    // The list as refreshList() last left it; nothing is filtered again here.
    return m_shown;
}

bool ContextReviewSheet::isFiltered() const
{
    // Blanks in the search field do not count as a filter, in line with matchesSearch(). The
    // answer also decides whether a round covers everything and keeps its progress, so it matters
    // beyond the button title.
    return m_filter != FilterKind::all || !m_filterText.trimmed().isEmpty();
}

void ContextReviewSheet::setFilter(FilterKind kind)
{
    m_filter = kind;
    refreshList();
}

void ContextReviewSheet::setFilterText(const QString &text)
{
    m_filterText = text;
    // When the text comes from code, setText() emits textChanged and calls this method again with
    // the same text; the comparison ends the loop there. The outer refreshList() then finds filter
    // and key unchanged and leaves the rows alone.
    if (m_search->text() != text)
        m_search->setText(text);
    refreshList();
}

void ContextReviewSheet::takeItems()
{
    // Opening: the counts at once, for the first paint; the search texts on
    // a worker, and a search typed before they arrive reads the items.
    m_items = m_model.contextSentences();
    m_index = SentenceListIndex(m_items);
    // Makes refreshList() hand the items to the cards even when the row numbers come out the same,
    // because the same numbers may now stand for other sentences.
    m_itemsChanged = true;
    // The rows on show point into the former list. Forgetting what produced them forces a full
    // pass and keeps a longer search from narrowing stale rows.
    m_shownBy.reset();
    // Search texts belong to rows of one particular list. When prepareItems() raises the number
    // before the worker is done, the late texts are dropped instead of being attached to the newer
    // list.
    const quint64 generation = ++m_indexGeneration;
    const QPointer<ContextReviewSheet> self(this);
    offThread([items = m_items] { return SentenceListIndex::searchTexts(items); },
              [self, generation](QStringList texts) {
                  // No refresh is needed here: a search typed earlier was answered from the items,
                  // and the next one uses the texts.
                  if (self && self->m_indexGeneration == generation)
                      self->m_index.setSearchTexts(std::move(texts));
              });
}

void ContextReviewSheet::prepareItems()
{
    // A list republished while the sheet shows (the reload as it opens, a
    // save or a delete): a big one is prepared whole on a worker while the
    // list on show stays, and replaces it when ready.
    const J::Array items = m_model.contextSentences();
    // Raised before the size is looked at, so a small list applied at once also cancels a bigger
    // one still being prepared.
    const quint64 generation = ++m_indexGeneration;
    // Works on its argument alone and touches nothing of the sheet, so it can run on either
    // thread.
    const auto prepare = [](const J::Array &list) {
        SentenceListIndex index(list);
        index.setSearchTexts(SentenceListIndex::searchTexts(list));
        return index;
    };
    // Items and index are replaced together, because the index speaks of rows in exactly this
    // list. It uses the sheet directly, so the worker path calls it only after checking that the
    // sheet still exists.
    const auto apply = [this](J::Array list, SentenceListIndex index) {
        m_items = std::move(list);
        m_index = std::move(index);
        m_itemsChanged = true;
        m_shownBy.reset();
        refreshList();
    };
    // A list of 2000 is still prepared here and shown before this returns; from 2001 on the worker
    // takes over.
    if (items.size() <= preparedInline) {
        apply(items, prepare(items));
        return;
    }
    const QPointer<ContextReviewSheet> self(this);
    offThread([items, prepare] { return prepare(items); },
              [self, generation, items, apply](SentenceListIndex index) {
                  if (self && self->m_indexGeneration == generation)
                      apply(items, std::move(index));
              });
}

void ContextReviewSheet::refreshList()
{
    const qsizetype total = m_items.size();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        // The counts cover the whole list, whatever is searched for, so a chip tells how much its
        // filter holds. With 12 sentences and 3 in the cloud, local shows 9.
        const qsizetype count = filterKinds[i] == FilterKind::cloud      ? m_index.cloudCount()
                                : filterKinds[i] == FilterKind::local    ? total - m_index.cloudCount()
                                : filterKinds[i] == FilterKind::unreviewed ? m_index.unreviewedCount()
                                                                          : total;
        m_chips[i]->setTitle(chipTitle(filterKinds[i], count));
        m_chips[i]->setSelected(filterKinds[i] == m_filter);
    }
    m_summary->setPlainText(summaryText(total, m_index.distinctWordCount(), m_index.cloudCount()));

    const QString key = SentenceListIndex::searchKey(m_filterText);
    // Going from "ab" to "abc" under the same filter can only lose rows, since a text with "abc"
    // also has "ab". The rows on show are then enough to search. An empty former key is contained
    // in every new one, so the first letter typed narrows too.
    const bool narrowing = m_shownBy && m_shownBy->first == m_filter && key.contains(m_shownBy->second);
    // With filter and key unchanged, and no new list having cleared m_shownBy, the rows are kept
    // and just the labels are brought up to date.
    if (!m_shownBy || m_shownBy->first != m_filter || m_shownBy->second != key) {
        QList<qsizetype> rows;
        if (narrowing) {
            rows = m_shownRows;
        } else {
            rows.reserve(total);
            for (qsizetype row = 0; row < total; ++row) {
                const bool passes = m_filter == FilterKind::cloud        ? m_index.isCloud(row)
                                    : m_filter == FilterKind::local      ? !m_index.isCloud(row)
                                    : m_filter == FilterKind::unreviewed ? m_index.isUnreviewed(row)
                                                                         : true;
                if (passes)
                    rows.append(row);
            }
        }
        // Until the worker has delivered the search texts, the items themselves are read. That
        // gives an answer at once, at the price of going through the fields of each remaining row.
        if (m_index.searchable()) {
            rows = m_index.matching(rows, key);
        } else if (!key.isEmpty()) {
            rows.removeIf([this](qsizetype row) { return !matchesSearch(m_items[row], m_filterText); });
        }
        m_shownBy = std::pair(m_filter, key);
        // When another letter leaves the same rows of the same list, the cards are not set again.
        if (rows != m_shownRows || m_itemsChanged) {
            m_shownRows = std::move(rows);
            J::Array shown;
            shown.reserve(m_shownRows.size());
            for (const qsizetype row : std::as_const(m_shownRows))
                shown.append(m_items[row]);
            m_shown = std::move(shown);
            m_cards->setItems(m_shown);
            m_itemsChanged = false;
        }
    }
    auto *area = static_cast<QStackedWidget *>(m_cards->parentWidget());
    area->setCurrentWidget(m_shown.isEmpty() ? m_empty : static_cast<QWidget *>(m_cards));
    // Two kinds of emptiness get different words: nothing collected yet, or nothing that fits the
    // filter. The texts are set even when the panel is not showing.
    if (total == 0) {
        m_emptyTitle->setPlainText(QStringLiteral("还没有收藏或自建例句"));
        m_emptyLine->setPlainText(
            QStringLiteral("点击右上角「＋ 添加例句」开始记录，或在真题例句、翻译中一键收藏。"));
    } else {
        m_emptyTitle->setPlainText(QStringLiteral("没有符合当前筛选条件的例句"));
        m_emptyLine->setPlainText(QStringLiteral("可以清空搜索关键词或切换筛选标签查看其他例句。"));
    }
    // Comes last because the start button's title and state depend on m_shown.
    refreshHeader();
}

void ContextReviewSheet::refreshHeader()
{
    // Needs to be called after each change to m_buildingQuiz, m_savedProgress or m_shown. While
    // questions are being built the button is off, and its title says why.
    const QString title =
        m_buildingQuiz ? QStringLiteral("正在出题…") : reviewButtonTitle(m_shown.size(), isFiltered(), m_savedProgress);
    m_start->setText(title);
    m_start->setAccessibleName(title);
    m_start->setEnabled(!m_shown.isEmpty() && !m_buildingQuiz);
}

void ContextReviewSheet::loadSavedProgress()
{
    const QPointer<ContextReviewSheet> self(this);
    // This copy serves the button title; startQuiz() loads the progress again before it resumes.
    // When nothing is saved, the empty result clears an older one.
    m_model.loadContextQuizProgress([self](const std::optional<J> &session) {
        if (!self)
            return;
        self->m_savedProgress = session;
        self->refreshHeader();
    });
}

// With 10 asked and 7 built, the notice says that 3 sentences made no question and the round has
// 7. When the two are equal the text stays empty, which hides an earlier notice and leaves the
// model's status as it was.
void ContextReviewSheet::sayNoQuestions(qsizetype asked, qsizetype built)
{
    QString text;
    if (built == 0)
        text = QStringLiteral("当前列表中的例句暂时无法出题：例句里要找得到所收藏的单词，且词库中要有至少三个与它易混的词。");
    else if (asked > built)
        text = QStringLiteral("其中 %1 条例句暂时无法出题，本轮共 %2 题。").arg(asked - built).arg(built);
    m_notice->setPlainText(text);
    m_notice->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        m_model.setStatus(text);
}

void ContextReviewSheet::startQuiz()
{
    // Building is asynchronous, so a second press could otherwise start a second round before the
    // first arrives.
    if (m_buildingQuiz)
        return;
    QStringList ids;
    for (const J &item : std::as_const(m_shown)) {
        if (const QString id = item["id"].text(); !id.isEmpty())
            ids.append(id);
    }
    // For a filtered list these ids are the request itself. For the full list they only show that
    // there is something to ask, because the model is then called with an empty list.
    if (ids.isEmpty())
        return;
    // Taken at the press, since the user can change the filter while the questions are being
    // built; the answer must be handled as the round was requested.
    const bool filtered = isFiltered();
    // Each way out of the callbacks below has to clear this flag, or the start button would stay
    // off.
    m_buildingQuiz = true;
    refreshHeader();
    const QPointer<ContextReviewSheet> self(this);
    const auto built = [self, filtered, asked = ids.size()](const J::Array &questions) {
        if (!self)
            return;
        self->m_buildingQuiz = false;
        // A round over everything may be shorter by design; a chosen list
        // is told which of its sentences made no question.
        self->sayNoQuestions(filtered ? asked : questions.size(), questions.size());
        // Progress is kept for rounds over everything. A filtered round does not persist, so it
        // leaves the saved progress of the full round in place. Without questions the list stays
        // on show with the notice.
        if (!questions.isEmpty())
            self->showQuiz(questions, std::nullopt, !filtered);
        self->refreshHeader();
    };
    if (filtered) {
        m_model.buildContextSentenceQuiz(ids, built);
        return;
    }
    m_model.loadContextQuizProgress([self, built](const std::optional<J> &session) {
        if (!self)
            return;
        // A saved session brings its own questions, so nothing is built and `built` does not run;
        // the flag is therefore cleared here as well.
        if (session) {
            self->m_buildingQuiz = false;
            self->showQuiz((*session)["questions"].arrayValue(), session, true);
            self->refreshHeader();
            return;
        }
        self->m_model.buildContextSentenceQuiz({}, built);
    });
}

void ContextReviewSheet::showQuiz(const J::Array &questions, const std::optional<J> &saved, bool persists)
{
    if (m_quiz)
        m_quiz->deleteLater();
    // The two rebuild callbacks need just the model and capture it alone; the exit callback works
    // on the sheet and checks it first.
    AppModel *model = &m_model;
    const QPointer<ContextReviewSheet> self(this);
    m_quiz = new ContextQuizView(
        m_model, questions, saved, persists,
        [model](const QStringList &ids, ClozeQuizSession::QuestionsDone done) {
            model->buildContextSentenceQuiz(ids, std::move(done));
        },
        [model](ClozeQuizSession::QuestionsDone done) { model->buildContextSentenceQuiz({}, std::move(done)); },
        [self] {
            // A second exit finds m_quiz already cleared and does nothing. The call comes from the
            // quiz's own session, so the view is deleted later, once that code has returned.
            if (!self || !self->m_quiz)
                return;
            self->m_quiz->hide();
            self->m_quiz->deleteLater();
            // Cleared before updateMode(), which would otherwise choose the quiz page again.
            self->m_quiz = nullptr;
            self->updateMode();
            // The round may have moved or finished the saved progress, so the title of the start
            // button is brought up to date.
            self->loadSavedProgress();
        });
    m_stack->addWidget(m_quiz);
    updateMode();
}

void ContextReviewSheet::openEditor(const std::optional<J> &item)
{
    if (m_editor)
        m_editor->deleteLater();
    // A new sentence, or an item whose word is blank, starts with the model's current word. The
    // word can be edited for a new sentence only, which is what passing !item says.
    const QString itemWord = item ? (*item)["word"].text().trimmed() : QString();
    const QPointer<ContextReviewSheet> self(this);
    m_editor = new ContextSentenceEditorForm(m_model, item, itemWord.isEmpty() ? m_model.word() : itemWord, !item, [self] {
        if (!self || !self->m_editor)
            return;
        // The form itself calls this, from its save, delete or cancel, so it is hidden now and
        // deleted later, for the same reason as the quiz.
        self->m_editor->hide();
        self->m_editor->deleteLater();
        self->m_editor = nullptr;
        self->updateMode();
    });
    m_stack->addWidget(m_editor);
    updateMode();
}

void ContextReviewSheet::updateMode()
{
    // The quiz comes before the editor and the editor before the list. With both open, the editor
    // shows once the quiz is left.
    QWidget *current = m_quiz ? static_cast<QWidget *>(m_quiz) : m_editor ? static_cast<QWidget *>(m_editor) : m_list;
    m_stack->setCurrentWidget(current);
    // Coming back to the list brings its counts, rows and start button up to date; this is cheap
    // when neither list nor filter has changed.
    if (current == m_list)
        refreshList();
}
