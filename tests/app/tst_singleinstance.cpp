// One running copy per user: a second launch hands "show" to the first and
// claims nothing; what a crashed copy left behind does not block the next.

#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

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

    void crashedCopyLeftovers()
    {
        QTemporaryDir folder;
        // A lock naming a process that has ended, and a socket file nobody
        // listens on.
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        QFile lock(folder.filePath(QStringLiteral("quivera-test.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                   QSysInfo::machineHostName().toUtf8() + '\n');
        lock.close();
        QFile socket(folder.filePath(QStringLiteral("quivera-test.socket")));
        QVERIFY(socket.open(QIODevice::WriteOnly));
        socket.close();

        SingleInstance next(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&next, &SingleInstance::showRequested);
        QCOMPARE(next.claim(), SingleInstance::Role::primary);
        SingleInstance later(folder.path(), QStringLiteral("quivera-test"));
        QCOMPARE(later.claim(), SingleInstance::Role::secondary);
        QTRY_COMPARE(shown.size(), 1);
    }

    void otherMessagesAreIgnored()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path(), QStringLiteral("quivera-test"));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        QSignalSpy looked(&first, &SingleInstance::lookupRequested);
        for (const QByteArray &message : {QByteArray("quit\n"), QByteArray("show"), QByteArray(4096, 'x'),
                                          QByteArray("lookup \xff\xfe\n"), QByteArray("lookup  \n")}) {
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
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
