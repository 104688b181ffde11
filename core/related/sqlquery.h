#pragma once

#include <QByteArrayView>
#include <QString>

#include <sqlite3.h>

// One prepared statement over the dictionary, finalised when it goes. A
// statement that failed to prepare (no dictionary, a table missing from an
// older file) simply yields no rows, so every reader degrades to "nothing".
class SqlQuery
{
public:
    SqlQuery(sqlite3 *db, const char *sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
    }
    ~SqlQuery() { sqlite3_finalize(m_statement); }
    SqlQuery(const SqlQuery &) = delete;
    SqlQuery &operator=(const SqlQuery &) = delete;

    bool isValid() const { return m_statement != nullptr; }

    // Starts over with new parameters.
    SqlQuery &reset()
    {
        if (m_statement) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
        return *this;
    }
    SqlQuery &bind(int index, const QString &text)
    {
        if (m_statement) {
            const QByteArray utf8 = text.toUtf8();
            sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    SqlQuery &bind(int index, qint64 value)
    {
        if (m_statement)
            sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    bool next() { return m_statement && sqlite3_step(m_statement) == SQLITE_ROW; }

    QString text(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    // The column's bytes in place: valid until the statement steps or resets.
    QByteArrayView blob(int column) const
    {
        return {static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                qsizetype(sqlite3_column_bytes(m_statement, column))};
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};
