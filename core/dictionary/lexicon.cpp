/*
 * Lends one database connection, with its prepared statements, to one caller at a time. A Session
 * takes the mutex first and then opens the connection if that has not been tried yet, so its
 * constructor either leaves usable statements behind or throws. A Query value is the index into
 * both the SQL table and the array of prepared statements. The spelling index is loaded apart from
 * these, on first request and under the same lock.
 */
#include "core/dictionary/lexicon.h"

#include "core/dictionary/spellingindex.h"
#include "core/methodtable.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// The order must follow Lexicon::Query; the assertion below compares the counts and would not
// notice two swapped entries. Callers read columns by position, so a changed select list shifts
// their column numbers too.
constexpr const char *querySql[] = {
    "SELECT id, word FROM words WHERE key = ?1",
    "SELECT word, phonetic, definition, translation, tag, exchange, collins, oxford, bnc, frq FROM words WHERE id = ?1",
    "SELECT words FROM suggest_top WHERE prefix = ?1",
    "SELECT id, key, word FROM words INDEXED BY words_by_key WHERE key >= ?1 AND key < ?2 LIMIT ?3",
    "SELECT count, positions FROM reverse_grams WHERE gram = ?1",
    "SELECT positions FROM reverse_senses WHERE sense = ?1",
    "SELECT id, word, translation FROM words WHERE id = ?1",
    "SELECT words FROM completions WHERE id = ?1",
    "SELECT count, items FROM reverse_ranked WHERE gram = ?1",
};
static_assert(std::size(querySql) == std::size_t(Lexicon::Query::Count));

MethodError unavailable(const Dictionary &dictionary)
{
    const QString warning = dictionary.warning();
    return MethodError(QStringLiteral("dictionary_unavailable"),
                       warning.isEmpty() ? QStringLiteral("词库暂不可用，请重新安装奎薇查词。") : warning);
}

} // namespace

Lexicon::Lexicon(const Dictionary &dictionary)
    : m_dictionary(dictionary)
{
}

Lexicon::~Lexicon()
{
    close();
}

bool Lexicon::open()
{
    // One attempt per Lexicon: after a failure, later sessions throw at once instead of trying
    // again.
    if (m_tried)
        return m_db != nullptr;
    m_tried = true;
    if (!m_dictionary.isReady())
        return false;
    // The session's mutex serialises the connection.
    m_db = m_dictionary.openPinnedReader();
    bool ok = m_db != nullptr;
    for (std::size_t i = 0; ok && i < m_statements.size(); ++i)
        ok = sqlite3_prepare_v3(m_db, querySql[i], -1, SQLITE_PREPARE_PERSISTENT, &m_statements[i], nullptr) == SQLITE_OK;
    if (!ok) {
        // The message belongs to the connection, so it is read before close() releases it.
        qWarning("Quivera.Core: the dictionary lacks the lexicon tables: %s", m_db ? sqlite3_errmsg(m_db) : "open failed");
        close();
    }
    return ok;
}

void Lexicon::close()
{
    for (sqlite3_stmt *&statement : m_statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

Lexicon::Session::Session(Lexicon &lexicon)
    : m_lexicon(lexicon)
    , m_lock(lexicon.m_mutex)
{
    if (!m_lexicon.open())
        throw unavailable(m_lexicon.m_dictionary);
}

sqlite3_stmt *Lexicon::Session::statement(Query query)
{
    sqlite3_stmt *statement = m_lexicon.m_statements[std::size_t(query)];
    // A reset ends the previous run but keeps its bindings. Each Query has a single statement, so
    // asking for it again restarts a loop still stepping through it.
    sqlite3_reset(statement);
    return statement;
}

const SpellingIndex *Lexicon::Session::spellingIndex()
{
    if (!m_lexicon.m_spellingRead) {
        // Set before the read, so that a null result is remembered as well.
        m_lexicon.m_spellingRead = true;
        m_lexicon.m_spelling = SpellingIndex::read(m_lexicon.m_dictionary.path());
    }
    return m_lexicon.m_spelling.get();
}

namespace LexiconColumns {

QString text(sqlite3_stmt *statement, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(statement, column)) : QString();
}

QByteArrayView view(sqlite3_stmt *statement, int column)
{
    // The text is fetched before its length, because fetching may convert the value and change the
    // byte count.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return data ? QByteArrayView(data, sqlite3_column_bytes(statement, column)) : QByteArrayView();
}

void bind(sqlite3_stmt *statement, int index, const QByteArray &utf8)
{
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace LexiconColumns
