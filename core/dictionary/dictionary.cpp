/*
 * Opens the dictionary file read-only and accepts it only when its meta table holds the expected
 * schema version and a word count that is not negative. The outcome is kept as a status, which
 * decides the warning text and whether openPinnedReader opens further connections. The shared
 * connection is closed on failure and in the destructor; pinned readers belong to their callers.
 */
#include "core/dictionary/dictionary.h"

#include <QDebug>
#include <QFileInfo>

#include <optional>
#include <sqlite3.h>

namespace {

// The value stored under `key` in the meta table; nullopt when the table or
// the key is missing or the file is not a database.
std::optional<QString> metaValue(sqlite3 *db, const char *key)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = ?1", -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    std::optional<QString> value;
    if (sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        // The text is fetched before its byte count, since sqlite3_column_text may convert the
        // value and change its length.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        if (text)
            value = QString::fromUtf8(text, sqlite3_column_bytes(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
}

} // namespace

Dictionary::Dictionary(const QString &path)
{
    const QFileInfo file(path);
    m_path = file.absoluteFilePath();
    if (!file.exists()) {
        m_status = Status::Missing;
        return;
    }
    // Damaged until proved otherwise: each early return below leaves this status in place.
    m_status = Status::Damaged;
    if (!file.isFile())
        return;
    const QByteArray nativePath = QFile::encodeName(file.absoluteFilePath());
    if (sqlite3_open_v2(nativePath.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, so it must still be
        // closed.
        close();
        return;
    }
    // Pages are read straight from the mapped file: no copies, no cache warm-up.
    sqlite3_exec(m_db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);

    // Opening does not check the file's contents, so a file that is no database is noticed here,
    // as missing values.
    const std::optional<QString> version = metaValue(m_db, DictionarySchema::metaSchemaVersion);
    const std::optional<QString> count = metaValue(m_db, DictionarySchema::metaWordCount);
    bool countOk = false;
    const qint64 words = count ? count->trimmed().toLongLong(&countOk) : 0;
    if (!version || version->trimmed() != QString::number(schemaVersion) || !countOk || words < 0) {
        qWarning("Quivera.Core: the dictionary file is damaged or of an unknown schema");
        close();
        return;
    }
    m_wordCount = words;
    m_status = Status::Ready;
}

sqlite3 *Dictionary::openPinnedReader() const
{
    if (!isReady())
        return nullptr;
    sqlite3 *db = nullptr;
    const QByteArray nativePath = QFile::encodeName(m_path);
    // BEGIN takes no lock by itself; the first read starts the read transaction, which then stays
    // open on this connection.
    if (sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "PRAGMA mmap_size = 1073741824; PRAGMA query_only = 1; BEGIN", nullptr, nullptr, nullptr)
               != SQLITE_OK) {
        qWarning("Quivera.Core: cannot open a reader of the dictionary: %s", db ? sqlite3_errmsg(db) : "open failed");
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

Dictionary::~Dictionary()
{
    close();
}

void Dictionary::close()
{
    // With sqlite3_close_v2, a connection that still has unfinalised statements lives on until the
    // last of them is finalised.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QString Dictionary::warning() const
{
    switch (m_status) {
    case Status::Ready:
        return {};
    case Status::Missing:
        return QStringLiteral("未找到词库文件，查词功能暂不可用。请重新安装奎薇查词。");
    case Status::Damaged:
        break;
    }
    return QStringLiteral("词库文件已损坏，查词功能暂不可用。请重新安装奎薇查词。");
}
