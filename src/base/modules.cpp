/*
 * Turns a module's file name into a path beside the executable's folder, loads the plugin there
 * and remembers its root object by name. root() builds on load(), which builds on path().
 */
#include "base/modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QPluginLoader>

QString Modules::path(const QString &fileName)
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/quivera")).absoluteFilePath(fileName);
}

std::unique_ptr<QPluginLoader> Modules::load(const QString &fileName)
{
    auto loader = std::make_unique<QPluginLoader>(path(fileName));
    loader->load();
    return loader;
}

QObject *Modules::root(const char *fileName, const char *feature)
{
    static QHash<QString, QObject *> roots;
    const QString name = QLatin1String(fileName);
    const auto found = roots.constFind(name);
    // A stored null counts as found too, so a module that failed once is neither tried nor logged
    // again during the run.
    if (found != roots.cend())
        return found.value();
    std::unique_ptr<QPluginLoader> loader = load(name);
    QObject *object = loader->instance();
    if (!object)
        qWarning("quivera: %s is unavailable (%s): %s", feature, qPrintable(path(name)),
                 qPrintable(loader->errorString()));
    roots.insert(name, object);
    // The library stays loaded: the loader is let go without unloading it.
    loader.release();
    return object;
}
