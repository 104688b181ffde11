#include "core/morphemes/notestore.h"

#include "core/methodtable.h"
#include "core/related/sqlquery.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <sqlite3.h>

namespace {

MethodError storeError()
{
    return MethodError(QStringLiteral("store"), QStringLiteral("本地助记暂时无法保存。"));
}

} // namespace

NoteStore::NoteStore(QString profileFolder)
    : m_folder(std::move(profileFolder))
{
}

NoteStore::~NoteStore()
{
    sqlite3_close(m_db);
}

sqlite3 *NoteStore::open()
{
    if (m_db)
        return m_db;
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return nullptr;
    const QByteArray path = QDir(m_folder).filePath(fileName()).toUtf8();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
            != SQLITE_OK
        || sqlite3_exec(db,
                        "PRAGMA busy_timeout = 3000;"
                        "CREATE TABLE IF NOT EXISTS mnemonic_notes (id TEXT PRIMARY KEY, word TEXT NOT NULL,"
                        " note_type TEXT NOT NULL, text TEXT NOT NULL, created_at REAL NOT NULL, updated_at REAL NOT NULL);"
                        "CREATE INDEX IF NOT EXISTS mnemonic_notes_word ON mnemonic_notes (word);",
                        nullptr, nullptr, nullptr)
            != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    m_db = db;
    return m_db;
}

J::Array NoteStore::notes(const QString &word)
{
    std::lock_guard lock(m_mutex);
    SqlQuery query(open(), "SELECT id, note_type, text FROM mnemonic_notes WHERE word = ?1 ORDER BY created_at, rowid");
    query.bind(1, word.trimmed().toLower());
    J::Array notes;
    while (query.next()) {
        notes.append(J(J::Object{
            {QStringLiteral("id"), query.text(0)},
            {QStringLiteral("noteType"), query.text(1)},
            {QStringLiteral("text"), query.text(2)},
            {QStringLiteral("cloudId"), QString()},
            {QStringLiteral("origin"), QStringLiteral("local")},
        }));
    }
    return notes;
}

void NoteStore::save(const QString &word, const Note &note)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = open();
    if (!db)
        throw storeError();
    // Seconds since 2001-01-01T00:00:00Z, as every profile record keeps time.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    const QString id = note.id.trimmed().isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                   : note.id.trimmed();
    sqlite3_stmt *upsert = nullptr;
    // A note of another word never takes over an id.
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO mnemonic_notes (id, word, note_type, text, created_at, updated_at)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?5)"
                           " ON CONFLICT(id) DO UPDATE SET note_type = excluded.note_type, text = excluded.text,"
                           "  updated_at = excluded.updated_at WHERE word = excluded.word",
                           -1, &upsert, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(upsert);
        throw storeError();
    }
    const QByteArray idText = id.toUtf8();
    const QByteArray wordText = word.trimmed().toLower().toUtf8();
    const QByteArray typeText = note.noteType.toUtf8();
    const QByteArray noteText = note.text.toUtf8();
    sqlite3_bind_text(upsert, 1, idText.constData(), int(idText.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert, 2, wordText.constData(), int(wordText.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert, 3, typeText.constData(), int(typeText.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert, 4, noteText.constData(), int(noteText.size()), SQLITE_STATIC);
    sqlite3_bind_double(upsert, 5, now);
    const int result = sqlite3_step(upsert);
    sqlite3_finalize(upsert);
    if (result != SQLITE_DONE)
        throw storeError();
}
