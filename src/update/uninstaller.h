#pragma once

#include "base/corefailure.h"
#include "update/updatejob.h"

#include <QString>

#include <functional>
#include <optional>

class AppModel;

// Removes the application: its installed folder goes to the trash and,
// unless the user keeps the data, the profile folder and the settings file
// are deleted. Every check runs before anything is changed; the folder is
// removed only when it carries our manifest, and the profile only when it
// is "Quivera" directly in the data folder and carries our marker.
namespace Uninstaller {

struct Options
{
    std::optional<UpdateJob::Installation> installation = UpdateJob::Installation::current();
    QString profile;
    // The folder the profile must sit directly in (the XDG data folder).
    QString dataFolder;
    QString settingsFile;
    // Switches start at login off; the reason when it cannot.
    std::function<std::optional<QString>()> switchOffLogin;
    std::function<void()> quit;
};

// Claims the profile folder for the uninstaller, at every start before
// anything else writes into it: a folder this call creates, or finds empty,
// gets the marker that lets the uninstaller delete it. A folder that already
// holds files and no marker is someone else's and is never marked. True
// when the folder carries the marker afterwards.
bool claimProfile(const QString &profile);

bool running();
// Starts an uninstallation unless one runs; failures go to model.fail().
void remove(bool keepData, AppModel &model, Options options);
// The checks alone: nothing when the uninstallation may go ahead.
std::optional<CoreFailure> check(bool keepData, const Options &options);

} // namespace Uninstaller
