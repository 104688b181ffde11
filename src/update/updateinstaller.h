#pragma once

#include "base/apppaths.h"
#include "base/cancellation.h"
#include "base/corefailure.h"
#include "update/updatejob.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The two halves of installing an update. The running application (the old
// copy) verifies the package, unpacks it beside the installed folder, writes
// the job and starts its own executable as the installer, which waits for
// the old copy to quit, swaps the folders in one step, starts the new copy
// and puts the old one back unless the new one confirms that it runs. The
// old copy, started again as the watcher, does that last part should the
// installer be killed before it has.
// prepare() and apply() are in the update work library (the application
// reaches them through UpdateWork); recover(), confirmLaunch(), watch() and
// takeFailure() are not.
namespace UpdateInstaller {

struct Preparation
{
    QString archive;
    QString digest;
    QString version;
    std::optional<UpdateJob::Installation> installation;
    // Polls for "ready": count and interval.
    int readyTests = 150;
    int readyIntervalMs = 100;
};

// The old copy's half, on the main thread between its waits. Calls
// `onCommit` once the installer has said it is ready and "install" is
// written, then `done` with nothing: the caller then quits. On failure or
// cancellation nothing of the installation has changed, the staged folder
// and the job folder are gone and `done` gets the reason.
void prepare(QObject *context, const Preparation &preparation, const CancelToken &token,
             std::function<void()> onCommit, std::function<void(std::optional<CoreFailure>)> done);

struct ApplyOptions
{
    std::optional<UpdateJob::Installation> installation = UpdateJob::Installation::current();
    QString profile = AppPaths::profile();
    int exitTests = 180;
    int launchTests = 100;
    int intervalMs = 250;
    // Polls for the watcher's "watching", 20 ms apart.
    int watcherTests = 500;
};

// The installer run, given the job file. True when it ended without
// failure (installed, or nothing to do); false on failure, reported in the
// failure file once the old copy has gone.
bool apply(const QString &jobPath, const ApplyOptions &options = {});

// Tells a waiting installer that this run, started by it with
// "--update-started" and the job file, is up. Does nothing otherwise.
void confirmLaunch(const QStringList &arguments,
                   const std::optional<UpdateJob::Installation> &running = UpdateJob::Installation::current(),
                   const QString &version = AppPaths::version());

// What the start found of earlier installations.
enum class Recovery {
    nothing,
    // Finished or abandoned attempts were cleared away.
    cleaned,
    // The installed folder held a new copy that never confirmed: the earlier
    // version is back in its place, and the running copy (the unconfirmed
    // one) must hand over to it at once.
    rolledBack,
};

// Finishes or undoes what an installer that did not end left behind, at
// every start before anything else: an attempt whose sides have all gone is
// settled by what its folders show. A new copy that never confirmed is
// rolled back (and reported as the installer would have); the earlier copy
// of a confirmed one, the staged copy of one that never swapped, and their
// job folders are removed. An attempt still running is left alone.
Recovery recover(const std::optional<UpdateJob::Installation> &running = UpdateJob::Installation::current(),
                 const QString &profile = AppPaths::profile());

// The watcher of the swap: the installer starts the old copy so, with
// "--watch-update", the job file and the new copy's wait, just before it
// swaps, and swaps once this watches. Should the installer be killed, the
// watcher settles the attempt as the next start would, once the new copy
// has confirmed or its wait is over: a new copy that never confirmed (one
// that dies before it runs, say) is rolled back, reported, and the earlier
// version started. It leaves when the job is gone; a second watcher of one
// job, or a job that is not this installation's, ends it at once (false).
bool watch(const QString &jobPath, int waitMs,
           const std::optional<UpdateJob::Installation> &running = UpdateJob::Installation::current(),
           const QString &profile = AppPaths::profile());

// The message of an installation that failed in an earlier run, removed as
// it is read so it is shown once; nullopt when there is none.
std::optional<QString> takeFailure(const QString &profile = AppPaths::profile());

} // namespace UpdateInstaller
