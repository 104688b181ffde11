// Updating the shipped application: two release packages of the real build
// (2.6.8 installed, 2.7.0 offered by a release service on 127.0.0.1 over
// TLS with a certificate only this test trusts); the installed copy offers
// the update, the user accepts it, and 2.7.0 runs from the same folder. The
// installer is then killed at each of its steps in turn, and every time
// the folder holds a complete copy that starts; a new copy that never
// confirmed is replaced by the old one at that start, or, when it dies
// before it runs, by the old copy that watched the swap.

#include "appdriver.h"

#include "../update/releaseserver.h"
#include "update/filedigest.h"
#include "update/packagearchive.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

namespace {

const QString latestPath = QStringLiteral("/repos/Orvalen/Quivera/releases/latest");
const QString installRoot = QStringLiteral(QUIVERA_E2E_INSTALL_ROOT);

bool runScript(const QStringList &arguments)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(QUIVERA_SOURCE_DIR "/scripts/package.sh"), arguments);
    return script.waitForFinished(180000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// The processes of this user whose command line holds `needle`.
QList<qint64> processesWith(const QString &needle)
{
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(cmdline.readAll()).replace(QChar(0), QLatin1Char(' '));
        if (line.contains(needle))
            found.append(pid);
    }
    return found;
}

// The installed copies leading one of the executable's other lives
// ("--apply-update", "--watch-update"): this test's alone, never those of
// another test that runs an installer at the same time.
QList<qint64> installedCopiesIn(const QString &life)
{
    return processesWith(installRoot + QStringLiteral("/bin/quivera ") + life);
}

char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

// The children of `parent` that have ended and wait to be reaped.
int deadChildren(qint64 parent)
{
    int found = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …"
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) == "Z" && fields.at(1).toLongLong() == parent)
            ++found;
    }
    return found;
}

// Every file the manifest lists, with its digest, and nothing missing.
QString completeness(const QString &root)
{
    const std::optional<PackageArchive::Manifest> manifest = PackageArchive::readManifest(root);
    if (!manifest)
        return QStringLiteral("no manifest");
    for (auto it = manifest->files.cbegin(); it != manifest->files.cend(); ++it) {
        if (FileDigest::hash(root + QLatin1Char('/') + it.key()).digest != it->sha256)
            return QStringLiteral("differs: ") + it.key();
    }
    return QString();
}

} // namespace

class UpdatesEndToEndTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    std::unique_ptr<ReleaseServer> m_server;

    void installOld()
    {
        QDir(QFileInfo(installRoot).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(installRoot).absolutePath());
        QProcess copy;
        copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_work.filePath(QStringLiteral("old/Quivera")), installRoot});
        QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
    }

    // The release service offers this package as the latest release.
    bool offer(const QString &version, const QString &archive)
    {
        QFile package(archive);
        if (!package.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = package.readAll();
        const QString name = QFileInfo(archive).fileName();
        const QString download = QStringLiteral("/Orvalen/Quivera/releases/download/v%1/%2").arg(version, name);
        const QByteArray release =
            QStringLiteral("{\"tag_name\":\"v%6\",\"html_url\":\"%1/Orvalen/Quivera/releases/tag/v%6\","
                           "\"body\":\"· 新版\",\"assets\":[{\"name\":\"%2\",\"browser_download_url\":\"%1%3\","
                           "\"digest\":\"sha256:%4\",\"size\":%5}]}")
                .arg(m_server->origin(), name, download,
                     QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
                .arg(bytes.size())
                .arg(version)
                .toUtf8();
        m_server->route(latestPath, {200, release});
        m_server->route(download, {200, bytes});
        return true;
    }

    // A package of the real build whose executable dies before it runs, as
    // a release with a damaged library would: one library the executable
    // needs is damaged, and the manifest matches it. Its archive's path.
    QString brokenPackage(const QString &version)
    {
        const QString out = m_work.filePath(QStringLiteral("broken"));
        if (!runScript({QStringLiteral("--build"), QStringLiteral(QUIVERA_BUILD_DIR), QStringLiteral("--out"), out,
                        QStringLiteral("--version"), version, QStringLiteral("--dictionary"),
                        QStringLiteral(QUIVERA_FIXTURE_DICTIONARY), QStringLiteral("--folder-only")}))
            return QString();
        const QString library = QStringLiteral("lib/quivera/libquivera_base.so");
        const QByteArray damaged = "damaged";
        QFile file(out + QStringLiteral("/Quivera/") + library);
        QFile manifestFile(out + QStringLiteral("/Quivera/manifest.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(damaged) != damaged.size()
            || !manifestFile.open(QIODevice::ReadWrite))
            return QString();
        file.close();
        QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
        QJsonArray files = manifest.value(QStringLiteral("files")).toArray();
        for (qsizetype index = 0; index < files.size(); ++index) {
            QJsonObject entry = files.at(index).toObject();
            if (entry.value(QStringLiteral("path")).toString() == library) {
                entry.insert(QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(
                                                           damaged, QCryptographicHash::Sha256).toHex()));
                files.replace(index, entry);
            }
        }
        manifest.insert(QStringLiteral("files"), files);
        manifestFile.resize(0);
        manifestFile.write(QJsonDocument(manifest).toJson(QJsonDocument::Compact));
        manifestFile.close();
        const QString archive = m_work.filePath(QStringLiteral("Quivera-%1-linux-x86_64.tar.gz").arg(version));
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("--owner=0"), QStringLiteral("--group=0"),
                                          QStringLiteral("--numeric-owner"), QStringLiteral("-C"), out,
                                          QStringLiteral("-czf"), archive, QStringLiteral("Quivera")});
        return tar.waitForFinished(60000) && tar.exitCode() == 0 ? archive : QString();
    }

    AppDriver::Options options(const QString &stopAt = {}) const
    {
        AppDriver::Options options;
        options.settings = {{QStringLiteral("updateSource"), QStringLiteral("official")}};
        options.environment = {{QStringLiteral("QUIVERA_UPDATE_URL"), m_server->origin() + latestPath},
                               {QStringLiteral("QUIVERA_GITHUB_URL"), m_server->origin()},
                               {QStringLiteral("QUIVERA_UPDATE_CA_FILE"), m_work.filePath(QStringLiteral("cert.pem"))}};
        if (!stopAt.isEmpty())
            options.environment.append({QStringLiteral("QUIVERA_INSTALLER_STOP_AT"), stopAt});
        return options;
    }

    // The installer, once it has stopped itself at its step; 0 when it does
    // not in time.
    static qint64 stoppedInstaller(const AppDriver &app)
    {
        qint64 installer = 0;
        app.waitUntil(
            [&] {
                for (qint64 pid : installedCopiesIn(QStringLiteral("--apply-update"))) {
                    if (processState(pid) == 'T')
                        installer = pid;
                }
                return installer != 0;
            },
            30000);
        return installer;
    }

    // Ends every copy running from the installed folder (the one the
    // installer opened is no child of the driver).
    static void endInstalledCopies()
    {
        for (qint64 pid : processesWith(installRoot + QStringLiteral("/bin/quivera")))
            ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(processesWith(installRoot + QStringLiteral("/bin/quivera")).isEmpty(), 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ReleaseServer::makeCertificate(m_work.path()));
        const QString dictionary = QStringLiteral(QUIVERA_FIXTURE_DICTIONARY);
        QVERIFY(runScript({QStringLiteral("--build"), QStringLiteral(QUIVERA_BUILD_DIR), QStringLiteral("--out"),
                           m_work.filePath(QStringLiteral("old")), QStringLiteral("--version"), QStringLiteral("2.6.8"),
                           QStringLiteral("--dictionary"), dictionary, QStringLiteral("--folder-only")}));
        QVERIFY(runScript({QStringLiteral("--build"), QStringLiteral(QUIVERA_BUILD_DIR), QStringLiteral("--out"),
                           m_work.path(), QStringLiteral("--version"), QStringLiteral("2.7.0"),
                           QStringLiteral("--dictionary"), dictionary}));
        m_server = std::make_unique<ReleaseServer>(m_work.path());
        QVERIFY(offer(QStringLiteral("2.7.0"), m_work.filePath(QStringLiteral("Quivera-2.7.0-linux-x86_64.tar.gz"))));
    }

    void acceptedOfferRunsTheNewVersionFromTheSamePlace()
    {
        installOld();
        AppDriver app(options());
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("下载并安装"), 30000), qPrintable(app.dump()));
        // The old copy quits once the installer has taken over; the new one
        // confirms, and the installer removes its job and ends.
        QVERIFY2(app.waitUntil([&] { return !app.isRunning(); }, 30000), qPrintable(app.log()));
        QVERIFY(app.waitUntil(
            [] {
                return installedCopiesIn(QStringLiteral("--apply-update")).isEmpty()
                       && !processesWith(installRoot + QStringLiteral("/bin/quivera --update-started")).isEmpty();
            },
            30000));
        // The old copy that watched the swap has gone with the installer.
        QVERIFY(app.waitUntil([] { return installedCopiesIn(QStringLiteral("--watch-update")).isEmpty(); }, 5000));
        QCOMPARE(PackageArchive::readManifest(installRoot)->version, QStringLiteral("2.7.0"));
        QCOMPARE(completeness(installRoot), QString());
        QCOMPARE(QDir(QFileInfo(installRoot).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Quivera")});

        // Started again as a person would, it is the new version.
        endInstalledCopies();
        QVERIFY2(app.restart(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("设置")), qPrintable(app.dump()));
        QVERIFY2(app.click(QString(), QStringLiteral("软件更新")), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("v2.7.0")), qPrintable(app.dump()));
        app.quit();
    }

    void killedInstallerLeavesACompleteCopy_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("started");
        QTest::newRow("after ready") << "ready" << "2.6.8" << "2.6.8";
        QTest::newRow("after the old copy quit") << "install" << "2.6.8" << "2.6.8";
        // The new copy is in place but never confirmed: the next start puts
        // the old one back and runs it.
        QTest::newRow("after the swap, before any confirmation") << "swap" << "2.7.0" << "2.6.8";
        QTest::newRow("after the new copy confirmed") << "launch" << "2.7.0" << "2.7.0";
    }
    void killedInstallerLeavesACompleteCopy()
    {
        QFETCH(QString, step);
        QFETCH(QString, version);
        QFETCH(QString, started);
        installOld();
        AppDriver app(options(step));
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("下载并安装"), 30000), qPrintable(app.dump()));
        // The installer stops itself at the step; then it is killed.
        const qint64 installer = stoppedInstaller(app);
        QVERIFY2(installer != 0, qPrintable(app.log()));
        QVERIFY(app.waitUntil([&] { return !app.isRunning(); }, 30000));
        ::kill(pid_t(installer), SIGKILL);
        QTRY_VERIFY(processState(installer) == 0 || processState(installer) == 'Z');
        endInstalledCopies();

        QCOMPARE(PackageArchive::readManifest(installRoot)->version, version);
        QCOMPARE(completeness(installRoot), QString());
        // Started again from the installed folder: the version that should
        // run there does, and nothing hidden is left beside it.
        QVERIFY2(app.restart(), qPrintable(app.lastError()));
        QCOMPARE(PackageArchive::readManifest(installRoot)->version, started);
        QCOMPARE(completeness(installRoot), QString());
        QCOMPARE(QDir(QFileInfo(installRoot).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Quivera")});
        if (started != version) {
            // Told once, as a failed installation is.
            QVERIFY2(app.findText(QStringLiteral("系统未能打开新版。 已保留旧版本。")), qPrintable(app.dump()));
            QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("知道了")), qPrintable(app.dump()));
        }
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("设置")), qPrintable(app.dump()));
        QVERIFY2(app.click(QString(), QStringLiteral("软件更新")), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("v") + started), qPrintable(app.dump()));
        app.quit();
    }

    // The new copy dies before it runs and the installer is killed -9 while
    // it waits for the confirmation: nothing but the old copy, watching the
    // swap, is left to act. Once the wait is over it puts itself back,
    // starts, and tells the user; no watcher and nothing hidden is left.
    void newCopyThatNeverRunsIsPutBackByTheWatcher()
    {
        const QString archive = brokenPackage(QStringLiteral("2.7.1"));
        QVERIFY(!archive.isEmpty());
        QVERIFY(offer(QStringLiteral("2.7.1"), archive));
        installOld();
        AppDriver app(options(QStringLiteral("started")));
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("下载并安装"), 30000), qPrintable(app.dump()));
        qint64 installer = stoppedInstaller(app);
        QVERIFY2(installer != 0, qPrintable(app.log()));
        // Should a check fail, nothing of this attempt outlives the test.
        const auto leaveNothing = qScopeGuard([&] {
            if (installer != 0)
                ::kill(pid_t(installer), SIGKILL);
            for (qint64 pid : installedCopiesIn(QStringLiteral("--watch-update")))
                ::kill(pid_t(pid), SIGKILL);
            endInstalledCopies();
            offer(QStringLiteral("2.7.0"), m_work.filePath(QStringLiteral("Quivera-2.7.0-linux-x86_64.tar.gz")));
        });
        QVERIFY(app.waitUntil([&] { return !app.isRunning(); }, 30000));
        QCOMPARE(PackageArchive::readManifest(installRoot)->version, QStringLiteral("2.7.1"));
        QCOMPARE(installedCopiesIn(QStringLiteral("--watch-update")).size(), 1);
        // The new copy the installer started has died: a child of the
        // installer, unreaped while it stands stopped, beside the watcher.
        QVERIFY(app.waitUntil([&] { return deadChildren(installer) == 1; }, 10000));
        ::kill(pid_t(installer), SIGKILL);
        QTRY_VERIFY(processState(installer) == 0 || processState(installer) == 'Z');
        installer = 0;

        // Within the new copy's wait (25 s) and a little more.
        qint64 restarted = 0;
        QVERIFY(app.waitUntil(
            [&] {
                if (!installedCopiesIn(QStringLiteral("--watch-update")).isEmpty())
                    return false;
                for (qint64 pid : processesWith(installRoot + QStringLiteral("/bin/quivera"))) {
                    if (processState(pid) != 'Z' && processState(pid) != 0)
                        restarted = pid;
                }
                return restarted != 0;
            },
            60000));
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(restarted)).symLinkTarget(),
                 installRoot + QStringLiteral("/bin/quivera"));
        QCOMPARE(PackageArchive::readManifest(installRoot)->version, QStringLiteral("2.6.8"));
        QCOMPARE(completeness(installRoot), QString());
        QCOMPARE(QDir(QFileInfo(installRoot).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Quivera")});
        QVERIFY(app.waitUntil([&] { return !AppDriver::applicationOf(restarted).isNull(); }, 30000));
        const AccessibleObject window = AppDriver::applicationOf(restarted);
        QVERIFY2(app.findText(QStringLiteral("系统未能打开新版。 已保留旧版本。"), 30000, window),
                 qPrintable(app.dump(window)));
    }

    // A folder of the user's own where the profile goes, there before the
    // first start, is never taken for ours: uninstalling without keeping
    // the data stops before anything is removed.
    void uninstallLeavesAFolderItDidNotMake()
    {
        installOld();
        AppDriver::Options seeded;
        seeded.settings = {{QStringLiteral("automaticUpdates"), false}};
        seeded.seedProfile = [](const QDir &profile) {
            QFile notes(profile.filePath(QStringLiteral("我的笔记.txt")));
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("mine");
        };
        AppDriver app(seeded);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("设置")), qPrintable(app.dump()));
        QVERIFY2(app.click(QString(), QStringLiteral("软件更新")), qPrintable(app.dump()));
        // The card sits below the page's fold: its controls are pressed
        // through their actions, as a screen reader would.
        const AccessibleObject options = app.find(QString(), QStringLiteral("卸载与清理选项"));
        QVERIFY2(options && options.doAction(), qPrintable(app.dump()));
        const AccessibleObject remove = app.find(QStringLiteral("push button"), QStringLiteral("卸载奎薇查词"));
        QVERIFY2(remove && remove.isEnabled() && remove.doAction(), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("卸载奎薇查词？")), qPrintable(app.dump()));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("卸载")), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("用户资料目录异常，已停止卸载。")), qPrintable(app.dump()));
        QVERIFY(app.isRunning());
        QVERIFY(QFileInfo::exists(app.profile().filePath(QStringLiteral("我的笔记.txt"))));
        QVERIFY(!QFileInfo::exists(app.profile().filePath(QStringLiteral(".quivera-profile"))));
        QCOMPARE(completeness(installRoot), QString());
        app.quit();
    }

    void cleanupTestCase() { QDir(QFileInfo(installRoot).absolutePath()).removeRecursively(); }
};

QTEST_GUILESS_MAIN(UpdatesEndToEndTest)
#include "tst_e2e_updates.moc"
