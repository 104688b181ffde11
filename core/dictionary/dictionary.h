#pragma once

#include "data/dictionaryschema.h"

#include <QString>

struct sqlite3;

// The engine's dictionary database, opened read-only once at start. When it
// is missing or unusable the engine still runs; `warning()` says why lookups
// are unavailable.
class Dictionary
{
public:
    enum class Status { Ready, Missing, Damaged };

    static QString fileName() { return QStringLiteral("dictionary.sqlite"); }
    // The one version the builder writes; any other is refused as damaged.
    static constexpr int schemaVersion = DictionarySchema::version;

    // Opens `path` and checks its meta table.
    explicit Dictionary(const QString &path);
    ~Dictionary();

    Dictionary(const Dictionary &) = delete;
    Dictionary &operator=(const Dictionary &) = delete;

    Status status() const { return m_status; }
    bool isReady() const { return m_status == Status::Ready; }
    qint64 wordCount() const { return m_wordCount; }
    // The Chinese sentence shown when the dictionary is unusable; else empty.
    QString warning() const;
    // The open connection (serialised mode, any thread), or null unless ready.
    sqlite3 *handle() const { return m_db; }
    // The database file's absolute path.
    const QString &path() const { return m_path; }
    // A connection of the caller's own, for one thread at a time: no locking
    // of its own, pages read from the mapping, and one read transaction held
    // for good (the file never changes while the engine runs), so that a
    // statement costs no lock or change check. The caller closes it; null
    // unless the dictionary is ready and the file opens.
    sqlite3 *openPinnedReader() const;

private:
    void close();

    QString m_path;
    sqlite3 *m_db = nullptr;
    Status m_status = Status::Missing;
    qint64 m_wordCount = 0;
};
