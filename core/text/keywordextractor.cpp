/*
 * Picks the key words of a text and describes them from the dictionary. Extraction cuts the text
 * into tokens, drops function words and repeats, looks up the lemma of each remaining form and
 * keeps one candidate per lemma. Candidates carry a tier and a rarity worked out from their row,
 * and are ranked once gathering ends, so the limit keeps the best and not the earliest. Meanings
 * are shortened just for the entries returned.
 */
#include "core/text/keywordextractor.h"

#include "core/dictionary/dictionary.h"
#include "core/text/wordforms.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

struct ExamLabel
{
    const char *code;
    QString label;
};

const QList<ExamLabel> &examTable()
{
    static const QList<ExamLabel> table{
        {"cet4", QStringLiteral("CET-4")}, {"cet6", QStringLiteral("CET-6")}, {"ky", QStringLiteral("考研")},
        {"ielts", QStringLiteral("IELTS")}, {"toefl", QStringLiteral("TOEFL")}, {"gre", QStringLiteral("GRE")},
        {"gk", QStringLiteral("高考")},     {"zk", QStringLiteral("中考")},
    };
    return table;
}

// Ranks at or under this (BNC / COCA) are everyday words: listed last.
constexpr qint64 commonRank = 2000;

struct Candidate
{
    WordRow row;
    int firstSeen = 0;
    // 0 for exam words, 1 for other words, 2 for everyday ones; lower comes first.
    int tier = 0;
    qint64 rarity = 0;
};

qint64 rarityOf(const WordRow &row)
{
    // Rank 0 means ECDICT has no count: the word is rarer than any counted one.
    const qint64 rank = row.frq > 0 ? row.frq : row.bnc;
    // An uncounted word gets the largest value, so it leads its tier; frq 0 with bnc 5000 gives
    // 5000.
    return rank > 0 ? rank : std::numeric_limits<qint64>::max();
}

int tierOf(const WordRow &row, bool examWord)
{
    const qint64 rarity = rarityOf(row);
    // Tested before the exam flag: an exam word of rank 1500 still lands in tier 2.
    if (rarity <= commonRank)
        return 2;
    return examWord ? 0 : 1;
}

constexpr qsizetype maxGlosses = 4;

// A short meaning: the first two senses, the web-gleaned "[网络]" lines only
// when nothing else is there.
QString shortMeaning(const QString &translation)
{
    // Senses are parted by a backslash and the letter n, two characters, not by a real line break.
    const QStringList lines = translation.split(QStringLiteral("\\n"), Qt::SkipEmptyParts);
    QStringList senses;
    for (const QString &line : lines) {
        if (!line.trimmed().startsWith(QLatin1Char('[')))
            senses.append(line.trimmed());
    }
    if (senses.isEmpty() && !lines.isEmpty())
        senses.append(lines.first().trimmed());
    senses = senses.mid(0, 2);
    // A chip shows a glance of the meaning: the first few glosses of each sense.
    for (QString &sense : senses) {
        // Six glosses parted by comma and space become four; other separators leave the sense
        // whole.
        const QStringList glosses = sense.split(QStringLiteral(", "));
        if (glosses.size() > maxGlosses)
            sense = glosses.mid(0, maxGlosses).join(QStringLiteral(", "));
    }
    return senses.join(QStringLiteral("；"));
}

bool isName(const WordRow &row)
{
    // A capital anywhere in the headword counts, so "China" and "TV" are both left out.
    return row.word != row.word.toLower();
}

} // namespace

namespace KeywordExtractor {

QStringList examLabels(const QString &tag)
{
    const QStringList codes = tag.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList labels;
    // Walking the table, not the tag, fixes the order and ignores unknown codes: "gre cet4" gives
    // CET-4, GRE.
    for (const ExamLabel &exam : examTable()) {
        if (codes.contains(QLatin1String(exam.code)))
            labels.append(exam.label);
    }
    return labels;
}

QStringList tokens(const QString &text)
{
    // An apostrophe or hyphen joins only between letters: "well-known" is one token, "dogs'" gives
    // "dogs".
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+(?:['’\\-][A-Za-z]+)*"));
    QStringList found;
    auto it = word.globalMatch(text);
    // Curly apostrophes become straight ones, or "don’t" would miss its entry among the function
    // words.
    while (it.hasNext())
        found.append(it.next().captured(0).replace(QChar(0x2019), QLatin1Char('\'')));
    return found;
}

bool isFunctionWord(const QString &word)
{
    static const QSet<QString> words = [] {
        const char *list =
            "a an the and or but nor so yet for of in on at to from by with about above after against along "
            "among around as before behind below beneath beside besides between beyond down during except "
            "inside into like near off onto out outside over past since through throughout till toward towards "
            "under underneath until up upon via within without "
            "i me my mine myself you your yours yourself yourselves he him his himself she her hers herself "
            "it its itself we us our ours ourselves they them their theirs themselves "
            "this that these those who whom whose which what whatever whoever whichever "
            "am is are was were be been being have has had having do does did doing done "
            "will would shall should can could may might must ought "
            "not no yes very too also just only even still then than there here when where why how "
            "all any both each every few more most much many other another some such own same "
            "if because although though while whereas whether unless once "
            "s t d ll m re ve don doesn didn isn aren wasn weren won wouldn couldn shouldn can't "
            "don't doesn't didn't isn't aren't wasn't weren't won't wouldn't couldn't shouldn't "
            "i'm i've i'd i'll you're you've you'd you'll he's she's it's we're we've they're they've "
            "that's there's let's mr mrs ms etc oh ok";
        QSet<QString> set;
        for (const QString &w : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            set.insert(w);
        return set;
    }();
    // The match is case-sensitive, so callers pass lower case.
    return words.contains(word);
}

J::Array extract(const Dictionary &dictionary, const QString &text, int limit, std::stop_token stop)
{
    if (limit <= 0)
        return {};
    WordForms forms(dictionary);
    QHash<QString, Candidate> byLemma;
    QSet<QString> seen;
    int order = 0;
    for (const QString &token : tokens(text)) {
        // Leaves the loop only, so the words found so far are still ranked and returned.
        if (stop.stop_requested())
            break;
        const QString lower = token.toLower();
        if (lower.size() < 2 || isFunctionWord(lower) || seen.contains(lower))
            continue;
        // Repeats were skipped above, so only a new word can hit the cap; words the dictionary
        // lacks count too.
        if (seen.size() >= maxDistinctWords)
            break;
        seen.insert(lower);
        std::optional<WordRow> row = forms.lemmaOf(lower);
        if (!row || row->translation.trimmed().isEmpty() || isName(*row))
            continue;
        const QString key = row->word.toLower();
        // Two forms can share a lemma: if "runs" and "running" both lead to "run", the first one
        // keeps its place. The lemma may itself be a function word though the form was not.
        if (byLemma.contains(key) || isFunctionWord(key))
            continue;
        Candidate candidate;
        candidate.firstSeen = order++;
        candidate.tier = tierOf(*row, !examLabels(row->tag).isEmpty());
        candidate.rarity = rarityOf(*row);
        // Moved last, since the tier and rarity above still read the row.
        candidate.row = std::move(*row);
        byLemma.insert(key, std::move(candidate));
    }

    QList<Candidate> ranked = byLemma.values();
    std::sort(ranked.begin(), ranked.end(), [](const Candidate &a, const Candidate &b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (a.rarity != b.rarity)
            return a.rarity > b.rarity;
        // The hash gives its values in no fixed order; firstSeen differs for each candidate, so
        // ties come out the same on every run.
        return a.firstSeen < b.firstSeen;
    });

    J::Array items;
    for (const Candidate &candidate : ranked) {
        if (items.size() >= limit)
            break;
        items.append(J(J::Object{
            {QStringLiteral("word"), candidate.row.word},
            {QStringLiteral("phonetic"), candidate.row.phonetic},
            {QStringLiteral("meaning"), shortMeaning(candidate.row.translation)},
            {QStringLiteral("tags"), J::strings(examLabels(candidate.row.tag))},
        }));
    }
    return items;
}

} // namespace KeywordExtractor
