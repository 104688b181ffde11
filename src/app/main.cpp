#include "app/appdelegate.h"
#include "app/launcharguments.h"
#include "app/singleinstance.h"
#include "app/startuptrace.h"
#include "base/apppaths.h"
#include "desktop/permissionspage.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/applicationstyle.h"
#include "ui/kit/webmodule.h"
#include "update/uninstaller.h"
#include "update/updateinstaller.h"
#include "update/updatework.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quivera"));
    QCoreApplication::setApplicationName(QStringLiteral("Quivera"));
    QCoreApplication::setApplicationVersion(AppPaths::version());
}

// What every start settles before anything else runs or writes: the profile
// folder is claimed for the uninstaller, and an installation that an
// installer killed midway left is finished or undone. When the running copy
// turns out to be a new one that never confirmed, the earlier version is
// back in its place and runs instead of it: false when that cannot start.
bool settleEarlierRuns(int argc, char *argv[])
{
    Uninstaller::claimProfile(AppPaths::profile());
    const std::optional<UpdateJob::Installation> installed = UpdateJob::Installation::current();
    if (UpdateInstaller::recover(installed, AppPaths::profile()) != UpdateInstaller::Recovery::rolledBack)
        return true;
    const QByteArray executable = QFile::encodeName(installed->executable);
    // The request to confirm was the dead installer's; a lookup is kept.
    char *alone[] = {argv[0], nullptr};
    const bool confirming = argc == 3 && std::strcmp(argv[1], "--update-started") == 0;
    ::execv(executable.constData(), confirming ? alone : argv);
    std::fprintf(stderr, "quivera: 无法启动已恢复的旧版本。\n");
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QFile::decodeName(argv[index]));
    const LaunchArguments launch = LaunchArguments::parse(arguments);

    if (launch.applyUpdate) {
        // The installer run: no window, no application of its own.
        QCoreApplication installer(argc, argv);
        nameApplication();
        // Its work is in the update module; without it nothing is applied.
        UpdateWork *work = UpdateWork::load();
        return work && work->apply(launch.jobPath, {}) ? 0 : 1;
    }

    if (launch.watchWaitMs > 0) {
        // The watcher of the installer's swap: no application, and nothing
        // loaded from the installed folder once it watches, for that is then
        // the new copy's.
        return UpdateInstaller::watch(launch.jobPath, launch.watchWaitMs) ? 0 : 1;
    }

    if (!settleEarlierRuns(argc, argv))
        return 1;

    FontConfigPreload fontConfig;
    WebModules::prepareApplication();
    QApplication app(argc, argv);
    fontConfig.wait();
    nameApplication();
    QApplication::setApplicationDisplayName(QStringLiteral("奎薇查词"));
    QApplication::setQuitOnLastWindowClosed(false);
    useApplicationFont();
    QApplication::setStyle(new ApplicationStyle);

    // Before any model or engine exists: a second copy only hands over.
    SingleInstance instance;
    switch (instance.claim(launch.lookup)) {
    case SingleInstance::Role::primary:
    case SingleInstance::Role::unguarded:
        break;
    case SingleInstance::Role::secondary:
        return 0;
    case SingleInstance::Role::unreachable:
        std::fprintf(stderr, "quivera: 奎薇查词已在运行，但没有回应。\n");
        return 1;
    }

    PermissionsPage::registerPage();
    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::reopen);
    QObject::connect(&instance, &SingleInstance::lookupRequested, &delegate, &AppDelegate::lookupText);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::terminate);
    delegate.launch();
    traceStartup(delegate);
    if (launch.lookup && !launch.lookup->isEmpty())
        delegate.lookupText(*launch.lookup);
    return app.exec();
}
