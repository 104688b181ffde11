#include "core/dictionary/suggest.h"

#include "data/lexiconschema.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

using namespace LexiconSchema;

QStringList suggestWords(Lexicon::Session &session, const QString &text)
{
    const QString key = lexiconKey(text.trimmed());
    if (key.isEmpty())
        return {};
    const QByteArray prefix = key.toUtf8();

    sqlite3_stmt *top = session.statement(Lexicon::Query::SuggestTop);
    LexiconColumns::bind(top, 1, prefix);
    if (sqlite3_step(top) == SQLITE_ROW)
        return LexiconColumns::text(top, 0).split(QChar(suggestSeparator), Qt::SkipEmptyParts);

    // Few words have this prefix: read them all and rank them here. Every
    // UTF-8 continuation of the prefix sorts below the prefix + U+10FFFF.
    struct Match
    {
        qint64 pos;
        QByteArray key;
        QString word;
    };
    std::vector<Match> matches;
    sqlite3_stmt *scan = session.statement(Lexicon::Query::PrefixScan);
    LexiconColumns::bind(scan, 1, prefix);
    LexiconColumns::bind(scan, 2, prefix + QByteArray("\xF4\x8F\xBF\xBF"));
    sqlite3_bind_int(scan, 3, suggestScanLimit + 1);
    while (sqlite3_step(scan) == SQLITE_ROW)
        matches.push_back({sqlite3_column_int64(scan, 0), LexiconColumns::utf8(scan, 1), LexiconColumns::text(scan, 2)});
    const QString typed = text.trimmed();
    std::sort(matches.begin(), matches.end(), [&](const Match &a, const Match &b) {
        // The typed word itself, in the typed spelling if stored so, leads.
        const auto order = [&](const Match &m) { return m.key == prefix ? (m.word == typed ? 0 : 1) : 2; };
        if (order(a) != order(b))
            return order(a) < order(b);
        return a.pos < b.pos;
    });
    QStringList words;
    std::vector<QByteArray> keys;
    for (const Match &match : matches) {
        if (words.size() >= suggestLimit)
            break;
        if (std::find(keys.begin(), keys.end(), match.key) != keys.end())
            continue;
        keys.push_back(match.key);
        words.append(match.word);
    }
    return words;
}
