/*
 * Draws a sheet that compares one target word with its lookalikes or its synonyms, using the
 * contrast report held by the model. The constructor sets up an outer column, and rebuild fills it
 * with one content widget, replaced whole whenever the report, the focused word or the chosen
 * filter chip changes. In rebuild the report's mode picks similarCard or synonymCard for the items
 * that visibleItems lets through. Both start from cardFrame and end with two sideColumn blocks,
 * target on the left and candidate on the right. Clicking a card's word clears the model's sheet
 * and looks the word up.
 */
#include "study/morphemes/wordcontrastsheet.h"

#include "model/appmodel.h"
#include "ui/kit/buttonstyles.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/morphemeflowlayout.h"
#include "ui/kit/palette.h"
#include "ui/kit/styledbutton.h"
#include "ui/pages/pagelabel.h"
#include "study/morphemes/sheetparts.h"
#include "ui/pages/tintedbox.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using SheetParts::rgb;

// The colours come as callables and are passed on uncalled: fill and border go to the box, fg to
// the label. The text doubles as the accessible name, since the box itself carries no text.
QWidget *pill(const QString &text, std::function<QColor()> fill, std::function<QColor()> border, std::function<QColor()> fg,
              QWidget *parent)
{
    auto *box = new TintedBox({std::move(fill), std::move(border), 0.8, -1}, parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(7, 2, 7, 2);
    row->addWidget(new PageLabel(text, 10, QFont::DemiBold, std::move(fg), box));
    box->setAccessibleName(text);
    return box;
}

QWidget *softPill(const QString &text, QWidget *parent)
{
    return pill(text, [] { return Palette::wash(); }, [] { return TintedBox::faded(Palette::accent(), 0.32); },
                [] { return Palette::deep(); }, parent);
}

PageLabel *wrapped(const QString &text, int size, QFont::Weight weight, std::function<QColor()> colour, QWidget *parent)
{
    auto *label = new PageLabel(text, size, weight, std::move(colour), parent);
    label->setWordWrap(true);
    return label;
}

// Stacks one word's half of a comparison: title, main line, full meaning, phrase pills, memory
// tip. Each part after the title is left out when it has nothing to show, so callers may pass
// empty values freely; similarCard passes no full meaning and no phrases.
QWidget *sideColumn(const QString &title, const QString &primary, const std::optional<QString> &fullMeaning,
                    const QStringList &phrases, const QString &mnemonic, const QString &label, bool isTarget, QWidget *parent)
{
    auto *box = new TintedBox({[] { return Palette::paper(); }, [] { return Palette::border(); }, 0.8, 8}, parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    column->addWidget(new PageLabel(title, 13, QFont::Bold, [isTarget] { return isTarget ? Palette::deep() : Palette::ink(); }, box));
    // These two prefixes are the ones mainLine puts on a usage note or on unique senses, so the
    // spelling here must stay equal to that there. A bare meaning has no prefix and is drawn in
    // normal weight.
    const bool emphasised = primary.startsWith(QStringLiteral("用法：")) || primary.startsWith(QStringLiteral("延伸："));
    if (!primary.isEmpty())
        column->addWidget(wrapped(primary, 12, emphasised ? QFont::DemiBold : QFont::Normal, [] { return Palette::ink(); }, box));
    // Skipped when mainLine already fell back to the meaning, which would print it twice. With
    // primary "用法：n" and meaning "m" both lines appear; with primary "m" and meaning "m" only the
    // first does.
    if (fullMeaning && !fullMeaning->isEmpty() && *fullMeaning != primary)
        column->addWidget(wrapped(*fullMeaning, 11, QFont::Normal, [] { return Palette::muted(); }, box));
    if (!phrases.isEmpty()) {
        auto *row = new QWidget(box);
        auto *flow = new MorphemeFlowLayout({5, 4, false, 185}, row);
        for (const QString &phrase : phrases)
            flow->addWidget(softPill(phrase, row));
        column->addWidget(row);
    }
    // Whitespace alone counts as no tip, so the label never stands by itself.
    if (!mnemonic.trimmed().isEmpty())
        column->addWidget(wrapped(label + mnemonic, 11, QFont::Normal, [] { return Palette::muted(); }, box));
    // The two halves share a row and so a height; the stretch takes up the slack of the shorter
    // one and keeps its text at the top.
    column->addStretch(1);
    return box;
}

// Sets a word out as adjoining pieces, one per span, with the highlighted ones in tinted boxes:
// accent colours for the target, red for the candidate. For spans "qui" (plain) and "et"
// (highlighted) it makes a bare label and a boxed one, and the row's accessible name is "quiet".
QWidget *letters(const J::Array &spans, bool isTarget, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    QString spoken;
    for (const J &span : spans) {
        const QString text = span["text"].text();
        spoken += text;
        // A span whose highlight is missing or not a boolean is treated as plain.
        const bool highlight = span["highlight"].isBool() && span["highlight"].boolValue();
        if (!highlight) {
            layout->addWidget(new PageLabel(text, 16, QFont::Bold, [] { return Palette::ink(); }, row));
            continue;
        }
        auto *box = new TintedBox({[isTarget] { return isTarget ? TintedBox::faded(Palette::accent(), 0.18) : rgb(0.90, 0.22, 0.32, 0.16); },
                                   {}, 0, 4},
                                  row);
        auto *inner = new QHBoxLayout(box);
        inner->setContentsMargins(4, 1, 4, 1);
        inner->addWidget(new PageLabel(text, 16, QFont::Bold,
                                       [isTarget] { return isTarget ? Palette::deep() : rgb(0.76, 0.14, 0.24); }, box));
        layout->addWidget(box);
    }
    // Packs the pieces to the left, so that spare width does not open gaps inside the word.
    layout->addStretch(1);
    row->setAccessibleName(spoken);
    return row;
}

} // namespace

WordContrastSheet::WordContrastSheet(AppModel &model, std::optional<int> availableHeight, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // The height is capped at 700 and otherwise leaves 58 of the available height free: 800
    // available gives min(700, 742) = 700, while 600 gives 542.
    setFixedSize(780, availableHeight ? std::min(700, *availableHeight - 58) : 700);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuild();
    connect(&m_model, &AppModel::contrastReportChanged, this, &WordContrastSheet::rebuild);
    connect(&m_model, &AppModel::contrastFocusWordChanged, this, &WordContrastSheet::rebuild);
}

// Narrows the items to the chosen word, ignoring case and keeping their order. No selection, or an
// empty one, means no filter. Items that repeat the word are all kept, and a word no item has
// gives an empty array.
J::Array WordContrastSheet::visibleItems(const J::Array &items, const std::optional<QString> &selected)
{
    if (!selected || selected->isEmpty())
        return items;
    J::Array visible;
    for (const J &item : items) {
        if (item["word"].text().compare(*selected, Qt::CaseInsensitive) == 0)
            visible.append(item);
    }
    return visible;
}

// Picks the most specific text there is: the usage note, then the senses this word does not share,
// then the plain meaning. Without a note, senses "a" and "b" give "延伸：a、b". The meaning is
// returned without a prefix, which lets sideColumn recognise it as a repeat of the full meaning.
QString WordContrastSheet::mainLine(const QString &usageNote, const QStringList &uniqueSenses, const QString &meaning)
{
    if (!usageNote.trimmed().isEmpty())
        return QStringLiteral("用法：") + usageNote.trimmed();
    if (!uniqueSenses.isEmpty())
        return QStringLiteral("延伸：") + uniqueSenses.join(QStringLiteral("、"));
    return meaning;
}

// A hook of nothing but whitespace gives way to the mnemonic. The chosen text is returned
// untrimmed.
QString WordContrastSheet::recallTip(const QString &hook, const QString &mnemonic)
{
    return hook.trimmed().isEmpty() ? mnemonic : hook;
}

// Elements that are not strings, and empty strings, are dropped, so no blank pill is made from
// them and the result can be shorter than the source array.
QStringList WordContrastSheet::textList(const J &value)
{
    QStringList texts;
    for (const J &element : value.arrayValue()) {
        if (element.isString() && !element.text().isEmpty())
            texts.append(element.text());
    }
    return texts;
}

// Without span data the whole word becomes a single plain span, so letters still prints it, just
// with nothing highlighted.
J::Array WordContrastSheet::spansOr(const J &spans, const QString &word)
{
    const J::Array list = spans.arrayValue();
    if (!list.isEmpty())
        return list;
    return {J(J::Object{{QStringLiteral("text"), word}, {QStringLiteral("highlight"), false}})};
}

// The empty check matters: without it an item lacking a word would equal an empty focus word and
// be marked as focused.
bool WordContrastSheet::focused(const J &item, const QString &focusWord)
{
    return !focusWord.isEmpty() && item["word"].text().compare(focusWord, Qt::CaseInsensitive) == 0;
}

// Lays out the card's top row: the word as a lookup button, then phonetic, focus mark and
// part-of-speech summary where present, and the speak button pushed to the right edge. The click
// handlers capture the word by value, because they run long after the item reference is gone.
QWidget *WordContrastSheet::cardHeader(const J &item, bool isFocused, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    const QString word = item["word"].text();
    auto *wordButton = new StyledButton(word, PillButtonStyle{false}, row);
    wordButton->setToolTip(QStringLiteral("点击查词「") + word + QStringLiteral("」"));
    wordButton->setFocusPolicy(Qt::NoFocus);
    connect(wordButton, &QAbstractButton::clicked, this, [this, word] {
        // The model's sheet is cleared before the lookup is requested, so the lookup starts from a
        // state with no sheet set.
        m_model.setSheet(std::nullopt);
        m_model.lookup(word, true, false, false, false);
    });
    layout->addWidget(wordButton);
    if (!item["phonetic"].text().isEmpty())
        layout->addWidget(new PageLabel(item["phonetic"].text(), 12, QFont::Normal, [] { return Palette::muted(); }, row));
    if (isFocused)
        layout->addWidget(softPill(QStringLiteral("已定位"), row));
    layout->addStretch(1);
    const QString summary = item["posSummary"].text();
    if (!summary.isEmpty()) {
        // A summary containing "不同" gets amber colours to stand out as a difference; other
        // summaries use the ordinary accent pill. The choice rests on this text alone.
        const bool differing = summary.contains(QStringLiteral("不同"));
        layout->addWidget(differing ? pill(summary, [] { return rgb(0.96, 0.62, 0.04, 0.14); }, [] { return rgb(0.96, 0.62, 0.04, 0.42); },
                                           [] { return rgb(0.70, 0.38, 0.03); }, row)
                                    : softPill(summary, row));
    }
    auto *speak = new StyledButton(QStringLiteral("朗读"), PillButtonStyle{true}, row);
    speak->setToolTip(QStringLiteral("朗读 ") + word);
    speak->setAccessibleName(QStringLiteral("朗读 ") + word);
    speak->setFocusPolicy(Qt::NoFocus);
    connect(speak, &QAbstractButton::clicked, this, [this, word] { m_model.speakWord(word, EnglishAccent(EnglishAccent::british)); });
    layout->addWidget(speak);
    return row;
}

// Makes the bordered card with its header already in place and returns the column as well, so the
// caller can append its own content below.
std::pair<QWidget *, QVBoxLayout *> WordContrastSheet::cardFrame(const J &item, QWidget *parent)
{
    // Read once and captured by value in the border colour below. A later focus change therefore
    // shows only because the sheet is rebuilt on contrastFocusWordChanged.
    const bool isFocused = focused(item, m_model.contrastFocusWord());
    auto *card = new TintedBox({[] { return Palette::canvas(); },
                                [isFocused] { return isFocused ? Palette::accent() : Palette::border(); }, isFocused ? 1.3 : 0.85, 11},
                               parent);
    card->setAccessibleName(item["word"].text());
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(9);
    column->addWidget(cardHeader(item, isFocused, card));
    return {card, column};
}

// Shows the two spellings side by side with their differences highlighted, then meaning and memory
// tip for each. The target's word and meaning come from the report, but its spans come from the
// item, since which letters differ depends on the candidate it is paired with.
QWidget *WordContrastSheet::similarCard(const J &item, QWidget *parent)
{
    const J report = m_model.contrastReport();
    auto [card, column] = cardFrame(item, parent);
    auto *strip = new QHBoxLayout;
    strip->setSpacing(14);
    // The target goes first, and the arrow is added in that pass only, so it lands between the two
    // blocks. Equal stretch on the blocks keeps them balanced around it.
    for (bool target : {true, false}) {
        auto *block = new QVBoxLayout;
        block->setSpacing(2);
        block->addWidget(new PageLabel(target ? QStringLiteral("当前词") : QStringLiteral("形近词"), 10, QFont::Normal,
                                       [] { return Palette::muted(); }, card));
        block->addWidget(letters(target ? spansOr(item["targetSpans"], report["targetWord"].text())
                                        : spansOr(item["candidateSpans"], item["word"].text()),
                                 target, card));
        strip->addLayout(block, 1);
        if (target)
            strip->addWidget(new PageLabel(QStringLiteral("↔"), 16, QFont::DemiBold, [] { return Palette::muted(); }, card));
    }
    column->addLayout(strip);
    auto *sides = new QHBoxLayout;
    sides->setSpacing(9);
    sides->addWidget(sideColumn(report["targetWord"].text(), report["targetMeaning"].text(), std::nullopt, {},
                                recallTip(report["targetMemoryHook"].text(), report["targetMnemonic"].text()),
                                QStringLiteral("巧记："), true, card),
                     1);
    sides->addWidget(sideColumn(item["word"].text(), item["meaning"].text(), std::nullopt, {},
                                recallTip(item["memoryHook"].text(), item["candidateMnemonic"].text()), QStringLiteral("巧记："),
                                false, card),
                     1);
    column->addLayout(sides);
    return card;
}

// Hides a verdict that merely repeats a usage note, because synonymCard already prints both notes
// through mainLine. The comparison ignores surrounding whitespace, but the verdict is returned as
// stored. An empty result tells the caller to leave the verdict box out.
QString WordContrastSheet::verdictShown(const J &item)
{
    const QString verdict = item["verdict"].text();
    const QString plain = verdict.trimmed();
    if (plain == item["targetUsageNote"].text().trimmed() || plain == item["candidateUsageNote"].text().trimmed())
        return QString();
    return verdict;
}

// Goes from what the pair has in common to what sets it apart: verdict, shared senses, then the
// two halves. The first two are omitted when empty.
QWidget *WordContrastSheet::synonymCard(const J &item, QWidget *parent)
{
    const J report = m_model.contrastReport();
    auto [card, column] = cardFrame(item, parent);
    const QString verdict = verdictShown(item);
    if (!verdict.isEmpty()) {
        auto *box = new TintedBox({[] { return Palette::paper(); }, [] { return Palette::border(); }, 0.8, 8}, card);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(11, 8, 11, 8);
        inner->addWidget(wrapped(verdict, 12, QFont::Normal, [] { return Palette::ink(); }, box));
        column->addWidget(box);
    }
    const QStringList shared = textList(item["sharedSenses"]);
    if (!shared.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(5);
        row->addWidget(new PageLabel(QStringLiteral("共通义："), 11, QFont::DemiBold, [] { return Palette::muted(); }, card));
        auto *pills = new QWidget(card);
        auto *flow = new MorphemeFlowLayout({5, 4, false, 185}, pills);
        for (const QString &sense : shared)
            flow->addWidget(pill(sense, [] { return rgb(0.08, 0.72, 0.48, 0.13); }, [] { return rgb(0.08, 0.72, 0.48, 0.42); },
                                 [] { return rgb(0.05, 0.56, 0.36); }, pills));
        row->addWidget(pills, 1);
        column->addLayout(row);
    }
    auto *sides = new QHBoxLayout;
    sides->setSpacing(9);
    // The meaning is passed twice on purpose: as mainLine's last resort and as the full meaning.
    // If the note or unique senses win, it follows as a second, muted line; if it was the
    // fallback, sideColumn drops the repeat. The candidate half works the same way.
    sides->addWidget(sideColumn(report["targetWord"].text(),
                                mainLine(item["targetUsageNote"].text(), textList(item["targetUniqueSenses"]),
                                         report["targetMeaning"].text()),
                                report["targetMeaning"].text(), textList(item["targetPhrases"]), report["targetMnemonic"].text(),
                                QStringLiteral("助记："), true, card),
                     1);
    sides->addWidget(sideColumn(item["word"].text(),
                                mainLine(item["candidateUsageNote"].text(), textList(item["candidateUniqueSenses"]),
                                         item["meaning"].text()),
                                item["meaning"].text(), textList(item["candidatePhrases"]), item["candidateMnemonic"].text(),
                                QStringLiteral("助记："), false, card),
                     1);
    column->addLayout(sides);
    return card;
}

// Recreates everything below the outer column from the current report. m_selectedWord is not
// touched here, so the chosen filter carries over from one rebuild to the next.
void WordContrastSheet::rebuild()
{
    if (m_content) {
        // deleteLater waits for the event loop, so a button in the old content can finish its own
        // signal first. Hiding takes the old content out of the layout at once; otherwise it would
        // share the sheet with the new one until deleted.
        m_content->hide();
        m_content->deleteLater();
    }
    const J report = m_model.contrastReport();
    // Anything but an object with mode "similar" is handled as a synonym report, including a
    // report that is no object at all.
    const bool isSimilar = report.isObject() && report["mode"].text() == QLatin1String("similar");
    const QString target = report["targetWord"].text();
    const J::Array items = report["items"].arrayValue();
    const QString title = isSimilar ? QStringLiteral("形近区分") : QStringLiteral("近义辨析");
    setWindowTitle(title + QStringLiteral(" · ") + target);
    setAccessibleName(windowTitle());

    m_content = new QWidget(this);
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new DialogHeader(windowTitle(), [this] { m_model.setSheet(std::nullopt); }, m_content));
    auto *body = new QWidget(m_content);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 14, 20, 16);
    column->setSpacing(10);
    outer->addWidget(body, 1);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new PageLabel(windowTitle(), 19, QFont::Bold, [] { return Palette::ink(); }, body));
    if (!report["targetPhonetic"].text().isEmpty())
        head->addWidget(new PageLabel(report["targetPhonetic"].text(), 12, QFont::Normal, [] { return Palette::muted(); }, body));
    if (!report["targetMeaning"].text().isEmpty()) {
        // Only the first line of the meaning is used, cut to 260 pixels with an ellipsis, so a
        // long definition cannot crowd out the speak buttons. For "a\nb" the label shows "a",
        // while the tooltip keeps the whole text.
        const QString meaning = report["targetMeaning"].text().section(QLatin1Char('\n'), 0, 0);
        auto *line = new PageLabel(QFontMetrics(font()).elidedText(meaning, Qt::ElideRight, 260), 12, QFont::Normal,
                                   [] { return Palette::muted(); }, body);
        line->setToolTip(report["targetMeaning"].text());
        head->addWidget(line);
    }
    head->addStretch(1);
    for (const auto &[label, accent] : {std::pair{QStringLiteral("英音"), EnglishAccent::british},
                                        std::pair{QStringLiteral("美音"), EnglishAccent::american}}) {
        auto *speak = new StyledButton(label, PillButtonStyle{true}, body);
        speak->setFocusPolicy(Qt::NoFocus);
        const EnglishAccent which(accent);
        // The target is captured by value, so these buttons speak the word of the report they were
        // built from.
        connect(speak, &QAbstractButton::clicked, this, [this, target, which] { m_model.speakWord(target, which); });
        head->addWidget(speak);
    }
    column->addLayout(head);
    if (!items.isEmpty())
        column->addWidget(new PageLabel(QStringLiteral("共 ") + QString::number(items.size())
                                            + (isSimilar ? QStringLiteral(" 个形近词 · 逐组高亮拼写差异并对比释义与巧记（点击单词跳转查词）")
                                                         : QStringLiteral(" 个近义词 · 对比同义下的用法方向、语域、词性与搭配（点击单词跳转查词）")),
                                        12, QFont::Normal, [] { return Palette::muted(); }, body));
    // With a single item a filter would change nothing, so the chips need at least two.
    if (items.size() >= 2) {
        auto *chips = new QWidget(body);
        auto *flow = new MorphemeFlowLayout({6, 5, false, 185}, chips);
        const auto chip = [this, chips, flow](const QString &label, const std::optional<QString> &value) {
            // No value stands for the "全部" chip, which is selected exactly when no word is chosen.
            // With "quiet" chosen, the "quiet" chip is marked and "全部" is not.
            const bool selected = value ? (m_selectedWord && *m_selectedWord == *value) : !m_selectedWord;
            auto *button = new StyledButton(label, QuivButtonStyle{selected, true}, chips);
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QAbstractButton::clicked, this, [this, value] {
                m_selectedWord = value;
                // Queued because rebuild discards the very chip being clicked; this way the click
                // is over before its button is hidden. With the sheet as the receiver, the pending
                // call is dropped if the sheet is destroyed first.
                QMetaObject::invokeMethod(this, &WordContrastSheet::rebuild, Qt::QueuedConnection);
            });
            flow->addWidget(button);
        };
        chip(QStringLiteral("全部 (") + QString::number(items.size()) + QStringLiteral(")"), std::nullopt);
        for (const J &item : items)
            chip(item["word"].text(), item["word"].text());
        column->addWidget(chips);
    }
    // Created without a parent, because the scroll area takes ownership when scrollOver sets it as
    // its widget.
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 4, 0);
    listColumn->setSpacing(10);
    // Tests the report's full item list, not the filtered one: the message says that the word has
    // no entries on record, which a filter cannot make true.
    if (items.isEmpty()) {
        listColumn->addSpacing(42);
        auto *none = new PageLabel(isSimilar ? QStringLiteral("暂未收录该词的形近词。") : QStringLiteral("暂未收录该词的近义词。"), 13,
                                   QFont::Normal, [] { return Palette::muted(); }, list);
        none->setAlignment(Qt::AlignHCenter);
        listColumn->addWidget(none);
    }
    for (const J &item : visibleItems(items, m_selectedWord))
        listColumn->addWidget(isSimilar ? similarCard(item, list) : synonymCard(item, list));
    // Keeps a few short cards at their natural height at the top instead of spreading them over
    // the viewport.
    listColumn->addStretch(1);
    // The list takes the height left over by the title row and chips, which stay in place while
    // the cards scroll.
    column->addWidget(SheetParts::scrollOver(list, body), 1);
    m_column->addWidget(m_content);
}
