/*
 * Gathers the words a spelling lookup can offer, gives each a cost and packs them into byte arrays
 * stored as the rows of spelling_index. The words table and lemma_forms must be filled first,
 * since both are read here. collectWords merges headwords and inflected forms into one map, whose
 * keys are then sorted; a key's position in that order is its word number. The trie, display
 * strings, costs and sound list all refer to words by that number, so the sort has to come before
 * any of them is written.
 */
#include "tables_spelling.h"

#include "buildcontext.h"
#include "lexiconschema.h"
#include "ranking.h"
#include "spellingschema.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using SpellingSchema::noHeadword;

struct SpellingWord
{
    std::uint32_t head = noHeadword;
    double score = Ranking::unrankedScore;
};

std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

// Keeps the better (lower) score; a word with an entry keeps its headword.
void offer(std::unordered_map<std::string, SpellingWord> &words, const std::string &key, std::uint32_t head, double score)
{
    if (!LexiconSchema::isSpellingKey(key))
        return;
    // operator[] adds a default entry for a new key, so the first offer and later ones take the
    // same path. The first real headword id stays even if a later offer has a better score.
    SpellingWord &word = words[key];
    if (word.head == noHeadword)
        word.head = head;
    word.score = std::min(word.score, score);
}

// Every key a learner may mean: ranked headwords, then the forms of ranked
// words from the word-form column and from the lemma list.
bool collectWords(BuildContext &context, std::unordered_map<std::string, SpellingWord> &words)
{
    Statement select = context.prepare("SELECT id, key, collins, oxford, tag, bnc, frq, exchange FROM words ORDER BY id");
    if (!select)
        return false;
    // The first (best-ranked) headword of every key, for forms without rank.
    std::unordered_map<std::string, std::uint32_t> headOf;
    headOf.reserve(800000);
    std::unordered_map<std::string, double> lemmaScore;
    std::vector<std::pair<std::string, double>> forms;
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        const auto id = std::uint32_t(sqlite3_column_int64(select.get(), 0));
        const std::string key = columnText(select.get(), 1);
        // Recorded before the rank test, so a form whose own entry is unranked can still find its
        // headword. emplace keeps the first id for a repeated key.
        headOf.emplace(key, id);
        const double score = Ranking::score(sqlite3_column_int64(select.get(), 2), sqlite3_column_int64(select.get(), 3) > 0,
                                            columnText(select.get(), 4), sqlite3_column_int64(select.get(), 5),
                                            sqlite3_column_int64(select.get(), 6));
        if (score >= Ranking::unrankedScore)
            continue;
        offer(words, key, id, score);
        lemmaScore.emplace(key, score);
        // "p:walked/d:walked/i:walking/3:walks": forms after the colons; 0: and 1: name the lemma and the kinds.
        const std::string exchange = columnText(select.get(), 7);
        std::string_view rest(exchange);
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view item = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            // In the example above, "p:walked" yields "walked"; an item such as "0:walk" is passed
            // over, as is one with nothing after its colon.
            if (item.size() > 2 && item[1] == ':' && item[0] != '0' && item[0] != '1')
                forms.emplace_back(QString::fromUtf8(item.substr(2).data(), qsizetype(item.size() - 2)).toLower().toStdString(),
                                   score * SpellingSchema::formFactor);
        }
    }
    // The loop also ends on an SQLite error; only SQLITE_DONE means that all rows were read.
    if (step != SQLITE_DONE)
        return context.failSql("SELECT FROM words");

    Statement lemmas = context.prepare("SELECT lemma, form FROM lemma_forms");
    if (!lemmas)
        return false;
    while ((step = sqlite3_step(lemmas.get())) == SQLITE_ROW) {
        const auto found = lemmaScore.find(columnText(lemmas.get(), 0));
        if (found != lemmaScore.end())
            forms.emplace_back(columnText(lemmas.get(), 1), found->second * SpellingSchema::formFactor);
    }
    if (step != SQLITE_DONE)
        return context.failSql("SELECT FROM lemma_forms");

    // Forms wait until here because headOf is complete only after the whole words table is read: a
    // form's entry may come later than its lemma's.
    for (const auto &[form, score] : forms) {
        const auto head = headOf.find(form);
        offer(words, form, head == headOf.end() ? noHeadword : head->second, score);
    }
    return true;
}

template<typename T>
void appendLittleEndian(std::string &out, T value)
{
    // Shifting gives the same bytes on any host: the 16-bit value 0x0102 becomes 02 01.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(char((std::uint64_t(value) >> (8 * i)) & 0xFF));
}

struct Arrays
{
    std::string labels, ends, terms, keys, costs, sounds;
};

// The trie of the sorted keys in preorder. A node's subtree end is known
// once the keys below it are done, so ends are filled in afterwards.
void writeTrie(const std::vector<std::string> &keys, Arrays &out)
{
    // Node 0 is the root, with no letter and no word. For the keys a, ab, b the nodes after it are
    // a, b (under a) and b, with terms 0 1 2 3 and ends 4 3 3 4.
    std::vector<std::uint8_t> labels{0};
    std::vector<std::uint32_t> terms{0};
    std::vector<std::uint32_t> ends{0};
    // The open path: node index at each depth.
    std::vector<std::uint32_t> path{0};
    // Closes the nodes below the given depth. The root sits at depth 0, so depth + 1 entries stay
    // open; a closed node's end is the index just past its last descendant.
    const auto closeTo = [&](std::size_t depth) {
        while (path.size() > depth + 1) {
            ends[path.back()] = std::uint32_t(labels.size());
            path.pop_back();
        }
    };
    std::string_view previous;
    for (std::size_t word = 0; word < keys.size(); ++word) {
        const std::string_view key(keys[word]);
        std::size_t common = 0;
        while (common < key.size() && common < previous.size() && key[common] == previous[common])
            ++common;
        // Must run before new nodes are added, while labels.size() still marks the end of the old
        // branches. Comparing with the previous key alone is enough because the keys are sorted.
        closeTo(common);
        for (std::size_t depth = common; depth < key.size(); ++depth) {
            path.push_back(std::uint32_t(labels.size()));
            labels.push_back(std::uint8_t(key[depth]));
            terms.push_back(0);
            ends.push_back(0);
        }
        // One-based, so that 0 can mean that no key ends at this node.
        terms[path.back()] = std::uint32_t(word + 1);
        previous = key;
    }
    closeTo(0);
    ends[0] = std::uint32_t(labels.size());
    out.labels.assign(labels.begin(), labels.end());
    for (const std::uint32_t end : ends)
        appendLittleEndian(out.ends, end);
    for (const std::uint32_t term : terms)
        appendLittleEndian(out.terms, term);
}

} // namespace

bool buildSpellingTables(BuildContext &context)
{
    std::unordered_map<std::string, SpellingWord> words;
    words.reserve(300000);
    if (!collectWords(context, words))
        return false;
    std::vector<std::string> keys;
    keys.reserve(words.size());
    for (const auto &entry : words)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());

    Arrays arrays;
    writeTrie(keys, arrays);
    std::vector<std::uint16_t> costs(keys.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sounds;
    sounds.reserve(keys.size());
    Statement spelling = context.prepare("SELECT word FROM words WHERE id = ?1");
    if (!spelling)
        return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const SpellingWord &word = words.at(keys[i]);
        // The key is shown unless the headword differs from it only in ASCII case: a stored
        // "Paris" replaces the key "paris".
        std::string display = keys[i];
        if (word.head != noHeadword) {
            sqlite3_bind_int64(spelling.get(), 1, qint64(word.head));
            if (sqlite3_step(spelling.get()) == SQLITE_ROW) {
                const std::string stored = columnText(spelling.get(), 0);
                if (SpellingSchema::asciiLower(stored) == keys[i])
                    display = stored;
            }
            // Needed before the next bind, which SQLite refuses on a statement still in use; the
            // text was copied out above.
            sqlite3_reset(spelling.get());
        }
        arrays.keys += display;
        arrays.keys.push_back('\0');
        // The floor of 1 keeps the logarithm from going negative, so a score of 1 or less costs 0.
        // The clamp fits the result into 16 bits and the cast drops the fraction.
        const double cost = std::log(std::max(1.0, word.score)) * SpellingSchema::costScale;
        costs[i] = std::uint16_t(std::clamp(cost, 0.0, 65535.0));
        appendLittleEndian(arrays.costs, costs[i]);
        sounds.emplace_back(SpellingSchema::soundHash(SpellingSchema::soundKey(keys[i])), std::uint32_t(i));
    }
    // Words with equal hashes end up side by side, cheapest first. The word number settles ties,
    // so the order does not depend on how the sort treats equals.
    std::sort(sounds.begin(), sounds.end(), [&](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : (costs[a.second] != costs[b.second] ? costs[a.second] < costs[b.second] : a.second < b.second);
    });
    for (const auto &[hash, word] : sounds) {
        // Eight bytes a pair. The word number here is zero-based, unlike the one in terms.
        appendLittleEndian(arrays.sounds, hash);
        appendLittleEndian(arrays.sounds, word);
    }

    if (!context.exec("CREATE TABLE spelling_index (part TEXT PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID"))
        return false;
    Statement insert = context.prepare("INSERT INTO spelling_index (part, data) VALUES (?1, ?2)");
    if (!insert)
        return false;
    const std::pair<const char *, const std::string *> parts[] = {
        {"labels", &arrays.labels}, {"ends", &arrays.ends},   {"terms", &arrays.terms}, {"keys", &arrays.keys},
        {"costs", &arrays.costs},   {"sounds", &arrays.sounds},
    };
    for (const auto &[part, data] : parts) {
        if (!context.run(insert, "INSERT INTO spelling_index", part, Blob{*data}))
            return false;
    }
    return true;
}
