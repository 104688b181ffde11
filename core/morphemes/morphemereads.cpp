#include "core/morphemes/morphemereads.h"

#include "core/dictionary/dictionary.h"
#include "core/dictionary/lexicon.h"

#include <sqlite3.h>

namespace {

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

MorphemeReads::MorphemeReads(const Dictionary &dictionary)
    : m_dictionary(dictionary)
{
}

MorphemeReads::~MorphemeReads()
{
    for (sqlite3_stmt *statement : m_statements)
        sqlite3_finalize(statement);
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool MorphemeReads::open()
{
    if (!m_tried) {
        m_tried = true;
        m_db = m_dictionary.openPinnedReader();
    }
    return m_db != nullptr;
}

sqlite3_stmt *MorphemeReads::statement(Query query)
{
    if (!open())
        return nullptr;
    sqlite3_stmt *&statement = m_statements[std::size_t(query)];
    // A table missing from an older file leaves the statement null: no rows.
    if (!statement
        && sqlite3_prepare_v3(m_db, querySql[query], -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (statement)
        sqlite3_reset(statement);
    return statement;
}

std::optional<MorphemeReads::Headword> MorphemeReads::headword(const QString &word)
{
    std::lock_guard lock(m_mutex);
    sqlite3_stmt *query = statement(HeadwordQuery);
    if (!query)
        return std::nullopt;
    bindText(query, 1, word);
    if (sqlite3_step(query) != SQLITE_ROW)
        return std::nullopt;
    return Headword{LexiconColumns::text(query, 0), LexiconColumns::text(query, 1), LexiconColumns::text(query, 2)};
}

QStringList MorphemeReads::phrases(const QString &word)
{
    std::lock_guard lock(m_mutex);
    sqlite3_stmt *query = statement(PhrasesQuery);
    QStringList result;
    if (!query)
        return result;
    bindText(query, 1, word + QLatin1Char(' '));
    bindText(query, 2, word + QLatin1Char('!'));
    while (sqlite3_step(query) == SQLITE_ROW)
        result.append(LexiconColumns::text(query, 0));
    return result;
}

QList<MorphemeReads::GroupMember> MorphemeReads::synonymGroups(const QString &word)
{
    std::lock_guard lock(m_mutex);
    sqlite3_stmt *query = statement(SynonymGroupsQuery);
    QList<GroupMember> result;
    if (!query)
        return result;
    bindText(query, 1, word);
    while (sqlite3_step(query) == SQLITE_ROW)
        result.append({LexiconColumns::text(query, 0), LexiconColumns::text(query, 1), LexiconColumns::text(query, 2)});
    return result;
}
