/*
 * Builds one scrolling card of rows and keeps it in step with the model. Changes to the word, its
 * entry and its related data lead to refresh(), which reads the model afresh and hands the values
 * to the rows, while the recall signals take a narrower path. The hint boxes, the recall mask and
 * the word forms are made on first need and put in their places by insertRow(), so their pointers
 * stay null until then. HeldLayout brackets such batches of changes. Apart from this, a timer
 * follows the tour's roots step and scrolls its button back into view.
 */
#include "ui/pages/wordpage.h"

#include "model/appmodel.h"
#include "model/tour.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/card.h"
#include "ui/kit/linkedtext.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tourtargets.h"
#include "ui/pages/definitionblock.h"
#include "ui/pages/examsentencessection.h"
#include "ui/pages/focusorder.h"
#include "ui/pages/mnemonicsection.h"
#include "ui/pages/pagelabel.h"
#include "ui/pages/recallmask.h"
#include "ui/pages/relatedwordssection.h"
#include "ui/pages/savedsentencessection.h"
#include "ui/pages/tintedbox.h"
#include "ui/pages/wordforms.h"
#include "ui/pages/wordheader.h"
#include "ui/pages/wordhints.h"
#include "ui/pages/wordtags.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int cardPadding = 22;
constexpr int compactCardPadding = 16;
constexpr int trailingRoom = 5;
constexpr int rowGap = 10;
// The target is polled because a layout change can move the button without the scroll bar's value
// changing, so the scroll signal alone would miss it.
constexpr int tourCheckMs = 100;

// The thin line between sections, with room above and below.
QWidget *ruleRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(new PageRule(row));
    return row;
}

// Showing a row lays out, there and then, every layout above it. While a
// refresh sets the card's rows the card's layout waits, and lays them all out
// in one pass at the end.
class HeldLayout
{
public:
    explicit HeldLayout(QWidget *widget) : m_widget(widget), m_layout(widget->layout())
    {
        // A layout that is already disabled, for instance by an outer holder, is left alone, so
        // holders may nest and the outermost one ends the wait.
        m_held = m_layout && m_layout->isEnabled();
        if (m_held)
            m_layout->setEnabled(false);
    }
    ~HeldLayout()
    {
        if (!m_held)
            return;
        // Enabling comes first, because activate() does nothing on a disabled layout.
        m_layout->setEnabled(true);
        // A widget that is not visible needs no pass now, as Qt activates its layout when it is
        // shown.
        if (m_widget->isVisible())
            m_layout->activate();
    }
    HeldLayout(const HeldLayout &) = delete;
    HeldLayout &operator=(const HeldLayout &) = delete;

private:
    QWidget *m_widget;
    QLayout *m_layout;
    bool m_held = false;
};

// An absent, negative or too large index counts as not being on the roots step, so a tour that is
// not running needs no separate test.
bool rootsStep(const std::optional<int> &index)
{
    const QList<TourStep> &steps = tourSteps();
    return index && *index >= 0 && *index < steps.size() && steps.at(*index).target == TourTarget::roots;
}

} // namespace

// The permanent rows are added in reading order, and the signals are connected once those rows
// exist, because refresh() uses them without null checks. The calls at the end bring the page to
// the model's present state, since nothing is announced for changes made before the connections.
WordPage::WordPage(AppModel &model, bool compact, QWidget *parent) : QWidget(parent), m_model(model), m_compact(compact)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = verticalScroller(this);
    m_scroll->setAccessibleName(QStringLiteral("单词释义"));
    TourTargets::mark(m_scroll, TourTarget::wordViewport);
    outer->addWidget(m_scroll);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, trailingRoom, 0);
    m_card = new Card(compact ? compactCardPadding : cardPadding, column);
    columnLayout->addWidget(m_card);
    // The stretch takes up spare height, so a short card keeps to the top of the column.
    columnLayout->addStretch(1);
    setScrollerContent(m_scroll, column);

    m_header = new WordHeader(model, compact, m_card);
    m_card->addContent(m_header);
    m_phonetic = new PhoneticRow(model, m_card);
    m_card->addContent(m_phonetic);

    auto *tagRow = new QWidget(m_card);
    auto *tagLayout = new QHBoxLayout(tagRow);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    tagLayout->setSpacing(8);
    m_tags = new WordTagChips(tagRow);
    m_tags->setVisible(false);
    tagLayout->addWidget(m_tags);
    m_source = new PageLabel(11, QFont::Normal, [] { return Palette::muted(); }, tagRow);
    m_source->setFont(pixelFont(m_source->font(), 10.5));
    tagLayout->addWidget(m_source, 0, Qt::AlignVCenter);
    tagLayout->addStretch(1);
    m_card->addContent(tagRow);

    // Kept in a member because the hint boxes are inserted before it. It is there from the start,
    // so a box made late finds an anchor even when the other boxes do not exist yet.
    m_rule = ruleRow(m_card);
    m_card->addContent(m_rule);
    // The definition block is the usual sight; the recall mask is built
    // when recall mode first starts.
    m_definition = new DefinitionBlock(m_card);
    m_card->addContent(m_definition);

    m_related = new RelatedWordsSection(model, m_card);
    m_card->contentLayout()->addSpacing(rowGap);
    m_card->addContent(m_related);
    m_card->addContent(ruleRow(m_card));
    m_mnemonics = new MnemonicSection(model, m_card);
    m_card->addContent(m_mnemonics);
    m_savedSentences = new SavedSentencesSection(model, m_card);
    m_card->addContent(m_savedSentences);
    m_card->addContent(ruleRow(m_card));
    m_examSentences = new ExamSentencesSection(model, m_card);
    m_card->addContent(m_examSentences);
    // The header and the card received the flag in their constructors; these sections are told
    // afterwards, and only when it differs from their starting state.
    if (compact) {
        m_related->setCompact(true);
        m_mnemonics->setCompact(true);
        m_savedSentences->setCompact(true);
        m_examSentences->setCompact(true);
    }

    // These signals may come in any order and several at a time. refresh() takes its values from
    // the model rather than from the signal, so a repeat just sets the same state again.
    for (auto signal : {&AppModel::wordChanged, &AppModel::entryChanged, &AppModel::spellingSuggestionsChanged,
                        &AppModel::definitionLoadingChanged, &AppModel::onlineDefinitionChanged,
                        &AppModel::historyChanged, &AppModel::membershipChanged, &AppModel::pendingContextChanged,
                        &AppModel::contextSentencesChanged})
        connect(&model, signal, this, &WordPage::refresh);
    connect(&model, &AppModel::recallModeChanged, this, &WordPage::recallModeChanged);
    connect(&model, &AppModel::recallProgressChanged, this, &WordPage::refreshRecall);
    connect(&model, &AppModel::recallReadyChanged, this, &WordPage::refreshRecall);

    m_tourTimer = new QTimer(this);
    m_tourTimer->setInterval(tourCheckMs);
    connect(m_tourTimer, &QTimer::timeout, this, &WordPage::checkTourTarget);
    // While the roots step is active, a scroll is judged at once instead of after up to 100 ms.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_tourTimer->isActive())
            checkTourTarget();
    });
    connect(&model, &AppModel::tourIndexChanged, this, &WordPage::followTour);

    // Taken from the model before any signal arrives, so a page built while recall mode already
    // runs does not treat it as newly started and leaves the focus where it is.
    m_recalling = model.recallMode();
    refresh();
    followTour();
}

// A section with a compact form has to be handled both here and in the constructor, which passes
// the flag on only when the page starts out compact.
void WordPage::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_card->setPadding(compact ? compactCardPadding : cardPadding);
    m_header->setCompact(compact);
    m_related->setCompact(compact);
    m_mnemonics->setCompact(compact);
    m_savedSentences->setCompact(compact);
    m_examSentences->setCompact(compact);
}

// "ab" and " ab " both become "/ab/", "/ab/" stays as it is, and blank text gives an empty string
// rather than a bare pair of slashes.
QString WordPage::phoneticText(const QString &phonetic)
{
    const QString trimmed = phonetic.trimmed();
    if (trimmed.isEmpty())
        return {};
    // The length test keeps a lone "/" from serving as both the opening and the closing slash.
    if (trimmed.size() >= 2 && trimmed.startsWith(u'/') && trimmed.endsWith(u'/'))
        return trimmed;
    return u'/' + trimmed + u'/';
}

void WordPage::refresh()
{
    const HeldLayout held(m_card);
    const QString word = m_model.word();
    const J entry = m_model.entry();

    m_header->setWord(word);
    m_phonetic->setPhonetic(entry["phonetic"].text(), word);

    const QStringList tags = wordTags(entry);
    m_tags->setTags(tags);
    m_tags->setVisible(!tags.isEmpty());
    const DefinitionSource source = definitionSource(entry, m_model.onlineDefinition());
    m_source->setPlainText(source.label);
    m_source->setToolTip(source.toolTip.isEmpty() ? QString() : plainToolTip(source.toolTip));
    m_source->setVisible(source.shown && !source.label.isEmpty());

    refreshHints(word);
    refreshDefinition(word, m_model.recallMode());

    const QString exchange = entry["exchange"].text();
    if (!exchange.isEmpty() && !m_forms) {
        m_forms = new WordForms(m_card);
        m_forms->layout()->setContentsMargins(0, rowGap, 0, 0);
        insertRow(m_forms, {m_related});
    }
    // Once built, the row is given an empty text too, so the forms of the previous word do not
    // stay behind.
    if (m_forms)
        m_forms->setExchange(exchange);

    // The view returns to the top only for a different word. A definition or a sentence that
    // arrives later for the same word leaves the reader's scroll position alone.
    if (word != m_shownWord) {
        m_shownWord = word;
        m_scroll->verticalScrollBar()->setValue(0);
    }
    orderTabStopsSoon();
}

void WordPage::orderTabStopsSoon()
{
    if (m_tabOrderDue)
        return;
    // Several requests in one turn of the event loop share a single run, which then sees the rows
    // as the last of them left them.
    m_tabOrderDue = true;
    QTimer::singleShot(0, this, [this] {
        m_tabOrderDue = false;
        orderTabStops(m_card);
    });
}

bool WordPage::focusNextPrevChild(bool next)
{
    // The sections fill themselves when their replies arrive; their controls
    // find their places before the focus moves.
    orderTabStops(m_card);
    return QWidget::focusNextPrevChild(next);
}

// Each box goes through the same steps: decide whether it shows, build it on first need, fill it
// only while it shows, then set its visibility. The anchors passed to insertRow() keep the order
// suggestions, repeat hint, pending sentence whichever is built first. If the banner is already
// there, a repeat hint made later still goes above it.
void WordPage::refreshHints(const QString &word)
{
    const J entry = m_model.entry();
    const QStringList suggestions = m_model.spellingSuggestions();
    const bool suggesting = showsSpellingSuggestions(entry, suggestions);
    if (suggesting && !m_suggestions) {
        m_suggestions = new SpellingSuggestionBox(m_model, m_card);
        insertRow(m_suggestions, {m_repeatHint, m_pending, m_rule});
    }
    if (m_suggestions) {
        if (suggesting)
            m_suggestions->setSuggestions(suggestions);
        m_suggestions->setVisible(suggesting);
    }

    const bool recalling = m_model.recallMode();
    const bool member = m_model.membership();
    // The count is looked up only when the other conditions allow the hint; otherwise 0 stands in,
    // which is below the three lookups it needs.
    const qint64 count = !recalling && !word.isEmpty() && !member ? m_model.lookupCount(word) : 0;
    const bool repeating = showsRepeatHint(recalling, word, count, member);
    if (repeating && !m_repeatHint) {
        m_repeatHint = new RepeatLookupHint(m_model, m_card);
        insertRow(m_repeatHint, {m_pending, m_rule});
    }
    if (m_repeatHint) {
        if (repeating)
            m_repeatHint->setLookupCount(count);
        m_repeatHint->setVisible(repeating);
    }

    const std::optional<PendingWordContext> pending = m_model.pendingContext();
    const bool banner = showsPendingSentence(pending, word);
    if (banner && !m_pending) {
        m_pending = new PendingSentenceBanner(m_model, m_card);
        insertRow(m_pending, {m_rule});
    }
    if (m_pending) {
        // The context is dereferenced here, so showsPendingSentence() has to be false when there
        // is none.
        if (banner)
            m_pending->setSentence(*pending, m_model.isContextSentenceSaved(word, pending->sentence));
        m_pending->setVisible(banner);
    }
}

// The mask and the definition take turns at one place: the mask is inserted directly before the
// definition, and exactly one of them is visible afterwards.
void WordPage::refreshDefinition(const QString &word, bool recalling)
{
    if (recalling && !m_recallMask) {
        m_recallMask = new RecallMask(m_model, this, m_card);
        insertRow(m_recallMask, {m_definition});
    }
    if (m_recallMask) {
        if (recalling)
            m_recallMask->refresh();
        m_recallMask->setVisible(recalling);
    }
    // While the mask stands in for it, the definition waits: it is laid out
    // when it shows again.
    if (!recalling) {
        m_definition->setDefinition(
            definitionText(word, m_model.entry(), m_model.definitionLoading(), m_model.onlineDefinition()),
            !word.isEmpty());
    }
    m_definition->setVisible(!recalling);
}

// Progress can change before the mask has been built or while it is hidden. Nothing is lost by
// skipping those cases, as refreshDefinition() refreshes the mask when recall mode shows it.
void WordPage::refreshRecall()
{
    if (m_recallMask && m_model.recallMode())
        m_recallMask->refresh();
}

// Runs just the two parts of refresh() that depend on recall mode: the repeat hint gives way to
// it, and the mask changes places with the definition.
void WordPage::recallModeChanged()
{
    const bool recalling = m_model.recallMode();
    {
        // The mask takes the focus once it has its place.
        const HeldLayout held(m_card);
        refreshHints(m_model.word());
        refreshDefinition(m_model.word(), recalling);
    }
    orderTabStopsSoon();
    // Focus moves only when the mode goes from off to on, so a repeated signal does not take it
    // from another control. refreshDefinition() has built the mask by now, so the pointer is set.
    if (recalling && !m_recalling)
        m_recallMask->takeFocus();
    m_recalling = recalling;
}

void WordPage::insertRow(QWidget *row, std::initializer_list<QWidget *> later)
{
    QVBoxLayout *layout = m_card->contentLayout();
    for (QWidget *next : later) {
        // The list may hold null for rows not built yet, and indexOf() gives -1 for a widget
        // outside this layout; both are passed over. If the first usable anchor is at index 3, the
        // row takes 3 and the anchor moves to 4.
        const int index = next ? layout->indexOf(next) : -1;
        if (index >= 0) {
            layout->insertWidget(index, row);
            return;
        }
    }
    // Reached when none of the anchors is in the layout; the row then goes to the end.
    layout->addWidget(row);
}

void WordPage::followTour()
{
    if (rootsStep(m_model.tourIndex())) {
        // The flag is reset only on entering the step, which allows one fresh scroll. A further
        // signal during the same step keeps it, so the page is not scrolled again for a target
        // already noted as away.
        if (!m_tourTimer->isActive()) {
            m_tourTargetAway = false;
            m_tourTimer->start();
        }
        checkTourTarget();
    } else {
        m_tourTimer->stop();
        m_tourTargetAway = false;
    }
}

void WordPage::checkTourTarget()
{
    QWidget *target = m_mnemonics->rootsButton();
    QWidget *viewport = m_scroll->viewport();
    // A missing or hidden button counts as not away. When it later appears outside the view, it
    // counts as having just left and is scrolled to.
    bool away = false;
    if (target && target->isVisibleTo(viewport)) {
        const QRect rect(target->mapTo(viewport, QPoint(0, 0)), target->size());
        // One pixel of overhang is tolerated. In a viewport 600 high, a button 30 high at y 571
        // ends at row 600 and still counts as inside; at y 572 it is away.
        away = !rect.isEmpty() && !viewport->rect().adjusted(-1, -1, 1, 1).contains(rect);
    }
    // Scrolls once each time the target leaves the visible area; a target
    // that cannot be brought wholly into view is not chased.
    const bool left = away && !m_tourTargetAway;
    // Noted before scrolling: the scroll checks again at once.
    m_tourTargetAway = away;
    if (left) {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // The centre is measured in the scrolled content, whose coordinates match the bar's
        // values. A centre at 900 in a viewport 600 high asks for 600, and the clamp holds targets
        // near either end within the bar's range.
        const int centre = target->mapTo(m_scroll->widget(), QPoint(0, target->height() / 2)).y();
        bar->setValue(std::clamp(centre - viewport->height() / 2, bar->minimum(), bar->maximum()));
    }
}
