/*
 * Runs three fixed queries on a small pool of SQLite connections. Each read takes a Lease, which
 * hands it an idle connection or opens a new one up to the limit, binds and steps the prepared
 * statement, and copies the rows out before the Lease gives the connection back. The mutex guards
 * only the pool's lists; a leased connection belongs to one thread.
 */
#include "core/morphemes/morphemereads.h"

#include "core/dictionary/dictionary.h"
#include "core/dictionary/lexicon.h"

#include <sqlite3.h>

namespace {

// The order must match the Query enum, whose values index this array. In the first query a search
// for "POLISH" that finds "Polish" and "polish" takes the lower-case one, as neither is exact.
constexpr const char *querySql[] = {
    "SELECT word, phonetic, translation FROM words WHERE word = ?1 COLLATE NOCASE"
    " ORDER BY word = ?1 DESC, word = lower(?1) DESC, id LIMIT 1",
    "SELECT word FROM words WHERE word >= ?1 COLLATE NOCASE AND word < ?2 COLLATE NOCASE AND tag <> ''"
    " ORDER BY frq = 0, frq LIMIT 3",
    "SELECT other.word, other.note, mine.note FROM resemble_members AS mine"
    " JOIN resemble_members AS other ON other.group_id = mine.group_id"
    " WHERE mine.word = ?1 AND other.word <> ?1 ORDER BY mine.group_id, other.position",
};

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    LexiconColumns::bind(statement, index, text.toUtf8());
}

} // namespace

// As many reads at once as the handbook's families are built on.
constexpr std::size_t connectionLimit = 4;

MorphemeReads::MorphemeReads(const Dictionary &dictionary)
    : m_dictionary(dictionary)
{
}

MorphemeReads::Connection::~Connection()
{
    // Statements go before their database. Finalizing a null pointer does nothing, so slots never
    // prepared need no test.
    for (sqlite3_stmt *statement : statements)
        sqlite3_finalize(statement);
    if (db)
        sqlite3_close_v2(db);
}

MorphemeReads::~MorphemeReads() = default;

void MorphemeReads::closeSpare()
{
    {
        std::lock_guard lock(m_mutex);
        // Only idle connections are closed. With four open and three idle, all three go and the
        // one in use remains; with all four idle, one is kept.
        while (m_connections.size() > 1 && !m_idle.empty()) {
            Connection *spare = m_idle.back();
            m_idle.pop_back();
            std::erase_if(m_connections, [spare](const std::unique_ptr<Connection> &connection) {
                return connection.get() == spare;
            });
        }
    }
    // Someone waiting for a connection may open one now.
    m_returned.notify_all();
}

MorphemeReads::Lease::Lease(MorphemeReads &reads)
    : m_reads(reads)
{
    std::unique_lock lock(reads.m_mutex);
    // A thread must not take a second Lease while it holds one: with the pool full, such threads
    // could wait for each other for ever.
    reads.m_returned.wait(lock, [&reads] {
        return !reads.m_idle.empty() || reads.m_connections.size() < connectionLimit;
    });
    if (!reads.m_idle.empty()) {
        m_connection = reads.m_idle.back();
        reads.m_idle.pop_back();
        return;
    }
    // A file that cannot be opened now will not open later: the connection
    // stays without a database and reads nothing.
    reads.m_connections.push_back(std::make_unique<Connection>());
    m_connection = reads.m_connections.back().get();
    // The new connection already counts towards the limit and is not in the idle list, so the file
    // can be opened without holding up other readers.
    lock.unlock();
    m_connection->db = reads.m_dictionary.openPinnedReader();
}

MorphemeReads::Lease::~Lease()
{
    {
        std::lock_guard lock(m_reads.m_mutex);
        m_reads.m_idle.push_back(m_connection);
    }
    m_reads.m_returned.notify_one();
}

sqlite3_stmt *MorphemeReads::Lease::statement(Query query)
{
    if (!m_connection->db)
        return nullptr;
    sqlite3_stmt *&statement = m_connection->statements[std::size_t(query)];
    // A table missing from an older file leaves the statement null: no rows.
    if (!statement
        && sqlite3_prepare_v3(m_connection->db, querySql[query], -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
               != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset, and headword()
    // stops at its first row.
    if (statement)
        sqlite3_reset(statement);
    return statement;
}

std::optional<MorphemeReads::Headword> MorphemeReads::headword(const QString &word)
{
    Lease lease(*this);
    sqlite3_stmt *query = lease.statement(HeadwordQuery);
    if (!query)
        return std::nullopt;
    bindText(query, 1, word);
    if (sqlite3_step(query) != SQLITE_ROW)
        return std::nullopt;
    return Headword{LexiconColumns::text(query, 0), LexiconColumns::text(query, 1), LexiconColumns::text(query, 2)};
}

QStringList MorphemeReads::phrases(const QString &word)
{
    Lease lease(*this);
    sqlite3_stmt *query = lease.statement(PhrasesQuery);
    QStringList result;
    if (!query)
        return result;
    // "!" directly follows the space in ASCII, so the range holds just what begins with the word
    // and a space: for "give", "give up" is inside and "given" outside.
    bindText(query, 1, word + QLatin1Char(' '));
    bindText(query, 2, word + QLatin1Char('!'));
    while (sqlite3_step(query) == SQLITE_ROW)
        result.append(LexiconColumns::text(query, 0));
    return result;
}

QList<MorphemeReads::GroupMember> MorphemeReads::synonymGroups(const QString &word)
{
    Lease lease(*this);
    sqlite3_stmt *query = lease.statement(SynonymGroupsQuery);
    QList<GroupMember> result;
    if (!query)
        return result;
    bindText(query, 1, word);
    // A word that shares two groups with the one asked about is listed twice, once with each
    // group's notes.
    while (sqlite3_step(query) == SQLITE_ROW)
        result.append({LexiconColumns::text(query, 0), LexiconColumns::text(query, 1), LexiconColumns::text(query, 2)});
    return result;
}
