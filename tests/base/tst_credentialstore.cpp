/*
 * Checks tokens kept as one file per id in an owner-only folder, first through the direct
 * CredentialFiles calls, then through CredentialVault, which answers by callback. The init step
 * gives each row an unused folder path; a test then lets add create the folder or plants one with
 * a token and spoils a single thing about it. Errors come back as optionals, so an empty one means
 * success and `!result` is the passing case. Refusals are checked together with what is left on
 * disk.
 */
#include "base/credentialstore.h"

#include "filetestkit.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QUuid id = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

// Uses lstat, so a link reports its own mode and not its target's. A missing path gives 0, which
// no expected mode here equals.
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

} // namespace

class TestCredentialStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_folder;

    QString filePath() const { return QDir(m_folder).filePath(CredentialFiles::fileName(id)); }

    // A credentials folder as the store makes it, holding `bytes` as the token file.
    void plantToken(const QByteArray &bytes, mode_t mode = 0600)
    {
        QVERIFY(QDir().mkpath(m_folder));
        // The modes are set outright because those given at creation depend on the umask.
        QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), 0700) == 0);
        writeAll(filePath(), bytes);
        QVERIFY(::chmod(QFile::encodeName(filePath()).constData(), mode) == 0);
    }

private slots:
    // Runs before each test function and each data row. It builds only the path: nothing exists
    // there until plantToken or add makes it, which the tests for absence rely on.
    void init()
    {
        QVERIFY(m_root.isValid());
        // A folder of its own for every row.
        m_folder = QDir(m_root.path()).filePath(QStringLiteral("profile-%1-%2/credentials")
                                                    .arg(QTest::currentTestFunction(), QTest::currentDataTag()));
    }

    void withoutFolderReadIsAbsentRemoveSucceedsAddCreatesOwnerOnly()
    {
        const CredentialFiles::ReadResult absent = CredentialFiles::read(m_folder, id);
        // A token that was never stored is no error: both members stay empty.
        QVERIFY(!absent.token && !absent.error);
        QVERIFY(!CredentialFiles::remove(m_folder, id));
        QVERIFY(!QFileInfo::exists(m_folder));

        // A umask that would open the folder and the file to others.
        const mode_t old = ::umask(0);
        // The result is kept and checked only after the umask is restored, since a failing QVERIFY
        // would return early and leave the umask at 0 for later tests.
        const auto added = CredentialFiles::add(m_folder, QStringLiteral("tok-一二三"), id);
        ::umask(old);
        QVERIFY(!added);
        QCOMPARE(modeOf(m_folder), mode_t(0700));
        QCOMPARE(modeOf(filePath()), mode_t(0600));
        // The file holds the bare UTF-8 bytes with no line break: 4 for "tok-" and 3 for each of
        // the three characters, 13 in all.
        QCOMPARE(readAll(filePath()), QByteArray("tok-一二三"));
        QCOMPARE(CredentialFiles::read(m_folder, id).token, QStringLiteral("tok-一二三"));

        QVERIFY(!CredentialFiles::remove(m_folder, id));
        QVERIFY(!QFileInfo::exists(filePath()));
        // Removing a token that is already gone succeeds, also when the folder exists.
        QVERIFY(!CredentialFiles::remove(m_folder, id));
    }

    void tokenSizeLimits()
    {
        // The limit counts bytes; an ASCII letter takes one, so characters and bytes agree here.
        const QString largest(CredentialFiles::maxTokenBytes, QLatin1Char('t'));
        QVERIFY(!CredentialFiles::add(m_folder, largest, id));
        QCOMPARE(CredentialFiles::read(m_folder, id).token, largest);

        // A new id, so that only the length can be the reason for the refusal and not the file
        // already stored.
        const QUuid other = QUuid::createUuid();
        QCOMPARE(CredentialFiles::add(m_folder, largest + QLatin1Char('t'), other), CredentialStoreError::save);
        QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath(CredentialFiles::fileName(other))));

        // Nothing on disk is touched for an empty token.
        const QString fresh = m_folder + QStringLiteral("-empty");
        QCOMPARE(CredentialFiles::add(fresh, QString(), id), CredentialStoreError::save);
        QVERIFY(!QFileInfo::exists(fresh));
    }

    void addNeverOverwrites()
    {
        plantToken("old");
        QCOMPARE(CredentialFiles::add(m_folder, QStringLiteral("new"), id), CredentialStoreError::save);
        QCOMPARE(readAll(filePath()), QByteArray("old"));
    }

    void failedWriteLeavesNoFile()
    {
        const QString token(CredentialFiles::maxTokenBytes, QLatin1Char('t'));
        std::optional<CredentialStoreError> error;
        {
            // The inner block ends the limit before the checks below; `error` is declared outside
            // to outlive it.
            const FileSizeLimit limit(100);
            error = CredentialFiles::add(m_folder, token, id);
        }
        QCOMPARE(error, CredentialStoreError::save);
        QVERIFY(!QFileInfo::exists(filePath()));
    }

    void unsafeFolderIsRefusedByEveryOperation_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("mode 0755") << "mode";
        QTest::newRow("owned by another user") << "owner";
        QTest::newRow("symbolic link to a folder") << "link";
        QTest::newRow("plain file") << "file";
    }

    void unsafeFolderIsRefusedByEveryOperation()
    {
        QFETCH(QString, fault);
        // Everything starts out valid, so the fault added next is the only reason to refuse.
        plantToken("secret");
        const QByteArray folder = QFile::encodeName(m_folder);
        if (fault == u"mode") {
            QVERIFY(::chmod(folder.constData(), 0755) == 0);
        } else if (fault == u"owner") {
            if (::geteuid() != 0)
                QSKIP("changing the owner needs root");
            // Root can still enter this folder, so the refusal has to come from comparing the
            // owner, not from a denied access.
            QVERIFY(::chown(folder.constData(), 65534, 65534) == 0);
        } else if (fault == u"link") {
            // The folder behind the link is owner-only and holds the token; only the link itself
            // is wrong.
            const QString real = m_folder + QStringLiteral("-real");
            QVERIFY(QDir().rename(m_folder, real));
            QVERIFY(QFile::link(real, m_folder));
        } else {
            QVERIFY(QDir(m_folder).removeRecursively());
            writeAll(m_folder, "not a folder");
        }
        // Taken after the fault is in place: a refused call must not repair the folder's mode
        // either.
        const mode_t before = modeOf(m_folder);

        QCOMPARE(CredentialFiles::read(m_folder, id).error, CredentialStoreError::read);
        QCOMPARE(CredentialFiles::add(m_folder, QStringLiteral("t"), QUuid::createUuid()), CredentialStoreError::save);
        QCOMPARE(CredentialFiles::remove(m_folder, id), CredentialStoreError::remove);
        QCOMPARE(modeOf(m_folder), before);
        // With a link this path leads into the real folder, so it shows that the refused remove
        // left the token there. Under a plain file no token path can exist.
        if (fault != u"file")
            QVERIFY(QFileInfo::exists(filePath()));
    }

    void unsafeTokenFileIsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        // Each tag doubles as the value that the test branches on, so the two lists must stay in
        // step.
        for (const char *fault : {"mode 0644", "empty", "4097 bytes", "symbolic link", "named pipe", "invalid UTF-8"})
            QTest::newRow(fault) << fault;
    }

    void unsafeTokenFileIsRefused()
    {
        QFETCH(QString, fault);
        if (fault == u"mode 0644") {
            plantToken("secret", 0644);
        } else if (fault == u"empty") {
            plantToken("");
        } else if (fault == u"4097 bytes") {
            plantToken(QByteArray(4097, 't'));
        } else if (fault == u"invalid UTF-8") {
            // The bytes 0xff and 0xfe never occur in valid UTF-8.
            plantToken("tok\xff\xfe");
        } else {
            // Planting a good token first sets up the folder; the file then makes way for a pipe
            // or a link of the same name.
            plantToken("x");
            QVERIFY(QFile::remove(filePath()));
            const QByteArray path = QFile::encodeName(filePath());
            if (fault == u"named pipe") {
                QVERIFY(::mkfifo(path.constData(), 0600) == 0);
            } else {
                // The target would pass as a token file by its mode and content, so following the
                // link would wrongly succeed.
                const QString target = QDir(m_root.path()).filePath(QStringLiteral("elsewhere"));
                writeAll(target, "secret");
                QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
                QVERIFY(QFile::link(target, filePath()));
            }
        }
        // A pipe must not make the read wait for a writer.
        const CredentialFiles::ReadResult result = CredentialFiles::read(m_folder, id);
        QCOMPARE(result.error, CredentialStoreError::read);
        QVERIFY(!result.token);
    }

    void vaultRunsOffTheCallerAndAnswersOnItsThread()
    {
        CredentialVault vault(m_folder);
        QList<QString> order;
        // All three requests are queued without waiting. The read finds "t1" only if the add has
        // finished, and the remove must come last. A QVERIFY that fails inside a callback leaves
        // just that callback, so its entry is missing from `order` and the comparison below fails
        // as well.
        vault.add(QStringLiteral("t1"), id, [&](const std::optional<CredentialStoreError> &error) {
            QVERIFY(!error);
            QCOMPARE(QThread::currentThread(), qApp->thread());
            order.append(QStringLiteral("add"));
        });
        vault.read(id, [&](const std::optional<QString> &token, const std::optional<CredentialStoreError> &error) {
            QVERIFY(!error);
            QCOMPARE(token, QStringLiteral("t1"));
            order.append(QStringLiteral("read"));
        });
        vault.remove(id, [&](const std::optional<CredentialStoreError> &error) {
            QVERIFY(!error);
            order.append(QStringLiteral("remove"));
        });
        // Runs the event loop while it waits, which lets the answers arrive on this thread.
        QTRY_COMPARE(order, (QList<QString>{"add", "read", "remove"}));
        QVERIFY(!QFileInfo::exists(filePath()));
    }
};

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
