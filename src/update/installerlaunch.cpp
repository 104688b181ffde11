#include "update/updateinstaller.h"

#include "update/packagemanifest.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// The light half of the installer, which every start runs: settling what an
// installer that was killed left, the new copy's confirmation and the report
// of a failed installation; and the watcher of the swap, which must not
// load the update module (after the swap it would be the new copy's). The
// rest is in the update work library.
namespace UpdateInstaller {

using UpdateJob::Paths;

namespace {

// A job folder that has no lock yet may be one the old copy is just making.
constexpr int unlockedGraceSeconds = 60;

// How long past the new copy's wait the watcher leaves a running installer
// be; the installer ends well within it, and stops the watcher as it does.
constexpr int installerGraceMs = 60'000;

// The attempt's id when `name` is `prefix` followed by an id in the form
// the installer writes.
std::optional<QUuid> attemptId(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix))
        return std::nullopt;
    const QString rest = name.mid(prefix.size());
    const QUuid id = QUuid::fromString(rest);
    if (id.isNull() || id.toString(QUuid::WithoutBraces).toUpper() != rest)
        return std::nullopt;
    return id;
}

// A folder of this user's that is not a link: the only kind ever removed.
bool isOwnFolder(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::getuid();
}

void removeFolder(const QString &path)
{
    if (isOwnFolder(path))
        QDir(path).removeRecursively();
}

enum class Settled { leftAlone, cleaned, rolledBack };

// Finishes or undoes one attempt that nobody runs any more, by what its
// folders show, holding the attempt's "settle" lock: a start and the
// watcher, or two starts, never settle one attempt at the same time.
Settled settle(const QString &folder, const QUuid &id, const UpdateJob::Installation &running, const QString &profile)
{
    const UpdateJob::AttemptLock settling = UpdateJob::AttemptLock::exclusive(folder, QStringLiteral("settle"));
    // Not held while another settles it; the folder is gone once it has.
    if (!settling.isHeld() || !isOwnFolder(folder))
        return Settled::leftAlone;
    const QString jobPath = folder + QStringLiteral("/job.json");
    if (!UpdateJob::exists(jobPath)) {
        // Given up before the job was written: nothing was swapped.
        removeFolder(Paths{folder, running.root, id}.staged());
        removeFolder(folder);
        return Settled::cleaned;
    }
    const auto read = UpdateJob::readJob(jobPath, running);
    const auto *attempt = std::get_if<std::pair<UpdateJob::Job, Paths>>(&read);
    if (!attempt) {
        // Another installation's, or not one we can read: not ours to settle.
        return Settled::leftAlone;
    }
    const UpdateJob::Job &job = attempt->first;
    const Paths &paths = attempt->second;
    if (UpdateJob::exists(paths.marker(QStringLiteral("launched")))) {
        // Confirmed: the earlier copy waits under the staged name.
        if (isOwnFolder(paths.staged()) && !QFile::moveToTrash(paths.staged()))
            removeFolder(paths.staged());
        removeFolder(folder);
        return Settled::cleaned;
    }
    // Which copy is where goes by the versions: the two copies' executables
    // may well be the same file.
    const std::optional<PackageArchive::Manifest> installed = PackageArchive::readManifest(running.root);
    if (!installed || installed->version != job.version) {
        // Never swapped, or swapped back: the staged copy is the unused one.
        removeFolder(paths.staged());
        removeFolder(folder);
        return Settled::cleaned;
    }
    const QString relativeExecutable = QDir(running.root).relativeFilePath(running.executable);
    const std::optional<PackageArchive::Manifest> earlier = PackageArchive::readManifest(paths.staged());
    if (!isOwnFolder(paths.staged()) || !earlier || earlier->version == job.version
        || !PackageArchive::isExpectedFolder(paths.staged())
        || UpdateJob::fileHash(QDir(paths.staged()).filePath(relativeExecutable)) != job.originalHash
        || !UpdateJob::exchange(paths.staged(), paths.original)) {
        // The staged copy is not the one the job replaced: someone else
        // changed the place, and nothing is touched.
        return Settled::leftAlone;
    }
    removeFolder(paths.staged());
    removeFolder(folder);
    UpdateJob::reportFailure(profile, QStringLiteral("系统未能打开新版。 已保留旧版本。"));
    return Settled::rolledBack;
}

} // namespace

Recovery recover(const std::optional<UpdateJob::Installation> &running, const QString &profile)
{
    if (!running)
        return Recovery::nothing;
    Recovery result = Recovery::nothing;
    QSet<QUuid> leftAlone;

    const QDir temporary(UpdateJob::temporaryFolder());
    const QStringList folders =
        temporary.entryList({QStringLiteral("Quivera.Update.*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : folders) {
        const std::optional<QUuid> id = attemptId(name, QStringLiteral("Quivera.Update."));
        const QString folder = temporary.filePath(name);
        if (!id || !isOwnFolder(folder))
            continue;
        // Another installation's attempt (or one whose job cannot be read)
        // is not ours to settle, and is not even probed: a probe or a settle
        // lock held here for a moment makes its own start or watcher pass it
        // over, and a lock file made while they remove the folder keeps the
        // folder from going.
        const QString jobPath = QDir(folder).filePath(QStringLiteral("job.json"));
        if (UpdateJob::exists(jobPath)
            && std::holds_alternative<CoreFailure>(UpdateJob::readJob(jobPath, running)))
            continue;
        const UpdateJob::AttemptLock::State lock = UpdateJob::AttemptLock::probe(folder);
        if (lock == UpdateJob::AttemptLock::State::held
            || (lock == UpdateJob::AttemptLock::State::missing
                && QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) < unlockedGraceSeconds)) {
            leftAlone.insert(*id);
            continue;
        }
        switch (settle(folder, *id, *running, profile)) {
        case Settled::leftAlone:
            leftAlone.insert(*id);
            break;
        case Settled::cleaned:
            result = Recovery::cleaned;
            break;
        case Settled::rolledBack:
            return Recovery::rolledBack;
        }
    }

    // Staged copies whose job folder is gone (the temporary directory is
    // emptied at boot). A backup stays: the report told the user where it is.
    const QDir place(QFileInfo(running->root).absolutePath());
    const QStringList staged =
        place.entryList({QStringLiteral(".Quivera-stage-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : staged) {
        const std::optional<QUuid> id = attemptId(name, QStringLiteral(".Quivera-stage-"));
        if (!id || leftAlone.contains(*id)
            || QFileInfo::exists(temporary.filePath(QStringLiteral("Quivera.Update.")
                                                    + id->toString(QUuid::WithoutBraces).toUpper())))
            continue;
        removeFolder(place.filePath(name));
        result = Recovery::cleaned;
    }
    return result;
}

bool watch(const QString &jobPath, int waitMs, const std::optional<UpdateJob::Installation> &running,
           const QString &profile)
{
    std::variant<std::pair<UpdateJob::Job, Paths>, CoreFailure> read = UpdateJob::readJob(jobPath, running);
    const auto *attempt = std::get_if<std::pair<UpdateJob::Job, Paths>>(&read);
    if (!attempt || waitMs <= 0)
        return false;
    const Paths &paths = attempt->second;
    // One watcher to a job; the installer swaps once this one watches.
    const UpdateJob::AttemptLock watching = UpdateJob::AttemptLock::exclusive(paths.folder, QStringLiteral("watch"));
    if (!watching.isHeld() || !UpdateJob::writeMarker(paths, QStringLiteral("watching")))
        return false;
    const int intervalMs = std::clamp(waitMs / 20, 20, 250);
    QElapsedTimer clock;
    clock.start();
    // Until the installer has cleaned the job away, or has run far longer
    // than it ever does.
    while (UpdateJob::exists(paths.jobFile()) && clock.elapsed() < waitMs + installerGraceMs) {
        // While the installer runs, the swap is its own to settle. Once it
        // has gone, the new copy still has the rest of its wait to confirm.
        if (UpdateJob::AttemptLock::probe(paths.folder) != UpdateJob::AttemptLock::State::held
            && (UpdateJob::exists(paths.marker(QStringLiteral("launched"))) || clock.elapsed() >= waitMs)) {
            switch (settle(paths.folder, paths.id, *running, profile)) {
            case Settled::leftAlone:
                // Another start is settling it, or it is not ours to settle.
                break;
            case Settled::cleaned:
                return true;
            case Settled::rolledBack:
                // The earlier version is back: it runs in place of the new one.
                UpdateJob::spawn(running->executable, {});
                return true;
            }
        }
        QThread::msleep(intervalMs);
    }
    return true;
}

void confirmLaunch(const QStringList &arguments, const std::optional<UpdateJob::Installation> &running,
                   const QString &version)
{
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("--update-started"))
        return;
    std::variant<std::pair<UpdateJob::Job, Paths>, CoreFailure> read = UpdateJob::readJob(arguments.at(2), running);
    const auto *job = std::get_if<std::pair<UpdateJob::Job, Paths>>(&read);
    if (!job || job->first.version != version)
        return;
    if (UpdateJob::exists(job->second.marker(QStringLiteral("install"))))
        UpdateJob::writeMarker(job->second, QStringLiteral("launched"));
}

std::optional<QString> takeFailure(const QString &profile)
{
    return UpdateJob::takeFailure(profile);
}

} // namespace UpdateInstaller
