#include "core/morphemes/contrast.h"

#include "core/engineservices.h"
#include "core/related/headwords.h"
#include "core/related/sqlquery.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace WordContrast {

namespace {

struct Headword
{
    QString word;
    QString phonetic;
    QStringList lines;
};

Headword headword(sqlite3 *db, const QString &word)
{
    SqlQuery query(db, "SELECT word, phonetic, translation FROM words WHERE word = ?1 COLLATE NOCASE"
                       " ORDER BY word = ?1 DESC, id LIMIT 1");
    query.bind(1, word);
    if (!query.next())
        return {word, {}, {}};
    QStringList lines;
    for (const QString &line : query.text(2).split(QStringLiteral("\\n"))) {
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1Char('[')))
            lines.append(line.trimmed());
    }
    QString phonetic = query.text(1).trimmed();
    return {query.text(0), phonetic, lines};
}

QString partOfSpeech(const QString &line)
{
    static const QRegularExpression pos(QStringLiteral("^([a-z]+\\.)"));
    return pos.match(line).captured(1);
}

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
    if (QSet<QString>(mine.begin(), mine.end()) == QSet<QString>(theirs.begin(), theirs.end()))
        return QStringLiteral("词性相同：") + mine.join(QLatin1Char('/'));
    return QStringLiteral("词性不同：") + mine.join(QLatin1Char('/')) + QStringLiteral(" / ") + theirs.join(QLatin1Char('/'));
}

QStringList phrases(sqlite3 *db, const QString &word)
{
    SqlQuery query(db, "SELECT word FROM words WHERE word >= ?1 COLLATE NOCASE AND word < ?2 COLLATE NOCASE AND tag <> ''"
                       " ORDER BY frq = 0, frq LIMIT 3");
    query.bind(1, word + QLatin1Char(' ')).bind(2, word + QLatin1Char('!'));
    QStringList result;
    while (query.next())
        result.append(query.text(0));
    return result;
}

// The user's first note on a word, first line, for the card's tip.
QString noteTip(EngineServices &services, const QString &word)
{
    const J::Array notes = services.notes.notes(word);
    if (notes.isEmpty())
        return QString();
    return notes.first()["text"].text().section(QLatin1Char('\n'), 0, 0).trimmed().left(80);
}

QString meaningText(const Headword &entry)
{
    return entry.lines.mid(0, 2).join(QStringLiteral("；"));
}

J::Array spanList(const QList<std::pair<QString, bool>> &groups)
{
    J::Array list;
    for (const auto &[text, highlight] : groups)
        list.append(J(J::Object{{QStringLiteral("text"), text}, {QStringLiteral("highlight"), highlight}}));
    return list;
}

} // namespace

Spans spans(const QString &first, const QString &second)
{
    const qsizetype n = first.size();
    const qsizetype m = second.size();
    std::vector<std::vector<int>> cost(std::size_t(n + 1), std::vector<int>(std::size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        cost[std::size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        cost[0][std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int same = first[i - 1].toLower() == second[j - 1].toLower() ? 0 : 1;
            cost[std::size_t(i)][std::size_t(j)] =
                std::min({cost[std::size_t(i - 1)][std::size_t(j)] + 1, cost[std::size_t(i)][std::size_t(j - 1)] + 1,
                          cost[std::size_t(i - 1)][std::size_t(j - 1)] + same});
        }
    }
    // Walk back, marking each letter kept or changed.
    std::vector<bool> firstChanged(std::size_t(n), false), secondChanged(std::size_t(m), false);
    qsizetype i = n, j = m;
    while (i > 0 || j > 0) {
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
            secondChanged[std::size_t(--j)] = true;
        }
    }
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

J report(EngineServices &services, const QString &word, const QString &mode, const QString &focusWord)
{
    sqlite3 *db = services.dictionary.handle();
    const Headword target = headword(db, word);
    const bool similar = mode == QLatin1String("similar");

    // The same lists the word page shows beside the entry.
    QStringList candidates;
    QHash<QString, QString> usage;
    QString targetUsage;
    if (similar) {
        const J related = services.relatedWords.related(target.word);
        for (const J &item : related["similar"].arrayValue())
            candidates.append(item["word"].text());
    } else {
        SqlQuery group(db, "SELECT other.word, other.note, mine.note FROM resemble_members AS mine"
                           " JOIN resemble_members AS other ON other.group_id = mine.group_id"
                           " WHERE mine.word = ?1 AND other.word <> ?1 ORDER BY mine.group_id, other.position");
        group.bind(1, target.word.toLower());
        while (group.next()) {
            if (!candidates.contains(group.text(0))) {
                candidates.append(group.text(0));
                usage.insert(group.text(0), group.text(1));
            }
            if (targetUsage.isEmpty())
                targetUsage = group.text(2);
        }
        if (candidates.isEmpty()) {
            const J related = services.relatedWords.related(target.word);
            for (const J &item : related["synonyms"].arrayValue())
                candidates.append(item["word"].text());
        }
    }
    if (!focusWord.isEmpty() && !candidates.contains(focusWord, Qt::CaseInsensitive)
        && focusWord.compare(target.word, Qt::CaseInsensitive) != 0)
        candidates.prepend(focusWord);

    const QStringList targetSenses = senses(target.lines);
    J::Array items;
    for (const QString &candidateWord : std::as_const(candidates)) {
        const Headword candidate = headword(db, candidateWord);
        if (candidate.lines.isEmpty())
            continue;
        J::Object item{
            {QStringLiteral("word"), candidate.word},
            {QStringLiteral("phonetic"), candidate.phonetic},
            {QStringLiteral("posSummary"), posSummary(target, candidate)},
            {QStringLiteral("meaning"), meaningText(candidate)},
            {QStringLiteral("memoryHook"), QString()},
            {QStringLiteral("candidateMnemonic"), noteTip(services, candidate.word)},
        };
        if (similar) {
            const Spans pair = spans(target.word, candidate.word);
            item.insert(QStringLiteral("targetSpans"), J(pair.first));
            item.insert(QStringLiteral("candidateSpans"), J(pair.second));
        } else {
            const QStringList candidateSenses = senses(candidate.lines);
            QStringList shared, mine, theirs;
            for (const QString &sense : targetSenses)
                (candidateSenses.contains(sense) ? shared : mine).append(sense);
            for (const QString &sense : candidateSenses)
                if (!shared.contains(sense))
                    theirs.append(sense);
            item.insert(QStringLiteral("verdict"), usage.value(candidateWord.toLower()));
            item.insert(QStringLiteral("targetUsageNote"), targetUsage);
            item.insert(QStringLiteral("candidateUsageNote"), usage.value(candidateWord.toLower()));
            item.insert(QStringLiteral("sharedSenses"), J::strings(shared.mid(0, 4)));
            item.insert(QStringLiteral("targetUniqueSenses"), J::strings(mine.mid(0, 4)));
            item.insert(QStringLiteral("candidateUniqueSenses"), J::strings(theirs.mid(0, 4)));
            item.insert(QStringLiteral("targetPhrases"), J::strings(phrases(db, target.word)));
            item.insert(QStringLiteral("candidatePhrases"), J::strings(phrases(db, candidate.word)));
        }
        items.append(J(std::move(item)));
    }
    return J(J::Object{
        {QStringLiteral("mode"), similar ? QStringLiteral("similar") : QStringLiteral("synonyms")},
        {QStringLiteral("targetWord"), target.word},
        {QStringLiteral("targetPhonetic"), target.phonetic},
        {QStringLiteral("targetMeaning"), meaningText(target)},
        {QStringLiteral("targetMemoryHook"), QString()},
        {QStringLiteral("targetMnemonic"), noteTip(services, target.word)},
        {QStringLiteral("items"), J(std::move(items))},
    });
}

} // namespace WordContrast
