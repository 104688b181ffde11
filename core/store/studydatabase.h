#pragma once

#include "core/methodtable.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <span>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// One step of the study database's schema. A file whose user_version is
// below a step's place in the list (1-based) runs it, in a transaction of its
// own together with the new user_version; a step that fails leaves the file
// as it was before the step.
struct StudySchemaStep
{
    // Statements run in order (sqlite3_exec).
    const char *sql;
    // Optional work in C++ after the statements, on the open transaction;
    // returns false to undo the step.
    bool (*migrate)(sqlite3 *db) = nullptr;
};

// What one category of the user's study records holds: its rows and the
// bytes of their stored text. Each category has a row in the table beside
// the schema steps, with the queries that measure and clear it.
struct StudyCategory
{
    // "contextSentences", "contextQuiz", "mistakes", "spelling", …
    const char *name;
    // One row: count, bytes.
    const char *usageSql;
    // Statements that remove every record of the category.
    const char *clearSql;
};

// The steps and categories the engine ships (studyschema.cpp).
std::span<const StudySchemaStep> studySchemaSteps();
std::span<const StudyCategory> studyCategories();

class StudyStatement;

// The user's study records: one SQLite file in the profile folder, opened
// with the plain C API on first use. Opening creates or upgrades the file.
// Only a file that fails SQLite's own check, or is not ours, is moved aside
// ("study.sqlite3.bad-<time>", with its write-ahead log) and a new one
// started. A full disk, a read-only folder, a busy file or a refused
// permission leave the file where it is: it is read through a read-only
// connection where it can be, every write is refused naming the cause, and
// opening read-write is tried again now and then until it succeeds. The
// one-time warning says which of these happened. A file written by a newer
// engine is left alone and the store is unavailable for the run. Every read
// and write goes through a `Session`, which holds the one connection alone:
// writes never interleave.
class StudyDatabase
{
public:
    static QString fileName() { return QStringLiteral("study.sqlite3"); }
    // PRAGMA application_id of our files ("QVST"): anything else with
    // tables in it is not ours.
    static constexpr int applicationId = 0x51565354;

    explicit StudyDatabase(QString profileFolder, std::span<const StudySchemaStep> steps = studySchemaSteps());
    ~StudyDatabase();
    StudyDatabase(const StudyDatabase &) = delete;
    StudyDatabase &operator=(const StudyDatabase &) = delete;

    QString path() const;
    const QString &profileFolder() const { return m_folder; }
    int schemaVersion() const { return int(m_steps.size()); }

    // Opens the file now when not tried yet; true when it is usable.
    bool open();
    // What opening had to tell the user (a file moved aside, an upgrade that
    // failed, sentences brought over), once; empty afterwards.
    QString takeWarning();

    struct Usage
    {
        qint64 count = 0;
        qint64 bytes = 0;
    };
    // The rows and bytes of a category of `studyCategories()`. Throws
    // MethodError ("invalid_params" for an unknown name, "store" when the
    // file is unusable).
    Usage usage(const QString &category);
    // Removes every record of a category; returns the rows it held.
    qint64 clear(const QString &category);

    // Exclusive use of the connection while it lives; opens the file on
    // first use. Throws MethodError "store" when the file is unusable.
    class Session
    {
    public:
        explicit Session(StudyDatabase &database);
        ~Session();
        Session(const Session &) = delete;
        Session &operator=(const Session &) = delete;

        sqlite3 *handle() const;
        // The statement for `sql`, prepared once per connection, reset and
        // with its bindings cleared.
        StudyStatement &statement(const char *sql);
        // Runs statements without results; throws on failure.
        void exec(const char *sql);
        // The rows changed by the last statement.
        qint64 changes() const;
        // A mark that moves whenever the file may have changed: a write on
        // this connection, or one another connection committed. What was
        // read under an equal mark still holds.
        std::pair<qint64, qint64> changeMark();

    private:
        StudyDatabase &m_database;
        std::unique_lock<std::mutex> m_lock;
    };

    // BEGIN IMMEDIATE … COMMIT on a session; rolled back unless committed.
    // A read transaction (BEGIN) sees one state of the file throughout and
    // spares each statement its own lock; it simply ends when it goes.
    class Transaction
    {
    public:
        enum class Mode { Write, Read };
        explicit Transaction(Session &session, Mode mode = Mode::Write);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        Session &m_session;
        Mode m_mode;
        bool m_done = false;
    };

private:
    enum class Check { Ours, Fresh, Damaged, Foreign, Newer, Circumstance };

    bool openLocked();
    // Opens read-write, or read-only naming the cause; the file's first
    // look waits `checkBusyTimeoutMs` for another program's lock.
    bool openFile(int checkBusyTimeoutMs);
    bool openReadOnly(const QString &cause);
    // Opens the connection; the cause when that failed, else empty.
    QString connectCause(bool readOnly, const char *query = nullptr);
    // studyFailureCause(), or what the folder tells when SQLite's error
    // names no cause.
    QString causeOf(int code, int system) const;
    Check check();
    bool upgrade(int from);
    void disconnect();
    bool moveAside(const QString &why);
    bool unavailable(const QString &message, bool retry);

    QString m_folder;
    std::span<const StudySchemaStep> m_steps;
    std::mutex m_mutex;
    bool m_tried = false;
    sqlite3 *m_db = nullptr;
    // The circumstance that keeps the open file read-only, or that the last
    // failed check or open met.
    QString m_cause;
    bool m_readOnly = false;
    // Opening read-write is tried again after this (steady clock, ms); 0:
    // never, as for a newer file.
    qint64 m_retryAt = 0;
    QString m_unavailable;
    QStringList m_warnings;
    QHash<QByteArray, std::shared_ptr<StudyStatement>> m_statements;
};

// A failure of SQLite, as the store reports it: MethodError "store" with the
// Chinese message, and what SQLite and the system said.
class StudyError : public MethodError
{
public:
    StudyError(int sqliteCode, int systemError, QString message);
    int sqliteCode() const { return m_sqliteCode; }
    int systemError() const { return m_systemError; }

private:
    int m_sqliteCode;
    int m_systemError;
};

// The circumstance a failure of SQLite names, in a few words ("磁盘空间不足");
// empty for a damaged file.
QString studyFailureCause(int sqliteCode, int systemError);

// One prepared statement of the study database. Steps throw MethodError
// "store" (with the Chinese message the user sees) on failure.
class StudyStatement
{
public:
    // A write refused because the connection is read-only names
    // `readOnlyCause` when it is given.
    StudyStatement(sqlite3 *db, const char *sql, const QString *readOnlyCause = nullptr);
    ~StudyStatement();
    StudyStatement(const StudyStatement &) = delete;
    StudyStatement &operator=(const StudyStatement &) = delete;

    StudyStatement &reset();
    StudyStatement &bind(int index, const QString &text);
    StudyStatement &bind(int index, qint64 value);
    StudyStatement &bind(int index, int value) { return bind(index, qint64(value)); }
    StudyStatement &bind(int index, double value);
    StudyStatement &bindNull(int index);
    // True while there is a row to read.
    bool next();
    // Steps to the end (an INSERT, UPDATE or DELETE).
    void run();

    QString text(int column) const;
    QByteArray bytes(int column) const;
    // The column's UTF-8 in place: valid until the next step or reset.
    QByteArrayView view(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *m_db;
    const QString *m_readOnlyCause;
    sqlite3_stmt *m_statement = nullptr;
};
