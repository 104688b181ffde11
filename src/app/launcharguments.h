#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which of its three lives the executable leads, from its command line: the
// update installer (exactly "--apply-update" and a job path), the watcher
// of the installer's swap (exactly "--watch-update", a job path and the new
// copy's wait in milliseconds, at most ten minutes) or the application
// (anything else). The application may be asked to look a text up at once:
// "--lookup" followed by the text (its words joined by spaces).
struct LaunchArguments
{
    bool applyUpdate = false;
    // The new copy's wait, for the watcher; 0 when not one.
    int watchWaitMs = 0;
    // The update job file, for the installer and the watcher.
    QString jobPath;
    std::optional<QString> lookup;

    // `arguments` as the process got them, the program itself first.
    static LaunchArguments parse(const QStringList &arguments);
};
