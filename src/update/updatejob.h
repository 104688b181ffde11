#pragma once

#include "base/corefailure.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

#include <sys/types.h>

// What the processes of one installation share: the job folder in the
// temporary directory ("Quivera.Update.<UUID>", ours alone, mode 0700) with
// "job.json", the empty markers "ready", "install", "watching" and
// "launched" and the lock files "lock", "watch" and "settle"; the staged and
// backup folders beside the installed one; and the failure report
// "updates/install-error.txt" in the profile folder.
namespace UpdateJob {

// The installed application: the folder holding bin/, lib/quivera/,
// share/quivera/ and our manifest, and its executable.
struct Installation
{
    QString root;
    QString executable;

    // The installation the running executable belongs to; nothing when it
    // does not run from one (a build tree, a copied binary).
    static std::optional<Installation> current();
};

struct Job
{
    qint32 process = 0;
    QString original;
    QString originalHash;
    QString version;
};

struct Paths
{
    QString folder;
    QString original;
    QUuid id;

    QString staged() const;
    QString backup() const;
    QString jobFile() const;
    QString marker(const QString &name) const;
};

// Says that an attempt is alive while its holder runs: the old copy from
// making the job folder until the installer is ready, the installer for its
// whole run. The kernel lets go of it however the holder ends, so a job
// folder whose lock nobody holds belongs to an attempt that is over.
class AttemptLock
{
public:
    AttemptLock() = default;
    AttemptLock(AttemptLock &&other) noexcept;
    AttemptLock &operator=(AttemptLock &&other) noexcept;
    AttemptLock(const AttemptLock &) = delete;
    AttemptLock &operator=(const AttemptLock &) = delete;
    ~AttemptLock();

    // Takes the lock of the job folder, shared with the other side.
    static AttemptLock hold(const QString &folder);
    // Takes the file `name` of the job folder for this process alone,
    // without waiting: not held while anyone else has it.
    static AttemptLock exclusive(const QString &folder, const QString &name);
    enum class State { held, free, missing };
    // Whether anyone holds the lock of the job folder.
    static State probe(const QString &folder);

    bool isHeld() const { return m_fd >= 0; }

private:
    static AttemptLock take(const QString &file, int operation);

    int m_fd = -1;
};

// The temporary directory, links resolved.
QString temporaryFolder();
// Makes the folder of a new attempt; the system's error otherwise.
std::variant<Paths, CoreFailure> createFolder(const QString &original);

QByteArray encode(const Job &job);
// Checks the job file's place and owner and that it belongs to the given
// installation, then reads it.
std::variant<std::pair<Job, Paths>, CoreFailure> readJob(const QString &jobPath,
                                                        const std::optional<Installation> &running);
// Removes the staged folder and the job folder; never fails.
void clean(const Paths &paths);
// Swaps two folders in one step: each path names a complete folder at every
// moment.
bool exchange(const QString &a, const QString &b);
// The SHA-256 of a file in lower-case hexadecimal; empty when unreadable.
QString fileHash(const QString &path);

bool writeMarker(const Paths &paths, const QString &name);
bool exists(const QString &path);

void reportFailure(const QString &profile, const QString &message);
std::optional<QString> takeFailure(const QString &profile);

// Starts `executable` with `arguments` in a session of its own, with its
// standard streams on /dev/null and no other descriptor inherited. The
// child's id, or nothing.
std::optional<pid_t> spawn(const QString &executable, const QStringList &arguments);
// Whether the process still runs (a zombie child counts as ended).
bool isAlive(pid_t pid);
// Ends a child of ours: a polite request, then a kill after `graceMs`.
void stopChild(pid_t pid, int graceMs = 2000);

} // namespace UpdateJob
