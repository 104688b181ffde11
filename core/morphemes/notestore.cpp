/*
 * Reads and writes the mnemonic_notes table, each method opening its own StudyDatabase session.
 * Words are trimmed and lower-cased both when stored and when looked up; the two sides must keep
 * the same normalisation or saved notes stop being found. The reading methods turn a MethodError
 * into empty results, while save lets it reach the caller.
 */
#include "core/morphemes/notestore.h"

#include "core/methodtable.h"
#include "core/store/studydatabase.h"

#include <QDateTime>
#include <QUuid>

NoteStore::NoteStore(StudyDatabase &database)
    : m_database(database)
{
}

J::Array NoteStore::notes(const QString &word)
{
    J::Array notes;
    try {
        StudyDatabase::Session session(m_database);
        // rowid settles ties between notes with an equal created_at. firstTexts sorts by the same
        // two columns, so the text it picks is that of the first note listed here.
        StudyStatement &query = session.statement(
            "SELECT id, note_type, text FROM mnemonic_notes WHERE word = ?1 ORDER BY created_at, rowid");
        query.bind(1, word.trimmed().toLower());
        while (query.next()) {
            notes.append(J(J::Object{
                {QStringLiteral("id"), query.text(0)},
                {QStringLiteral("noteType"), query.text(1)},
                {QStringLiteral("text"), query.text(2)},
                {QStringLiteral("cloudId"), QString()},
                {QStringLiteral("origin"), QStringLiteral("local")},
            }));
        }
    } catch (const MethodError &) {
        // An unusable store has no notes to show; saving says why.
        return {};
    }
    return notes;
}

QStringList NoteStore::firstTexts(const QStringList &words)
{
    QStringList texts;
    texts.reserve(words.size());
    try {
        StudyDatabase::Session session(m_database);
        StudyStatement &query = session.statement(
            "SELECT text FROM mnemonic_notes WHERE word = ?1 ORDER BY created_at, rowid LIMIT 1");
        // One prepared statement serves all the words, so it is reset before each new bind. A word
        // without notes still appends an empty text, which keeps the result aligned with `words`
        // by index.
        for (const QString &word : words) {
            query.reset().bind(1, word.trimmed().toLower());
            texts.append(query.next() ? query.text(0) : QString());
        }
    } catch (const MethodError &) {
        // An unusable store has no notes to show.
        return QStringList(words.size());
    }
    return texts;
}

void NoteStore::save(const QString &word, const Note &note)
{
    // Seconds since 2001-01-01T00:00:00Z, as every study record keeps time.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    const QString id = note.id.trimmed().isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                   : note.id.trimmed();
    // Parameter 5 fills both timestamps on insert, but a conflict changes only updated_at, so an
    // edited note keeps its place in the created_at order.
    StudyDatabase::Session session(m_database);
    // A note of another word never takes over an id.
    session.statement("INSERT INTO mnemonic_notes (id, word, note_type, text, created_at, updated_at)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?5)"
                      " ON CONFLICT(id) DO UPDATE SET note_type = excluded.note_type, text = excluded.text,"
                      "  updated_at = excluded.updated_at WHERE word = excluded.word")
        .bind(1, id)
        .bind(2, word.trimmed().toLower())
        .bind(3, note.noteType)
        .bind(4, note.text)
        .bind(5, now)
        .run();
}
