#pragma once

#include "core/dictionary/dictionary.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;
class SpellingIndex;

// The lexicon's own read-only connection to the dictionary file, for the
// fast lookup methods: one long read transaction over memory-mapped pages,
// with every statement prepared once. One caller at a time (`Session`).
class Lexicon
{
public:
    enum class Query {
        KeyMatches,      // ?1 key → id, word
        Entry,           // ?1 id → word, phonetic, definition, translation, tag, exchange, collins, oxford, bnc, frq
        SuggestTop,      // ?1 prefix → words
        PrefixScan,      // ?1 from, ?2 to, ?3 limit → id, key, word
        ReverseGram,     // ?1 gram → count, positions
        ReverseSense,    // ?1 sense → positions
        MeaningAt,       // ?1 id → id, word, translation
        Completions,     // ?1 id → words (common words only)
        ReverseRanked,   // ?1 gram → count, items
        Count
    };

    explicit Lexicon(const Dictionary &dictionary);
    ~Lexicon();
    Lexicon(const Lexicon &) = delete;
    Lexicon &operator=(const Lexicon &) = delete;

    // Exclusive use of the connection while it lives. Throws MethodError
    // when the dictionary is unusable.
    class Session
    {
    public:
        explicit Session(Lexicon &lexicon);
        // The prepared statement, reset, ready to bind: callers bind every
        // parameter each time.
        sqlite3_stmt *statement(Query query);
        // The dictionary's spelling index, read on first use; null when the
        // file holds none that is usable.
        const SpellingIndex *spellingIndex();

    private:
        Lexicon &m_lexicon;
        std::unique_lock<std::mutex> m_lock;
    };

private:
    bool open();
    void close();

    const Dictionary &m_dictionary;
    std::mutex m_mutex;
    bool m_tried = false;
    sqlite3 *m_db = nullptr;
    std::array<sqlite3_stmt *, std::size_t(Query::Count)> m_statements{};
    bool m_spellingRead = false;
    std::unique_ptr<const SpellingIndex> m_spelling;
};

// Small helpers over a stepped statement's columns.
namespace LexiconColumns {
QString text(sqlite3_stmt *statement, int column);
// The column's UTF-8 in place: valid until the statement steps or resets.
QByteArrayView view(sqlite3_stmt *statement, int column);
void bind(sqlite3_stmt *statement, int index, const QByteArray &utf8);
} // namespace LexiconColumns
