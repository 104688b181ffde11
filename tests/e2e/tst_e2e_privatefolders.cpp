// The shipped application where another user got to its folders first: a
// squatted lock folder in the shared temporary folder does not keep it from
// starting, and a profile folder that user owns is never read or written.

#include "appdriver.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

} // namespace

class PrivateFoldersEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (geteuid() != 0)
            QSKIP("needs to run as root to act as another user");
    }

    void startsBesideASquattedLock()
    {
        // No runtime folder (su, ssh): the lock would live in the shared
        // temporary folder, where another user made our folder first and
        // holds a lock in it.
        QTemporaryDir temporary;
        QCOMPARE(chmod(QFile::encodeName(temporary.path()).constData(), 01777), 0);
        const QString squatted = temporary.filePath(QStringLiteral("quivera-%1").arg(geteuid()));
        QCOMPARE(mkdir(QFile::encodeName(squatted).constData(), 0755), 0);
        QCOMPARE(chown(QFile::encodeName(squatted).constData(), nobody, nobody), 0);
        QProcess squatter;
        squatter.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                                   QStringLiteral("flock"), squatted + QStringLiteral("/quivera.lock"),
                                                   QStringLiteral("sleep"), QStringLiteral("120")});
        QVERIFY(squatter.waitForStarted());
        QTRY_VERIFY(QFile::exists(squatted + QStringLiteral("/quivera.lock")));

        AppDriver::Options options;
        options.environment = {{QStringLiteral("XDG_RUNTIME_DIR"), QString()}, {QStringLiteral("TMPDIR"), temporary.path()}};
        AppDriver app(options);
        const bool started = app.start();
        squatter.kill();
        squatter.waitForFinished();
        QVERIFY2(started, qPrintable(app.lastError()));
        QVERIFY2(app.log().contains(QStringLiteral("cannot keep the lock in")), qPrintable(app.log()));
        // Nothing of ours went into their folder.
        QCOMPARE(QDir(squatted).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"quivera.lock"});
    }

    void anotherUsersProfileIsNotUsed()
    {
        // Another user's "Quivera" folder, with a history planted in it: the
        // learner is told why it is not used, and nothing in it is shown.
        AppDriver::Options options;
        options.seedProfile = [](const QDir &profile) {
            QFile history(profile.filePath(QStringLiteral("history.json")));
            QVERIFY(history.open(QIODevice::WriteOnly));
            history.write(R"([{"word":"plantedword","date":800000000,"count":3}])");
            history.close();
            QCOMPARE(chown(QFile::encodeName(profile.path()).constData(), nobody, nobody), 0);
        };
        AppDriver app(options);
        // The engine keeps its data there too, so it is not started.
        QVERIFY(!app.start(8000));
        QVERIFY2(app.find(QStringLiteral("text"), QStringLiteral("输入英文或中文")), qPrintable(app.lastError()));
        const QString folder = app.profile().path();
        QVERIFY2(app.findText(QStringLiteral("“%1”属于其他用户或允许他人写入").arg(folder)), qPrintable(app.dump()));
        QVERIFY(!app.findText(QStringLiteral("plantedword"), 500));
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"history.json"});
    }
};

QTEST_GUILESS_MAIN(PrivateFoldersEndToEndTest)
#include "tst_e2e_privatefolders.moc"
