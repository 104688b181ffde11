#pragma once

#include "dictionarybuilder.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <memory>
#include <optional>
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

// A BLOB value for BuildContext::run (a string view binds as text).
struct Blob
{
    std::string_view bytes;
};

// Binds one value to ?index of a statement; the bound text must live until
// the statement has run.
inline bool bindValue(sqlite3_stmt *statement, int index, std::string_view text)
{
    return sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC) == SQLITE_OK;
}
inline bool bindValue(sqlite3_stmt *statement, int index, const char *text)
{
    return bindValue(statement, index, std::string_view(text));
}
inline bool bindValue(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}
inline bool bindValue(sqlite3_stmt *statement, int index, qint64 number)
{
    return sqlite3_bind_int64(statement, index, number) == SQLITE_OK;
}
// NULL when there is no number.
inline bool bindValue(sqlite3_stmt *statement, int index, std::optional<qint64> number)
{
    return number ? bindValue(statement, index, *number) : sqlite3_bind_null(statement, index) == SQLITE_OK;
}
inline bool bindValue(sqlite3_stmt *statement, int index, Blob blob)
{
    return sqlite3_bind_blob(statement, index, blob.bytes.data(), int(blob.bytes.size()), SQLITE_STATIC) == SQLITE_OK;
}

// Calls `line` for every line of `text`, without its line end, until it
// returns false; false then.
template<typename Function>
bool forEachLine(std::string_view text, Function line)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view current = text.substr(0, end);
        if (!current.empty() && current.back() == '\r')
            current.remove_suffix(1);
        if (!line(current))
            return false;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return true;
}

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
    // Binds `values` to ?1, ?2, … of `statement`, runs it and readies it
    // for the next row; `what` names it in the message when that fails.
    template<typename... Values>
    bool run(const Statement &statement, const char *what, const Values &...values)
    {
        int index = 0;
        const bool done = (bindValue(statement.get(), ++index, values) && ...)
            && sqlite3_step(statement.get()) == SQLITE_DONE;
        sqlite3_reset(statement.get());
        return done || failSql(what);
    }
    // The whole of the file at `path`, or false and the reason.
    bool open(InputText &input, const QString &path)
    {
        QString error;
        return input.open(path, &error) || fail(error);
    }
};
