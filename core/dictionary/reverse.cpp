/*
 * Finds English words from Chinese text through stored lists of word positions. reverseLookup
 * reduces the query to its Han characters and picks a path by their number: rankedGram reads an
 * order that is already stored, while rankedPhrase intersects the lists of neighbouring pairs and
 * scores the remaining words itself. Both fill a list of Item up to the limit and return a total
 * that can be larger. The positions are then used as ids in the words table to fetch what is
 * shown.
 */
#include "core/dictionary/reverse.h"

#include "core/dictionary/lookup.h"
#include "data/lexiconschema.h"
#include "data/ranking.h"
#include "data/reverserank.h"
#include "base/jsontext.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

using namespace LexiconSchema;

namespace {

using Positions = std::vector<std::uint32_t>;

struct Item
{
    std::uint32_t pos;
    bool exact;
};

std::u32string hanOnly(const QString &query)
{
    std::u32string han;
    // Walks code points rather than UTF-16 units, so a rarer character stored as a surrogate pair
    // is tested and kept whole.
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
    // The positions are decoded into their own vector, so they outlive the statement's reuse for
    // the next gram.
    return std::pair{sqlite3_column_int64(statement, 0), std::move(positions)};
}

Positions intersect(const Positions &a, const Positions &b)
{
    Positions out;
    // Needs both lists ascending, and gives an ascending list in turn.
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// The words with a whole sense of `sense`, ascending.
Positions sensePositions(Lexicon::Session &session, const QByteArray &sense)
{
    Positions positions;
    sqlite3_stmt *statement = session.statement(Lexicon::Query::ReverseSense);
    LexiconColumns::bind(statement, 1, sense);
    // An unknown sense gives an empty list, which the caller merges like any other.
    if (sqlite3_step(statement) == SQLITE_ROW)
        readPositions(statement, 0, positions);
    return positions;
}

// A one- or two-character query, ranked by the builder: the first ranked
// words, then (for a long list) the others in the order of the words table.
qint64 rankedGram(Lexicon::Session &session, const std::u32string &han, const QByteArray &hanUtf8, int limit,
                  std::vector<Item> &items)
{
    sqlite3_stmt *ranked = session.statement(Lexicon::Query::ReverseRanked);
    LexiconColumns::bind(ranked, 1, hanUtf8);
    if (sqlite3_step(ranked) != SQLITE_ROW)
        return 0;
    const qint64 total = sqlite3_column_int64(ranked, 0);
    const auto *data = static_cast<const unsigned char *>(sqlite3_column_blob(ranked, 1));
    const auto size = std::size_t(sqlite3_column_bytes(ranked, 1));
    std::size_t at = 0;
    // Each entry is a little-endian base-128 number whose bytes carry 0x80 while more follow. Its
    // lowest bit is the exact flag and the rest is the position: bytes 85 02 give 5 + 2 * 128 =
    // 261, so position 130, exact.
    while (at < size && items.size() < std::size_t(limit)) {
        std::uint32_t value = 0;
        int shift = 0;
        bool complete = false;
        // Five bytes of seven bits are enough for a 32-bit value.
        while (at < size && shift < 35) {
            const std::uint8_t byte = data[at++];
            value |= std::uint32_t(byte & 0x7F) << shift;
            shift += 7;
            if (!(byte & 0x80)) {
                complete = true;
                break;
            }
        }
        // A number cut short or running past five bytes ends the list; the items decoded before it
        // are kept.
        if (!complete)
            break;
        items.push_back({value >> 1, (value & 1) != 0});
    }
    // Done when the page is full or the ranked list already holds every match, which spares the
    // sense and gram queries below.
    if (items.size() >= std::size_t(limit) || qint64(items.size()) >= total)
        return total;

    // Past the ranked words (only when paging far): exact when a whole
    // sense is the query, or the query and a grammatical ending.
    Positions listed;
    for (const Item &item : items)
        listed.push_back(item.pos);
    // The list comes in rank order, but the binary search below needs ascending positions.
    std::sort(listed.begin(), listed.end());
    Positions exact;
    // U'\0' stands for the query without an ending. For 快 this looks up 快, 快的, 快地 and 快得.
    for (const char32_t ending : {U'\0', U'的', U'地', U'得'}) {
        const Positions some = sensePositions(session, ending ? utf8(han + ending) : hanUtf8);
        // A union keeps the list ascending and free of duplicates for the search below, even when
        // a word has several of these senses.
        Positions merged;
        std::set_union(exact.begin(), exact.end(), some.begin(), some.end(), std::back_inserter(merged));
        exact = std::move(merged);
    }
    if (auto postings = gramPostings(session, hanUtf8)) {
        for (const std::uint32_t pos : postings->second) {
            if (items.size() >= std::size_t(limit))
                break;
            // Words already taken from the ranked list are passed over, so none is listed twice.
            if (!std::binary_search(listed.begin(), listed.end(), pos))
                items.push_back({pos, std::binary_search(exact.begin(), exact.end(), pos)});
        }
    }
    return total;
}

// A longer query: the words holding all its pairs, checked against their
// senses and ranked by the same rules the builder uses for short ones.
qint64 rankedPhrase(Lexicon::Session &session, const std::u32string &han, const QByteArray &hanUtf8, int limit,
                    std::vector<Item> &items)
{
    std::vector<Positions> lists;
    // The pairs overlap: ABCD gives AB, BC and CD. A pair without a row rules out every word, so
    // the search ends at once. The query must have at least two characters, or there would be no
    // first list to take below.
    for (std::size_t i = 0; i + 1 < han.size(); ++i) {
        auto postings = gramPostings(session, utf8(std::u32string_view(han).substr(i, 2)));
        if (!postings)
            return 0;
        lists.push_back(std::move(postings->second));
    }
    // Starting from the shortest list keeps the intermediate results small, as an intersection is
    // never longer than its shorter side.
    std::sort(lists.begin(), lists.end(), [](const Positions &a, const Positions &b) { return a.size() < b.size(); });
    Positions candidates = std::move(lists.front());
    for (std::size_t i = 1; i < lists.size() && !candidates.empty(); ++i)
        candidates = intersect(candidates, lists[i]);

    struct Scored
    {
        float cost;
        Item item;
        std::string lemma;
    };
    std::vector<Scored> scored;
    std::unordered_set<std::string> keys;
    // One statement serves the whole loop and is reset for each candidate. The views taken from it
    // end at that reset, so the key and lemma are kept as strings.
    sqlite3_stmt *entry = session.statement(Lexicon::Query::Entry);
    for (const std::uint32_t pos : candidates) {
        sqlite3_reset(entry);
        sqlite3_bind_int64(entry, 1, qint64(pos));
        if (sqlite3_step(entry) != SQLITE_ROW)
            continue;
        const QByteArrayView translation = LexiconColumns::view(entry, 3);
        // Only worth parsing when the text holds the characters in a row.
        if (!translation.contains(hanUtf8))
            continue;
        const std::optional<ReverseRank::Fit> fit = ReverseRank::bestFit(han, senseList(QString::fromUtf8(translation)));
        if (!fit)
            continue;
        const QByteArrayView word = LexiconColumns::view(entry, 0);
        const QByteArrayView tag = LexiconColumns::view(entry, 4);
        const double usefulness = Ranking::score(sqlite3_column_int64(entry, 6), sqlite3_column_int64(entry, 7) > 0,
                                                 std::string_view(tag.data(), std::size_t(tag.size())),
                                                 sqlite3_column_int64(entry, 8), sqlite3_column_int64(entry, 9));
        const std::string_view wordText(word.data(), std::size_t(word.size()));
        const float cost = float(fit->cost
                                 + ReverseRank::wordCost(wordText, std::string_view(translation.data(), std::size_t(translation.size())),
                                                         usefulness));
        const std::string key = lexiconKey(QString::fromUtf8(word)).toStdString();
        const QByteArrayView exchange = LexiconColumns::view(entry, 5);
        std::string lemma = lexiconKey(QString::fromUtf8(ReverseRank::lemmaOf(std::string_view(exchange.data(), std::size_t(exchange.size())))))
                                .toStdString();
        // A word that names itself as lemma would find its own key in the set below and be charged
        // as an inflection.
        if (lemma == key)
            lemma.clear();
        keys.insert(key);
        scored.push_back({cost, {pos, fit->exact}, std::move(lemma)});
    }
    // A second pass, because a lemma may come later among the candidates than its inflected form.
    // If "run" and "running" both match, "running" with the lemma "run" is charged; if "run" does
    // not match, it is not.
    for (Scored &candidate : scored) {
        if (!candidate.lemma.empty() && keys.contains(candidate.lemma))
            candidate.cost += float(ReverseRank::inflectionCost);
    }
    const std::size_t kept = std::min(scored.size(), std::size_t(limit));
    std::partial_sort(scored.begin(), scored.begin() + std::ptrdiff_t(kept), scored.end(), [](const Scored &a, const Scored &b) {
        // Equal costs fall back to the position, so the order is the same on each run.
        return a.cost != b.cost ? a.cost < b.cost : a.item.pos < b.item.pos;
    });
    for (std::size_t i = 0; i < kept; ++i)
        items.push_back(scored[i].item);
    // Counts the words that passed the sense check, including those beyond the limit.
    return qint64(scored.size());
}

} // namespace

QByteArray reverseLookup(Lexicon::Session &session, const QString &query, int limit)
{
    // A negative limit becomes 0 here, since later conversions to an unsigned size would turn it
    // into a huge one. A limit of 0 lists nothing but still reports the total.
    limit = std::clamp(limit, 0, reverseLimitCap);
    const std::u32string han = hanOnly(query);
    if (han.empty())
        return QByteArrayLiteral(R"({"items":[],"total":0})");

    const QByteArray hanUtf8 = utf8(han);
    std::vector<Item> items;
    const qint64 total = han.size() <= ReverseRank::rankedQueryLength ? rankedGram(session, han, hanUtf8, limit, items)
                                                                      : rankedPhrase(session, han, hanUtf8, limit, items);

    // Members in name order, as J writes an object.
    JsonText out;
    out.beginObject().key("items").beginArray();
    sqlite3_stmt *meaning = session.statement(Lexicon::Query::MeaningAt);
    for (const Item &item : items) {
        sqlite3_reset(meaning);
        sqlite3_bind_int64(meaning, 1, qint64(item.pos));
        // A position without a row is left out of the items, while the total stays as counted.
        if (sqlite3_step(meaning) != SQLITE_ROW)
            continue;
        out.beginObject();
        out.key("displayMeaning").string(plainMeaning(LexiconColumns::view(meaning, 2)));
        out.key("id").number(sqlite3_column_int64(meaning, 0));
        out.key("kind").string(item.exact ? QByteArrayView("完全匹配") : QByteArrayView("部分匹配"));
        out.key("word").string(LexiconColumns::view(meaning, 1));
        out.endObject();
    }
    out.endArray();
    out.key("total").number(total);
    out.endObject();
    return out.take();
}
