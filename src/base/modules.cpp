#include "base/modules.h"

#include <QCoreApplication>
#include <QDir>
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
