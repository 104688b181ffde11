/*
 * Builds a report comparing a target word with words similar to it or with its synonyms. report()
 * asks the cache first; on a miss build() gathers candidates, compares each with the target and
 * the result is cached. Similar words get letter spans from an edit-distance alignment, while
 * synonyms get shared and separate senses, phrases and a verdict drawn from usage notes. The
 * user's notes are merged last into the caller's own copy, so cached reports stay free of them.
 * The cache is guarded by its mutex, which is not held while a report is built.
 */
#include "core/morphemes/contrast.h"

#include "core/engineservices.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace WordContrast {

namespace {

// A dictionary entry cut down to what the report needs. `lines` holds trimmed, non-empty
// translation lines and is empty for a word that was not found, which is how build() recognises
// candidates to drop.
struct Headword
{
    QString word;
    QString phonetic;
    QStringList lines;
};

Headword headword(MorphemeReads &reads, const QString &word)
{
    const std::optional<MorphemeReads::Headword> found = reads.headword(word);
    if (!found)
        return {word, {}, {}};
    QStringList lines;
    // The separator is a backslash followed by the letter n, two characters in the stored text,
    // not a line feed.
    for (const QString &line : found->translation.split(QStringLiteral("\\n"))) {
        const QString trimmed = line.trimmed();
        // Lines opening with a square bracket are left out, so they reach neither the meanings nor
        // the sense comparison.
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('[')))
            lines.append(trimmed);
    }
    return {found->word, found->phonetic.trimmed(), lines};
}

// The leading label with its dot, such as "vt." from "vt. 改变"; empty when the line does not start
// with one.
QString partOfSpeech(const QString &line)
{
    static const QRegularExpression pos(QStringLiteral("^([a-z]+\\.)"));
    return pos.match(line).captured(1);
}

// Splits the lines into single senses, in order and without duplicates. "vt. vi. 改变，修改；改变" loses
// both labels and gives 改变 and 修改.
QStringList senses(const QStringList &lines)
{
    static const QRegularExpression pos(QStringLiteral("^(?:[a-z]+\\.\\s*)+"));
    static const QRegularExpression separator(QStringLiteral("[；;，,]"));
    QStringList result;
    for (QString line : lines) {
        line.remove(pos);
        for (const QString &sense : line.split(separator)) {
            const QString trimmed = sense.trimmed();
            if (!trimmed.isEmpty() && !result.contains(trimmed))
                result.append(trimmed);
        }
    }
    return result;
}

// Collects each side's labels in order of first appearance. An empty result means that at least
// one side has no label, so nothing can be said.
QString posSummary(const Headword &target, const Headword &candidate)
{
    QStringList mine, theirs;
    for (const QString &line : target.lines)
        if (const QString pos = partOfSpeech(line); !pos.isEmpty() && !mine.contains(pos))
            mine.append(pos);
    for (const QString &line : candidate.lines)
        if (const QString pos = partOfSpeech(line); !pos.isEmpty() && !theirs.contains(pos))
            theirs.append(pos);
    if (mine.isEmpty() || theirs.isEmpty())
        return QString();
    // Compared as sets, so "n." then "v." equals "v." then "n."; the text keeps the target's
    // order.
    if (QSet<QString>(mine.begin(), mine.end()) == QSet<QString>(theirs.begin(), theirs.end()))
        return QStringLiteral("词性相同：") + mine.join(QLatin1Char('/'));
    return QStringLiteral("词性不同：") + mine.join(QLatin1Char('/')) + QStringLiteral(" / ") + theirs.join(QLatin1Char('/'));
}

QString meaningText(const Headword &entry)
{
    return entry.lines.mid(0, 2).join(QStringLiteral("；"));
}

// What a usage note says of its word's register and force, from its first
// two clauses ("最普通用词，语气较弱，…"), plus a colouring named anywhere.
QStringList registerTags(const QString &note)
{
    static const QRegularExpression clauseEnd(QStringLiteral("[，,。；;：:]"));
    // Sections 0 to 1 are the text before the second separator: "最普通用词，语气较弱，多用于口语" is cut to
    // "最普通用词，语气较弱", so the later 口语 adds no tag.
    const QString head = note.section(clauseEnd, 0, 1);
    const auto has = [&head](std::initializer_list<const char16_t *> words) {
        return std::any_of(words.begin(), words.end(), [&head](const char16_t *word) { return head.contains(QStringView(word)); });
    };
    QStringList tags;
    // Tested first because 非正式 contains 正式; the other order would tag an informal word as formal.
    if (has({u"非正式"}))
        tags.append(QStringLiteral("非正式"));
    else if (has({u"正式", u"书面", u"文雅", u"庄重"}))
        tags.append(QStringLiteral("偏正式"));
    if (has({u"口语"}))
        tags.append(QStringLiteral("偏口语"));
    else if (has({u"通俗"}))
        tags.append(QStringLiteral("较通俗"));
    if (has({u"普通用词", u"普通用语", u"普通常用词", u"常用词", u"一般用词", u"含义广", u"使用广泛", u"用法广泛"}))
        tags.append(QStringLiteral("最通用"));
    if (has({u"法律用词"}))
        tags.append(QStringLiteral("法律用语"));
    if (has({u"语气较弱", u"语气弱", u"语意最弱", u"语意较弱", u"语气最弱"}))
        tags.append(QStringLiteral("语气较弱"));
    else if (has({u"语气较强", u"语气强", u"语气最强", u"语意最强", u"语气较重", u"语气重"}))
        tags.append(QStringLiteral("语气较强"));
    // Searches the whole note, unlike the tests above, which see only its head.
    if (note.contains(QStringLiteral("贬义")))
        tags.append(QStringLiteral("含贬义"));
    else if (note.contains(QStringLiteral("褒义")))
        tags.append(QStringLiteral("含褒义"));
    return tags;
}

J::Array spanList(const QList<std::pair<QString, bool>> &groups)
{
    J::Array list;
    for (const auto &[text, highlight] : groups)
        list.append(J(J::Object{{QStringLiteral("text"), text}, {QStringLiteral("highlight"), highlight}}));
    return list;
}

} // namespace

// Sums up how two usage notes differ in tags. Equal tag lists, including two empty ones, give an
// empty string; otherwise at least one side has tags and the sentence is never blank. If only the
// target "big" is tagged 最通用, the result is 「big」最通用。
QString verdict(const QString &target, const QString &targetNote, const QString &candidate, const QString &candidateNote)
{
    const QStringList mine = registerTags(targetNote);
    const QStringList theirs = registerTags(candidateNote);
    if (mine == theirs)
        return QString();
    QStringList sides;
    if (!mine.isEmpty())
        sides.append(QStringLiteral("「") + target + QStringLiteral("」") + mine.join(QStringLiteral("、")));
    if (!theirs.isEmpty())
        sides.append(QStringLiteral("「") + candidate + QStringLiteral("」") + theirs.join(QStringLiteral("、")));
    return sides.join(QStringLiteral("，")) + QStringLiteral("。");
}

// Marks which letters differ between two words, ignoring case but keeping the original letters in
// the output. A table of edit distances is filled, then walked back from its end to label each
// letter. "adapt" and "adopt" give "ad", "a", "pt" and "ad", "o", "pt", with only the middle span
// highlighted.
Spans spans(const QString &first, const QString &second)
{
    const qsizetype n = first.size();
    const qsizetype m = second.size();
    // cost[i][j] is the fewest edits turning the first i letters of `first` into the first j of
    // `second`. The extra row and column stand for empty prefixes, whose cost is the length of the
    // other prefix.
    std::vector<std::vector<int>> cost(std::size_t(n + 1), std::vector<int>(std::size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        cost[std::size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        cost[0][std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int same = first[i - 1].toLower() == second[j - 1].toLower() ? 0 : 1;
            // The cheapest of dropping a letter of `first`, adding one of `second`, or pairing the
            // two, which is free when they match.
            cost[std::size_t(i)][std::size_t(j)] =
                std::min({cost[std::size_t(i - 1)][std::size_t(j)] + 1, cost[std::size_t(i)][std::size_t(j - 1)] + 1,
                          cost[std::size_t(i - 1)][std::size_t(j - 1)] + same});
        }
    }
    // Walk back, marking each letter kept or changed.
    std::vector<bool> firstChanged(std::size_t(n), false), secondChanged(std::size_t(m), false);
    qsizetype i = n, j = m;
    while (i > 0 || j > 0) {
        // Pairing is tried before dropping or adding, so among equally cheap alignments a
        // substitution is preferred and both letters are marked together.
        if (i > 0 && j > 0
            && cost[std::size_t(i)][std::size_t(j)]
                   == cost[std::size_t(i - 1)][std::size_t(j - 1)] + (first[i - 1].toLower() == second[j - 1].toLower() ? 0 : 1)) {
            const bool changed = first[i - 1].toLower() != second[j - 1].toLower();
            firstChanged[std::size_t(i - 1)] = changed;
            secondChanged[std::size_t(j - 1)] = changed;
            --i;
            --j;
        } else if (i > 0 && cost[std::size_t(i)][std::size_t(j)] == cost[std::size_t(i - 1)][std::size_t(j)] + 1) {
            firstChanged[std::size_t(--i)] = true;
        } else {
            // Reached only with j above 0: in column 0 the cost equals i, so the branch above
            // always takes that case.
            secondChanged[std::size_t(--j)] = true;
        }
    }
    // Joins neighbouring letters with the same mark into one span, so highlighted and plain spans
    // alternate. An empty word gives no spans.
    const auto group = [](const QString &word, const std::vector<bool> &changed) {
        QList<std::pair<QString, bool>> groups;
        for (qsizetype k = 0; k < word.size(); ++k) {
            if (!groups.isEmpty() && groups.last().second == changed[std::size_t(k)])
                groups.last().first += word[k];
            else
                groups.append({QString(word[k]), changed[std::size_t(k)]});
        }
        return groups;
    };
    return {spanList(group(first, firstChanged)), spanList(group(second, secondChanged))};
}

namespace {

// The report without the user's notes: it reads only the dictionary, which
// does not change while the engine runs.
J::Object build(EngineServices &services, const QString &word, bool similar, const QString &focusWord)
{
    MorphemeReads &reads = services.morphemes.reads();
    const Headword target = headword(reads, word);

    // The same lists the word page shows beside the entry.
    QStringList candidates;
    // Each candidate's usage note and the target's, from the group they
    // were first met in.
    QHash<QString, QString> usage;
    QHash<QString, QString> targetUsage;
    // Usage notes exist only on the synonym path; `usage` and `targetUsage` stay empty for similar
    // words.
    if (similar) {
        const J related = services.relatedWords.related(target.word);
        for (const J &item : related["similar"].arrayValue())
            candidates.append(item["word"].text());
    } else {
        for (const MorphemeReads::GroupMember &member : reads.synonymGroups(target.word.toLower())) {
            // A word may sit in several groups; the first one supplies both notes, so the pair
            // comes from the same comparison.
            if (!candidates.contains(member.word)) {
                candidates.append(member.word);
                usage.insert(member.word, member.note);
                targetUsage.insert(member.word, member.ownNote);
            }
        }
        // Related synonyms stand in when no group names any. They carry no notes, so their
        // verdicts come out empty.
        if (candidates.isEmpty()) {
            const J related = services.relatedWords.related(target.word);
            for (const J &item : related["synonyms"].arrayValue())
                candidates.append(item["word"].text());
        }
    }
    // Puts the requested word first unless it is already listed or is the target itself, in any
    // letter case. Added this way it has no usage note either.
    if (!focusWord.isEmpty() && !candidates.contains(focusWord, Qt::CaseInsensitive)
        && focusWord.compare(target.word, Qt::CaseInsensitive) != 0)
        candidates.prepend(focusWord);

    const QStringList targetSenses = senses(target.lines);
    // Read once here because each synonym item repeats the same target phrases.
    const J targetPhrases = similar ? J() : J::strings(reads.phrases(target.word));
    J::Array items;
    for (const QString &candidateWord : std::as_const(candidates)) {
        const Headword candidate = headword(reads, candidateWord);
        // A candidate without usable translation lines has nothing to compare and is left out.
        if (candidate.lines.isEmpty())
            continue;
        J::Object item{
            {QStringLiteral("word"), candidate.word},
            {QStringLiteral("phonetic"), candidate.phonetic},
            {QStringLiteral("posSummary"), posSummary(target, candidate)},
            {QStringLiteral("meaning"), meaningText(candidate)},
            {QStringLiteral("memoryHook"), QString()},
        };
        if (similar) {
            const Spans pair = spans(target.word, candidate.word);
            item.insert(QStringLiteral("targetSpans"), J(pair.first));
            item.insert(QStringLiteral("candidateSpans"), J(pair.second));
        } else {
            const QStringList candidateSenses = senses(candidate.lines);
            QStringList shared, mine, theirs;
            // Splits the target's senses by exact text: with 改变 and 适应 against 改变 and 采用, the
            // first is shared, 适应 is the target's own and 采用 the candidate's. Near-synonymous
            // wordings count as different. Each list is cut to 4 below, after the split.
            for (const QString &sense : targetSenses)
                (candidateSenses.contains(sense) ? shared : mine).append(sense);
            for (const QString &sense : candidateSenses)
                if (!shared.contains(sense))
                    theirs.append(sense);
            const QString candidateNote = usage.value(candidateWord.toLower());
            const QString targetNote = targetUsage.value(candidateWord.toLower());
            item.insert(QStringLiteral("verdict"), verdict(target.word, targetNote, candidate.word, candidateNote));
            item.insert(QStringLiteral("targetUsageNote"), targetNote);
            item.insert(QStringLiteral("candidateUsageNote"), candidateNote);
            item.insert(QStringLiteral("sharedSenses"), J::strings(shared.mid(0, 4)));
            item.insert(QStringLiteral("targetUniqueSenses"), J::strings(mine.mid(0, 4)));
            item.insert(QStringLiteral("candidateUniqueSenses"), J::strings(theirs.mid(0, 4)));
            item.insert(QStringLiteral("targetPhrases"), targetPhrases);
            item.insert(QStringLiteral("candidatePhrases"), J::strings(reads.phrases(candidate.word)));
        }
        items.append(J(std::move(item)));
    }
    return J::Object{
        {QStringLiteral("mode"), similar ? QStringLiteral("similar") : QStringLiteral("synonyms")},
        {QStringLiteral("targetWord"), target.word},
        {QStringLiteral("targetPhonetic"), target.phonetic},
        {QStringLiteral("targetMeaning"), meaningText(target)},
        {QStringLiteral("targetMemoryHook"), QString()},
        {QStringLiteral("items"), J(std::move(items))},
    };
}

// The first line of the user's first note on a word, for the card's tip.
QString noteTip(const QString &text)
{
    // A blank first line gives an empty tip even if later lines have text; longer lines are cut to
    // 80 characters.
    return text.section(QLatin1Char('\n'), 0, 0).trimmed().left(80);
}

} // namespace

// Copies the report while the lock is held, so the caller can change it and does not depend on the
// cached entry staying in place.
std::optional<J::Object> ReportCache::find(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const J::Object *found = m_reports.object(key);
    return found ? std::optional<J::Object>(*found) : std::nullopt;
}

// Stores a separate copy, leaving the caller's report free to be modified afterwards.
void ReportCache::insert(const QString &key, const J::Object &report)
{
    std::lock_guard lock(m_mutex);
    m_reports.insert(key, new J::Object(report));
}

J report(EngineServices &services, ReportCache &cache, const QString &word, const QString &mode, const QString &focusWord)
{
    // Any mode other than "similar" is handled as synonyms.
    const bool similar = mode == QLatin1String("similar");
    // Line feeds keep the parts of the key apart: without them "a" with focus "bc" and "ab" with
    // focus "c" would share an entry.
    const QString key = (similar ? QStringLiteral("similar\n") : QStringLiteral("synonyms\n")) + word
                        + QLatin1Char('\n') + focusWord;
    std::optional<J::Object> report = cache.find(key);
    // Two threads that miss on the same key may both build the report.
    if (!report) {
        report = build(services, word, similar, focusWord);
        // Must come before the notes are added below, or a later request would find old mnemonics
        // in the cache.
        cache.insert(key, *report);
    }

    // The notes are the user's and change: read afresh every time.
    const J::Array items = (*report)[QStringLiteral("items")].arrayValue();
    // The target goes first and the items follow in order, so the tip at 0 is the target's and
    // item `index` uses `index + 1`. A tip missing from the end of the list reads as empty.
    QStringList words{(*report)[QStringLiteral("targetWord")].text()};
    for (const J &item : items)
        words.append(item["word"].text());
    const QStringList tips = services.notes.firstTexts(words);
    report->insert(QStringLiteral("targetMnemonic"), noteTip(tips.value(0)));
    J::Array withTips;
    withTips.reserve(items.size());
    for (qsizetype index = 0; index < items.size(); ++index) {
        J::Object item = items[index].objectValue();
        item.insert(QStringLiteral("candidateMnemonic"), noteTip(tips.value(index + 1)));
        withTips.append(J(std::move(item)));
    }
    report->insert(QStringLiteral("items"), J(std::move(withTips)));
    return J(std::move(*report));
}

} // namespace WordContrast
