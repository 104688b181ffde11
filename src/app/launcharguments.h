#pragma once

#include <QString>
#include <QStringList>

// Which of its two lives the executable leads, from its command line: the
// update installer (exactly "--apply-update" and a job path) or the
// application (anything else).
struct LaunchArguments
{
    bool applyUpdate = false;
    // The update job file, for the installer.
    QString jobPath;

    // `arguments` as the process got them, the program itself first.
    static LaunchArguments parse(const QStringList &arguments);
};
