/*
 * Builds the files a test hands over as dictionaries: real SQLite databases with a chosen meta
 * table, or files of arbitrary bytes. The helpers report failure through their bool result alone,
 * so a test has to check it before relying on the file. validMeta gives the rows that
 * writeDatabase stores, and the two warning texts are there to compare against.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include "core/dictionary/dictionary.h"

#include <sqlite3.h>

// Small dictionary files of every shape "initialize" has to judge.
namespace DictionaryFixture {

using Meta = QList<QPair<QString, QString>>;

inline bool exec(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A database with a words table and, unless `withMeta` is false, a meta
// table holding `meta`.
inline bool writeDatabase(const QString &path, const Meta &meta, bool withMeta = true)
{
    // The path must not already hold a words table, since CREATE TABLE would then fail and the
    // result be false.
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it is closed here too;
        // closing null does nothing.
        sqlite3_close(db);
        return false;
    }
    // Fixtures need no durability; skipping fsync keeps the tests quick.
    bool ok = exec(db, "PRAGMA synchronous = OFF")
        && exec(db, "CREATE TABLE words (word TEXT PRIMARY KEY, translation TEXT)")
        && exec(db, "INSERT INTO words VALUES ('apple', 'n. 苹果')");
    if (withMeta)
        ok = ok && exec(db, "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    // Rows need the table: with `withMeta` false and a non-empty `meta`, preparing the insert
    // fails and the result is false. A repeated key breaks the primary key and fails too.
    for (const auto &[key, value] : meta) {
        sqlite3_stmt *statement = nullptr;
        ok = ok && sqlite3_prepare_v2(db, "INSERT INTO meta VALUES (?1, ?2)", -1, &statement, nullptr) == SQLITE_OK;
        const QByteArray k = key.toUtf8();
        const QByteArray v = value.toUtf8();
        ok = ok && sqlite3_bind_text(statement, 1, k.constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_bind_text(statement, 2, v.constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_DONE;
        // After an earlier failure the statement is still null, which finalize accepts. It must
        // run before the close, which refuses while a statement is open.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return ok;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The words table that writeDatabase makes has one row, so validMeta(1) agrees with it and any
// other count does not.
inline Meta validMeta(qint64 wordCount)
{
    return {{"schema_version", QString::number(Dictionary::schemaVersion)}, {"word_count", QString::number(wordCount)}};
}

inline const QString missingWarning = QStringLiteral("未找到词库文件，查词功能暂不可用。请重新安装奎薇查词。");
inline const QString damagedWarning = QStringLiteral("词库文件已损坏，查词功能暂不可用。请重新安装奎薇查词。");

} // namespace DictionaryFixture
