#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which of its two lives the executable leads, from its command line: the
// update installer (exactly "--apply-update" and a job path) or the
// application (anything else). The application may be asked to look a text
// up at once: "--lookup" followed by the text (its words joined by spaces).
struct LaunchArguments
{
    bool applyUpdate = false;
    // The update job file, for the installer.
    QString jobPath;
    std::optional<QString> lookup;

    // `arguments` as the process got them, the program itself first.
    static LaunchArguments parse(const QStringList &arguments);
};
