/*
 * Tests the removal of the application on an unpacked copy in a temporary folder. claimProfile
 * marks the profile folder as the application's own, check looks for reasons to refuse, and remove
 * puts the installation in the trash, deletes the data unless it is to be kept, and quits. The
 * marker file .quivera-profile ties them together: claimProfile leaves it in the folder, and
 * without it a profile may be kept but not deleted. installedCopy supplies the options that the
 * tests of check and remove then alter.
 */
#include "update/packagearchive.h"
#include "update/uninstaller.h"

#include "modelharness.h"

#include "packagemaker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// An installed copy in root/apps/Quivera, and the options naming it with
// the profile root/data/Quivera.
Uninstaller::Options installedCopy(const QTemporaryDir &root)
{
    const QString data = root.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    QDir().mkpath(root.filePath(QStringLiteral("apps")));
    const QString archive = root.filePath(QStringLiteral("p.tar.gz"));
    writePackage(archive, withManifest(validFiles(), QStringLiteral("2.7.0")));
    const QString installed = root.filePath(QStringLiteral("apps/Quivera"));
    PackageArchive::unpack(archive, installed, QStringLiteral("2.7.0"));
    Uninstaller::Options options;
    options.installation = UpdateJob::Installation{installed, installed + QStringLiteral("/bin/quivera")};
    options.dataFolder = data;
    // Only named here, not made, so that a test can put a folder of the user's own there before
    // claimProfile runs. It lies directly in dataFolder, which the row "profile elsewhere" breaks.
    options.profile = data + QStringLiteral("/Quivera");
    return options;
}

} // namespace

class TestUninstaller : public QObject
{
    Q_OBJECT

private slots:
    void checksBeforeAnythingIsRemoved_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("keepData");
        QTest::addColumn<QString>("message");
        const QString profile = QStringLiteral("用户资料目录异常，已停止卸载。");
        QTest::newRow("complete") << "" << false << QString();
        QTest::newRow("no profile yet") << "no profile" << false << QString();
        QTest::newRow("not an installation") << "bare" << false << QStringLiteral("请从完整的奎薇查词安装文件夹中卸载。");
        QTest::newRow("installation of another application")
            << "foreign" << false << QStringLiteral("请从完整的奎薇查词安装文件夹中卸载。");
        QTest::newRow("profile is a link") << "link" << true << profile;
        QTest::newRow("profile elsewhere") << "elsewhere" << true << profile;
        // This row and the next differ only in keepData: a missing marker stops the removal when
        // the profile would be deleted, but not when it stays.
        QTest::newRow("a folder we did not make") << "unmarked" << false << profile;
        QTest::newRow("a folder we did not make, data kept") << "unmarked" << true << QString();
        // Root may write to a folder whatever its permission bits say, so this row would find no
        // failure there.
        if (::getuid() != 0)
            QTest::newRow("folder not writable")
                << "readonly" << false
                << QStringLiteral("无法移除当前位置的软件，请先将奎薇查词移到自己的文件夹，或手动移到回收站。");
    }
    void checksBeforeAnythingIsRemoved()
    {
        QFETCH(QString, change);
        QFETCH(bool, keepData);
        QFETCH(QString, message);
        QTemporaryDir root;
        Uninstaller::Options options = installedCopy(root);
        const QString installed = options.installation->root;
        Uninstaller::claimProfile(options.profile);
        if (change == QLatin1String("no profile"))
            QDir(options.profile).removeRecursively();
        if (change == QLatin1String("bare"))
            options.installation = std::nullopt;
        if (change == QLatin1String("foreign")) {
            QFile manifest(installed + QStringLiteral("/manifest.json"));
            manifest.open(QIODevice::WriteOnly);
            manifest.write(manifestFor(validFiles(), QStringLiteral("2.7.0"), QStringLiteral("org.example.other")));
        }
        if (change == QLatin1String("link")) {
            // The folder has to go first, as a link cannot take a name in use. The link's target
            // has no marker, but keepData is true in this row, so the refusal is due to the link
            // itself.
            QDir(options.profile).removeRecursively();
            QDir().mkpath(root.filePath(QStringLiteral("real")));
            QFile::link(root.filePath(QStringLiteral("real")), options.profile);
        }
        if (change == QLatin1String("elsewhere")) {
            // The new place is claimed as well, so the profile is a real, marked folder and only
            // its location is wrong.
            options.profile = root.filePath(QStringLiteral("Quivera"));
            Uninstaller::claimProfile(options.profile);
        }
        if (change == QLatin1String("unmarked"))
            QFile::remove(options.profile + QStringLiteral("/.quivera-profile"));
        // Moving a folder away needs write permission on its parent, so apps is locked and not the
        // installation. The execute bit stays so that paths inside can still be reached.
        if (change == QLatin1String("readonly"))
            QFile::setPermissions(root.filePath(QStringLiteral("apps")), QFile::ReadOwner | QFile::ExeOwner);

        const std::optional<CoreFailure> failure = Uninstaller::check(keepData, options);
        // Undone before the comparison, which returns from the test when it fails; otherwise the
        // temporary folder could not be cleaned up.
        QFile::setPermissions(root.filePath(QStringLiteral("apps")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(failure ? failure->message : QString(), message);
        QVERIFY(QFileInfo::exists(installed));
    }

    void claimingTheProfile_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("missing: made and marked") << "missing" << true;
        QTest::newRow("empty: marked") << "empty" << true;
        QTest::newRow("marked before") << "marked" << true;
        QTest::newRow("the user's own files: left alone") << "user file" << false;
        QTest::newRow("a file in its place") << "file" << false;
    }
    void claimingTheProfile()
    {
        QFETCH(QString, before);
        QFETCH(bool, claimed);
        QTemporaryDir root;
        const QString profile = root.filePath(QStringLiteral("Quivera"));
        if (before != QLatin1String("missing") && before != QLatin1String("file"))
            QDir().mkdir(profile);
        if (before == QLatin1String("marked")) {
            // The marker is made while the folder is empty, and history.json then fills it. Only
            // the marker sets this row apart from "user file", which is refused.
            QVERIFY(Uninstaller::claimProfile(profile));
            QFile(profile + QStringLiteral("/history.json")).open(QIODevice::WriteOnly);
        }
        if (before == QLatin1String("user file"))
            QFile(profile + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
        if (before == QLatin1String("file"))
            QFile(profile).open(QIODevice::WriteOnly);
        QCOMPARE(Uninstaller::claimProfile(profile), claimed);
        // A second start changes nothing.
        QCOMPARE(Uninstaller::claimProfile(profile), claimed);
        // In the row "file" nothing can exist beneath the path, so the marker is absent there too.
        QCOMPARE(QFileInfo::exists(profile + QStringLiteral("/.quivera-profile")), claimed);
    }

    void removal_data()
    {
        QTest::addColumn<bool>("keepData");
        QTest::addColumn<bool>("userFolder");
        QTest::newRow("data deleted") << false << false;
        QTest::newRow("data kept") << true << false;
        QTest::newRow("the user's folder: refused") << false << true;
        QTest::newRow("the user's folder, data kept") << true << true;
    }
    void removal()
    {
        QFETCH(bool, keepData);
        QFETCH(bool, userFolder);
        QTemporaryDir root;
        // The desktop's home trash lies in Trash under this folder, so the copy is trashed inside
        // the temporary folder and not among the user's own files. The value outlasts the test;
        // each row replaces it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
        Uninstaller::Options options = installedCopy(root);
        const QString installed = options.installation->root;
        const QString data = options.dataFolder;
        const QString settingsFile = root.filePath(QStringLiteral("settings.json"));
        QFile settings(settingsFile);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.close();
        // A folder of the user's own where the profile goes, there before
        // the first start.
        const QString userFile = options.profile + QStringLiteral("/notes.txt");
        // This must come before claimProfile, which then finds a file but no marker and returns
        // false.
        if (userFolder) {
            QDir().mkpath(options.profile);
            QFile file(userFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("mine");
        }

        ModelHarness harness;
        AppModel &model = harness.create();
        QVERIFY(harness.initialize());
        int quits = 0;
        int loginSwitches = 0;
        options.settingsFile = settingsFile;
        options.switchOffLogin = [&loginSwitches]() -> std::optional<QString> {
            ++loginSwitches;
            return std::nullopt;
        };
        options.quit = [&quits] { ++quits; };
        QCOMPARE(Uninstaller::claimProfile(options.profile), !userFolder);

        Uninstaller::remove(keepData, model, options);
        // A second request while the engine shuts down is ignored.
        Uninstaller::remove(keepData, model, options);
        const bool refused = userFolder && !keepData;
        // The engine's shut-down waits on the model's clock.
        for (int i = 0; i < 200 && quits == 0 && !refused; ++i) {
            harness.scheduler.advance(std::chrono::milliseconds(100));
            QTest::qWait(10);
        }
        // The state is asked of the class, not of an object, so a removal left open could carry
        // over into the next row.
        QVERIFY(!Uninstaller::running());
        if (refused) {
            QCOMPARE(quits, 0);
            QCOMPARE(loginSwitches, 0);
            QCOMPARE(model.status(), QStringLiteral("用户资料目录异常，已停止卸载。"));
            QVERIFY(QFileInfo::exists(installed));
            QVERIFY(QFileInfo::exists(userFile));
            return;
        }
        QCOMPARE(quits, 1);
        QCOMPARE(loginSwitches, 1);
        QVERIFY(model.removingApplication());
        QVERIFY(!QFileInfo::exists(installed));
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/Trash/files/Quivera/manifest.json")));
        QCOMPARE(QFileInfo::exists(options.profile), keepData);
        QCOMPARE(QFileInfo::exists(settingsFile), keepData);
        // Of the two rows with a user folder, only the one that keeps the data gets this far, so
        // its file must still be there. In the other rows it was never made.
        QCOMPARE(QFileInfo::exists(userFile), userFolder);
    }
};

QTEST_MAIN(TestUninstaller)
#include "tst_uninstaller.moc"
