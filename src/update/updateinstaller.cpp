#include "update/updateinstaller.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// A message longer than this is not one the installer wrote.
constexpr qint64 failureLimit = 64 * 1024;

} // namespace

namespace UpdateInstaller {

bool apply(const QString &jobPath)
{
    std::fprintf(stderr, "quivera: 没有找到更新任务：%s\n", QFile::encodeName(jobPath).constData());
    return false;
}

void confirmLaunch()
{
}

std::optional<QString> takeFailure(const QString &profile)
{
    QFile file(QDir(profile).filePath(QStringLiteral("updates/install-error.txt")));
    if (!file.exists())
        return std::nullopt;
    QString message;
    if (file.open(QIODevice::ReadOnly))
        message = QString::fromUtf8(file.read(failureLimit)).trimmed();
    file.close();
    // Removed even when unreadable, so one bad file is not met at every start.
    file.remove();
    if (message.isEmpty())
        return std::nullopt;
    return message;
}

} // namespace UpdateInstaller
