/*
 * Derives the engine's two folders from the environment, falling back to the executable's location
 * for resources and to the per-user data folder for the profile.
 */
#include "core/enginepaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString absoluteFromEnvironment(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // A relative value counts as unset, so the current directory has no influence on the result.
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return {};
    return QDir::cleanPath(value);
}

QString executableFolder()
{
    // The kernel's view of our own file, independent of argv[0] and the
    // current directory.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Empty when the link cannot be resolved; the caller then leaves `resources` empty.
    return executable.isEmpty() ? QString() : QFileInfo(executable).absolutePath();
}

} // namespace

EnginePaths EnginePaths::fromEnvironment()
{
    EnginePaths paths;
    paths.resources = absoluteFromEnvironment("QUIVERA_RESOURCES");
    if (paths.resources.isEmpty()) {
        const QString folder = executableFolder();
        // For example, "/opt/app/bin" becomes "/opt/app/bin/.." and is cleaned to "/opt/app".
        if (!folder.isEmpty())
            paths.resources = QDir::cleanPath(folder + QStringLiteral("/.."));
    }
    paths.profile = absoluteFromEnvironment("QUIVERA_PROFILE");
    if (paths.profile.isEmpty())
        paths.profile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quivera");
    return paths;
}
