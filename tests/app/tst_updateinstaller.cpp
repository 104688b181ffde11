// The installer's traces: an installation failure left for the next start is
// read once and removed; the installer run has no job to apply yet.

#include "update/updateinstaller.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// QTest::addColumn and QFETCH handle a column by its meta type, so the optional needs one for the
// "message" column.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestUpdateInstaller : public QObject
{
    Q_OBJECT

private:
    // Plants the file that takeFailure looks for. A failed QVERIFY returns from this helper only,
    // so the calling test still runs on to its own checks.
    static void writeFailure(const QString &profile, const QByteArray &content)
    {
        QVERIFY(QDir().mkpath(profile + QStringLiteral("/updates")));
        QFile file(profile + QStringLiteral("/updates/install-error.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text reaches the disk when `file` closes on return, before the caller reads it back.
        file.write(content);
    }

private slots:
    void takeFailure_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<QString>>("message");
        // The file ends in a line break that the expected message lacks: surrounding white space
        // is trimmed.
        QTest::newRow("a message") << QByteArray("新版无法启动，已恢复到 2.6.8。\n")
                                   << std::optional<QString>(QStringLiteral("新版无法启动，已恢复到 2.6.8。"));
        // A file with nothing to say gives no message, yet takeFailure must still remove it.
        QTest::newRow("empty") << QByteArray() << std::optional<QString>();
        QTest::newRow("white space") << QByteArray(" \n\t") << std::optional<QString>();
    }

    void takeFailure()
    {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<QString>, message);
        QTemporaryDir profile;
        writeFailure(profile.path(), content);
        QCOMPARE(UpdateInstaller::takeFailure(profile.path()), message);
        // Read once: the next start finds nothing.
        QVERIFY(!QFile::exists(profile.filePath(QStringLiteral("updates/install-error.txt"))));
        QCOMPARE(UpdateInstaller::takeFailure(profile.path()), std::nullopt);
    }

    void noFailure()
    {
        QTemporaryDir profile;
        QCOMPARE(UpdateInstaller::takeFailure(profile.path()), std::nullopt);
        // A profile folder that does not exist counts as no failure too.
        QCOMPARE(UpdateInstaller::takeFailure(profile.filePath(QStringLiteral("missing"))), std::nullopt);
    }

    void applyHasNoJobYet()
    {
        QTemporaryDir folder;
        // The folder is empty, so the path names a job file that is not there.
        QVERIFY(!UpdateInstaller::apply(folder.filePath(QStringLiteral("job.json"))));
    }
};

QTEST_GUILESS_MAIN(TestUpdateInstaller)
#include "tst_updateinstaller.moc"
