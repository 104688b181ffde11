/*
 * Carries out an uninstallation in stages: check() tests the paths without changing them, start at
 * login is switched off, the core shuts down, and the shutdown callback then does the removal. The
 * stages up to the removal of the profile each stop the run when they fail. The marker file ties
 * two distant steps together: claimProfile() writes it into a new or empty folder, and check()
 * looks for it before data may be deleted. One flag keeps a second run from starting meanwhile.
 */
#include "update/uninstaller.h"

#include "base/profilefiles.h"
#include "engine/corebridge.h"
#include "model/appmodel.h"
#include "update/packagemanifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

namespace Uninstaller {

namespace {

const QString markerName = QStringLiteral(".quivera-profile");

bool &runningFlag()
{
    static bool value = false;
    return value;
}

CoreFailure uninstall(const QString &message)
{
    return {QStringLiteral("uninstall"), message};
}

bool isLink(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

bool claimProfile(const QString &profile)
{
    if (ensurePrivateFolder(profile))
        return false;
    const QString marker = QDir(profile).filePath(markerName);
    struct stat status {};
    // lstat does not follow links, so a link in the profile's place is refused, as is a folder
    // owned by another user.
    if (::lstat(QFile::encodeName(profile).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::getuid())
        return false;
    if (QFileInfo::exists(marker))
        return true;
    // Hidden entries count: a folder holding only ".config" is not empty and gets no marker.
    if (!QDir(profile).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return false;
    return !writeFileAtomically(marker, QByteArrayLiteral("Quivera profile\n"));
}

bool running()
{
    return runningFlag();
}

std::optional<CoreFailure> check(bool keepData, const Options &options)
{
    const std::optional<UpdateJob::Installation> &installed = options.installation;
    if (!installed || !PackageArchive::isExpectedFolder(installed->root) || isLink(installed->root))
        return uninstall(QStringLiteral("请从完整的奎薇查词安装文件夹中卸载。"));

    // cleanPath drops a trailing slash; "/data/Quivera/" would otherwise have an empty fileName().
    const QFileInfo profile(QDir::cleanPath(options.profile));
    const QString dataFolder = QFileInfo(options.dataFolder).canonicalFilePath();
    // Parents are compared in canonical form, so a data folder reached through a link still
    // matches, while the profile itself may not be a link.
    const bool placed = !dataFolder.isEmpty() && QFileInfo(profile.absolutePath()).canonicalFilePath() == dataFolder
                        && profile.fileName() == QLatin1String("Quivera") && !isLink(profile.absoluteFilePath());
    // Only a folder we made is ever deleted: a user's own "Quivera" folder
    // in the same place carries no marker.
    const bool ours = !profile.exists() || QFileInfo::exists(QDir(profile.absoluteFilePath()).filePath(markerName));
    // Keeping the data waives the marker, not the location.
    if (!placed || (!keepData && !ours))
        return uninstall(QStringLiteral("用户资料目录异常，已停止卸载。"));

    // Moving a folder away needs write access to its parent, not just to the folder itself.
    const QByteArray parent = QFile::encodeName(QFileInfo(installed->root).absolutePath());
    if (::access(parent.constData(), W_OK) != 0)
        return uninstall(QStringLiteral("无法移除当前位置的软件，请先将奎薇查词移到自己的文件夹，或手动移到回收站。"));
    return std::nullopt;
}

void remove(bool keepData, AppModel &model, Options options)
{
    if (runningFlag())
        return;
    runningFlag() = true;
    if (std::optional<CoreFailure> failure = check(keepData, options)) {
        runningFlag() = false;
        model.fail(*failure);
        return;
    }
    if (options.switchOffLogin) {
        if (std::optional<QString> error = options.switchOffLogin()) {
            runningFlag() = false;
            model.fail(uninstall(*error));
            return;
        }
    }
    // The shutdown callback may run after the model is gone; it then removes nothing and only
    // clears the flag.
    QPointer<AppModel> guard(&model);
    model.core().shutDown([guard, keepData, options] {
        auto end = [](std::optional<CoreFailure> failure, AppModel *model) {
            runningFlag() = false;
            if (failure && model)
                model->fail(*failure);
        };
        if (!guard) {
            end(std::nullopt, nullptr);
            return;
        }
        // The trash comes first: if it fails, the profile and settings are still untouched.
        if (!QFile::moveToTrash(options.installation->root)) {
            end(uninstall(QStringLiteral("无法把软件移到回收站。")), guard);
            return;
        }
        if (!keepData) {
            // Nothing still queued may recreate the folder afterwards.
            guard->flushProfileWrites();
            if (QFileInfo::exists(options.profile) && !QDir(options.profile).removeRecursively()) {
                end(uninstall(QStringLiteral("无法删除用户资料目录。")), guard);
                return;
            }
            if (!options.settingsFile.isEmpty())
                QFile::remove(options.settingsFile);
        }
        guard->setRemovingApplication(true);
        runningFlag() = false;
        if (options.quit)
            options.quit();
    });
}

} // namespace Uninstaller
