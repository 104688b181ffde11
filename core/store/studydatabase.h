#pragma once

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
// with the plain C API on first use. Opening creates or upgrades the file;
// a damaged or foreign file is moved aside ("study.sqlite3.bad-<time>",
// with its write-ahead log) and a new one started, and the one-time warning
// says so. A file written by a newer engine is left alone and the store is
// unavailable for the run. Every read and write goes through a `Session`,
// which holds the one connection alone: writes never interleave.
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
    enum class Check { Ours, Fresh, Damaged, Foreign, Newer };

    bool openLocked();
    bool connect();
    Check check();
    bool upgrade(int from);
    void disconnect();
    bool moveAside(const QString &why);

    QString m_folder;
    std::span<const StudySchemaStep> m_steps;
    std::mutex m_mutex;
    bool m_tried = false;
    sqlite3 *m_db = nullptr;
    QString m_unavailable;
    QStringList m_warnings;
    QHash<QByteArray, std::shared_ptr<StudyStatement>> m_statements;
};

// One prepared statement of the study database. Steps throw MethodError
// "store" (with the Chinese message the user sees) on failure.
class StudyStatement
{
public:
    StudyStatement(sqlite3 *db, const char *sql);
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
    sqlite3_stmt *m_statement = nullptr;
};
