/*
 * Ranks, for each single character and adjacent pair found in the translations, the words that
 * answer it best, and stores the lists in reverse_ranked. Words are loaded in id order, so a
 * word's index in the vector is its id throughout. Worker threads turn separate ranges of words
 * into postings, which are then merged and sorted by gram and position. Each gram's group is
 * finally re-ranked with a charge for inflected forms, cut to a limit and written as one row. The
 * words table must be filled first.
 */
#include "tables_reverse.h"

#include "buildcontext.h"
#include "lexiconschema.h"
#include "ranking.h"
#include "reverserank.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using namespace LexiconSchema;

struct RankedWord
{
    std::string translation;
    // The word's own share of the cost, the same for every gram; the fit for a gram is added to
    // it. Lower costs rank first.
    double cost = 0;
    // Positions of the headwords (one key, several spellings) this word is
    // an inflected form of.
    std::vector<std::uint32_t> lemmas;
};

// SQL NULL reads as an empty string. The text is fetched before its size, so the byte count refers
// to the UTF-8 form.
std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

// Works in two passes, since a lemma may stand later in the table than its inflected forms: the
// first collects words and keys, the second resolves lemma names to positions.
bool readWords(BuildContext &context, std::vector<RankedWord> &out)
{
    Statement select = context.prepare(
        "SELECT id, word, key, translation, tag, exchange, collins, oxford, bnc, frq FROM words ORDER BY id");
    if (!select)
        return false;
    std::unordered_map<std::string, std::vector<std::uint32_t>> byKey;
    std::vector<std::string> lemmas;
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        // Positions are stored in place of ids, so a gap in the ids would make every later entry
        // point at the wrong word.
        if (sqlite3_column_int64(select.get(), 0) != qint64(out.size()))
            return context.fail(QStringLiteral("写入词典数据库失败：词条编号不连续。"));
        const std::string word = columnText(select.get(), 1);
        std::string key = columnText(select.get(), 2);
        RankedWord ranked;
        ranked.translation = columnText(select.get(), 3);
        const double usefulness = Ranking::score(sqlite3_column_int64(select.get(), 6), sqlite3_column_int64(select.get(), 7) > 0,
                                                 columnText(select.get(), 4), sqlite3_column_int64(select.get(), 8),
                                                 sqlite3_column_int64(select.get(), 9));
        ranked.cost = ReverseRank::wordCost(word, ranked.translation, usefulness);
        const std::string exchange = columnText(select.get(), 5);
        std::string lemma = QString::fromStdString(std::string(ReverseRank::lemmaOf(exchange))).toLower().toStdString();
        // A word that is its own lemma gets an empty name, meaning none, so it is never charged as
        // its own inflection. The comparison has to come before key is moved into the map below.
        lemmas.push_back(lemma == key ? std::string() : std::move(lemma));
        byKey[std::move(key)].push_back(std::uint32_t(out.size()));
        out.push_back(std::move(ranked));
    }
    // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means that all rows were read.
    if (step != SQLITE_DONE)
        return context.failSql("SELECT FROM words");
    for (std::size_t pos = 0; pos < out.size(); ++pos) {
        if (lemmas[pos].empty())
            continue;
        // A lemma that is not itself a headword leaves the list empty, so the word is never
        // charged for it.
        if (const auto found = byKey.find(lemmas[pos]); found != byKey.end())
            out[pos].lemmas = found->second;
    }
    return true;
}

// One word under one gram: how well it answers the gram as a query.
// 16 bytes: there are millions.
struct Posting
{
    std::uint64_t gram; // one code point, or two in the high and low halves
    std::uint32_t item; // the position shifted left once, the low bit set for an exact match
    float cost;

    // Position 5 is item 11 when exact and 10 when not. Ordering by item therefore also orders by
    // position, and positions must fit in 31 bits.
    std::uint32_t pos() const { return item >> 1; }
};

// The postings of words [from, to): every gram of their senses, with the
// word's fit for it.
std::vector<Posting> collect(const std::vector<RankedWord> &words, std::size_t from, std::size_t to)
{
    std::vector<Posting> postings;
    // A set, so a gram that recurs in a word's senses gives that word at most one posting.
    std::unordered_set<std::uint64_t> grams;
    for (std::size_t pos = from; pos < to; ++pos) {
        const RankedWord &word = words[pos];
        if (word.translation.empty())
            continue;
        const std::vector<Sense> senses = senseList(QString::fromStdString(word.translation));
        grams.clear();
        for (const Sense &sense : senses) {
            for (const std::u32string &run : sense.runs) {
                // A run of three characters abc gives a, b, c, ab and bc. Pairs never cross from
                // one run to the next.
                for (std::size_t i = 0; i < run.size(); ++i) {
                    grams.insert(std::uint64_t(run[i]));
                    if (i + 1 < run.size())
                        grams.insert((std::uint64_t(run[i]) << 32) | run[i + 1]);
                }
            }
        }
        for (const std::uint64_t gram : grams) {
            std::u32string query(1, char32_t(gram & 0xFFFFFFFFu));
            if (gram >> 32)
                query.insert(query.begin(), char32_t(gram >> 32));
            // The gram is tried as a query against all senses of the word, not just the one it
            // came from. Without a fit the word is not listed under it.
            const std::optional<ReverseRank::Fit> fit = ReverseRank::bestFit(query, senses);
            if (fit)
                postings.push_back({gram, (std::uint32_t(pos) << 1) | (fit->exact ? 1u : 0u), float(fit->cost + word.cost)});
        }
    }
    return postings;
}

// An empty high half marks a single character; otherwise it holds the first of the two.
std::string gramText(std::uint64_t gram)
{
    std::u32string text(1, char32_t(gram & 0xFFFFFFFFu));
    if (gram >> 32)
        text.insert(text.begin(), char32_t(gram >> 32));
    return QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
}

} // namespace

bool buildReverseRanking(BuildContext &context)
{
    std::vector<RankedWord> words;
    if (!readWords(context, words))
        return false;

    // Parsing every translation is the bulk of the work: a few threads.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 3);
    // The tasks hold a reference to words, which must not change while they run. Futures from
    // std::async wait in their destructor, and parts is destroyed before words, so the reference
    // holds on early exits too.
    std::vector<std::future<std::vector<Posting>>> parts;
    for (std::size_t t = 0; t < threads; ++t) {
        // Multiplying before dividing makes the ranges meet exactly: 10 words on 3 threads give
        // 0–3, 3–6 and 6–10.
        parts.push_back(std::async(std::launch::async, collect, std::cref(words), words.size() * t / threads,
                                   words.size() * (t + 1) / threads));
    }
    std::vector<std::vector<Posting>> collected;
    std::size_t count = 0;
    for (auto &part : parts) {
        collected.push_back(part.get());
        count += collected.back().size();
    }
    std::vector<Posting> postings;
    postings.reserve(count);
    for (std::vector<Posting> &some : collected) {
        postings.insert(postings.end(), some.begin(), some.end());
        // Swapping with an empty vector frees the memory at once, where clear() would keep it and
        // hold two copies of the postings.
        std::vector<Posting>().swap(some);
    }
    // Brings equal grams together and puts positions in ascending order within each, which the
    // binary search for lemmas below relies on. It also removes the arbitrary order left by the
    // hash set.
    std::sort(postings.begin(), postings.end(),
              [](const Posting &a, const Posting &b) { return a.gram != b.gram ? a.gram < b.gram : a.item < b.item; });

    if (!context.exec("CREATE TABLE reverse_ranked (id INTEGER PRIMARY KEY, gram TEXT NOT NULL UNIQUE,"
                      " count INTEGER NOT NULL, items BLOB NOT NULL)"))
        return false;
    Statement insert = context.prepare("INSERT INTO reverse_ranked (gram, count, items) VALUES (?1, ?2, ?3)");
    if (!insert)
        return false;
    // In text order, as the index wants them.
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> groups;
    // Groups are index ranges into postings, which must not be reordered from here on.
    for (std::size_t begin = 0; begin < postings.size();) {
        std::size_t end = begin;
        while (end < postings.size() && postings[end].gram == postings[begin].gram)
            ++end;
        groups.push_back({gramText(postings[begin].gram), {begin, end}});
        begin = end;
    }
    // Numeric order puts all single characters before the pairs, while text order places a pair
    // among those sharing its first character.
    std::sort(groups.begin(), groups.end());

    std::vector<std::pair<float, std::uint32_t>> ranked;
    std::string blob;
    for (const auto &[text, range] : groups) {
        const auto first = postings.begin() + std::ptrdiff_t(range.first);
        const auto last = postings.begin() + std::ptrdiff_t(range.second);
        ranked.clear();
        for (auto at = first; at != last; ++at) {
            float cost = at->cost;
            const std::vector<std::uint32_t> &lemmas = words[at->pos()].lemmas;
            // The charge applies only if a lemma is listed under this same gram; otherwise the
            // inflected form stands in for it at its plain cost.
            const bool lemmaListed = std::any_of(lemmas.begin(), lemmas.end(), [&](std::uint32_t lemma) {
                // binary_search calls the comparison with the posting on either side, depending on
                // the step, so the type of the first argument decides which way to compare.
                return std::binary_search(first, last, lemma, [](const auto &a, const auto &b) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Posting>)
                        return a.pos() < b;
                    else
                        return a < b.pos();
                });
            });
            if (lemmaListed)
                cost += float(ReverseRank::inflectionCost);
            ranked.emplace_back(cost, at->item);
        }
        const std::size_t kept = std::min(ranked.size(), std::size_t(ReverseRank::rankedLimit));
        // Only the kept front part needs sorting. Equal costs fall back to the item, so the lower
        // position comes first.
        std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(kept), ranked.end());
        blob.clear();
        for (std::size_t i = 0; i < kept; ++i)
            appendVarint(blob, ranked[i].second);
        // The count is that of all matching words, so it can exceed the number of items in the
        // blob.
        if (!context.run(insert, "INSERT INTO reverse_ranked", text, qint64(ranked.size()), Blob{blob}))
            return false;
    }
    return true;
}
