#include "core/dictionary/spelling.h"

#include "data/lexiconschema.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

using namespace LexiconSchema;

int editDistance(QByteArrayView a, QByteArrayView b, int bound)
{
    const auto n = std::size_t(a.size());
    const auto m = std::size_t(b.size());
    if ((n > m ? n - m : m - n) > std::size_t(bound))
        return bound + 1;
    // Three rows of the table; spelling keys are short, so they live on the
    // stack unless a caller compares long texts.
    constexpr std::size_t stackColumns = 64;
    std::array<int, 3 * stackColumns> onStack;
    std::vector<int> onHeap;
    int *rows = onStack.data();
    if (m + 1 > stackColumns) {
        onHeap.resize(3 * (m + 1));
        rows = onHeap.data();
    }
    int *before = rows;
    int *previous = rows + (m + 1);
    int *current = rows + 2 * (m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        previous[j] = int(j);
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = int(i);
        int rowMinimum = current[0];
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = a[qsizetype(i - 1)] == b[qsizetype(j - 1)] ? 0 : 1;
            int value = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[qsizetype(i - 1)] == b[qsizetype(j - 2)] && a[qsizetype(i - 2)] == b[qsizetype(j - 1)])
                value = std::min(value, before[j - 2] + 1);
            current[j] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (rowMinimum > bound)
            return bound + 1;
        int *oldest = before;
        before = previous;
        previous = current;
        current = oldest;
    }
    return std::min(previous[m], bound + 1);
}

QStringList spellingSuggestions(Lexicon::Session &session, const QString &text, int limit)
{
    const std::string key = lexiconKey(text.trimmed()).toStdString();
    // Words of the index are at most maxSpellingKey letters, so a longer
    // text is more than two edits from all of them.
    if (key.size() > std::size_t(maxSpellingKey + maxSpellingDistance)
        || !isSpellingKey(std::string_view(key).substr(0, maxSpellingKey)))
        return {};
    const int distance = spellingDistanceFor(key.size());

    std::vector<std::string> variants;
    deletionVariants(key, distance, variants);
    std::vector<qint64> candidates;
    sqlite3_stmt *deletes = session.statement(Lexicon::Query::SpellingDeletes);
    for (const std::string &variant : variants) {
        sqlite3_reset(deletes);
        sqlite3_bind_int64(deletes, 1, qint64(spellingHash(variant)));
        while (sqlite3_step(deletes) == SQLITE_ROW)
            candidates.push_back(sqlite3_column_int64(deletes, 0));
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    struct Close
    {
        int distance;
        qint64 pos;
        QString word;
    };
    std::vector<Close> close;
    sqlite3_stmt *headword = session.statement(Lexicon::Query::HeadwordAt);
    for (const qint64 pos : candidates) {
        sqlite3_reset(headword);
        sqlite3_bind_int64(headword, 1, pos);
        if (sqlite3_step(headword) != SQLITE_ROW)
            continue;
        const int found = editDistance(QByteArrayView(key), LexiconColumns::view(headword, 0), distance);
        if (found > 0 && found <= distance)
            close.push_back({found, pos, LexiconColumns::text(headword, 1)});
    }
    std::sort(close.begin(), close.end(), [](const Close &a, const Close &b) {
        return a.distance != b.distance ? a.distance < b.distance : a.pos < b.pos;
    });
    QStringList words;
    for (const Close &item : close) {
        if (words.size() >= limit)
            break;
        words.append(item.word);
    }
    return words;
}
