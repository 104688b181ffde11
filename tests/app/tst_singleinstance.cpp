// One running copy per user: a second launch hands "show" to the first and
// claims nothing; what a crashed copy left behind does not block the next.
// The lock belongs to an open file, so a second SingleInstance in this very
// process is refused the lock just as a second launch is; a forked process
// stands in where another process must hold it.

#include "app/singleinstance.h"

#include "../support/environmentguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process of its own that runs `hold`, says whether it worked, and then
// waits to be killed, the way a copy that crashes is. It is a fork of a
// threaded process: `hold` makes plain system calls only.
class Holder
{
public:
    explicit Holder(const std::function<bool()> &hold)
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_process = fork();
        if (m_process == 0) {
            if (!hold())
                _exit(1);
            [[maybe_unused]] const ssize_t written = write(ready[1], "1", 1);
            // Should this test itself die, the process does not outlive it
            // for long.
            alarm(60);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        m_ready = m_process > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~Holder() { kill(); }

    bool ready() const { return m_ready; }
    void kill()
    {
        if (m_process <= 0)
            return;
        ::kill(m_process, SIGKILL);
        waitpid(m_process, nullptr, 0);
        m_process = -1;
    }

private:
    pid_t m_process = -1;
    bool m_ready = false;
};

sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), std::min(size_t(bytes.size()), sizeof address.sun_path - 1));
    return address;
}

bool holdLock(const QByteArray &path)
{
    const int file = open(path.constData(), O_RDWR | O_CREAT, 0600);
    return file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0;
}

// A socket file that nobody listens on any more, as a crash leaves it.
bool leaveDeadSocket(const QString &path)
{
    const sockaddr_un address = addressOf(path);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                       listen(listener, 1) == 0;
    close(listener);
    return bound;
}

constexpr uid_t nobody = 65534;

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondLaunchHandsOver()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(), SingleInstance::Role::primary);

        {
            SingleInstance second(folder.path(), QStringLiteral("quivera-test"));
            QCOMPARE(second.claim(), SingleInstance::Role::secondary);
        }
        QTRY_COMPARE(shown.size(), 1);

        // And again: every later launch is heard.
        SingleInstance third(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(third.claim(), SingleInstance::Role::secondary);
        QTRY_COMPARE(shown.size(), 2);
    }

    void secondLaunchHandsOverALookup()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QSignalSpy looked(&first, &SingleInstance::lookupRequested);
        QCOMPARE(first.claim(), SingleInstance::Role::primary);

        // Line breaks cannot split the message; an over-long text is cut at
        // a character boundary, never inside one.
        const QString tooLong = QString(SingleInstance::lookupLimit / 3 + 5, QChar(0x82F9));
        for (const QString &text : {QStringLiteral("苹果"), QStringLiteral("take\noff"), tooLong}) {
            SingleInstance second(folder.path(), QStringLiteral("quivera-test"));
            QCOMPARE(second.claim(text), SingleInstance::Role::secondary);
        }
        QTRY_COMPARE(looked.size(), 3);
        QCOMPARE(looked.at(0).at(0).toString(), QStringLiteral("苹果"));
        QCOMPARE(looked.at(1).at(0).toString(), QStringLiteral("take off"));
        QCOMPARE(looked.at(2).at(0).toString(), QString(SingleInstance::lookupLimit / 3, QChar(0x82F9)));
        QCOMPARE(shown.size(), 0);
    }

    void namesAreSeparate()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path(), QStringLiteral("one"));
        SingleInstance other(folder.path(), QStringLiteral("two"));
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        QCOMPARE(other.claim(), SingleInstance::Role::primary);
    }

    void theNextCopyTakesOver()
    {
        QTemporaryDir folder;
        {
            SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
            QCOMPARE(first.claim(), SingleInstance::Role::primary);
        }
        SingleInstance next(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(next.claim(), SingleInstance::Role::primary);
    }

    void crashedCopyLeftovers_data()
    {
        QTest::addColumn<bool>("lockedByACrash");
        QTest::addColumn<QString>("socketLeft");
        QTest::newRow("lock file only") << false << QString();
        QTest::newRow("lock file and a plain file as socket") << false << QStringLiteral("file");
        QTest::newRow("lock file and a dead socket") << false << QStringLiteral("socket");
        QTest::newRow("lock held by a copy that was killed") << true << QStringLiteral("socket");
    }

    void crashedCopyLeftovers()
    {
        QFETCH(bool, lockedByACrash);
        QFETCH(QString, socketLeft);
        QTemporaryDir folder;
        const QString lockPath = folder.filePath(QStringLiteral("quivera-test.lock"));
        const QString socketPath = folder.filePath(QStringLiteral("quivera-test.socket"));
        if (lockedByACrash) {
            const QByteArray path = QFile::encodeName(lockPath);
            Holder crashed([&path] { return holdLock(path); });
            QVERIFY(crashed.ready());
            crashed.kill();
        } else {
            // A lock file of an older kind, naming a process that has ended.
            QProcess ended;
            ended.start(QStringLiteral("true"));
            QVERIFY(ended.waitForStarted());
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished());
            QFile lock(lockPath);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                       QSysInfo::machineHostName().toUtf8() + '\n');
            lock.close();
        }
        if (socketLeft == QStringLiteral("file")) {
            QFile socket(socketPath);
            QVERIFY(socket.open(QIODevice::WriteOnly));
            socket.close();
        } else if (socketLeft == QStringLiteral("socket") && !QFile::exists(socketPath)) {
            QVERIFY(leaveDeadSocket(socketPath));
        }

        SingleInstance next(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&next, &SingleInstance::showRequested);
        QCOMPARE(next.claim(), SingleInstance::Role::primary);
        SingleInstance later(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(later.claim(), SingleInstance::Role::secondary);
        QTRY_COMPARE(shown.size(), 1);
    }

    void anotherProcessHoldsTheLock()
    {
        // The lock is not only refused within one process: a copy in another
        // process is the running one, and this launch hands over to whoever
        // listens on its socket.
        QTemporaryDir folder;
        const QByteArray lockPath = QFile::encodeName(folder.filePath(QStringLiteral("quivera-test.lock")));
        Holder running([&lockPath] { return holdLock(lockPath); });
        QVERIFY(running.ready());
        QLocalServer server;
        QVERIFY(server.listen(folder.filePath(QStringLiteral("quivera-test.socket"))));
        SingleInstance launch(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(launch.claim(QStringLiteral("apple")), SingleInstance::Role::secondary);
        QTRY_VERIFY(server.hasPendingConnections());
        QLocalSocket *peer = server.nextPendingConnection();
        QTRY_VERIFY(peer->canReadLine());
        QCOMPARE(peer->readLine(), QByteArray("lookup apple\n"));

        // Once it dies, the next launch runs.
        running.kill();
        server.close();
        SingleInstance next(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(next.claim(), SingleInstance::Role::primary);
    }

    void childrenDoNotKeepTheLock()
    {
        // The engine and other helpers outlive nothing of ours: a program the
        // running copy starts does not inherit the lock.
        QTemporaryDir folder;
        QProcess helper;
        {
            SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
            QCOMPARE(first.claim(), SingleInstance::Role::primary);
            helper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(helper.waitForStarted());
        }
        SingleInstance next(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(next.claim(), SingleInstance::Role::primary);
        helper.kill();
        helper.waitForFinished();
    }

    void otherMessagesAreIgnored()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        QSignalSpy looked(&first, &SingleInstance::lookupRequested);
        // The last is one byte longer than the longest message.
        for (const QByteArray &message :
             {QByteArray("quit\n"), QByteArray("show"), QByteArray(4096, 'x'), QByteArray("lookup \xff\xfe\n"),
              QByteArray("lookup  \n"), "lookup " + QByteArray(SingleInstance::lookupLimit + 1, 'a') + '\n'}) {
            QLocalSocket peer;
            peer.connectToServer(first.socketPath());
            QVERIFY(peer.waitForConnected(2000));
            peer.write(message);
            QVERIFY(peer.waitForBytesWritten(2000));
            peer.disconnectFromServer();
        }
        QTest::qWait(200);
        QCOMPARE(shown.size(), 0);
        QCOMPARE(looked.size(), 0);
    }

    void ownerOnlySocket()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        const QFile::Permissions others = QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup;
        QCOMPARE(QFile::permissions(first.socketPath()) & others, QFile::Permissions());
        QCOMPARE(QFile::permissions(folder.filePath(QStringLiteral("quivera-test.lock"))) & others,
                 QFile::Permissions());
    }

    void messagesThatAreHeard_data()
    {
        // The message as the peer writes it, in parts; the text looked up, or
        // nothing for "show".
        QTest::addColumn<QByteArrayList>("parts");
        QTest::addColumn<QString>("lookup");
        QTest::newRow("show in two writes") << QByteArrayList{"sh", "ow\n"} << QString();
        QTest::newRow("lookup cut inside a character")
            << QByteArrayList{"lookup \xe8\x8b", "\xb9\xe6\x9e\x9c\n"} << QStringLiteral("苹果");
        QTest::newRow("only the first line counts") << QByteArrayList{"show\nlookup apple\n"} << QString();
        QTest::newRow("the longest text")
            << QByteArrayList{"lookup " + QByteArray(SingleInstance::lookupLimit, 'a') + '\n'}
            << QString(SingleInstance::lookupLimit, QLatin1Char('a'));
    }

    void messagesThatAreHeard()
    {
        QFETCH(QByteArrayList, parts);
        QFETCH(QString, lookup);
        QTemporaryDir folder;
        SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QSignalSpy looked(&first, &SingleInstance::lookupRequested);
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        QLocalSocket peer;
        peer.connectToServer(first.socketPath());
        QVERIFY(peer.waitForConnected(2000));
        for (const QByteArray &part : parts) {
            peer.write(part);
            QVERIFY(peer.waitForBytesWritten(2000));
            // The running copy reads what has come so far.
            QTest::qWait(50);
        }
        QTRY_COMPARE(shown.size() + looked.size(), 1);
        if (lookup.isNull())
            QCOMPARE(shown.size(), 1);
        else
            QCOMPARE(looked.at(0).at(0).toString(), lookup);
        // Heard once and let go.
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QTest::qWait(100);
        QCOMPARE(shown.size() + looked.size(), 1);
    }

    void silentPeersAreDropped()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QSignalSpy looked(&first, &SingleInstance::lookupRequested);
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        std::vector<std::unique_ptr<QLocalSocket>> peers;
        for (const QByteArray &said : {QByteArray(), QByteArray("sho"), QByteArray("lookup apple")}) {
            peers.push_back(std::make_unique<QLocalSocket>());
            peers.back()->connectToServer(first.socketPath());
            QVERIFY(peers.back()->waitForConnected(2000));
            if (!said.isEmpty()) {
                peers.back()->write(said);
                QVERIFY(peers.back()->waitForBytesWritten(2000));
            }
        }

        // They hold up nobody: a later launch is heard at once.
        QElapsedTimer heard;
        heard.start();
        SingleInstance second(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(second.claim(), SingleInstance::Role::secondary);
        QTRY_COMPARE(shown.size(), 1);
        QVERIFY(heard.elapsed() < 2000);
        for (const auto &peer : peers)
            QCOMPARE(peer->state(), QLocalSocket::ConnectedState);

        // And after a while they are let go, having asked for nothing.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(peers.begin(), peers.end(),
                                             [](const auto &peer) {
                                                 return peer->state() == QLocalSocket::UnconnectedState;
                                             }),
                                 10000);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(looked.size(), 0);
    }

    void tooLongAPath()
    {
        // No local socket can live there: the copy still runs, says why, and
        // a later launch gives up at once rather than waiting.
        QTemporaryDir folder;
        const QString deep = folder.filePath(QString(120, QLatin1Char('d')));
        SingleInstance first(deep, QStringLiteral("quivera-test"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot listen on .*too long")));
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        QElapsedTimer given;
        given.start();
        SingleInstance second(deep, QStringLiteral("quivera-test"));
        QCOMPARE(second.claim(), SingleInstance::Role::unreachable);
        QVERIFY(given.elapsed() < 1000);
    }

    void otherUsersAreRefused()
    {
        if (getuid() != 0)
            QSKIP("needs to run as root to act as another user");
        QTemporaryDir folder;
        const sockaddr_un address = addressOf(folder.filePath(QStringLiteral("quivera-test.socket")));
        const QByteArray lockPath = QFile::encodeName(folder.filePath(QStringLiteral("quivera-test.lock")));

        // Another user's process behind our names is not handed our lookup.
        {
            Holder impostor([&] {
                const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
                return holdLock(lockPath) && listener >= 0 &&
                       bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                       setgid(nobody) == 0 && setuid(nobody) == 0 && listen(listener, 4) == 0;
            });
            QVERIFY(impostor.ready());
            SingleInstance launch(folder.path(), QStringLiteral("quivera-test"));
            QCOMPARE(launch.claim(QStringLiteral("private words")), SingleInstance::Role::unreachable);
        }

        // Nor can another user who reaches our socket ask for anything.
        SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        // As in a shared folder, open to all.
        QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
        QCOMPARE(chmod(QFile::encodeName(first.socketPath()).constData(), 0666), 0);
        Holder stranger([&] {
            const int peer = socket(AF_UNIX, SOCK_STREAM, 0);
            return setgid(nobody) == 0 && setuid(nobody) == 0 && peer >= 0 &&
                   ::connect(peer, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                   write(peer, "show\n", 5) == 5;
        });
        QVERIFY(stranger.ready());
        QTest::qWait(200);
        QCOMPARE(shown.size(), 0);
    }

    void withoutARuntimeFolder_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("none") << QString();
        QTest::newRow("one others may enter") << QStringLiteral("open");
    }

    void withoutARuntimeFolder()
    {
        // su, ssh and some containers give no private runtime folder: one of
        // our own in the temporary folder holds the lock and the socket,
        // owner-only whatever the umask.
        QFETCH(QString, runtime);
        QTemporaryDir temporary;
        const QString open = temporary.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(open));
        QCOMPARE(chmod(QFile::encodeName(open).constData(), 0755), 0);
        const EnvironmentGuard runtimeFolder("XDG_RUNTIME_DIR");
        const EnvironmentGuard temporaryFolder("TMPDIR");
        runtimeFolder.set(runtime.isEmpty() ? QByteArray() : QFile::encodeName(open));
        temporaryFolder.set(QFile::encodeName(temporary.path()));
        const QString folder = SingleInstance::defaultFolder();
        QCOMPARE(folder, temporary.filePath(QStringLiteral("quivera-%1").arg(geteuid())));

        const mode_t umaskBefore = umask(0);
        SingleInstance first;
        const SingleInstance::Role role = first.claim();
        umask(umaskBefore);
        QCOMPARE(role, SingleInstance::Role::primary);
        struct stat info {};
        QCOMPARE(lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, geteuid());
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(first.socketPath(), folder + QStringLiteral("/quivera.socket"));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/quivera.lock")));

        QSignalSpy looked(&first, &SingleInstance::lookupRequested);
        SingleInstance second;
        QCOMPARE(second.claim(QStringLiteral("apple")), SingleInstance::Role::secondary);
        QTRY_COMPARE(looked.size(), 1);
    }

    void unfitFolders_data()
    {
        QTest::addColumn<QString>("squat");
        QTest::newRow("another user's, with a lock and a socket") << QStringLiteral("user");
        QTest::newRow("ours, open to others") << QStringLiteral("open");
        QTest::newRow("a link to a folder of ours") << QStringLiteral("link");
        QTest::newRow("a file") << QStringLiteral("file");
    }

    void unfitFolders()
    {
        // Anyone may make "quivera-<uid>" in the temporary folder first. What
        // is found there is never used, nor taken for a running copy: this
        // copy runs, and says why it cannot check for another.
        QFETCH(QString, squat);
        QTemporaryDir temporary;
        QTemporaryDir ours;
        const EnvironmentGuard runtimeFolder("XDG_RUNTIME_DIR");
        const EnvironmentGuard temporaryFolder("TMPDIR");
        runtimeFolder.set(QByteArray());
        temporaryFolder.set(QFile::encodeName(temporary.path()));
        const QString folder = SingleInstance::defaultFolder();
        const QByteArray path = QFile::encodeName(folder);
        std::unique_ptr<Holder> squatter;
        if (squat == QStringLiteral("user")) {
            if (getuid() != 0)
                QSKIP("needs to run as root to act as another user");
            // As in the shared temporary folder, which everyone may enter.
            QCOMPARE(chmod(QFile::encodeName(temporary.path()).constData(), 0755), 0);
            QVERIFY(mkdir(path.constData(), 0700) == 0 && chown(path.constData(), nobody, nobody) == 0);
            const QByteArray lockPath = path + "/quivera.lock";
            const sockaddr_un address = addressOf(folder + QStringLiteral("/quivera.socket"));
            squatter = std::make_unique<Holder>([&] {
                const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
                return setgid(nobody) == 0 && setuid(nobody) == 0 && holdLock(lockPath) && listener >= 0 &&
                       bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                       chmod(address.sun_path, 0777) == 0 && listen(listener, 4) == 0;
            });
            QVERIFY(squatter->ready());
        } else if (squat == QStringLiteral("open")) {
            QVERIFY(mkdir(path.constData(), 0700) == 0 && chmod(path.constData(), 0777) == 0);
        } else if (squat == QStringLiteral("link")) {
            QCOMPARE(symlink(QFile::encodeName(ours.path()).constData(), path.constData()), 0);
        } else {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot keep the lock in .*quivera-")));
        SingleInstance launch;
        QCOMPARE(launch.claim(QStringLiteral("private words")), SingleInstance::Role::unguarded);
        QVERIFY(QDir(ours.path()).isEmpty());
    }

    void squattedLock_data()
    {
        QTest::addColumn<QString>("squat");
        QTest::newRow("a link") << QStringLiteral("link");
        QTest::newRow("a folder") << QStringLiteral("folder");
    }

    void squattedLock()
    {
        // Only a lock that another process holds means a copy is running; a
        // lock file that cannot be opened at all does not stop this one.
        QFETCH(QString, squat);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QByteArray lockPath = QFile::encodeName(folder.filePath(QStringLiteral("quivera-test.lock")));
        if (squat == QStringLiteral("link")) {
            const QByteArray target = QFile::encodeName(elsewhere.filePath(QStringLiteral("target")));
            QCOMPARE(symlink(target.constData(), lockPath.constData()), 0);
        } else {
            QCOMPARE(mkdir(lockPath.constData(), 0700), 0);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot lock .*quivera-test.lock")));
        SingleInstance launch(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(launch.claim(), SingleInstance::Role::unguarded);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
