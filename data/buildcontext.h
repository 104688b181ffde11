#pragma once

#include "dictionarybuilder.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <memory>
#include <string_view>

// What the table steps of the builder share: the open database, the inputs,
// the report, and small SQLite helpers. Each table (or group of tables) has
// its own file with one step function taking a BuildContext.

struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Everything one table's step needs: the open database, the inputs, and
// where to count what it skipped.
struct BuildContext
{
    sqlite3 *db = nullptr;
    const DictionarySources &sources;
    BuildReport &report;

    bool fail(const QString &message)
    {
        report.error = message;
        return false;
    }
    bool failSql(const char *what)
    {
        return fail(QStringLiteral("写入词典数据库失败（%1）：%2").arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(db))));
    }
    bool exec(const char *sql)
    {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || failSql(sql);
    }
    Statement prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            failSql(sql);
            sqlite3_finalize(statement);
            return {};
        }
        return Statement(statement);
    }
};

inline bool bindText(sqlite3_stmt *statement, int index, std::string_view text)
{
    return sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC) == SQLITE_OK;
}

// A read-only view of a whole input file: mapped when possible, read otherwise.
class InputText
{
public:
    bool open(const QString &path, QString *error)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("无法读取 %1：%2").arg(path, m_file.errorString());
            return false;
        }
        const qint64 size = m_file.size();
        if (size > 0) {
            if (const uchar *mapped = m_file.map(0, size)) {
                m_view = std::string_view(reinterpret_cast<const char *>(mapped), std::size_t(size));
                return true;
            }
        }
        m_copy = m_file.readAll();
        if (m_file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("无法读取 %1：%2").arg(path, m_file.errorString());
            return false;
        }
        m_view = std::string_view(m_copy.constData(), std::size_t(m_copy.size()));
        return true;
    }
    std::string_view view() const { return m_view; }

private:
    QFile m_file;
    QByteArray m_copy;
    std::string_view m_view;
};
