#include "tables_lexicon.h"

#include "buildcontext.h"
#include "lexiconschema.h"
#include "ranking.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using namespace LexiconSchema;

struct Headword
{
    std::string word;
    std::string key;
    std::string translation;
    double score = Ranking::unrankedScore;
};

std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

// Every headword by position: the words table is written in rank order with
// ids 0, 1, 2, …
bool readHeadwords(BuildContext &context, std::vector<Headword> &out)
{
    Statement select = context.prepare("SELECT id, word, key, translation, collins, oxford, tag, bnc, frq FROM words ORDER BY id");
    if (!select)
        return false;
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        if (sqlite3_column_int64(select.get(), 0) != qint64(out.size()))
            return context.fail(QStringLiteral("写入词典数据库失败：词条编号不连续。"));
        Headword headword;
        headword.word = columnText(select.get(), 1);
        headword.key = columnText(select.get(), 2);
        headword.translation = columnText(select.get(), 3);
        headword.score = Ranking::score(sqlite3_column_int64(select.get(), 4), sqlite3_column_int64(select.get(), 5) > 0,
                                        columnText(select.get(), 6), sqlite3_column_int64(select.get(), 7),
                                        sqlite3_column_int64(select.get(), 8));
        out.push_back(std::move(headword));
    }
    return step == SQLITE_DONE || context.failSql("SELECT FROM words");
}

std::size_t nextCodePoint(const std::string &text, std::size_t at)
{
    ++at;
    while (at < text.size() && (std::uint8_t(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// Headword positions in key order, for prefix ranges.
class KeyOrder
{
public:
    explicit KeyOrder(const std::vector<Headword> &headwords)
        : m_headwords(headwords)
        , m_order(headwords.size())
    {
        for (std::size_t i = 0; i < m_order.size(); ++i)
            m_order[i] = std::uint32_t(i);
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return headwords[a].key < headwords[b].key; });
    }

    using Range = std::pair<std::vector<std::uint32_t>::const_iterator, std::vector<std::uint32_t>::const_iterator>;

    // The keys beginning with `prefix`, searched from `from` on.
    Range withPrefix(std::string_view prefix, std::vector<std::uint32_t>::const_iterator from) const
    {
        const auto first = std::partition_point(from, m_order.cend(), [&](std::uint32_t pos) {
            return std::string_view(m_headwords[pos].key).substr(0, prefix.size()) < prefix;
        });
        const auto last = std::partition_point(first, m_order.cend(), [&](std::uint32_t pos) {
            return std::string_view(m_headwords[pos].key).substr(0, prefix.size()) == prefix;
        });
        return {first, last};
    }
    Range withPrefix(std::string_view prefix) const { return withPrefix(prefix, m_order.cbegin()); }

    const std::vector<std::uint32_t> &positions() const { return m_order; }

private:
    const std::vector<Headword> &m_headwords;
    std::vector<std::uint32_t> m_order;
};

// Up to `suggestLimit` words from `ranked` (positions in the order wanted),
// one spelling per key, joined for storage.
std::string joinCompletions(const std::vector<Headword> &headwords, const std::vector<std::uint32_t> &ranked)
{
    std::vector<std::uint32_t> chosen;
    for (const std::uint32_t pos : ranked) {
        if (chosen.size() >= std::size_t(suggestLimit))
            break;
        const bool duplicate = std::any_of(chosen.begin(), chosen.end(),
                                           [&](std::uint32_t taken) { return headwords[taken].key == headwords[pos].key; });
        if (!duplicate)
            chosen.push_back(pos);
    }
    std::string joined;
    for (const std::uint32_t pos : chosen) {
        if (!joined.empty())
            joined.push_back(suggestSeparator);
        joined += headwords[pos].word;
    }
    return joined;
}

// The stored list of a prefix with many matches: the prefix itself first
// when it is a word, then the rest in rank order.
std::string topCompletions(const std::vector<Headword> &headwords, KeyOrder::Range range, std::size_t prefixSize)
{
    std::vector<std::uint32_t> ranked(range.first, range.second);
    std::sort(ranked.begin(), ranked.end());
    const auto itself = std::find_if(ranked.begin(), ranked.end(),
                                     [&](std::uint32_t pos) { return headwords[pos].key.size() == prefixSize; });
    if (itself != ranked.end())
        std::rotate(ranked.begin(), itself, itself + 1);
    return joinCompletions(headwords, ranked);
}

// The ten best completions of every prefix that has more matches than a
// range scan should read.
bool writeSuggestions(BuildContext &context, const std::vector<Headword> &headwords, const KeyOrder &keyOrder)
{
    if (!context.exec("CREATE TABLE suggest_top (prefix TEXT PRIMARY KEY, words TEXT NOT NULL) WITHOUT ROWID"))
        return false;
    Statement insert = context.prepare("INSERT INTO suggest_top (prefix, words) VALUES (?1, ?2)");
    if (!insert)
        return false;

    const std::vector<std::uint32_t> &byKey = keyOrder.positions();
    std::string previousKey;
    for (auto at = byKey.cbegin(); at != byKey.cend(); ++at) {
        const std::string &key = headwords[*at].key;
        for (std::size_t end = nextCodePoint(key, 0); end <= key.size(); end = nextCodePoint(key, end)) {
            const std::string_view prefix(key.data(), end);
            // Each prefix once: at the first key (in key order) that has it.
            const bool seen = previousKey.size() >= end && std::string_view(previousKey.data(), end) == prefix;
            if (!seen) {
                const KeyOrder::Range range = keyOrder.withPrefix(prefix, at);
                // Longer prefixes of this key match fewer words still.
                if (range.second - range.first <= suggestScanLimit)
                    break;
                if (!context.run(insert, "INSERT INTO suggest_top", prefix, topCompletions(headwords, range, end)))
                    return false;
            }
            if (end >= key.size())
                break;
        }
        previousKey = key;
    }
    return true;
}

// The completions a lookup of each common word shows, typed as stored:
// what the engine would otherwise read from suggest_top or rank from a
// range of words_by_key, ready in the word's own row.
bool writeCompletions(BuildContext &context, const std::vector<Headword> &headwords, const KeyOrder &keyOrder)
{
    if (!context.exec("CREATE TABLE completions (id INTEGER PRIMARY KEY, words TEXT NOT NULL)"))
        return false;
    Statement insert = context.prepare("INSERT INTO completions (id, words) VALUES (?1, ?2)");
    if (!insert)
        return false;
    std::vector<std::uint32_t> ranked;
    const std::size_t count = std::min(headwords.size(), std::size_t(completionWordCount));
    for (std::size_t pos = 0; pos < count; ++pos) {
        const Headword &headword = headwords[pos];
        const KeyOrder::Range range = keyOrder.withPrefix(headword.key);
        std::string joined;
        if (range.second - range.first > suggestScanLimit) {
            joined = topCompletions(headwords, range, headword.key.size());
        } else {
            // As the engine ranks a scanned range: the word as typed, then
            // its other spellings, then longer words, each in rank order.
            const auto order = [&](std::uint32_t at) {
                return headwords[at].key != headword.key ? 2 : (headwords[at].word == headword.word ? 0 : 1);
            };
            ranked.assign(range.first, range.second);
            std::sort(ranked.begin(), ranked.end(), [&](std::uint32_t a, std::uint32_t b) {
                return order(a) != order(b) ? order(a) < order(b) : a < b;
            });
            joined = joinCompletions(headwords, ranked);
        }
        if (!context.run(insert, "INSERT INTO completions", qint64(pos), joined))
            return false;
    }
    return true;
}

// A gram as a number: one code point, or two in the high and low halves.
using GramPostings = std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>;
using SensePostings = std::unordered_map<std::u32string, std::vector<std::uint32_t>>;

template<typename Map, typename Key>
void post(Map &postings, const Key &key, std::uint32_t pos)
{
    std::vector<std::uint32_t> &list = postings[key];
    // Lists fill in rank order, so a word already listed is the last one.
    if (list.empty() || list.back() != pos)
        list.push_back(pos);
}

std::string utf8(std::u32string_view text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
}

std::string gramText(std::uint64_t gram)
{
    const auto first = char32_t(gram >> 32);
    const auto second = char32_t(gram & 0xFFFFFFFFu);
    std::u32string text(1, second);
    if (first)
        text.insert(text.begin(), first);
    return utf8(text);
}

// Writes one row per key, in key order, with its encoded position list.
template<typename Map, typename ToText>
bool writePostings(BuildContext &context, const char *insertSql, const Map &postings, bool withCount, ToText toText)
{
    Statement insert = context.prepare(insertSql);
    if (!insert)
        return false;
    std::vector<std::pair<std::string, const std::vector<std::uint32_t> *>> ordered;
    ordered.reserve(postings.size());
    for (const auto &[key, list] : postings)
        ordered.emplace_back(toText(key), &list);
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string blob;
    for (const auto &[text, list] : ordered) {
        blob = encodePositions(*list);
        const bool inserted = withCount ? context.run(insert, insertSql, text, qint64(list->size()), Blob{blob})
                                        : context.run(insert, insertSql, text, Blob{blob});
        if (!inserted)
            return false;
    }
    return true;
}

struct ReversePostings
{
    GramPostings grams;
    SensePostings senses;
};

// Chinese → English: single characters and adjacent pairs of every sense,
// and whole senses, each with the ranked positions of its words. Pure
// computation, so it runs beside the other tables' writing.
ReversePostings collectReverse(const std::vector<Headword> &headwords)
{
    ReversePostings postings;
    postings.grams.reserve(600000);
    postings.senses.reserve(800000);
    for (std::size_t pos = 0; pos < headwords.size(); ++pos) {
        const std::string &translation = headwords[pos].translation;
        if (translation.empty())
            continue;
        const Senses parsed = parseSenses(QString::fromStdString(translation));
        const auto position = std::uint32_t(pos);
        for (const std::u32string &run : parsed.runs) {
            for (std::size_t i = 0; i < run.size(); ++i) {
                post(postings.grams, std::uint64_t(run[i]), position);
                if (i + 1 < run.size())
                    post(postings.grams, (std::uint64_t(run[i]) << 32) | run[i + 1], position);
            }
        }
        for (const std::u32string &sense : parsed.exact)
            post(postings.senses, sense, position);
    }
    return postings;
}

bool writeReverse(BuildContext &context, const ReversePostings &postings)
{
    return context.exec("CREATE TABLE reverse_grams (id INTEGER PRIMARY KEY, gram TEXT NOT NULL UNIQUE,"
                        " count INTEGER NOT NULL, positions BLOB NOT NULL)")
        && context.exec("CREATE TABLE reverse_senses (id INTEGER PRIMARY KEY, sense TEXT NOT NULL UNIQUE,"
                        " positions BLOB NOT NULL)")
        && writePostings(context, "INSERT INTO reverse_grams (gram, count, positions) VALUES (?1, ?2, ?3)",
                         postings.grams, true, gramText)
        && writePostings(context, "INSERT INTO reverse_senses (sense, positions) VALUES (?1, ?2)", postings.senses,
                         false, [](const std::u32string &sense) { return utf8(sense); });
}

} // namespace

bool buildLexiconTables(BuildContext &context)
{
    std::vector<Headword> headwords;
    if (!readHeadwords(context, headwords))
        return false;
    std::future<ReversePostings> reverse = std::async(std::launch::async, collectReverse, std::cref(headwords));
    const KeyOrder keyOrder(headwords);
    const bool written = writeSuggestions(context, headwords, keyOrder) && writeCompletions(context, headwords, keyOrder);
    // The future is waited for on every path: it reads `headwords`.
    const ReversePostings postings = reverse.get();
    return written && writeReverse(context, postings);
}
