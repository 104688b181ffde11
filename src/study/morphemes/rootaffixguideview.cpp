/*
 * Builds the study sheet for prefixes, roots and suffixes: lessons, two searchable catalogues and
 * a short quiz behind four tabs. The constructor lays out the pages once and then asks the core
 * for the guide; the reply fills m_lessons and m_entries, from which the lesson and catalogue
 * pages are drawn. Both catalogues run through one shared GuideFilter and keep their cards between
 * filter passes, while the lessons and the quiz are thrown away and redrawn from state. The quiz
 * state sits in GuideQuiz, which knows nothing of widgets: callers change it first and then call
 * rebuildQuiz(). Replies arrive asynchronously, so their callbacks hold the view through a
 * QPointer and return if it is gone.
 */
#include "study/morphemes/rootaffixguideview.h"

#include "engine/corebridge.h"
#include "model/appmodel.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/searchbox.h"
#include "ui/kit/styledbutton.h"
#include "ui/kit/surfaces.h"
#include "ui/pages/morphemerolepalette.h"
#include "ui/pages/pagelabel.h"
#include "study/morphemes/sheetparts.h"
#include "ui/pages/tintedbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using SheetParts::rgb;
using SheetParts::scrollOver;

// Pairs of filter value and label. GuideFilter::passes reads the value: "ALL" lets every affix
// through, "prefix" and "suffix" are matched against the entry's category, and the other values
// must equal the entry's group text exactly. The label is only shown, and can differ from the
// value, as with 否定与反向 and 否定前缀.
const QList<std::pair<QString, QString>> &affixChips()
{
    static const QList<std::pair<QString, QString>> chips{
        {QStringLiteral("ALL"), QStringLiteral("全部词缀")},         {QStringLiteral("prefix"), QStringLiteral("全部前缀")},
        {QStringLiteral("suffix"), QStringLiteral("全部后缀")},      {QStringLiteral("否定与反向"), QStringLiteral("否定前缀")},
        {QStringLiteral("方向与时间"), QStringLiteral("方向/时间")}, {QStringLiteral("名词后缀"), QStringLiteral("名词后缀")},
        {QStringLiteral("形容词后缀"), QStringLiteral("形容词后缀")}, {QStringLiteral("动词后缀"), QStringLiteral("动词后缀")},
        {QStringLiteral("副词后缀"), QStringLiteral("副词后缀")},
    };
    return chips;
}

// STARTER and ADVANCED are not values found in the entries: passes() translates them into
// isStarter being true or false, and does so only in root mode.
const QList<std::pair<QString, QString>> &rootChips()
{
    static const QList<std::pair<QString, QString>> chips{{QStringLiteral("ALL"), QStringLiteral("全部核心词根")},
                                                          {QStringLiteral("STARTER"), QStringLiteral("零基础必学")},
                                                          {QStringLiteral("ADVANCED"), QStringLiteral("进阶高频")}};
    return chips;
}

// Pairs of scope key and label. The key goes to the core as the "scope" of a quiz request, so
// changing one changes what is asked for, not just what is shown.
const QList<std::pair<QString, QString>> &quizScopes()
{
    static const QList<std::pair<QString, QString>> scopes{
        {QStringLiteral("starter"), QStringLiteral("零基础必学")}, {QStringLiteral("prefix"), QStringLiteral("高频前缀")},
        {QStringLiteral("suffix"), QStringLiteral("高频后缀")},    {QStringLiteral("root"), QStringLiteral("核心词根")},
        {QStringLiteral("all"), QStringLiteral("综合测验")},
    };
    return scopes;
}

// A missing or non-boolean flag counts as not a starter, so such an entry falls under ADVANCED.
bool isStarter(const J &entry)
{
    return entry["isStarter"].isBool() && entry["isStarter"].boolValue();
}

// Empties a layout but leaves the layout itself in place for refilling. takeAt() hands the item
// over to the caller, so it must be deleted here; for a nested layout the item is the layout
// itself, which is why its contents are cleared before the delete.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion has to be deferred because a click handler of one of these widgets may be
            // what led here. Until the event loop gets to it the widget would still be painted,
            // hence the hide.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *child = item->layout()) {
            clear(child);
        }
        delete item;
    }
}

// Gives a stock field or check box the sheet's text colours (a field also a
// clear background), in the appearance on show and whenever it changes.
void inSheetColours(QWidget *widget)
{
    const bool field = qobject_cast<QLineEdit *>(widget) != nullptr;
    // Starts from the widget's current palette, so roles not named here keep their colours.
    const auto apply = [widget, field] {
        QPalette colours = widget->palette();
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            colours.setColor(role, Palette::ink());
        colours.setColor(QPalette::PlaceholderText, Palette::muted());
        if (field)
            colours.setColor(QPalette::Base, Qt::transparent);
        widget->setPalette(colours);
    };
    apply();
    // The widget is also the context object, so the connection ends with it and the captured
    // pointer is not used after its destruction.
    QObject::connect(&Palette::instance(), &Palette::appearanceChanged, widget, apply);
}

// A role text in its role's colours, on its tint with a thin outline.
QWidget *roleBadge(const QString &role, QWidget *parent)
{
    // The colours are handed over as functions that look the role up again at each call, not as
    // values fixed when the badge is made. The role is captured by value because the caller's
    // string may be gone by then.
    auto *badge = new TintedBox({[role] { return MorphemeRolePalette::colors(role).bg; },
                                 [role] { return MorphemeRolePalette::colors(role).border; }, 0.7, 5},
                                parent);
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(5, 1, 5, 1);
    badgeRow->addWidget(new PageLabel(role, 10, QFont::DemiBold, [role] { return MorphemeRolePalette::colors(role).fg; }, badge));
    return badge;
}

// Makes a button that never takes the keyboard focus. A click therefore leaves the focus where it
// was, which matters to the quiz page, whose shortcuts work only while the focus is inside it.
StyledButton *button(const QString &title, ButtonStyle style, QWidget *parent)
{
    auto *made = new StyledButton(title, std::move(style), parent);
    made->setFocusPolicy(Qt::NoFocus);
    return made;
}

} // namespace

// ---- GuideFilter ----

bool GuideFilter::passes(const J &entry, const QString &mode, const QString &query) const
{
    // Decides whether one entry survives the filter. The query must already be trimmed and
    // lower-cased, as filteredRows() does: only the entry's texts are lowered here, so a capital
    // in the query would never match.
    const QString category = entry["category"].text();
    // Applies in both modes and on top of the group filter. With the box ticked and ADVANCED
    // chosen nothing is left, since one asks for starters and the other refuses them.
    if (starterOnly && !isStarter(entry))
        return false;
    // Only the exact text "root" selects the roots; any other mode means the affixes, that is,
    // every entry whose category is not "root".
    if (mode == QLatin1String("root")) {
        if (category != QLatin1String("root"))
            return false;
        if (groupFilter == QLatin1String("STARTER") && !isStarter(entry))
            return false;
        if (groupFilter == QLatin1String("ADVANCED") && isStarter(entry))
            return false;
    } else {
        if (category == QLatin1String("root"))
            return false;
        // These two values are compared with the category, the remaining ones with the group. An
        // entry of category "suffix" and group 名词后缀 thus passes under both "suffix" and 名词后缀, but
        // not under 动词后缀.
        if (groupFilter == QLatin1String("prefix") || groupFilter == QLatin1String("suffix")) {
            if (category != groupFilter)
                return false;
        } else if (groupFilter != QLatin1String("ALL") && entry["group"].text() != groupFilter) {
            return false;
        }
    }
    if (query.isEmpty())
        return true;
    // The query has to occur inside a single one of these texts. They are not joined, so a query
    // made of a form and a meaning together finds nothing unless one text holds both.
    QStringList texts{entry["form"].text(), entry["meaning"].text(), entry["role"].text(), entry["group"].text(),
                      entry["beginnerTip"].text()};
    texts += entry["variants"].texts();
    for (const J &example : entry["examples"].arrayValue())
        texts << example["word"].text() << example["meaning"].text();
    return std::any_of(texts.begin(), texts.end(), [&query](const QString &text) { return text.toLower().contains(query); });
}

// Returns positions in the given array instead of copies, so that a catalogue can tie its cards to
// rows of m_entries. The positions are valid only as long as that array is not replaced.
QList<qsizetype> GuideFilter::filteredRows(const J::Array &entries, const QString &mode) const
{
    const QString query = searchQuery.trimmed().toLower();
    QList<qsizetype> kept;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (passes(entries[index]["entry"], mode, query))
            kept.append(index);
    }
    // The focused entry is moved to the front, not added: if the filter dropped it, it stays
    // dropped.
    if (focusEntryID && !focusEntryID->isEmpty()) {
        const QString focus = *focusEntryID;
        const auto focused = [&](qsizetype index) {
            return entries[index]["entry"]["id"].text().compare(focus, Qt::CaseInsensitive) == 0;
        };
        // A stable sort keeps the remaining rows in their original order. With kept rows 2, 5, 9
        // and the focused entry in row 5, the result is 5, 2, 9.
        std::stable_sort(kept.begin(), kept.end(), [&](qsizetype a, qsizetype b) { return focused(a) && !focused(b); });
    }
    return kept;
}

// The same selection and order as filteredRows(), but with the whole rows, each still wrapping its
// "entry" object.
J::Array GuideFilter::filteredEntries(const J::Array &entries, const QString &mode) const
{
    J::Array kept;
    for (qsizetype index : filteredRows(entries, mode))
        kept.append(entries[index]);
    return kept;
}

// ---- GuideQuiz ----

void GuideQuiz::restart(const J::Array &batch)
{
    // Begins a round at its first question. An empty batch is allowed: finished stays false and
    // index 0 is out of range, so there is neither a question nor a result to show.
    questions = batch;
    index = 0;
    correct = 0;
    answered = false;
    selected = -1;
    finished = false;
}

// Records the pick for the current question. Only the first pick counts: further ones are ignored
// until advance() clears answered, so a second click can neither correct a miss nor score twice.
void GuideQuiz::answer(int option)
{
    if (finished || answered || index < 0 || index >= questions.size())
        return;
    answered = true;
    selected = option;
    // The option is not checked against the number of choices; one that differs from correctIndex
    // is simply a miss.
    if (questions[index]["correctIndex"].intValue() == option)
        ++correct;
}

// Moves on from an answered question. The result is false only when the round was already over,
// which tells the caller to fetch a new batch; on an unanswered question it returns true and
// changes nothing.
bool GuideQuiz::advance()
{
    if (finished)
        return false;
    if (!answered)
        return true;
    // After the last question index equals the number of questions. In a round of 8, leaving index
    // 7 sets it to 8 and marks the round finished, still returning true; the next call returns
    // false.
    ++index;
    answered = false;
    selected = -1;
    if (index >= questions.size())
        finished = true;
    return true;
}

// Compares with the recorded pick, so it has a meaning only between answer() and advance(). Before
// a pick selected is -1, and past the last question the range check makes it false.
bool GuideQuiz::rightAnswer() const
{
    return index >= 0 && index < questions.size() && questions[index]["correctIndex"].intValue() == selected;
}

QString GuideQuiz::verdict() const
{
    // Once the round has run past its last question there is no explanation to read, so the text
    // stays empty.
    const QString explanation = index < questions.size() ? questions[index]["explanation"].text() : QString();
    return (rightAnswer() ? QStringLiteral("✓ 回答正确！") : QStringLiteral("✗ 没关系，记住这条就赚到：")) + QLatin1Char(' ')
           + explanation;
}

QString GuideQuiz::resultTitle() const
{
    const QString c = QString::number(correct);
    const QString n = QString::number(questions.size());
    // The full-marks title needs every question right, for example 8 of 8. An empty batch would
    // satisfy the comparison too, but finished is set only after an answered question, so the
    // result page is not reached that way.
    return correct == questions.size() ? QStringLiteral("满分通关！") + c + QStringLiteral(" / ") + n + QStringLiteral(" 题全部答对")
                                       : QStringLiteral("本轮完成：答对 ") + c + QStringLiteral(" / ") + n + QStringLiteral(" 题");
}

QString GuideQuiz::resultAdvice() const
{
    // Praise allows one miss at most: in a round of 8, scores of 7 and 8 earn it and 6 does not.
    // The second condition matters for a round of one question, where a score of 0 would otherwise
    // pass as one miss.
    return correct >= questions.size() - 1 && correct >= 1
               ? QStringLiteral("你已经掌握了这批高频词根词缀！可以切换其他分类继续挑战，或在查词时点击词根积木串记同根词。")
               : QStringLiteral("建议再刷一轮或切回「高频前后缀 / 核心词根」翻看例词，几分钟就能形成语感。");
}

// ---- RootAffixGuideView ----

QStringList RootAffixGuideView::tabTitles()
{
    return {QStringLiteral("零基础入门"), QStringLiteral("高频前后缀"), QStringLiteral("核心词根"), QStringLiteral("入门小测")};
}

// The total counts every row, while the starter count skips rows that are not objects or lack an
// "entry" object, so the two numbers need not be drawn from the same rows.
QString RootAffixGuideView::badgeText(const J::Array &entries)
{
    const auto starters = std::count_if(entries.begin(), entries.end(), [](const J &row) {
        return row.isObject() && row["entry"].isObject() && isStarter(row["entry"]);
    });
    return QStringLiteral("收录 ") + QString::number(entries.size()) + QStringLiteral(" 组 · 零基础必学 ")
           + QString::number(starters) + QStringLiteral(" 组");
}

// Creates all fixed widgets before the two calls at the end, since refreshHeader() and the reply
// to loadGuide() use the badge, the tabs, the stack and the catalogues without null checks.
RootAffixGuideView::RootAffixGuideView(AppModel &model, std::optional<int> availableHeight, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("词根词缀入门与速查"));
    setAccessibleName(windowTitle());
    // The sheet is 710 high unless the available height less 48 is smaller: 800 available still
    // gives 710, 700 gives 652.
    setFixedSize(860, availableHeight ? std::min(710, *availableHeight - 48) : 710);
    auto *column = SheetParts::sheetFrame(this, windowTitle(), [this] { m_model.setSheet(std::nullopt); },
                                          QMargins(20, 14, 20, 16), 12);
    QWidget *body = column->parentWidget();

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(new PageLabel(windowTitle(), 19, QFont::Bold, [] { return Palette::ink(); }, body));
    auto *subtitle = new PageLabel(QStringLiteral("零基础 3 分钟看懂前缀、词根、后缀；支持按词形、中文含义或例词搜索，点击任意例词立即查词。"),
                                   11, QFont::Normal, [] { return Palette::muted(); }, body);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_badge = new PageLabel(QString(), 11, QFont::DemiBold, [] { return Palette::deep(); }, body);
    header->addWidget(m_badge);
    column->addLayout(header);

    auto *tabBar = new TintedBox({[] { return Palette::wash(); }, {}, 0, 10}, body);
    auto *tabRow = new QHBoxLayout(tabBar);
    tabRow->setContentsMargins(4, 4, 4, 4);
    // The group is exclusive by default, so checking one tab unchecks the others. Each button's id
    // is its tab index, by which refreshHeader() finds it.
    m_tabs = new QButtonGroup(this);
    const QStringList titlesList = tabTitles();
    for (int index = 0; index < titlesList.size(); ++index) {
        auto *tab = button(titlesList[index], QuivButtonStyle{false, true}, tabBar);
        tab->setCheckable(true);
        m_tabs->addButton(tab, index);
        tabRow->addWidget(tab);
        // A tab chosen by hand gives up the focused entry. The reset comes before switchTab()
        // because showCatalogue() compares the focus with the one its cards were built for and
        // rebuilds them without the highlight. The clicked signal is not sent by setChecked(), so
        // refreshHeader() does not trigger this.
        connect(tab, &QAbstractButton::clicked, this, [this, index] {
            m_filter.focusEntryID.reset();
            switchTab(index);
        });
    }
    tabRow->addStretch(1);
    column->addWidget(tabBar);

    m_loadingLine = new QWidget(body);
    auto *loadingRow = new QHBoxLayout(m_loadingLine);
    auto *busy = new QProgressBar(m_loadingLine);
    // An empty range makes the bar show activity without a percentage.
    busy->setRange(0, 0);
    busy->setFixedWidth(60);
    loadingRow->addStretch(1);
    loadingRow->addWidget(busy);
    loadingRow->addWidget(new PageLabel(QStringLiteral("正在加载词根词缀入门资料…"), 12, QFont::Normal,
                                        [] { return Palette::muted(); }, m_loadingLine));
    loadingRow->addStretch(1);
    // The loading line and the stack both stretch, and refreshHeader() shows just one of them, so
    // whichever is visible fills the room under the tabs.
    column->addWidget(m_loadingLine, 1);

    m_stack = new QStackedWidget(body);
    // A page's position in the stack equals its tab index: 0 lessons, 1 affixes, 2 roots, 3 quiz.
    // m_search and m_catalogues cover only tabs 1 and 2 and are therefore indexed with tab - 1.
    for (int index = 0; index < 4; ++index) {
        m_pages[index] = new QWidget(m_stack);
        m_stack->addWidget(m_pages[index]);
    }
    // The two catalogue tabs: a search line and a check box over the list.
    for (int tab = 1; tab <= 2; ++tab) {
        auto *page = m_pages[tab];
        auto *pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(0, 0, 0, 0);
        pageColumn->setSpacing(9);
        auto *toolbar = new QHBoxLayout;
        auto *box = new SearchBox(page);
        m_search[tab - 1] = box->field();
        m_search[tab - 1]->setPlaceholderText(QStringLiteral("搜索词根/词缀、中文含义或例词（如 port / 看 / 否定 / 名词）"));
        m_search[tab - 1]->setAccessibleName(QStringLiteral("搜索词根词缀"));
        m_search[tab - 1]->setClearButtonEnabled(true);
        toolbar->addWidget(box, 1);
        auto *starter = new QCheckBox(QStringLiteral("只看零基础必学"), page);
        // filterCatalogue() finds the box by this name, so both must change together.
        starter->setObjectName(QStringLiteral("starterOnly"));
        inSheetColours(starter);
        toolbar->addWidget(starter);
        pageColumn->addLayout(toolbar);
        Catalogue &catalogue = m_catalogues[tab - 1];
        auto *chips = new QWidget(page);
        auto *chipFlow = new MorphemeFlowLayout({6, 5, false, 0}, chips);
        for (const auto &[value, label] : tab == 1 ? affixChips() : rootChips()) {
            auto *chip = button(label, QuivButtonStyle{value == m_filter.groupFilter, true}, chips);
            // The filter value is set before filtering, because filterCatalogue() reads the filter
            // both for the cards and for the highlight on the chips. The value is captured by
            // copy, as the loop variable does not outlive the loop.
            connect(chip, &QAbstractButton::clicked, this, [this, tab, value] {
                m_filter.groupFilter = value;
                filterCatalogue(tab);
            });
            chipFlow->addWidget(chip);
            catalogue.chips.append({value, chip});
        }
        pageColumn->addWidget(chips);
        auto *content = new QWidget;
        catalogue.list = new QVBoxLayout(content);
        catalogue.list->setContentsMargins(0, 0, 4, 0);
        catalogue.list->setSpacing(9);
        auto *none = new PageLabel(QStringLiteral("未找到匹配的词根或词缀，试试换个关键词（如 port、un-、看、否定）或取消筛选。"), 12,
                                   QFont::Normal, [] { return Palette::muted(); }, content);
        none->setWordWrap(true);
        catalogue.none = none;
        // The notice and the stretch stay at the end of the list for good: buildCards() inserts
        // its cards from position 0 on, in front of them.
        catalogue.list->addWidget(none);
        catalogue.list->addStretch(1);
        pageColumn->addWidget(scrollOver(content, page), 1);
        // Both tabs share the query and the check box.
        connect(m_search[tab - 1], &QLineEdit::textChanged, this, [this, tab](const QString &text) {
            m_filter.searchQuery = text;
            filterCatalogue(tab);
        });
        // Ticking the box filters just this tab's cards. The other tab's controls are brought in
        // line at once, its cards when it is next shown.
        connect(starter, &QCheckBox::toggled, this, [this, tab](bool on) {
            m_filter.starterOnly = on;
            filterCatalogue(tab);
        });
    }
    // These two pages get only an empty layout here. rebuildLessons() and rebuildQuiz() fetch it
    // through layout() and refill it, so it has to exist before either runs.
    for (int tab : {0, 3}) {
        auto *pageColumn = new QVBoxLayout(m_pages[tab]);
        pageColumn->setContentsMargins(0, 0, 0, 0);
    }
    // The quiz answers to its keys only while the focus is in its tab, so
    // the catalogue's search field keeps its digits and spaces.
    m_pages[3]->setFocusPolicy(Qt::StrongFocus);
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // The page is the shortcut's parent, and this context limits it to moments when the page
        // or one of its descendants has the focus; focusQuiz() takes care of that.
        auto *shortcut = new QShortcut(QKeySequence(key), m_pages[3], nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key] { quizKey(key); });
    }
    column->addWidget(m_stack, 1);

    refreshHeader();
    loadGuide();
}

RootAffixGuideView::~RootAffixGuideView()
{
    // Stops the core requests that were started with m_tasks. The family lookup is not given
    // m_tasks and relies on the QPointer check in its callback instead.
    m_tasks.cancel();
}

// Brings the badge, the loading line, the tabs and the visible page in line with the state. Call
// it after changing m_entries, m_loading or m_activeTab, as nothing here observes them.
void RootAffixGuideView::refreshHeader()
{
    m_badge->setVisible(!m_entries.isEmpty());
    m_badge->setText(badgeText(m_entries));
    m_badge->setAccessibleName(m_badge->text());
    m_loadingLine->setVisible(m_loading);
    m_stack->setVisible(!m_loading);
    // The tab must be checked before the loop below, which derives each button's style from
    // isChecked(). Clamping keeps an out-of-range tab from asking for a page that does not exist.
    if (QAbstractButton *tab = m_tabs->button(std::clamp(m_activeTab, 0, 3)))
        tab->setChecked(true);
    for (QAbstractButton *tab : m_tabs->buttons())
        static_cast<StyledButton *>(tab)->setButtonStyle(QuivButtonStyle{tab->isChecked(), true});
    m_stack->setCurrentIndex(std::clamp(m_activeTab, 0, 3));
}

// Makes a tab current and prepares its page. It leaves focusEntryID alone, so loadGuide() can use
// it to jump to the focused entry, while a click on a tab clears the focus first.
void RootAffixGuideView::switchTab(int index)
{
    if (index != m_activeTab) {
        m_activeTab = index;
        if (index == 1 || index == 2) {
            // The two catalogues have different chips, so a value from one must not carry over:
            // "STARTER" in the affix tab would be compared with the group texts. The reset
            // precedes showCatalogue(), which filters with it. Clicking the tab that is already
            // open skips this and keeps the chosen group.
            m_filter.groupFilter = QStringLiteral("ALL");
            showCatalogue(index);
            refreshHeader();
            return;
        }
    }
    if (index == 1 || index == 2)
        showCatalogue(index);
    // A batch is fetched only when there is none, so leaving the quiz and coming back resumes the
    // round at the same question. After a reply without questions, opening the tab asks again.
    if (index == 3 && m_quiz.questions.isEmpty())
        startQuiz();
    if (index == 3) {
        // Draws at once from what is there; if a batch was just requested, its reply draws the
        // page again.
        rebuildQuiz();
        focusQuiz();
    }
    if (index == 0)
        rebuildLessons();
    refreshHeader();
}

// Requests the guide and finishes in the callback: store the data, end the loading state, draw the
// pages, then jump to the entry the model wants focused, if there is one. On failure the lessons
// and entries stay as they were, but loading still ends, so the tabs become usable.
void RootAffixGuideView::loadGuide()
{
    m_loading = true;
    m_filter.focusEntryID = m_model.rootAffixFocusID();
    QPointer<RootAffixGuideView> self(this);
    m_model.core().request(
        QStringLiteral("mnemonic.guide"), {}, 240,
        [self](const J &reply, const std::optional<CoreFailure> &failure) {
            if (!self)
                return;
            if (!failure) {
                self->m_lessons = reply["lessons"].arrayValue();
                self->m_entries = reply["entries"].arrayValue();
            }
            // Has to come before refreshHeader(), which hides the stack while loading, and before
            // focusQuiz(), which does nothing until loading is over.
            self->m_loading = false;
            self->rebuildLessons();
            // The cards refer to entries by row number, so new entries make both sets stale. Only
            // the active catalogue is rebuilt right away; showCatalogue() does the other on its
            // first visit.
            self->m_catalogues[0].built = false;
            self->m_catalogues[1].built = false;
            // May be called with any tab, since showCatalogue() ignores those that are not
            // catalogues.
            self->showCatalogue(self->m_activeTab);
            self->refreshHeader();
            self->focusQuiz();
            const std::optional<QString> focus = self->m_filter.focusEntryID;
            if (!focus || focus->isEmpty())
                return;
            for (const J &row : std::as_const(self->m_entries)) {
                if (row["entry"]["id"].text().compare(*focus, Qt::CaseInsensitive) != 0)
                    continue;
                // The tab is opened before the family is expanded, so that the entry's card exists
                // and toggleFamily() can show its loading state. Anything but a root belongs to
                // the affix tab.
                self->switchTab(row["entry"]["category"].text() == QLatin1String("root") ? 2 : 1);
                self->toggleFamily(row["entry"], true);
                return;
            }
        },
        m_tasks);
}

// Collapses an expanded family or looks its members up. Collapsing drops the members, so opening
// the family again means a new lookup. With forceExpand an expanded family is never collapsed; it
// is looked up again.
void RootAffixGuideView::toggleFamily(const J &entry, bool forceExpand)
{
    const QString key = entry["id"].text();
    if (!forceExpand && m_expandedFamilies.contains(key)) {
        m_expandedFamilies.remove(key);
        return refreshCards(key);
    }
    // Marked before the redraw, because entryCard() reads this set to label the button and to
    // disable it, which keeps a second click from starting another lookup.
    m_loadingFamilies.insert(key);
    refreshCards(key);
    QPointer<RootAffixGuideView> self(this);
    m_model.lookupMorphemeFamily(entry["primaryKey"].text(), entry["meaning"].text(), QString(),
                                 [self, key](const J::Array &members) {
                                     if (!self)
                                         return;
                                     self->m_loadingFamilies.remove(key);
                                     // At most the first 14 members are kept. An empty reply
                                     // stores nothing, so a collapsed card simply returns to its
                                     // collapsed state.
                                     if (!members.isEmpty())
                                         self->m_expandedFamilies.insert(key, members.mid(0, 14));
                                     self->refreshCards(key);
                                 });
}

// Asks the core for 8 questions of the current scope. The old round stays in m_quiz and on the
// page until the reply replaces it, so callers that need an immediate change must redraw
// themselves.
void RootAffixGuideView::startQuiz()
{
    QPointer<RootAffixGuideView> self(this);
    m_model.core().request(
        QStringLiteral("mnemonic.guideQuiz"), {{QStringLiteral("scope"), m_quizScope}, {QStringLiteral("count"), 8}}, 240,
        [self](const J &reply, const std::optional<CoreFailure> &failure) {
            if (!self)
                return;
            // A failed batch keeps the questions but starts them over.
            self->m_quiz.restart(failure ? self->m_quiz.questions : reply.isArray() ? reply.arrayValue() : J::Array());
            self->rebuildQuiz();
        },
        m_tasks);
}

// Shared by the word chips and the quiz's example words: clears the model's current sheet, then
// starts the lookup.
void RootAffixGuideView::closeAndLookUp(const QString &word)
{
    m_model.setSheet(std::nullopt);
    m_model.lookup(word, true, false, false, false);
}

// Builds a clickable word in one of two shapes. A family member has its word above a shortened
// meaning, with the full meaning in the tooltip, and ignores the formula. Lesson and example words
// show word and meaning side by side, with the formula below if there is one.
QWidget *RootAffixGuideView::wordChip(const QString &word, const QString &meaning, const QString &formula, bool member,
                                      QWidget *parent)
{
    auto *chip = new ClickCard({[] { return Palette::paper(); }, [] { return Palette::border(); }, 0.85, 8},
                               [this, word] { closeAndLookUp(word); }, parent);
    chip->setToolTip(member ? word + QLatin1Char('\n') + meaning : QStringLiteral("点击在主界面查看「") + word + QStringLiteral("」"));
    chip->setAccessibleName(word);
    auto *column = new QVBoxLayout(chip);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    if (member) {
        column->addWidget(new PageLabel(word, 12, QFont::Bold, [] { return Palette::deep(); }, chip));
        // The limit of 150 is a width in pixels measured with the view's own font, not with the
        // label's smaller one, so the text as drawn does not come out at exactly that width.
        column->addWidget(new PageLabel(QFontMetrics(font()).elidedText(meaning, Qt::ElideRight, 150), 10, QFont::Normal,
                                        [] { return Palette::muted(); }, chip));
        return chip;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new PageLabel(word, 12, QFont::Bold, [] { return Palette::deep(); }, chip));
    row->addWidget(new PageLabel(meaning, 11, QFont::Normal, [] { return Palette::ink(); }, chip));
    column->addLayout(row);
    if (!formula.isEmpty()) {
        auto *line = new PageLabel(QFontMetrics(font()).elidedText(formula, Qt::ElideRight, 320), 10, QFont::Normal,
                                   [] { return Palette::muted(); }, chip);
        line->setToolTip(formula);
        column->addWidget(line);
    }
    return chip;
}

// Replaces everything on the lesson page. The page's outer layout from the constructor survives;
// one new scrolled content widget goes into it each time.
void RootAffixGuideView::rebuildLessons()
{
    QLayout *layout = m_pages[0]->layout();
    clear(layout);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);
    for (const J &lesson : std::as_const(m_lessons)) {
        auto *card = new TintedBox({[] { return Palette::canvas(); }, [] { return Palette::border(); }, 0.85, 11}, content);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 14, 14, 14);
        cardColumn->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(new PageLabel(lesson["stepTag"].text(), 10, QFont::DemiBold, [] { return Palette::deep(); }, card));
        head->addWidget(new PageLabel(lesson["title"].text(), 15, QFont::Bold, [] { return Palette::ink(); }, card), 1);
        cardColumn->addLayout(head);
        auto *summary = new PageLabel(lesson["summary"].text(), 12, QFont::Normal, [] { return Palette::muted(); }, card);
        summary->setWordWrap(true);
        cardColumn->addWidget(summary);
        for (const J &point : lesson["points"].arrayValue()) {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(new PageLabel(QStringLiteral("•"), 13, QFont::Bold, [] { return Palette::deep(); }, card), 0, Qt::AlignTop);
            // A point that is not a string keeps its bullet but has no text.
            auto *text = new PageLabel(point.isString() ? point.text() : QString(), 12, QFont::Normal, [] { return Palette::ink(); }, card);
            text->setWordWrap(true);
            row->addWidget(text, 1);
            cardColumn->addLayout(row);
        }
        const J::Array demos = lesson["demos"].arrayValue();
        if (!demos.isEmpty()) {
            auto *demoRow = new QWidget(card);
            auto *flow = new MorphemeFlowLayout({8, 7, false, 185}, demoRow);
            for (const J &demo : demos)
                flow->addWidget(wordChip(demo["word"].text(), demo["meaning"].text(), demo["formula"].text(), false, demoRow));
            cardColumn->addWidget(demoRow);
        }
        column->addWidget(card);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *starter = button(QStringLiteral("浏览零基础必学词缀 →"), PillButtonStyle{false}, content);
    // The starter filter is set before the switch, so the pass made while the catalogue opens
    // already uses it. The check boxes in both tabs are then updated by filterCatalogue().
    connect(starter, &QAbstractButton::clicked, this, [this] {
        m_filter.starterOnly = true;
        switchTab(1);
        filterCatalogue(1);
    });
    buttons->addWidget(starter);
    auto *quiz = button(QStringLiteral("开始 1 分钟入门小测 →"), QuivButtonStyle{true, false}, content);
    connect(quiz, &QAbstractButton::clicked, this, [this] { switchTab(3); });
    buttons->addWidget(quiz);
    column->addLayout(buttons);
    column->addStretch(1);
    layout->addWidget(scrollOver(content, m_pages[0]));
}

// Builds the card for one row, taking the focus, the loading mark and the expanded members as they
// are at this moment. The card does not follow later changes: refreshCards() or buildCards() must
// replace it.
QWidget *RootAffixGuideView::entryCard(const J &row, QWidget *parent)
{
    const J entry = row["entry"];
    const QString id = entry["id"].text();
    const QString role = entry["role"].text();
    const qint64 familyCount = entry["familyCount"].intValue();
    // Ignores case just as filteredRows() does, so the card that is highlighted is also the one
    // moved to the front.
    const bool focused = m_filter.focusEntryID && m_filter.focusEntryID->compare(id, Qt::CaseInsensitive) == 0;
    TintedBox::Look look = focused ? TintedBox::Look{[] { return TintedBox::faded(Palette::wash(), 0.8); },
                                                     [] { return Palette::accent(); }, 1.5, 11}
                                   : TintedBox::Look{[] { return Palette::canvas(); }, [] { return Palette::border(); }, 0.85, 11};
    auto *card = new TintedBox(look, parent);
    card->setAccessibleName(entry["form"].text());
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(7);
    auto *header = new QHBoxLayout;
    header->addWidget(new PageLabel(entry["form"].text(), 16, QFont::Bold, [] { return Palette::deep(); }, card));
    header->addWidget(roleBadge(role, card));
    if (isStarter(entry)) {
        auto *starter = new TintedBox({[] { return rgb(0.08, 0.72, 0.48, 0.14); }, [] { return rgb(0.08, 0.72, 0.48, 0.35); }, 0.7, 5},
                                      card);
        auto *starterRow = new QHBoxLayout(starter);
        starterRow->setContentsMargins(5, 1, 5, 1);
        starterRow->addWidget(new PageLabel(QStringLiteral("零基础必学"), 10, QFont::DemiBold, [] { return rgb(0.05, 0.49, 0.33); }, starter));
        header->addWidget(starter);
    }
    header->addStretch(1);
    // One family member is enough for the family button, but practising needs at least two. A
    // count of 0 gives neither button, 1 only the first, 2 or more both.
    if (familyCount >= 1) {
        const bool loading = m_loadingFamilies.contains(id);
        // Loading is tested first, so a forced lookup on an already expanded family also shows the
        // loading text.
        auto *family = button(loading                             ? QStringLiteral("加载中…")
                              : m_expandedFamilies.contains(id) ? QStringLiteral("收起词族")
                                                                  : QStringLiteral("内置词族 (") + QString::number(familyCount) + QStringLiteral(")"),
                              PillButtonStyle{true}, card);
        family->setEnabled(!loading);
        // The entry is captured by value, so the handler does not depend on the row the card was
        // built from. The click ends in this very card being replaced, which is why refreshCards()
        // defers the deletion.
        connect(family, &QAbstractButton::clicked, this, [this, entry] { toggleFamily(entry, false); });
        header->addWidget(family);
    }
    if (familyCount >= 2) {
        auto *practice = button(QStringLiteral("练这组"), QuivButtonStyle{true, true}, card);
        connect(practice, &QAbstractButton::clicked, this, [this, entry] {
            m_model.setSheet(std::nullopt);
            m_model.openMorphemePractice(entry["primaryKey"].text(), entry["meaning"].text(), m_model.word());
        });
        header->addWidget(practice);
    }
    column->addLayout(header);
    column->addWidget(new PageLabel(QStringLiteral("核心意思：") + entry["meaning"].text(), 13, QFont::DemiBold,
                                    [] { return Palette::ink(); }, card));
    auto *tip = new PageLabel(QStringLiteral("入门记忆：") + entry["beginnerTip"].text(), 12, QFont::Normal,
                              [] { return Palette::muted(); }, card);
    tip->setWordWrap(true);
    column->addWidget(tip);
    auto *examples = new QWidget(card);
    auto *flow = new MorphemeFlowLayout({7, 6, false, 0}, examples);
    for (const J &example : entry["examples"].arrayValue())
        flow->addWidget(wordChip(example["word"].text(), example["meaning"].text(), example["formula"].text(), false, examples));
    column->addWidget(examples);
    // A collapsed entry has no value here and yields an empty array, so neither the divider nor
    // the member row is made.
    const J::Array family = m_expandedFamilies.value(id);
    if (!family.isEmpty()) {
        auto *divider = new TintedBox({[] { return TintedBox::faded(Palette::border(), 0.75); }, {}, 0, 0}, card);
        divider->setFixedHeight(1);
        column->addWidget(divider);
        auto *members = new QWidget(card);
        auto *memberFlow = new MorphemeFlowLayout({6, 6, false, 0}, members);
        for (const J &member : family)
            memberFlow->addWidget(wordChip(member["word"].text(), member["meaning"].text(), QString(), true, members));
        column->addWidget(members);
    }
    return card;
}

// Builds a catalogue's cards on the first visit and filters them each time. Since the focus
// decides both the order and the highlight of the cards, a change of it since the last build also
// forces a rebuild.
void RootAffixGuideView::showCatalogue(int tab)
{
    if (tab != 1 && tab != 2)
        return;
    Catalogue &catalogue = m_catalogues[tab - 1];
    if (!catalogue.built || catalogue.builtFocus != m_filter.focusEntryID)
        buildCards(tab);
    filterCatalogue(tab);
}

// Recreates all cards of one tab, hidden. Afterwards cards and rows run in parallel: cards[i]
// shows m_entries[rows[i]]. filterCatalogue() and refreshCards() rely on this, so the two lists
// must change together.
void RootAffixGuideView::buildCards(int tab)
{
    Catalogue &catalogue = m_catalogues[tab - 1];
    for (QWidget *card : std::as_const(catalogue.cards)) {
        catalogue.list->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    catalogue.cards.clear();
    // Every entry of the tab in display order: any filter keeps a subset in
    // the same order, so filtering only shows and hides.
    const GuideFilter everything{QString(), false, QStringLiteral("ALL"), m_filter.focusEntryID};
    catalogue.rows = everything.filteredRows(m_entries, tab == 1 ? QStringLiteral("affix") : QStringLiteral("root"));
    QWidget *content = catalogue.list->parentWidget();
    int position = 0;
    for (qsizetype row : std::as_const(catalogue.rows)) {
        QWidget *card = entryCard(m_entries[row], content);
        // The explicit hide makes isHidden() true, which filterCatalogue() uses to tell cards
        // still to be revealed from those already shown.
        card->hide();
        // Counting up from 0 places the cards in row order, ahead of the notice and the stretch.
        catalogue.list->insertWidget(position++, card);
        catalogue.cards.append(card);
    }
    catalogue.built = true;
    catalogue.builtFocus = m_filter.focusEntryID;
}

// Applies the shared filter to one tab in three steps: restyle its chips, copy the query and the
// check mark into both tabs' controls, then show or hide the cards. Before the cards are built it
// stops after the second step, and showCatalogue() filters once they exist.
void RootAffixGuideView::filterCatalogue(int tab)
{
    if (tab != 1 && tab != 2)
        return;
    Catalogue &catalogue = m_catalogues[tab - 1];
    for (const auto &[value, chip] : std::as_const(catalogue.chips))
        static_cast<StyledButton *>(chip)->setButtonStyle(QuivButtonStyle{value == m_filter.groupFilter, true});
    // The two tabs share the query and the check box: the other tab's field
    // and box follow without filtering again.
    for (int other = 1; other <= 2; ++other) {
        QLineEdit *field = m_search[other - 1];
        // The loop also visits the field being typed in. There the texts are already equal, so
        // setText() is skipped and the cursor stays where it is.
        if (field->text() != m_filter.searchQuery) {
            // Without the blocker the change would send textChanged and start a filter pass for
            // the other tab as well.
            const QSignalBlocker blocker(field);
            field->setText(m_filter.searchQuery);
        }
        if (auto *box = m_pages[other]->findChild<QCheckBox *>(QStringLiteral("starterOnly"));
            box && box->isChecked() != m_filter.starterOnly) {
            const QSignalBlocker blocker(box);
            box->setChecked(m_filter.starterOnly);
        }
    }
    if (!catalogue.built)
        return;
    const QList<qsizetype> shown = m_filter.filteredRows(m_entries, tab == 1 ? QStringLiteral("affix") : QStringLiteral("root"));
    // A set makes the membership test per card cheap. The card order needs no change, so the order
    // of the filtered rows is not used.
    const QSet<qsizetype> visible(shown.begin(), shown.end());
    // Showing a card costs its few dozen widgets: the first screenful comes
    // with the keystroke's paint, the rest a few at a time after it.
    constexpr int screenful = 6;
    int passed = 0;
    QList<QPointer<QWidget>> later;
    for (qsizetype index = 0; index < catalogue.cards.size(); ++index) {
        QWidget *card = catalogue.cards[index];
        if (!visible.contains(catalogue.rows[index]))
            card->hide();
        else if (passed++ < screenful || !card->isHidden())
            card->show();
        else
            later.append(card);
    }
    catalogue.none->setVisible(shown.isEmpty());
    // Raised on every pass, even when nothing is left to reveal, so that batches queued by an
    // earlier filter stop instead of showing cards this one has hidden.
    const int generation = ++catalogue.generation;
    revealLater(tab, generation, later);
}

// Shows the waiting cards in batches of 8, one batch per zero-length timer, so the event loop can
// paint and take input in between. 14 waiting cards take two rounds, of 8 and 6, and a third call
// ends at once on the empty list.
void RootAffixGuideView::revealLater(int tab, int generation, QList<QPointer<QWidget>> cards)
{
    if (cards.isEmpty())
        return;
    QPointer<RootAffixGuideView> self(this);
    QTimer::singleShot(0, this, [self, tab, generation, cards = std::move(cards)]() mutable {
        // A newer filter has its own cards to show.
        if (!self || self->m_catalogues[tab - 1].generation != generation)
            return;
        constexpr int batch = 8;
        for (int shown = 0; shown < batch && !cards.isEmpty(); ++shown) {
            // A card destroyed in the meantime reads as null and is passed over, though it still
            // counts towards the batch.
            if (QPointer<QWidget> card = cards.takeFirst())
                card->show();
        }
        self->revealLater(tab, generation, std::move(cards));
    });
}

// Rebuilds the cards of one entry in place after its family state has changed. Both catalogues are
// searched; one that has not been built has no cards and is passed over. The position does not
// change, so rows stays valid.
void RootAffixGuideView::refreshCards(const QString &id)
{
    for (Catalogue &catalogue : m_catalogues) {
        for (qsizetype index = 0; index < catalogue.cards.size(); ++index) {
            const J &row = m_entries[catalogue.rows[index]];
            if (row["entry"]["id"].text() != id)
                continue;
            QWidget *old = catalogue.cards[index];
            QWidget *card = entryCard(row, old->parentWidget());
            // Carries over the old card's own hidden flag. isVisible() would not do, because it is
            // false for every card while its tab is not on screen.
            card->setVisible(!old->isHidden());
            catalogue.list->replaceWidget(old, card);
            old->hide();
            old->deleteLater();
            catalogue.cards[index] = card;
        }
    }
}

// Redraws the quiz page from m_quiz. There are three outcomes under the scope row: the result of a
// finished round, the current question, or nothing when there are no questions. It runs from
// handlers of buttons it removes, and so depends on clear() deferring their deletion.
void RootAffixGuideView::rebuildQuiz()
{
    QLayout *layout = m_pages[3]->layout();
    clear(layout);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);
    auto *scopes = new QHBoxLayout;
    for (const auto &[key, label] : quizScopes()) {
        auto *scope = button(label, QuivButtonStyle{key == m_quizScope, true}, page);
        // startQuiz() changes nothing on the page until its reply, so the page is redrawn here to
        // highlight the new scope at once. The previous questions stay up until then.
        connect(scope, &QAbstractButton::clicked, this, [this, key] {
            m_quizScope = key;
            startQuiz();
            rebuildQuiz();
        });
        scopes->addWidget(scope);
    }
    scopes->addStretch(1);
    auto *again = button(QStringLiteral("换一批题目"), PillButtonStyle{true}, page);
    connect(again, &QAbstractButton::clicked, this, &RootAffixGuideView::startQuiz);
    scopes->addWidget(again);
    column->addLayout(scopes);

    const GuideQuiz &quiz = m_quiz;
    const int count = int(quiz.questions.size());
    const auto tinted = TintedBox::Look{[] { return Palette::wash(); }, [] { return Palette::accent(); }, 1, 11};
    if (quiz.finished) {
        auto *result = new TintedBox(tinted, page);
        auto *resultColumn = new QVBoxLayout(result);
        resultColumn->setContentsMargins(16, 14, 16, 14);
        auto *title = new PageLabel(quiz.resultTitle(), 20, QFont::Bold, [] { return Palette::ink(); }, result);
        title->setAccessibleName(title->text());
        resultColumn->addWidget(title);
        auto *advice = new PageLabel(quiz.resultAdvice(), 12, QFont::Normal, [] { return Palette::muted(); }, result);
        advice->setWordWrap(true);
        resultColumn->addWidget(advice);
        auto *more = button(QStringLiteral("再来一轮 →"), QuivButtonStyle{true, false}, result);
        connect(more, &QAbstractButton::clicked, this, &RootAffixGuideView::startQuiz);
        resultColumn->addWidget(more, 0, Qt::AlignRight);
        column->addWidget(result);
    } else if (quiz.index >= 0 && quiz.index < count) {
        const J &question = quiz.questions[quiz.index];
        auto *head = new TintedBox(tinted, page);
        auto *headColumn = new QVBoxLayout(head);
        headColumn->setContentsMargins(14, 10, 14, 10);
        auto *progress = new QHBoxLayout;
        progress->addWidget(new PageLabel(QStringLiteral("第 ") + QString::number(quiz.index + 1) + QStringLiteral(" / ")
                                              + QString::number(count) + QStringLiteral(" 题 · 快捷键 1–4 作答，回车下一题"),
                                          11, QFont::Normal, [] { return Palette::muted(); }, head),
                          1);
        // The second number counts answered questions, not all of them: at index 3 with two right
        // it reads 2 / 3, and after a right answer to that question 3 / 4.
        progress->addWidget(new PageLabel(QStringLiteral("已答对 ") + QString::number(quiz.correct) + QStringLiteral(" / ")
                                              + QString::number(quiz.index + (quiz.answered ? 1 : 0)),
                                          11, QFont::DemiBold, [] { return Palette::deep(); }, head));
        headColumn->addLayout(progress);
        auto *badges = new QHBoxLayout;
        auto *formBadge = new TintedBox({[] { return Palette::paper(); }, [] { return Palette::accent(); }, 1, 8}, head);
        auto *formRow = new QHBoxLayout(formBadge);
        formRow->setContentsMargins(10, 3, 10, 3);
        formRow->addWidget(new PageLabel(question["badgeForm"].text(), 20, QFont::Bold, [] { return Palette::deep(); }, formBadge));
        badges->addWidget(formBadge);
        const QString role = question["badgeRole"].text();
        badges->addWidget(roleBadge(role, head));
        badges->addStretch(1);
        headColumn->addLayout(badges);
        auto *prompt = new PageLabel(question["prompt"].text(), 15, QFont::DemiBold, [] { return Palette::ink(); }, head);
        prompt->setWordWrap(true);
        prompt->setAccessibleName(prompt->text());
        headColumn->addWidget(prompt);
        column->addWidget(head);
        const J::Array options = question["options"].arrayValue();
        const qint64 correct = question["correctIndex"].intValue();
        for (qsizetype index = 0; index < options.size(); ++index) {
            TintedBox::Look look{[] { return Palette::paper(); }, [] { return Palette::border(); }, 0.85, 9};
            // The right option is marked after any answer, whether picked or not. It is tested
            // first, so a right pick turns green; the red branch is reached only for a wrong pick.
            if (quiz.answered && index == correct)
                look = {[] { return rgb(0.08, 0.72, 0.48, 0.15); }, [] { return rgb(0.08, 0.72, 0.48, 0.65); }, 1, 9};
            else if (quiz.answered && index == quiz.selected)
                look = {[] { return rgb(0.96, 0.25, 0.37, 0.12); }, [] { return rgb(0.96, 0.25, 0.37, 0.55); }, 1, 9};
            // An option that is not a string gets an empty text but keeps its card, because
            // correctIndex counts positions in the full list.
            const QString text = options[index].isString() ? options[index].text() : QString();
            // The cards stay clickable after the answer; answer() ignores a further pick, and the
            // redraw then shows the same state.
            auto *option = new ClickCard(look, [this, index] {
                m_quiz.answer(int(index));
                rebuildQuiz();
            }, page);
            option->setAccessibleName(QString::number(index + 1) + QStringLiteral(". ") + text);
            auto *optionRow = new QHBoxLayout(option);
            optionRow->setContentsMargins(12, 8, 12, 8);
            optionRow->addWidget(new PageLabel(QString::number(index + 1) + QLatin1Char('.'), 13, QFont::Bold,
                                               [] { return Palette::deep(); }, option));
            auto *optionText = new PageLabel(text, 13, QFont::Normal, [] { return Palette::ink(); }, option);
            optionText->setWordWrap(true);
            optionRow->addWidget(optionText, 1);
            column->addWidget(option);
        }
        if (quiz.answered) {
            auto *feedback = new TintedBox({[] { return Palette::canvas(); }, [] { return Palette::border(); }, 0.85, 10}, page);
            auto *feedbackColumn = new QVBoxLayout(feedback);
            feedbackColumn->setContentsMargins(12, 10, 12, 10);
            const bool right = quiz.rightAnswer();
            auto *verdict = new PageLabel(quiz.verdict(), 12, QFont::DemiBold,
                                          [right] { return right ? rgb(0.06, 0.54, 0.36) : rgb(0.78, 0.16, 0.26); }, feedback);
            verdict->setWordWrap(true);
            verdict->setAccessibleName(verdict->text());
            feedbackColumn->addWidget(verdict);
            const QStringList related = question["relatedWords"].texts();
            if (!related.isEmpty()) {
                auto *words = new QWidget(feedback);
                auto *flow = new MorphemeFlowLayout({6, 5, false, 0}, words);
                flow->addWidget(new PageLabel(QStringLiteral("点击例词查词："), 11, QFont::Normal, [] { return Palette::muted(); }, words));
                // Four example words at most.
                for (const QString &word : related.mid(0, 4)) {
                    auto *pill = button(word, PillButtonStyle{true}, words);
                    connect(pill, &QAbstractButton::clicked, this, [this, word] { closeAndLookUp(word); });
                    flow->addWidget(pill);
                }
                feedbackColumn->addWidget(words);
            }
            column->addWidget(feedback);
            // On the last question, index 7 of 8, there is no next one, so the label announces the
            // result instead.
            auto *next = button(quiz.index + 1 < count ? QStringLiteral("下一题 →") : QStringLiteral("查看本轮成绩"),
                                QuivButtonStyle{true, false}, page);
            connect(next, &QAbstractButton::clicked, this, [this] {
                // advance() returns false only for a round that is already over; then a new batch
                // is requested and its reply does the redraw.
                if (!m_quiz.advance())
                    return startQuiz();
                rebuildQuiz();
            });
            column->addWidget(next, 0, Qt::AlignRight);
        }
    }
    column->addStretch(1);
    QScrollArea *scroll = scrollOver(page, m_pages[3]);
    // The page itself is to hold the focus, so the scroll area is kept from taking it on a click
    // or by the Tab key.
    scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scroll);
    // The widgets just removed may have held the focus, which would leave the shortcuts dead.
    focusQuiz();
}

// Handles the quiz shortcuts according to state: digits pick while the question is open, Space,
// Return or Enter move on once it is answered, and Return or Enter start a new round from the
// result. Other combinations do nothing, so Space on the result page does not discard it.
void RootAffixGuideView::quizKey(int key)
{
    if (m_activeTab != 3 || m_loading)
        return;
    const bool onQuestion = !m_quiz.finished && m_quiz.index >= 0 && m_quiz.index < m_quiz.questions.size();
    if (onQuestion && !m_quiz.answered && key >= Qt::Key_1 && key <= Qt::Key_4) {
        // The digit key codes are consecutive, so Key_3 gives option 2.
        const int option = key - Qt::Key_1;
        // A digit beyond the choices is ignored: with three options, 4 does not count as a miss.
        if (option < m_quiz.questions[m_quiz.index]["options"].arrayValue().size()) {
            m_quiz.answer(option);
            rebuildQuiz();
        }
    } else if (onQuestion && m_quiz.answered && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The return value can be dropped: the round is not finished here, so advance() returns
        // true.
        m_quiz.advance();
        rebuildQuiz();
    } else if (m_quiz.finished && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        startQuiz();
    }
}

// Puts the focus on the quiz page so its shortcuts work. It does nothing on another tab, while
// loading or before the sheet is visible, so a reply that arrives late cannot pull the focus out
// of a search field.
void RootAffixGuideView::focusQuiz()
{
    QWidget *page = m_pages[3];
    if (m_activeTab != 3 || m_loading || !isVisible())
        return;
    QWidget *focused = QApplication::focusWidget();
    // A focus already somewhere inside the page is left alone, as the shortcuts work from there
    // too.
    if (!focused || (focused != page && !page->isAncestorOf(focused)))
        page->setFocus(Qt::OtherFocusReason);
}
