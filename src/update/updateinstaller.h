#pragma once

#include "base/apppaths.h"

#include <QString>

#include <optional>

// The installer side of an update: the windowless run of the application's
// own executable that replaces the installed version, and the traces it
// leaves for the next interactive run.
namespace UpdateInstaller {

// The installer run, given the path of an update job file. True when the new
// version was installed and has started; false on failure, with the reason
// on standard error and, once jobs exist, in the failure file.
bool apply(const QString &jobPath);

// Tells a waiting installer that this run, started by it, is up. Nothing to
// confirm while no installer starts the application.
void confirmLaunch();

// The message of an installation that failed in an earlier run
// ("updates/install-error.txt" in the profile folder), removed as it is
// read so it is shown once; nullopt when there is none.
std::optional<QString> takeFailure(const QString &profile = AppPaths::profile());

} // namespace UpdateInstaller
