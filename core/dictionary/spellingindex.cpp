#include "core/dictionary/spellingindex.h"

#include "data/spellingschema.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace {

// One stored array, copied out of the file; false when the part is missing
// or its size is not a whole number of elements.
template<typename T>
bool readPart(sqlite3_stmt *statement, const char *part, std::vector<T> &out)
{
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, part, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return false;
    const auto *data = static_cast<const unsigned char *>(sqlite3_column_blob(statement, 0));
    const auto size = std::size_t(sqlite3_column_bytes(statement, 0));
    if (size % sizeof(T) != 0)
        return false;
    out.resize(size / sizeof(T));
    // Stored little-endian, which is what every machine we build for uses.
    static_assert(std::endian::native == std::endian::little);
    if (size)
        std::memcpy(out.data(), data, size);
    return true;
}

// The walk over the trie: one row of the edit-distance table per depth.
class TrieSearch
{
public:
    TrieSearch(const std::vector<std::uint8_t> &labels, const std::vector<std::uint32_t> &ends,
               const std::vector<std::uint32_t> &terms, std::string_view typed, int bound,
               const std::function<void(std::uint32_t, int)> &found)
        : m_labels(labels)
        , m_ends(ends)
        , m_terms(terms)
        , m_typed(typed)
        , m_bound(bound)
        , m_found(found)
        , m_width(typed.size() + 1)
        , m_rows((typed.size() + std::size_t(bound) + 2) * m_width)
        , m_path(typed.size() + std::size_t(bound) + 2, '\0')
    {
        for (std::size_t j = 0; j < m_width; ++j)
            m_rows[j] = int(j);
    }

    // A word beginning with another letter than the typed one is searched
    // one edit closer: learners rarely get the first letter wrong, and the
    // other first letters hold most of the trie.
    void run()
    {
        const int bound = m_bound;
        for (std::uint32_t child = 1; child < m_ends[0]; child = m_ends[child]) {
            m_bound = char(m_labels[child]) == m_typed.front() ? bound : bound - 1;
            if (m_bound >= 0)
                visit(child, 1);
        }
        m_bound = bound;
    }

private:
    void children(std::uint32_t node, std::size_t depth)
    {
        // A word longer than the typed text by more than the bound is too far.
        if (depth + 1 > m_typed.size() + std::size_t(m_bound))
            return;
        for (std::uint32_t child = node + 1; child < m_ends[node]; child = m_ends[child])
            visit(child, depth + 1);
    }

    void visit(std::uint32_t node, std::size_t depth)
    {
        const char letter = char(m_labels[node]);
        m_path[depth - 1] = letter;
        const int *previous = &m_rows[(depth - 1) * m_width];
        int *row = &m_rows[depth * m_width];
        row[0] = int(depth);
        int smallest = row[0];
        // Only cells within the bound of the diagonal can be within the
        // bound; the others are left at bound + 1.
        const int over = m_bound + 1;
        const std::size_t from = depth > std::size_t(m_bound) ? depth - std::size_t(m_bound) : 1;
        const std::size_t to = std::min(m_width - 1, depth + std::size_t(m_bound));
        if (from > 1)
            row[from - 1] = over;
        for (std::size_t j = from; j <= to; ++j) {
            int value = previous[j - 1] + (m_typed[j - 1] == letter ? 0 : 1);
            value = std::min(value, previous[j] + 1);
            value = std::min(value, row[j - 1] + 1);
            if (depth > 1 && j > 1 && m_typed[j - 2] == letter && m_typed[j - 1] == m_path[depth - 2])
                value = std::min(value, m_rows[(depth - 2) * m_width + j - 2] + 1);
            value = std::min(value, over);
            row[j] = value;
            smallest = std::min(smallest, value);
        }
        for (std::size_t j = to + 1; j < m_width; ++j)
            row[j] = over;
        if (m_terms[node] && row[m_width - 1] <= m_bound)
            m_found(m_terms[node] - 1, row[m_width - 1]);
        if (smallest <= m_bound)
            children(node, depth);
    }

    const std::vector<std::uint8_t> &m_labels;
    const std::vector<std::uint32_t> &m_ends;
    const std::vector<std::uint32_t> &m_terms;
    std::string_view m_typed;
    int m_bound;
    const std::function<void(std::uint32_t, int)> &m_found;
    std::size_t m_width;
    std::vector<int> m_rows;
    std::string m_path;
};

} // namespace

std::unique_ptr<const SpellingIndex> SpellingIndex::read(const QString &path)
{
    // A connection of its own: the index is copied out once, and its pages
    // are unmapped again when the connection closes.
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    auto index = std::make_unique<SpellingIndex>();
    bool read = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA mmap_size = 1073741824; PRAGMA cache_size = 16", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT data FROM spelling_index WHERE part = ?1", -1, &statement, nullptr) == SQLITE_OK;
    read = read && readPart(statement, "labels", index->m_labels) && readPart(statement, "ends", index->m_ends)
        && readPart(statement, "terms", index->m_terms) && readPart(statement, "keys", index->m_keys)
        && readPart(statement, "costs", index->m_costs) && readPart(statement, "sounds", index->m_sounds);
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    if (!read)
        return nullptr;
    // Checked once, so the walks need no checks: every subtree ends after
    // its node and inside the trie, every word is a key, every key ends.
    const std::size_t nodes = index->m_labels.size();
    const std::size_t words = index->m_costs.size();
    if (nodes == 0 || index->m_ends.size() != nodes || index->m_terms.size() != nodes)
        return nullptr;
    for (std::size_t node = 0; node < nodes; ++node) {
        if (index->m_ends[node] <= node || index->m_ends[node] > nodes || index->m_terms[node] > words)
            return nullptr;
    }
    index->m_keyStarts.reserve(words);
    std::size_t start = 0;
    for (std::size_t at = 0; at < index->m_keys.size(); ++at) {
        if (index->m_keys[at] == '\0') {
            index->m_keyStarts.push_back(std::uint32_t(start));
            start = at + 1;
        }
    }
    if (index->m_keyStarts.size() != words || start != index->m_keys.size())
        return nullptr;
    for (const std::uint64_t sound : index->m_sounds) {
        if ((sound >> 32) >= words)
            return nullptr;
    }
    return index;
}

std::string_view SpellingIndex::spelling(std::uint32_t word) const
{
    return std::string_view(m_keys.data() + m_keyStarts[word]);
}

std::string SpellingIndex::key(std::uint32_t word) const
{
    return SpellingSchema::asciiLower(spelling(word));
}

double SpellingIndex::cost(std::uint32_t word) const
{
    return double(m_costs[word]) / SpellingSchema::costScale;
}

std::int64_t SpellingIndex::find(std::string_view key) const
{
    std::uint32_t node = 0;
    for (const char letter : key) {
        std::uint32_t child = node + 1;
        while (child < m_ends[node] && char(m_labels[child]) != letter)
            child = m_ends[child];
        if (child >= m_ends[node])
            return -1;
        node = child;
    }
    return m_terms[node] ? std::int64_t(m_terms[node]) - 1 : -1;
}

void SpellingIndex::search(std::string_view typed, int bound, const std::function<void(std::uint32_t, int)> &found) const
{
    TrieSearch(m_labels, m_ends, m_terms, typed, bound, found).run();
}

void SpellingIndex::soundsLike(std::string_view typed, std::size_t limit, std::vector<std::uint32_t> &out) const
{
    out.clear();
    const std::string sound = SpellingSchema::soundKey(typed);
    if (sound.size() < 2)
        return;
    // Stored as (hash, word) pairs of 32 bits: the hash is the low half.
    const std::uint32_t hash = SpellingSchema::soundHash(sound);
    const auto first = std::partition_point(m_sounds.begin(), m_sounds.end(),
                                            [&](std::uint64_t pair) { return std::uint32_t(pair) < hash; });
    for (auto at = first; at != m_sounds.end() && std::uint32_t(*at) == hash && out.size() < limit; ++at)
        out.push_back(std::uint32_t(*at >> 32));
}

std::size_t SpellingIndex::memoryBytes() const
{
    return m_labels.size() + 4 * (m_ends.size() + m_terms.size() + m_keyStarts.size()) + m_keys.size()
        + 2 * m_costs.size() + 8 * m_sounds.size();
}
