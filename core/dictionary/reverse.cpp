#include "core/dictionary/reverse.h"

#include "core/dictionary/lookup.h"
#include "data/lexiconschema.h"
#include "base/jsontext.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace LexiconSchema;

namespace {

using Positions = std::vector<std::uint32_t>;

std::u32string hanOnly(const QString &query)
{
    std::u32string han;
    for (const char32_t c : query.toStdU32String()) {
        if (isHan(c))
            han.push_back(c);
    }
    return han;
}

QByteArray utf8(std::u32string_view text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size())).toUtf8();
}

void readPositions(sqlite3_stmt *statement, int column, Positions &out, long long limit = -1)
{
    decodePositions(static_cast<const unsigned char *>(sqlite3_column_blob(statement, column)),
                    std::size_t(sqlite3_column_bytes(statement, column)), out, limit);
}

// The words using a gram: its full count, and its first `limit` positions.
std::optional<std::pair<qint64, Positions>> gramPostings(Lexicon::Session &session, const QByteArray &gram,
                                                          long long limit = -1)
{
    sqlite3_stmt *statement = session.statement(Lexicon::Query::ReverseGram);
    LexiconColumns::bind(statement, 1, gram);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return std::nullopt;
    Positions positions;
    readPositions(statement, 1, positions, limit);
    return std::pair{sqlite3_column_int64(statement, 0), std::move(positions)};
}

Positions intersect(const Positions &a, const Positions &b)
{
    Positions out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// Whether a sense of the translation holds the query: only worth parsing
// when its text holds the query's characters in a row at all.
bool containsQuery(QByteArrayView translation, const std::u32string &han, const QByteArray &hanUtf8)
{
    if (!translation.contains(hanUtf8))
        return false;
    const Senses senses = parseSenses(QString::fromUtf8(translation));
    return std::any_of(senses.runs.begin(), senses.runs.end(),
                       [&](const std::u32string &run) { return run.find(han) != std::u32string::npos; });
}

} // namespace

QByteArray reverseLookup(Lexicon::Session &session, const QString &query, int limit)
{
    limit = std::clamp(limit, 0, reverseLimitCap);
    const std::u32string han = hanOnly(query);
    if (han.empty())
        return QByteArrayLiteral(R"({"items":[],"total":0})");

    const QByteArray hanUtf8 = utf8(han);
    Positions exact;
    sqlite3_stmt *senses = session.statement(Lexicon::Query::ReverseSense);
    LexiconColumns::bind(senses, 1, hanUtf8);
    if (sqlite3_step(senses) == SQLITE_ROW)
        readPositions(senses, 0, exact);

    // Every match of one or two characters is listed by its gram; a longer
    // query is matched by all its pairs, then checked against the senses.
    qint64 total = 0;
    Positions partial;
    if (han.size() <= 2) {
        if (auto postings = gramPostings(session, hanUtf8, limit + (long long)exact.size())) {
            total = postings->first;
            partial = std::move(postings->second);
        }
    } else {
        std::vector<Positions> lists;
        for (std::size_t i = 0; i + 1 < han.size(); ++i) {
            auto postings = gramPostings(session, utf8(std::u32string_view(han).substr(i, 2)));
            if (!postings) {
                lists.clear();
                break;
            }
            lists.push_back(std::move(postings->second));
        }
        std::sort(lists.begin(), lists.end(), [](const Positions &a, const Positions &b) { return a.size() < b.size(); });
        Positions candidates = lists.empty() ? Positions() : std::move(lists.front());
        for (std::size_t i = 1; i < lists.size() && !candidates.empty(); ++i)
            candidates = intersect(candidates, lists[i]);
        sqlite3_stmt *meaning = session.statement(Lexicon::Query::MeaningAt);
        for (const std::uint32_t pos : candidates) {
            sqlite3_reset(meaning);
            sqlite3_bind_int64(meaning, 1, qint64(pos));
            if (sqlite3_step(meaning) == SQLITE_ROW && containsQuery(LexiconColumns::view(meaning, 2), han, hanUtf8))
                partial.push_back(pos);
        }
        total = qint64(partial.size());
    }

    // Exact matches first, then the others, each in rank order.
    Positions ordered = exact;
    for (const std::uint32_t pos : partial) {
        if (ordered.size() >= std::size_t(limit))
            break;
        if (!std::binary_search(exact.begin(), exact.end(), pos))
            ordered.push_back(pos);
    }
    if (ordered.size() > std::size_t(limit))
        ordered.resize(std::size_t(limit));

    // Members in name order, as J writes an object.
    JsonText out;
    out.beginObject().key("items").beginArray();
    sqlite3_stmt *meaning = session.statement(Lexicon::Query::MeaningAt);
    for (const std::uint32_t pos : ordered) {
        sqlite3_reset(meaning);
        sqlite3_bind_int64(meaning, 1, qint64(pos));
        if (sqlite3_step(meaning) != SQLITE_ROW)
            continue;
        const bool isExact = std::binary_search(exact.begin(), exact.end(), pos);
        out.beginObject();
        out.key("displayMeaning").string(plainMeaning(LexiconColumns::view(meaning, 2)));
        out.key("id").number(sqlite3_column_int64(meaning, 0));
        out.key("kind").string(isExact ? QByteArrayView("完全匹配") : QByteArrayView("部分匹配"));
        out.key("word").string(LexiconColumns::view(meaning, 1));
        out.endObject();
    }
    out.endArray();
    out.key("total").number(std::max<qint64>(total, qint64(exact.size())));
    out.endObject();
    return out.take();
}
