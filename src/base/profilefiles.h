#pragma once

#include "base/apppaths.h"
#include "base/j.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The JSON files the application keeps in its profile folder ("history.json",
// "accounts.json", the study caches). Writes are atomic and owner-only; a file
// that exists but does not decode is moved aside ("history.json.bad-<time>")
// rather than read as empty and later overwritten, so no user data is lost.
// Every function takes the folder, so tests can point it at a temporary one.

// Writes `value` as compact JSON to `fileName` directly inside `folder`,
// creating the folder (owner-only) when it is missing. Nullopt on success,
// otherwise the reason in Chinese; the previous file is then left intact. A
// folder that unsafeFolder() refuses is neither written nor read.
std::optional<QString> writeProfile(const J &value, const QString &fileName,
                                    const QString &folder = AppPaths::profile());

// The decoded content of the file; null when it is missing (silently) or does
// not decode (then it is moved aside first).
J readProfile(const QString &fileName, const QString &folder = AppPaths::profile());

// Reads a file holding a JSON array and calls `accept` for each element in
// order. When the file is not an array or `accept` refuses an element, the
// whole file counts as undecodable: it is moved aside and false is returned.
// A missing file returns true with no call.
bool readProfileArray(const QString &fileName, const QString &folder, const std::function<bool(const J &)> &accept);

// The records of an array file, each decoded by `decode` (returning
// std::optional<Record>); empty when the file is missing, and empty (with the
// file moved aside) when the file or any one record does not decode.
template <typename Record, typename Decode>
QList<Record> readProfileRecords(const QString &fileName, Decode decode, const QString &folder = AppPaths::profile())
{
    QList<Record> records;
    const bool decoded = readProfileArray(fileName, folder, [&](const J &item) {
        std::optional<Record> record = decode(item);
        if (!record)
            return false;
        records.append(std::move(*record));
        return true;
    });
    if (!decoded)
        records.clear();
    return records;
}

// Writes profile files on a thread of its own, so the main thread never waits
// for the disk (each commit is synced, which can take milliseconds). Writes
// run one at a time in the order they were asked for; a file asked for again
// while its earlier write still waits is written once, with the latest
// content. Every write is a writeProfile(): atomic, owner-only, the old file
// intact on failure. Outcomes come back on the thread that owns the writer,
// through its event loop, or at once in flush().
class ProfileWriter final : public QObject
{
    Q_OBJECT
public:
    // Nullopt on success, otherwise the reason in Chinese.
    using Done = std::function<void(const std::optional<QString> &error)>;
    // Builds the content on the writer's thread. It must only read what it
    // owns: captured copies of Qt's implicitly shared values and of J are fine.
    using Content = std::function<J()>;

    explicit ProfileWriter(QString folder, QObject *parent = nullptr);
    // Finishes every write asked for; their outcomes are no longer delivered.
    ~ProfileWriter() override;

    // Queues a write of `fileName`. `done` hears the outcome of the write that
    // stores this content or a later one of the same file.
    void write(const QString &fileName, Content content, Done done = {});
    void write(const QString &fileName, const J &value, Done done = {});
    // Returns once every write asked for so far has ended, after delivering
    // the outcomes not yet delivered.
    void flush();
    // A write that the caller waits for, in order with the queued ones.
    std::optional<QString> writeNow(const QString &fileName, const J &value);

private:
    struct Queue;
    void deliver();
    void run();

    const QString m_folder;
    std::unique_ptr<Queue> m_queue;
    std::thread m_thread;
};

// Building blocks shared with the settings file.

// Creates `folder` and its missing parents, each owner-only whatever the
// umask, and checks it with unsafeFolder(); an existing folder keeps its mode.
// Nullopt on success, otherwise the reason in Chinese.
std::optional<QString> ensurePrivateFolder(const QString &folder);

// Why `folder` must not be used, in Chinese: it belongs to another user, or
// others may write to it, so they could plant or remove files in it. Nullopt
// for a folder of this user that only they may write to (a link is followed to
// it) and for a path that is no folder.
std::optional<QString> unsafeFolder(const QString &folder);

// Replaces `path` atomically with `bytes`, file mode 0600. Nullopt on
// success, otherwise the reason; the old file is then intact.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

// Renames `path` to "<path>.bad-<yyyyMMdd-HHmmss>" (a suffix added if that is
// taken). Returns the new path, or an empty text when the rename failed.
QString moveAside(const QString &path);
