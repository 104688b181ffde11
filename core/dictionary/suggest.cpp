#include "core/dictionary/suggest.h"

#include "data/lexiconschema.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

using namespace LexiconSchema;

QStringList suggestWords(Lexicon::Session &session, const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString key = lexiconKey(trimmed);
    if (key.isEmpty())
        return {};
    const QByteArray prefix = key.toUtf8();

    sqlite3_stmt *top = session.statement(Lexicon::Query::SuggestTop);
    LexiconColumns::bind(top, 1, prefix);
    if (sqlite3_step(top) == SQLITE_ROW)
        return LexiconColumns::text(top, 0).split(QChar(suggestSeparator), Qt::SkipEmptyParts);

    // Few words have this prefix: read them all and rank them here. Every
    // UTF-8 continuation of the prefix sorts below the prefix + U+10FFFF.
    // Rows are kept as UTF-8 in one buffer, ranked once, and only the
    // words shown become strings: most of the rows read are dropped.
    struct Match
    {
        int order;
        qint64 pos;
        qsizetype keyAt;
        qsizetype keySize;
        qsizetype wordAt;
        qsizetype wordSize;
    };
    const QByteArray typed = trimmed.toUtf8();
    std::vector<Match> matches;
    matches.reserve(std::size_t(suggestScanLimit + 1));
    QByteArray rows;
    rows.reserve(64 * (suggestScanLimit + 1));
    const auto append = [&rows](sqlite3_stmt *statement, int column) {
        const QByteArrayView cell = LexiconColumns::view(statement, column);
        rows.append(cell);
        return cell;
    };
    sqlite3_stmt *scan = session.statement(Lexicon::Query::PrefixScan);
    LexiconColumns::bind(scan, 1, prefix);
    LexiconColumns::bind(scan, 2, prefix + QByteArray("\xF4\x8F\xBF\xBF"));
    sqlite3_bind_int(scan, 3, suggestScanLimit + 1);
    while (sqlite3_step(scan) == SQLITE_ROW) {
        Match match{};
        match.pos = sqlite3_column_int64(scan, 0);
        match.keyAt = rows.size();
        const QByteArrayView key = append(scan, 1);
        match.keySize = key.size();
        match.wordAt = rows.size();
        const QByteArrayView word = append(scan, 2);
        match.wordSize = word.size();
        // The typed word itself, in the typed spelling if stored so, leads.
        match.order = key == QByteArrayView(prefix) ? (word == QByteArrayView(typed) ? 0 : 1) : 2;
        matches.push_back(match);
    }
    std::sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
        return a.order != b.order ? a.order < b.order : a.pos < b.pos;
    });
    const auto keyOf = [&rows](const Match &m) { return QByteArrayView(rows.constData() + m.keyAt, m.keySize); };
    QStringList words;
    std::vector<QByteArrayView> keys;
    for (const Match &match : matches) {
        if (words.size() >= suggestLimit)
            break;
        const QByteArrayView key = keyOf(match);
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        keys.push_back(key);
        words.append(QString::fromUtf8(rows.constData() + match.wordAt, match.wordSize));
    }
    return words;
}
