#include "tables_lexicon.h"

#include "buildcontext.h"
#include "lexiconschema.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace LexiconSchema;

// How many common words spelling suggestions choose from.
constexpr std::size_t spellingWordCount = 80000;
// A rank above this means the word carries no frequency or exam data.
constexpr double unrankedScore = 1e7;

struct Headword
{
    qint64 id = 0;
    std::string word;
    std::string key;
    std::string translation;
    double score = unrankedScore;
};

// Lower is better: the best corpus rank, raised by core-vocabulary marks.
double scoreOf(qint64 collins, bool oxford, const std::string &tag, qint64 bnc, qint64 frq)
{
    qint64 rank = 0;
    for (const qint64 corpusRank : {bnc, frq}) {
        if (corpusRank > 0 && (rank == 0 || corpusRank < rank))
            rank = corpusRank;
    }
    const bool marked = oxford || collins > 0 || !tag.empty();
    double score = rank > 0 ? double(rank) : (marked ? 60000.0 : unrankedScore);
    if (rank == 0 && !marked)
        return score;
    double boost = 1.0;
    if (oxford)
        boost *= 2.0;
    if (collins > 0)
        boost *= 1.0 + 0.4 * double(std::min<qint64>(collins, 5));
    if (!tag.empty())
        boost *= (tag.find("zk") != std::string::npos || tag.find("gk") != std::string::npos) ? 2.0 : 1.5;
    return score / boost;
}

std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

bool readHeadwords(BuildContext &context, std::vector<Headword> &out)
{
    Statement select = context.prepare("SELECT id, word, translation, collins, oxford, tag, bnc, frq FROM words");
    if (!select)
        return false;
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        Headword headword;
        headword.id = sqlite3_column_int64(select.get(), 0);
        headword.word = columnText(select.get(), 1);
        headword.key = lexiconKey(QString::fromStdString(headword.word)).toStdString();
        headword.translation = columnText(select.get(), 2);
        headword.score = scoreOf(sqlite3_column_int64(select.get(), 3), sqlite3_column_int64(select.get(), 4) > 0,
                                 columnText(select.get(), 5), sqlite3_column_int64(select.get(), 6),
                                 sqlite3_column_int64(select.get(), 7));
        out.push_back(std::move(headword));
    }
    if (step != SQLITE_DONE)
        return context.failSql("SELECT FROM words");
    // Ties: shorter first, then by key, then the lower-case spelling first.
    std::sort(out.begin(), out.end(), [](const Headword &a, const Headword &b) {
        if (a.score != b.score)
            return a.score < b.score;
        if (a.key.size() != b.key.size())
            return a.key.size() < b.key.size();
        if (a.key != b.key)
            return a.key < b.key;
        return a.word > b.word;
    });
    return true;
}

bool writeLexicon(BuildContext &context, const std::vector<Headword> &headwords)
{
    if (!context.exec("CREATE TABLE lexicon (pos INTEGER PRIMARY KEY, id INTEGER NOT NULL, key TEXT NOT NULL, word TEXT NOT NULL)"))
        return false;
    Statement insert = context.prepare("INSERT INTO lexicon (pos, id, key, word) VALUES (?1, ?2, ?3, ?4)");
    if (!insert)
        return false;
    for (std::size_t pos = 0; pos < headwords.size(); ++pos) {
        const Headword &headword = headwords[pos];
        sqlite3_bind_int64(insert.get(), 1, qint64(pos));
        sqlite3_bind_int64(insert.get(), 2, headword.id);
        if (!bindText(insert.get(), 3, headword.key) || !bindText(insert.get(), 4, headword.word)
            || sqlite3_step(insert.get()) != SQLITE_DONE)
            return context.failSql("INSERT INTO lexicon");
        sqlite3_reset(insert.get());
    }
    return context.exec("CREATE INDEX lexicon_by_key ON lexicon (key, word, id)");
}

std::size_t nextCodePoint(const std::string &text, std::size_t at)
{
    ++at;
    while (at < text.size() && (std::uint8_t(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// The ten best completions of every prefix that has more matches than a
// range scan should read.
bool writeSuggestions(BuildContext &context, const std::vector<Headword> &headwords)
{
    if (!context.exec("CREATE TABLE suggest_top (prefix TEXT PRIMARY KEY, words TEXT NOT NULL) WITHOUT ROWID"))
        return false;
    Statement insert = context.prepare("INSERT INTO suggest_top (prefix, words) VALUES (?1, ?2)");
    if (!insert)
        return false;

    std::vector<std::uint32_t> byKey(headwords.size());
    for (std::size_t i = 0; i < byKey.size(); ++i)
        byKey[i] = std::uint32_t(i);
    std::stable_sort(byKey.begin(), byKey.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return headwords[a].key < headwords[b].key; });

    std::string previousKey;
    std::vector<std::uint32_t> range;
    std::vector<std::uint32_t> chosen;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        const std::string &key = headwords[byKey[i]].key;
        for (std::size_t end = nextCodePoint(key, 0); end <= key.size(); end = nextCodePoint(key, end)) {
            const std::string_view prefix(key.data(), end);
            // Each prefix once: at the first key (in key order) that has it.
            const bool seen = previousKey.size() >= end && std::string_view(previousKey.data(), end) == prefix;
            if (!seen) {
                const auto last = std::partition_point(byKey.begin() + std::ptrdiff_t(i), byKey.end(), [&](std::uint32_t pos) {
                    return headwords[pos].key.compare(0, end, prefix) == 0;
                });
                // Longer prefixes of this key match fewer words still.
                if (last - (byKey.begin() + std::ptrdiff_t(i)) <= suggestScanLimit)
                    break;
                range.assign(byKey.begin() + std::ptrdiff_t(i), last);
                std::sort(range.begin(), range.end());
                chosen.clear();
                // The prefix itself, when it is a word, comes first; one
                // spelling per key.
                for (const std::uint32_t pos : range) {
                    if (headwords[pos].key.size() == end) {
                        chosen.push_back(pos);
                        break;
                    }
                }
                for (const std::uint32_t pos : range) {
                    if (chosen.size() >= std::size_t(suggestLimit))
                        break;
                    const bool duplicate = std::any_of(chosen.begin(), chosen.end(), [&](std::uint32_t taken) {
                        return headwords[taken].key == headwords[pos].key;
                    });
                    if (!duplicate)
                        chosen.push_back(pos);
                }
                std::string joined;
                for (const std::uint32_t pos : chosen) {
                    if (!joined.empty())
                        joined.push_back(suggestSeparator);
                    joined += headwords[pos].word;
                }
                if (!bindText(insert.get(), 1, prefix) || !bindText(insert.get(), 2, joined)
                    || sqlite3_step(insert.get()) != SQLITE_DONE)
                    return context.failSql("INSERT INTO suggest_top");
                sqlite3_reset(insert.get());
            }
            if (end >= key.size())
                break;
        }
        previousKey = key;
    }
    return true;
}

// Symmetric-delete index over the most common plain words.
bool writeSpelling(BuildContext &context, const std::vector<Headword> &headwords)
{
    if (!context.exec("CREATE TABLE spelling_deletes (hash INTEGER NOT NULL, pos INTEGER NOT NULL,"
                      " PRIMARY KEY (hash, pos)) WITHOUT ROWID"))
        return false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    std::unordered_map<std::string, bool> seen;
    std::vector<std::string> variants;
    std::size_t taken = 0;
    for (std::size_t pos = 0; pos < headwords.size() && taken < spellingWordCount; ++pos) {
        const Headword &headword = headwords[pos];
        if (headword.score >= unrankedScore)
            break;
        if (!isSpellingKey(headword.key) || !seen.emplace(headword.key, true).second)
            continue;
        ++taken;
        deletionVariants(headword.key, spellingDistanceFor(headword.key.size()), variants);
        for (const std::string &variant : variants)
            rows.emplace_back(spellingHash(variant), std::uint32_t(pos));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    Statement insert = context.prepare("INSERT INTO spelling_deletes (hash, pos) VALUES (?1, ?2)");
    if (!insert)
        return false;
    for (const auto &[hash, pos] : rows) {
        sqlite3_bind_int64(insert.get(), 1, qint64(hash));
        sqlite3_bind_int64(insert.get(), 2, qint64(pos));
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            return context.failSql("INSERT INTO spelling_deletes");
        sqlite3_reset(insert.get());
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
        int index = 1;
        bool bound = bindText(insert.get(), index++, text);
        if (withCount)
            bound = bound && sqlite3_bind_int64(insert.get(), index++, qint64(list->size())) == SQLITE_OK;
        bound = bound && sqlite3_bind_blob(insert.get(), index, blob.data(), int(blob.size()), SQLITE_STATIC) == SQLITE_OK;
        if (!bound || sqlite3_step(insert.get()) != SQLITE_DONE)
            return context.failSql(insertSql);
        sqlite3_reset(insert.get());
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
    const bool written = writeLexicon(context, headwords) && writeSuggestions(context, headwords)
        && writeSpelling(context, headwords);
    // The future is waited for on every path: it reads `headwords`.
    const ReversePostings postings = reverse.get();
    return written && writeReverse(context, postings);
}
