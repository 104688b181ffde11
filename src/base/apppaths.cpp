#include "apppaths.h"

#include "base/profilefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

QString &resourcesOverride()
{
    static QString folder;
    return folder;
}

} // namespace

namespace AppPaths {

QString resources()
{
    if (!resourcesOverride().isEmpty())
        return resourcesOverride();
    // Without the application object the executable's folder is unknown, and
    // "/../share/quivera" would quietly become a folder at the root.
    if (!QCoreApplication::instance())
        return QString();
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quivera"));
}

void overrideResources(const QString &folder)
{
    resourcesOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString profile()
{
    static const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quivera");
    return folder;
}

std::optional<QString> ensureProfile()
{
    return ensurePrivateFolder(profile());
}

QString version()
{
    return QStringLiteral(QUIVERA_VERSION);
}

} // namespace AppPaths
