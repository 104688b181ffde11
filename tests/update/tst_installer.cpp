/*
 * Runs the update installer on a temporary installation whose program is a small shell script, and
 * checks what is left on disk after success, refusal, failure or a kill. Fixture installs version
 * 2.6.8, stages 2.7.0 and writes the job; the test then plays the old application: it waits for
 * the ready marker, writes the install marker and ends the child process named in the job. The two
 * sides meet only through files, namely markers in the job folder and traces in the fixture's
 * root. Fixture sets process-wide environment variables, so two fixtures must not be in use at
 * once.
 */
#include "update/filedigest.h"
#include "update/packagearchive.h"
#include "update/updateinstaller.h"
#include "update/updatejob.h"

#include "packagemaker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace UpdateJob;

namespace {

// The installed copy: reopened with no arguments, it leaves a trace; asked
// to watch a swap, it does, as the application does.
const QByteArray oldExecutable = "#!/bin/sh\n[ \"$1\" = --watch-update ] && exec '" QUIVERA_WATCHER "' \"$@\"\n"
                                 "[ $# -eq 0 ] && touch \"$(dirname \"$0\")/../../../reopened\"\nexit 0\n";
// A new copy that confirms, as the application does at start.
const QByteArray confirmingExecutable =
    "#!/bin/sh\n[ \"$1\" = --update-started ] && [ -e \"$(dirname \"$2\")/install\" ] && "
    "touch \"$(dirname \"$2\")/launched\"\nexit 0\n";
// A new copy that starts and never says so.
const QByteArray silentExecutable = "#!/bin/sh\nsleep 0.3\nexit 0\n";
// A new copy that dies before it runs, as one with a broken library does.
const QByteArray dyingExecutable = "#!/bin/sh\nexit 127\n";
// A new copy that is no program at all.
const QByteArray brokenExecutable = "\x7f" "ELF broken";
// A new copy that starts, tells only the test, and lingers unconfirmed.
const QByteArray lingeringExecutable = "#!/bin/sh\n[ \"$1\" = --update-started ] && "
                                       "touch \"$(dirname \"$0\")/../../../started\"\nsleep 2\nexit 0\n";

// What the test does once the wait for ready is over. commitsAndQuits writes the install marker
// and kills the child process, commitsButStays only writes the marker, quitsWithoutCommit only
// kills the child, and givesUp deletes the job file while the child lives on.
enum class OldCopy { commitsAndQuits, commitsButStays, quitsWithoutCommit, givesUp };

// What run finds after apply has returned, except readyWritten, which is read before the old
// copy's part is played.
struct Attempt
{
    bool result = false;
    // Empty when no failure was stored.
    QString report;
    QString installedVersion;
    bool jobFolderLeft = false;
    bool stagedLeft = false;
    // Set when the old script was run without arguments. From apps/Quivera/bin its three steps up
    // lead to the fixture's root, where it touches "reopened".
    bool reopened = false;
    bool readyWritten = false;
};

class Fixture
{
public:
    Fixture()
    {
        // Lookups through XDG_DATA_HOME, here and in the processes started later, then land in the
        // temporary root and not in the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
        // For the watcher, which the installer starts.
        qputenv("QUIVERA_TEST_INSTALLATION", QFile::encodeName(m_root.filePath(QStringLiteral("apps/Quivera"))));
        qputenv("QUIVERA_TEST_PROFILE", QFile::encodeName(profile()));
        QDir().mkpath(m_root.filePath(QStringLiteral("apps")));
        QDir().mkpath(m_root.filePath(QStringLiteral("data")));
        m_installation.root = m_root.filePath(QStringLiteral("apps/Quivera"));
        m_installation.executable = m_installation.root + QStringLiteral("/bin/quivera");
        const QString archive = m_root.filePath(QStringLiteral("old.tar.gz"));
        // The old version is packed and unpacked in the same way as an update, so it has a
        // manifest for the later version checks to read.
        writePackage(archive, withManifest(validFiles(oldExecutable), QStringLiteral("2.6.8")));
        PackageArchive::unpack(archive, m_installation.root, QStringLiteral("2.6.8"));
    }

    Installation installation() const { return m_installation; }
    QString profile() const { return m_root.filePath(QStringLiteral("profile")); }

    // Stages `executable` as version 2.7.0 and writes the job for an old
    // copy that is a child process of the test.
    Paths stage(const QByteArray &executable)
    {
        // Throws std::bad_variant_access if the job folder could not be made.
        const Paths paths = std::get<Paths>(createFolder(m_installation.root));
        const QString archive = m_root.filePath(QStringLiteral("new.tar.gz"));
        writePackage(archive, withManifest(validFiles(executable), QStringLiteral("2.7.0")));
        PackageArchive::unpack(archive, paths.staged(), QStringLiteral("2.7.0"));
        // This process plays the running application. Its id goes into the job and is known only
        // once it has started, hence the wait.
        m_oldCopy.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        m_oldCopy.waitForStarted();
        // The digest is that of the installed executable at this moment, so a later change to that
        // file no longer matches the job.
        writeJob(paths, Job{qint32(m_oldCopy.processId()), m_installation.root,
                            *FileDigest::hash(m_installation.executable).digest, QStringLiteral("2.7.0")});
        return paths;
    }

    static void writeJob(const Paths &paths, const Job &job)
    {
        QFile file(paths.jobFile());
        // Opening for writing empties the file, so a second call replaces the job.
        file.open(QIODevice::WriteOnly);
        file.write(encode(job));
    }

    // Plays one whole attempt: starts apply, waits for ready, acts as the old copy was told to,
    // then collects the outcome. It needs the paths that stage returned, as the job must name this
    // fixture's child process.
    Attempt run(const Paths &paths, OldCopy oldCopy)
    {
        UpdateInstaller::ApplyOptions options{m_installation, profile(), 40, 40, 25};
        // apply blocks while it waits for the old copy, which this thread plays. The lambda holds
        // paths and options by reference; options is declared before the future, so it outlives
        // the wait in the future's destructor.
        std::future<bool> result =
            std::async(std::launch::async, [&] { return UpdateInstaller::apply(paths.jobFile(), options); });
        Attempt attempt;
        // Waits at most about two seconds (200 times 10 ms), and stops early if apply returns
        // without having written ready.
        for (int i = 0; i < 200 && !exists(paths.marker(QStringLiteral("ready")))
                        && result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
             ++i)
            QThread::msleep(10);
        attempt.readyWritten = exists(paths.marker(QStringLiteral("ready")));
        // The marker must be there before the process is killed. The other way round, the
        // installer could see the old copy gone without a commit, which is a different outcome.
        if (oldCopy == OldCopy::commitsAndQuits || oldCopy == OldCopy::commitsButStays)
            writeMarker(paths, QStringLiteral("install"));
        if (oldCopy == OldCopy::givesUp)
            QFile::remove(paths.jobFile());
        if (oldCopy == OldCopy::commitsAndQuits || oldCopy == OldCopy::quitsWithoutCommit)
            m_oldCopy.kill();
        // Blocks until apply has finished. The child must still be alive until then for
        // commitsButStays and givesUp, so it is ended only afterwards.
        attempt.result = result.get();
        m_oldCopy.kill();
        m_oldCopy.waitForFinished();
        attempt.report = UpdateInstaller::takeFailure(profile()).value_or(QString());
        // Dereferenced unchecked: a readable manifest must be in place whichever version won.
        attempt.installedVersion = PackageArchive::readManifest(m_installation.root)->version;
        attempt.jobFolderLeft = QFileInfo::exists(paths.folder);
        attempt.stagedLeft = QFileInfo::exists(paths.staged());
        // The trace comes from a separate process that may run a little after apply returns. It
        // gets half a second, which is spent in full when no trace appears.
        for (int i = 0; i < 50 && !QFileInfo::exists(m_root.filePath(QStringLiteral("reopened"))); ++i)
            QThread::msleep(10);
        attempt.reopened = QFileInfo::exists(m_root.filePath(QStringLiteral("reopened")));
        return attempt;
    }

    void oldCopyQuits()
    {
        // Waiting also reaps the child. Killed but not reaped, it would linger as a zombie and its
        // process id would still exist.
        m_oldCopy.kill();
        m_oldCopy.waitForFinished();
    }

    // Everything beside the installed folder.
    QStringList besideInstallation() const
    {
        // Hidden names count too, so a leftover whose name starts with a dot is found.
        return QDir(m_root.filePath(QStringLiteral("apps")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Watchers of the attempt that still run.
    static QList<qint64> watchers(const Paths &paths)
    {
        // Looks through /proc, so it works on Linux only.
        QList<qint64> found;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            // Skips entries that are not process ids, such as "self", and processes that ended
            // between the listing and this point.
            if (!number || !cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
                continue;
            // The kernel separates the arguments with NUL bytes. Whole arguments are compared, so
            // a longer path that merely contains this one does not match.
            const QList<QByteArray> arguments = cmdline.readAll().split('\0');
            const QByteArray state = stat.readAll();
            // The line reads "pid (name) state ...", and the name may itself hold a parenthesis.
            // In "12 (a) b) Z 1" the last one is followed by a space and then the state, Z, so the
            // offset is 2. A zombie has ended and does not count.
            const bool zombie = state.mid(state.lastIndexOf(')') + 2, 1) == "Z";
            if (!zombie && arguments.contains("--watch-update") && arguments.contains(QFile::encodeName(paths.jobFile())))
                found.append(pid);
        }
        return found;
    }

    // Declared first and so destroyed last: the child process is ended by the destructor of
    // m_oldCopy before the folders are deleted.
    QTemporaryDir m_root;

private:
    Installation m_installation;
    QProcess m_oldCopy;
};

} // namespace

// Every test function makes its own Fixture, but all share one temporary directory for job
// folders. Each must therefore leave no job folder behind, through the installer, recover or
// clean, or a later test's recover would find it.
class TestInstaller : public QObject
{
    Q_OBJECT

    // The job folders of this run, and every start's search for attempts,
    // in a temporary directory of its own: a start settles whatever attempt
    // it finds, so another test's in the shared one would change what these
    // starts report. The installers and watchers inherit it.
    QTemporaryDir m_temporary;

private slots:
    void initTestCase()
    {
        QVERIFY(m_temporary.isValid());
        // Qt Test runs this function before the others, so every fixture and each process started
        // from here on sees the new TMPDIR. The directory itself was made with the test object,
        // under the earlier setting.
        qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
    }

    // The result column is false only where the new version was put in and taken out again. An
    // attempt that ends before the swap returns true, although 2.6.8 stays installed.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("executable");
        QTest::addColumn<int>("oldCopy");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("reopened");
        QTest::newRow("new copy confirms") << confirmingExecutable << int(OldCopy::commitsAndQuits) << true
                                           << "2.7.0" << QString() << false;
        QTest::newRow("new copy never confirms: old one back")
            << silentExecutable << int(OldCopy::commitsAndQuits) << false << "2.6.8"
            << QStringLiteral("系统未能打开新版。 已保留旧版本。") << true;
        // With equal executables a digest of the program cannot tell the versions apart. Started
        // with arguments, this script exits without writing the launched marker.
        QTest::newRow("new copy with the same executable never confirms: old one back")
            << oldExecutable << int(OldCopy::commitsAndQuits) << false << "2.6.8"
            << QStringLiteral("系统未能打开新版。 已保留旧版本。") << true;
        // The user quit without asking for the update, so there is neither a report nor a reopened
        // window.
        QTest::newRow("old copy quits without committing")
            << confirmingExecutable << int(OldCopy::quitsWithoutCommit) << true << "2.6.8" << QString() << false;
        QTest::newRow("old copy gives up") << confirmingExecutable << int(OldCopy::givesUp) << true << "2.6.8"
                                           << QString() << false;
        // The old copy is still running, so it is not opened again, but the user is told why
        // nothing was installed.
        QTest::newRow("old copy never quits")
            << confirmingExecutable << int(OldCopy::commitsButStays) << true << "2.6.8"
            << QStringLiteral("旧版未能退出，安装尚未开始。请退出其他奎薇查词窗口后再试。") << false;
    }
    void outcomes()
    {
        QFETCH(QByteArray, executable);
        QFETCH(int, oldCopy);
        QFETCH(bool, result);
        QFETCH(QString, version);
        QFETCH(QString, report);
        QFETCH(bool, reopened);
        Fixture fixture;
        const Paths paths = fixture.stage(executable);
        const Attempt attempt = fixture.run(paths, OldCopy(oldCopy));
        // Even the attempts that change nothing must get as far as ready.
        QVERIFY(attempt.readyWritten);
        QCOMPARE(attempt.result, result);
        QCOMPARE(attempt.installedVersion, version);
        QCOMPARE(attempt.report, report);
        QCOMPARE(attempt.reopened, reopened);
        QVERIFY(!attempt.jobFolderLeft);
        QVERIFY(!attempt.stagedLeft);
        QVERIFY(PackageArchive::isExpectedFolder(fixture.installation().root, version));
        // Checked without a further wait: a watcher must be gone by the time run returns.
        QCOMPARE(Fixture::watchers(paths), QList<qint64>());
        // Nothing is left beside the installed folder.
        QCOMPARE(QDir(fixture.m_root.filePath(QStringLiteral("apps")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Quivera")});
    }

    // Each row spoils one thing between staging and apply. The refusal must come before the ready
    // marker, the sign on which the old copy commits and quits.
    void changedPlaceRefusesBeforeReady_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("backup name taken") << "backup";
        QTest::newRow("installed executable changed") << "executable";
        QTest::newRow("staged folder of another version") << "version";
    }
    void changedPlaceRefusesBeforeReady()
    {
        QFETCH(QString, change);
        Fixture fixture;
        const Paths paths = fixture.stage(confirmingExecutable);
        // An empty folder is enough to take the name.
        if (change == QLatin1String("backup"))
            QDir().mkdir(paths.backup());
        if (change == QLatin1String("executable")) {
            QFile file(fixture.installation().executable);
            // The script would still run as before, since the added line is a comment after its
            // exit; only its digest changes.
            file.open(QIODevice::Append);
            file.write("# changed\n");
        }
        if (change == QLatin1String("version")) {
            // The staged folder holds 2.7.0 while the job says 2.7.1. The digest is filled in
            // correctly below, so it cannot be the cause of the refusal.
            Job job{1234, fixture.installation().root, QString(), QStringLiteral("2.7.1")};
            job.originalHash = *FileDigest::hash(fixture.installation().executable).digest;
            Fixture::writeJob(paths, job);
        }
        UpdateInstaller::ApplyOptions options{fixture.installation(), fixture.profile(), 4, 4, 10};
        // Called directly on this thread, as no old copy has to act: it must return without
        // waiting for a commit.
        QVERIFY(!UpdateInstaller::apply(paths.jobFile(), options));
        QVERIFY(!exists(paths.marker(QStringLiteral("ready"))));
        // A refusal this early shows only in the return value and stores nothing for the next
        // start to report.
        QCOMPARE(UpdateInstaller::takeFailure(fixture.profile()), std::nullopt);
        QCOMPARE(PackageArchive::readManifest(fixture.installation().root)->version, QStringLiteral("2.6.8"));
        clean(paths);
    }

    // The first five rows break a rule about where the job file lies and share one message. The
    // last two have a valid path and fail on what the file says.
    void jobFilesAreChecked_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        const QString path = QStringLiteral("更新任务路径无效。");
        QTest::newRow("other file name") << "name" << path;
        QTest::newRow("folder outside the temporary directory") << "outside" << path;
        QTest::newRow("folder name without a UUID") << "uuid" << path;
        QTest::newRow("folder is a link") << "link" << path;
        QTest::newRow("folder open to others") << "mode" << path;
        QTest::newRow("another installation") << "original" << QStringLiteral("更新任务与当前应用不匹配。");
        QTest::newRow("member missing") << "member" << QStringLiteral("更新任务文件无法读取。");
    }
    void jobFilesAreChecked()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        Fixture fixture;
        // Only the job folder is made, with nothing staged, as readJob is tested alone.
        const Paths paths = std::get<Paths>(createFolder(fixture.installation().root));
        Job job{1234, fixture.installation().root, QString(64, QLatin1Char('0')), QStringLiteral("2.7.0")};
        Fixture::writeJob(paths, job);
        QString jobPath = paths.jobFile();
        QTemporaryDir elsewhere;
        // The name has the proper form, with a fresh UUID in upper case, so in the link row the
        // only thing wrong is that the folder is a link. The other rows never create it.
        const QString linked = temporaryFolder() + QStringLiteral("/Quivera.Update.")
                               + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (change == QLatin1String("name")) {
            // A copy of a valid job in the right folder, so only the file name can be at fault.
            jobPath = paths.marker(QStringLiteral("other.json"));
            QFile::copy(paths.jobFile(), jobPath);
        } else if (change == QLatin1String("outside")) {
            // The folder keeps its valid name. QTemporaryDir itself lies under TMPDIR, so this job
            // is one level too deep and must be refused for that alone.
            QDir().mkdir(elsewhere.filePath(QFileInfo(paths.folder).fileName()));
            jobPath = elsewhere.filePath(QFileInfo(paths.folder).fileName() + QStringLiteral("/job.json"));
            QFile::copy(paths.jobFile(), jobPath);
        } else if (change == QLatin1String("uuid")) {
            const QString folder = temporaryFolder() + QStringLiteral("/Quivera.Update.not-a-uuid");
            QDir().mkdir(folder);
            jobPath = folder + QStringLiteral("/job.json");
            QFile::copy(paths.jobFile(), jobPath);
        } else if (change == QLatin1String("link")) {
            QFile::link(paths.folder, linked);
            jobPath = linked + QStringLiteral("/job.json");
        } else if (change == QLatin1String("mode")) {
            ::chmod(QFile::encodeName(paths.folder).constData(), 0755);
        } else if (change == QLatin1String("original")) {
            // The parent of the installed folder: a real path, but not the one this installation
            // runs from.
            job.original = fixture.m_root.filePath(QStringLiteral("apps"));
            Fixture::writeJob(paths, job);
        } else if (change == QLatin1String("member")) {
            QFile file(paths.jobFile());
            file.open(QIODevice::WriteOnly);
            // Valid JSON with three members and no digest. The "x" matches no installation either,
            // yet the expected message is the one about an unreadable file, so missing members
            // must be noticed before the comparison.
            file.write("{\"process\":1234,\"original\":\"x\",\"version\":\"2.7.0\"}");
        }
        const auto read = readJob(jobPath, fixture.installation());
        QVERIFY(std::holds_alternative<CoreFailure>(read));
        QCOMPARE(std::get<CoreFailure>(read).message, message);
        // Removes the link itself and leaves its target, which clean handles. In the other rows
        // there is nothing to remove.
        QFile::remove(linked);
        QDir(temporaryFolder() + QStringLiteral("/Quivera.Update.not-a-uuid")).removeRecursively();
        clean(paths);
    }

    // The installer is killed while it waits for the new copy to confirm;
    // the next start puts the earlier version back and leaves nothing, even
    // before the watcher would.
    void killedWhileWaitingForTheConfirmation()
    {
        Fixture fixture;
        // This script leaves its trace and then sleeps two seconds without confirming, which gives
        // time to kill the installer during its wait.
        const Paths paths = fixture.stage(lingeringExecutable);
        // A wait the watcher cannot see the end of before this start runs,
        // however loaded the machine.
        const UpdateInstaller::ApplyOptions options{fixture.installation(), fixture.profile(), 40, 4000, 25};
        // A separate process, since SIGKILL cannot end one thread alone. The child leaves through
        // _exit, so the test program's exit handlers and buffered output are not run a second
        // time.
        const pid_t installer = ::fork();
        if (installer == 0)
            ::_exit(UpdateInstaller::apply(paths.jobFile(), options) ? 0 : 1);
        QVERIFY(installer > 0);
        QTRY_VERIFY_WITH_TIMEOUT(exists(paths.marker(QStringLiteral("ready"))), 30000);
        writeMarker(paths, QStringLiteral("install"));
        fixture.oldCopyQuits();
        // The trace is written by the new copy from the installed folder, so the swap has been
        // made by now.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(fixture.m_root.filePath(QStringLiteral("started"))), 30000);
        ::kill(installer, SIGKILL);
        ::waitpid(installer, nullptr, 0);
        // The kill came after the swap and before the installer could undo it. Without this check,
        // the rollback below might have had nothing to do.
        QCOMPARE(PackageArchive::readManifest(fixture.installation().root)->version, QStringLiteral("2.7.0"));

        // The watcher is still alive here, so this call must settle the attempt without waiting
        // for it to leave.
        QCOMPARE(UpdateInstaller::recover(fixture.installation(), fixture.profile()),
                 UpdateInstaller::Recovery::rolledBack);
        QVERIFY(PackageArchive::isExpectedFolder(fixture.installation().root, QStringLiteral("2.6.8")));
        QCOMPARE(fixture.besideInstallation(), QStringList{QStringLiteral("Quivera")});
        QVERIFY(!QFileInfo::exists(paths.folder));
        QCOMPARE(UpdateInstaller::takeFailure(fixture.profile()), QStringLiteral("系统未能打开新版。 已保留旧版本。"));
        // The earlier version, started in its place, finds nothing more.
        QCOMPARE(UpdateInstaller::recover(fixture.installation(), fixture.profile()),
                 UpdateInstaller::Recovery::nothing);
        // The old copy watching the swap, still in the new copy's wait,
        // leaves without acting a second time.
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::watchers(paths), QList<qint64>(), 15000);
        // Neither recover nor the watcher may start the earlier version here; its script would
        // have left this file.
        QVERIFY(!QFileInfo::exists(fixture.m_root.filePath(QStringLiteral("reopened"))));
        // The report was taken above, so one found here would have been written by the watcher
        // acting again.
        QCOMPARE(UpdateInstaller::takeFailure(fixture.profile()), std::nullopt);
    }

    // The installer is killed -9 just after it started the new copy; the
    // old copy, watching the swap since just before it, settles it once the
    // new copy has confirmed or its wait is over, and then leaves.
    void watcherSettlesAKilledInstallersSwap_data()
    {
        QTest::addColumn<QByteArray>("executable");
        QTest::addColumn<QString>("version");
        // Also selects the checks at the end: after a rollback the watcher must have stored a
        // report and started the earlier version itself, and after a confirmation neither.
        QTest::addColumn<bool>("rolledBack");
        QTest::newRow("new copy dies before it runs") << dyingExecutable << "2.6.8" << true;
        QTest::newRow("new copy is no program") << brokenExecutable << "2.6.8" << true;
        QTest::newRow("new copy runs and never confirms") << lingeringExecutable << "2.6.8" << true;
        QTest::newRow("new copy confirms") << confirmingExecutable << "2.7.0" << false;
    }
    void watcherSettlesAKilledInstallersSwap()
    {
        QFETCH(QByteArray, executable);
        QFETCH(QString, version);
        QFETCH(bool, rolledBack);
        Fixture fixture;
        const Paths paths = fixture.stage(executable);
        const UpdateInstaller::ApplyOptions options{fixture.installation(), fixture.profile(), 40, 40, 25};
        // Set before the fork so that the child inherits it, and cleared in this process right
        // after it, so that later installers do not stop as well.
        qputenv("QUIVERA_INSTALLER_STOP_AT", "started");
        const pid_t installer = ::fork();
        if (installer == 0)
            ::_exit(UpdateInstaller::apply(paths.jobFile(), options) ? 0 : 1);
        qunsetenv("QUIVERA_INSTALLER_STOP_AT");
        QVERIFY(installer > 0);
        QTRY_VERIFY_WITH_TIMEOUT(exists(paths.marker(QStringLiteral("ready"))), 30000);
        writeMarker(paths, QStringLiteral("install"));
        fixture.oldCopyQuits();
        int status = 0;
        // WUNTRACED makes waitpid return when the child is stopped, not only when it ends. The
        // installer stands still at this point, so the markers and the installed version can be
        // checked without a race before it is killed.
        QCOMPARE(::waitpid(installer, &status, WUNTRACED), installer);
        QVERIFY(WIFSTOPPED(status));
        // The watcher must have announced itself by now, or the kill would leave nobody to settle
        // the swap.
        QVERIFY(exists(paths.marker(QStringLiteral("watching"))));
        QCOMPARE(PackageArchive::readManifest(fixture.installation().root)->version, QStringLiteral("2.7.0"));
        ::kill(installer, SIGKILL);
        ::waitpid(installer, nullptr, 0);

        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(paths.folder), 30000);
        // The report and the trace are looked at only after the watcher has left, so nothing can
        // be added to them later.
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::watchers(paths), QList<qint64>(), 30000);
        QVERIFY(PackageArchive::isExpectedFolder(fixture.installation().root, version));
        QCOMPARE(fixture.besideInstallation(), QStringList{QStringLiteral("Quivera")});
        const QString reopened = fixture.m_root.filePath(QStringLiteral("reopened"));
        if (rolledBack) {
            QCOMPARE(UpdateInstaller::takeFailure(fixture.profile()),
                     QStringLiteral("系统未能打开新版。 已保留旧版本。"));
            // The earlier version was started in the new one's place.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(reopened), 15000);
        } else {
            QCOMPARE(UpdateInstaller::takeFailure(fixture.profile()), std::nullopt);
            QVERIFY(!QFileInfo::exists(reopened));
        }
        // A start after it finds nothing left to settle.
        QCOMPARE(UpdateInstaller::recover(fixture.installation(), fixture.profile()),
                 UpdateInstaller::Recovery::nothing);
    }

    // A watcher never acts on a job that another watches or that is not
    // this installation's: it ends at once.
    void watcherRefusesAJobItMustNotWatch_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("another watcher has the job") << "watched";
        QTest::newRow("another installation's job") << "other";
    }
    // The refusal must also leave the attempt as it was: no watching marker, and the staged copy
    // still in place.
    void watcherRefusesAJobItMustNotWatch()
    {
        QFETCH(QString, reason);
        Fixture fixture;
        const Paths paths = fixture.stage(confirmingExecutable);
        fixture.oldCopyQuits();
        // The lock lasts as long as this object, so it must stay in scope until watch has
        // returned. In the other row the object is empty and holds nothing.
        const AttemptLock first = reason == QLatin1String("watched")
                                      ? AttemptLock::exclusive(paths.folder, QStringLiteral("watch"))
                                      : AttemptLock{};
        Installation running = fixture.installation();
        // The job stays as it was written; the difference lies in the installation that the caller
        // says it runs from.
        if (reason == QLatin1String("other"))
            running.root = fixture.m_root.filePath(QStringLiteral("elsewhere/Quivera"));
        QElapsedTimer clock;
        // Returning false is not enough, as a watch that waited and then gave up could do the
        // same. The time limit shows that it refused at once.
        clock.start();
        QVERIFY(!UpdateInstaller::watch(paths.jobFile(), 60'000, running, fixture.profile()));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!exists(paths.marker(QStringLiteral("watching"))));
        QVERIFY(QFileInfo::exists(paths.staged()));
        clean(paths);
    }

    // What an installer that was killed at each step leaves, as the next
    // start finds it.
    void nextStartSettlesWhatWasLeft_data()
    {
        // In the rows marked leftAlone, recover must report nothing and keep both the job folder
        // and the staged copy, because another process holds the attempt or the earlier copy no
        // longer matches.
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("recovery");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("leftAlone");
        const int cleaned = int(UpdateInstaller::Recovery::cleaned);
        // Both versions with the same executable, as two releases of one
        // build are.
        QTest::newRow("killed after the swap, never confirmed")
            << "swap" << int(UpdateInstaller::Recovery::rolledBack) << "2.6.8" << false;
        QTest::newRow("killed after ready") << "ready" << cleaned << "2.6.8" << false;
        QTest::newRow("killed after the commit") << "install" << cleaned << "2.6.8" << false;
        // Once confirmed, the new version stays and only the leftovers are removed.
        QTest::newRow("killed after the new copy confirmed") << "launched" << cleaned << "2.7.0" << false;
        QTest::newRow("killed before the job was written") << "no job" << cleaned << "2.6.8" << false;
        QTest::newRow("staged copy whose job folder is gone") << "orphan" << cleaned << "2.6.8" << false;
        QTest::newRow("an installer still running")
            << "running" << int(UpdateInstaller::Recovery::nothing) << "2.6.8" << true;
        QTest::newRow("swapped, being settled by its watcher")
            << "settling" << int(UpdateInstaller::Recovery::nothing) << "2.7.0" << true;
        QTest::newRow("swapped, the earlier copy changed since")
            << "changed" << int(UpdateInstaller::Recovery::nothing) << "2.7.0" << true;
    }
    void nextStartSettlesWhatWasLeft()
    {
        QFETCH(QString, left);
        QFETCH(int, recovery);
        QFETCH(QString, version);
        QFETCH(bool, leftAlone);
        Fixture fixture;
        // Only the swap row stages the same script as the installed one; the others can be told
        // apart by digest.
        const Paths paths = fixture.stage(left == QLatin1String("swap") ? oldExecutable : confirmingExecutable);
        fixture.oldCopyQuits();
        // Each attempt's lock is free once its holders have gone.
        UpdateJob::AttemptLock lock = UpdateJob::AttemptLock::hold(paths.folder);
        // The markers are put down in the order in which a real attempt writes them. Every row but
        // "ready" has passed the commit.
        writeMarker(paths, QStringLiteral("ready"));
        if (left != QLatin1String("ready"))
            writeMarker(paths, QStringLiteral("install"));
        // The two folders change places: afterwards the installed path holds 2.7.0 and the staged
        // path holds 2.6.8, the copy to go back to.
        if (left == QLatin1String("launched") || left == QLatin1String("swap") || left == QLatin1String("changed")
            || left == QLatin1String("settling"))
            QVERIFY(exchange(paths.staged(), paths.original));
        // Held until the test function ends, in the place of a watcher that is busy settling the
        // swap.
        const AttemptLock settling = left == QLatin1String("settling")
                                         ? AttemptLock::exclusive(paths.folder, QStringLiteral("settle"))
                                         : AttemptLock{};
        if (left == QLatin1String("launched"))
            writeMarker(paths, QStringLiteral("launched"));
        if (left == QLatin1String("no job"))
            QFile::remove(paths.jobFile());
        // The staged copy lies outside the job folder and survives this, so recover has to find it
        // without a job.
        if (left == QLatin1String("orphan"))
            QDir(paths.folder).removeRecursively();
        if (left == QLatin1String("changed")) {
            // After the exchange this is the earlier version's program. Its digest no longer
            // matches the job, so it must not be put back.
            QFile file(paths.staged() + QStringLiteral("/bin/quivera"));
            QVERIFY(file.open(QIODevice::Append));
            file.write("# changed\n");
        }
        // Letting go of the lock is what makes the installer look dead. The running row keeps it,
        // as a live installer would.
        if (left != QLatin1String("running"))
            lock = {};

        QCOMPARE(int(UpdateInstaller::recover(fixture.installation(), fixture.profile())), recovery);
        QCOMPARE(PackageArchive::readManifest(fixture.installation().root)->version, version);
        // Only a rollback has something to tell the user; plain cleaning is silent.
        QCOMPARE(UpdateInstaller::takeFailure(fixture.profile()).has_value(), left == QLatin1String("swap"));
        if (leftAlone) {
            QVERIFY(QFileInfo::exists(paths.folder));
            QVERIFY(QFileInfo::exists(paths.staged()));
            // The test lets go of its own hold on the attempt before it removes the folder.
            lock = {};
            clean(paths);
            return;
        }
        QCOMPARE(fixture.besideInstallation(), QStringList{QStringLiteral("Quivera")});
        QVERIFY(!QFileInfo::exists(paths.folder));
    }

    // Two installations of the user's may start at once: the other one's
    // start neither writes into this one's swapped attempt nor holds it up,
    // and this one's start then puts the earlier version back.
    void anotherInstallationsStartLeavesTheAttemptAlone()
    {
        Fixture fixture;
        const Paths paths = fixture.stage(confirmingExecutable);
        fixture.oldCopyQuits();
        // The installer held the attempt's lock and was killed after the swap.
        AttemptLock::hold(paths.folder);
        writeMarker(paths, QStringLiteral("ready"));
        writeMarker(paths, QStringLiteral("install"));
        QVERIFY(exchange(paths.staged(), paths.original));
        // Taken before the other installation's start, so that any file it adds or removes shows
        // in the comparison below. Only names are compared, not contents.
        const QStringList left = QDir(paths.folder).entryList(QDir::Files | QDir::Hidden);
        const QString elsewhere = fixture.m_root.filePath(QStringLiteral("elsewhere/Quivera"));
        // Nothing exists at this path; only its difference from the job's original matters.
        const Installation other{elsewhere, elsewhere + QStringLiteral("/bin/quivera")};

        QCOMPARE(UpdateInstaller::recover(other, fixture.profile()), UpdateInstaller::Recovery::nothing);
        QCOMPARE(QDir(paths.folder).entryList(QDir::Files | QDir::Hidden), left);
        // Succeeds only if the call before it kept no hold on the attempt.
        QCOMPARE(UpdateInstaller::recover(fixture.installation(), fixture.profile()),
                 UpdateInstaller::Recovery::rolledBack);
        QVERIFY(PackageArchive::isExpectedFolder(fixture.installation().root, QStringLiteral("2.6.8")));
        QVERIFY(!QFileInfo::exists(paths.folder));
    }

    // Three calls that differ in one condition at a time: no commit yet, then the commit with the
    // wrong version, then both right. Only the last may write the launched marker.
    void confirmationNeedsTheCommitAndTheVersion()
    {
        Fixture fixture;
        const Paths paths = std::get<Paths>(createFolder(fixture.installation().root));
        Fixture::writeJob(paths, Job{1234, fixture.installation().root, QString(64, QLatin1Char('0')),
                                     QStringLiteral("2.7.0")});
        // The same order in which the scripts above get their arguments: the program, the flag as
        // $1 and the job file as $2.
        const QStringList arguments{QStringLiteral("quivera"), QStringLiteral("--update-started"), paths.jobFile()};
        UpdateInstaller::confirmLaunch(arguments, fixture.installation(), QStringLiteral("2.7.0"));
        QVERIFY(!exists(paths.marker(QStringLiteral("launched"))));
        writeMarker(paths, QStringLiteral("install"));
        // The version passed is that of the running copy. The job expects 2.7.0, so the earlier
        // version cannot confirm in its place.
        UpdateInstaller::confirmLaunch(arguments, fixture.installation(), QStringLiteral("2.6.8"));
        QVERIFY(!exists(paths.marker(QStringLiteral("launched"))));
        UpdateInstaller::confirmLaunch(arguments, fixture.installation(), QStringLiteral("2.7.0"));
        QVERIFY(exists(paths.marker(QStringLiteral("launched"))));
        clean(paths);
    }
};

// Runs the tests with an event loop but without a display. The include below brings in the
// meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestInstaller)
#include "tst_installer.moc"
