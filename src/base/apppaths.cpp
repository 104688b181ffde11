#include "apppaths.h"

#include "base/j.h"
#include "base/profilefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    // An installed copy is the version its package's manifest names (a
    // package may be built with a version of its own); the build tree has
    // no manifest and is the build's version.
    static std::optional<QString> packaged;
    if (!packaged && QCoreApplication::instance()) {
        QFile manifest(QCoreApplication::applicationDirPath() + QStringLiteral("/../manifest.json"));
        QString value;
        if (manifest.open(QIODevice::ReadOnly) && manifest.size() < 4 * 1024 * 1024) {
            const std::optional<J> json = J::decode(manifest.readAll());
            if (json)
                value = (*json)["version"].text();
        }
        packaged = value;
    }
    return packaged && !packaged->isEmpty() ? *packaged : QStringLiteral(QUIVERA_VERSION);
}

} // namespace AppPaths
