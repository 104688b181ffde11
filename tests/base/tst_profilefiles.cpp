/*
 * Checks how profile files are written, read and set aside, on real folders in temporary
 * directories. A write returns nothing on success or a reason on failure, and a failed one must
 * leave the old file and no leftovers. A read gives null or an empty list when it has no usable
 * content; a file that cannot be decoded is renamed beside the original, so its bytes are kept and
 * the next write can start afresh. Folder ownership and permissions come before both: a folder
 * others could write to is refused, and its files are left alone. Tests that change the umask or
 * the permissions put them back before they check results.
 */
#include "base/profilefiles.h"
#include "base/records.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "filetestkit.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the names, without their folder, of the files moved aside for this name; the list is empty
// when there are none.
QStringList setAside(const QString &folder, const QString &name)
{
    return QDir(folder).entryList({name + QStringLiteral(".bad-*")}, QDir::Files);
}

// Builds the same value for the same count, so a test can call it again to get what it expects.
// Record i has the word "word" plus i, a date i seconds after a fixed moment, and a count of i +
// 1.
J history(int records)
{
    J::Array items;
    for (int i = 0; i < records; ++i)
        items.append(SearchRecord{QStringLiteral("word%1").arg(i), QDateTime::fromSecsSinceEpoch(1'800'000'000 + i, Qt::UTC), i + 1}.toJson());
    return J(std::move(items));
}

} // namespace

class ProfileFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeCreatesTheFolder();
    void failedWriteKeepsTheOldFile();
    void readOnlyFolderKeepsTheOldFile();
    void undecodableFileIsMovedAside_data();
    void undecodableFileIsMovedAside();
    void records();
    void fileNamesStayInTheFolder();
    void foldersAreOwnerOnlyWhateverTheUmask_data();
    void foldersAreOwnerOnlyWhateverTheUmask();
    void foreignFoldersAreNeverUsed_data();
    void foreignFoldersAreNeverUsed();
};

// Runs once before the other tests and points Qt's standard locations at test folders, away from
// the user's own files.
void ProfileFilesTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void ProfileFilesTest::writeCreatesTheFolder()
{
    QTemporaryDir dir;
    // Neither share nor the folder inside it exists yet; the write has to make both.
    const QString folder = dir.filePath("share/Quivera");
    const J value = history(3);
    QCOMPARE(writeProfile(value, "history.json", folder), std::nullopt);

    // Qt keeps separate bits for the owner and for the current user. The mask drops the owner's
    // and keeps user, group and others, so the comparison also shows that the last two have no
    // access.
    QCOMPARE(QFile::permissions(folder) & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    const QString path = folder + "/history.json";
    QCOMPARE(QFile::permissions(path) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    // The file is compact JSON: history's words hold no spaces, so any space or line break would
    // come from formatting.
    const QByteArray bytes = readAll(path);
    QVERIFY(!bytes.contains('\n'));
    QVERIFY(!bytes.contains(' '));
    QCOMPARE(readProfile("history.json", folder), value);

    // Replacing keeps the single file and no temporary beside it.
    QCOMPARE(writeProfile(history(1), "history.json", folder), std::nullopt);
    // Hidden files are listed as well, since a leftover temporary file could have a name that
    // starts with a dot.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
    QCOMPARE(readProfile("history.json", folder).arrayValue().size(), 1);
}

void ProfileFilesTest::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    QCOMPARE(writeProfile(history(1), "history.json", dir.path()), std::nullopt);
    const QByteArray before = readAll(dir.filePath("history.json"));

    {
        // The write runs out of room half way.
        FileSizeLimit limit(before.size() + 10);
        // Fifty records cannot fit in the size of one record plus ten bytes, so the write fails
        // after it has begun.
        const auto error = writeProfile(history(50), "history.json", dir.path());
        QVERIFY(error);
        QVERIFY(!error->isEmpty());
    }
    // The old bytes are still there in full, so the new content cannot have been written straight
    // over them.
    QCOMPARE(readAll(dir.filePath("history.json")), before);

    // A number JSON cannot hold fails before anything is written.
    QVERIFY(writeProfile(J(J::Array{J(std::numeric_limits<double>::infinity())}), "history.json", dir.path()));
    QCOMPARE(readAll(dir.filePath("history.json")), before);
    // Checked after both failures, so neither may leave a partial file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
}

void ProfileFilesTest::readOnlyFolderKeepsTheOldFile()
{
    QTemporaryDir dir;
    QCOMPARE(writeProfile(history(1), "history.json", dir.path()), std::nullopt);
    const QByteArray before = readAll(dir.filePath("history.json"));

    // Without write permission no file can be created in the folder or renamed within it, though
    // the existing one can still be read.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        QFile probe(dir.filePath("probe"));
        // Root is not held back by these permissions. If the probe can be created, the write below
        // would succeed and the test would prove nothing, so it is skipped.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            // QSKIP leaves the function, so the permissions are put back first.
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("Running with privileges that ignore folder permissions");
        }
    }
    const auto error = writeProfile(history(2), "history.json", dir.path());
    // Restored before the checks, as a failed one returns at once and QTemporaryDir could not then
    // clear the folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(error);
    QCOMPARE(readAll(dir.filePath("history.json")), before);
}

void ProfileFilesTest::undecodableFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("history");
    // An empty file is not valid JSON, so it is set aside like the others and not taken for an
    // empty profile.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("cut off") << QByteArray(R"([{"word":"a","date":80)");
    // C3 must be followed by a continuation byte, and 28 is a plain bracket.
    QTest::newRow("invalid UTF-8") << QByteArray("[\"\xc3\x28\"]");
}

void ProfileFilesTest::undecodableFileIsMovedAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    writeAll(dir.filePath("history.json"), content);

    // The read itself moves the file, so the checks below depend on this call.
    QVERIFY(readProfile("history.json", dir.path()).isNull());
    QVERIFY(!QFile::exists(dir.filePath("history.json")));
    const QStringList aside = setAside(dir.path(), "history.json");
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readAll(dir.filePath(aside.first())), content);

    // The next write makes a fresh file and leaves the old one alone.
    QCOMPARE(writeProfile(history(1), "history.json", dir.path()), std::nullopt);
    QCOMPARE(readAll(dir.filePath(aside.first())), content);

    // Moving a second bad file in the same second does not replace the first.
    writeAll(dir.filePath("history.json"), "again");
    QVERIFY(readProfile("history.json", dir.path()).isNull());
    QCOMPARE(setAside(dir.path(), "history.json").size(), 2);
}

void ProfileFilesTest::records()
{
    QTemporaryDir dir;
    const auto read = [&] { return readProfileRecords<SearchRecord>("history.json", &SearchRecord::fromJson, dir.path()); };

    // A missing file is not an error: the list is empty and nothing is created or set aside.
    QVERIFY(read().isEmpty());
    QVERIFY(QDir(dir.path()).isEmpty());

    QCOMPARE(writeProfile(history(3), "history.json", dir.path()), std::nullopt);
    const QList<SearchRecord> loaded = read();
    QCOMPARE(loaded.size(), 3);
    // Index 2 is the third record, so its word ends in 2 and its count is 3.
    QCOMPARE(loaded.at(2).word, QStringLiteral("word2"));
    QCOMPARE(loaded.at(2).count, qint64(3));

    // One record with a text date fails the whole file, which is set aside.
    const QByteArray textDate = R"([{"word":"a","date":800000000,"count":1},{"word":"b","date":"2026-05-01","count":1}])";
    writeAll(dir.filePath("history.json"), textDate);
    // The first record is good, but it is not returned on its own: the list is all or nothing.
    QVERIFY(read().isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("history.json")));
    // value(0) gives an empty name if nothing was set aside, where at(0) would stop the program.
    QCOMPARE(readAll(dir.filePath(setAside(dir.path(), "history.json").value(0))), textDate);

    // So is a file that is JSON but not an array.
    writeAll(dir.filePath("accounts.json"), R"({"id":"a"})");
    QVERIFY(readProfileRecords<SavedAccount>("accounts.json", &SavedAccount::fromJson, dir.path()).isEmpty());
    QCOMPARE(setAside(dir.path(), "accounts.json").size(), 1);

    // An empty array is a valid, empty file.
    writeAll(dir.filePath("accounts.json"), "[]");
    QVERIFY(readProfileRecords<SavedAccount>("accounts.json", &SavedAccount::fromJson, dir.path()).isEmpty());
    // The result is an empty list here too, so only the file still being in place tells this case
    // from a bad file.
    QVERIFY(QFile::exists(dir.filePath("accounts.json")));
}

void ProfileFilesTest::fileNamesStayInTheFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("profile");
    // A returned reason makes the optional true, so each of these names must be refused. The name
    // is printed if one is accepted.
    for (const QString &name : {QStringLiteral("../escape.json"), QStringLiteral(".."), QStringLiteral(""), QStringLiteral("a/b.json")})
        QVERIFY2(writeProfile(J(1), name, folder), qPrintable(name));
    // From the profile folder, ../escape.json would land here, one level up.
    QVERIFY(!QFile::exists(dir.filePath("escape.json")));
    QVERIFY(readProfile("../escape.json", folder).isNull());
}

void ProfileFilesTest::foldersAreOwnerOnlyWhateverTheUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("000") << 0000;
    QTest::newRow("022") << 0022;
    // Takes away the owner's write permission too: a folder requested as 0700 would come out as
    // 0500, and nothing could be created inside it.
    QTest::newRow("277") << 0277;
}

void ProfileFilesTest::foldersAreOwnerOnlyWhateverTheUmask()
{
    // The missing parents too: under umask 000 they would otherwise be open
    // to everyone, who could then swap the profile folder for their own.
    QFETCH(int, mask);
    QTemporaryDir dir;
    // The umask belongs to the whole process. It is changed after the temporary directory is made
    // and put back before the first check, because a failed check returns at once and would leave
    // it set for later tests.
    const mode_t before = umask(mode_t(mask));
    const std::optional<QString> error = writeProfile(history(1), "history.json", dir.filePath("local/share/Quivera"));
    umask(before);
    QCOMPARE(error, std::nullopt);
    for (const char *folder : {"local", "local/share", "local/share/Quivera"}) {
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(folder)).constData(), &info), 0);
        // The mask includes the setuid, setgid and sticky bits, so these must be clear as well.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
    QCOMPARE(readProfile("history.json", dir.filePath("local/share/Quivera")), history(1));
}

// A folder is refused if someone else owns it or if the group or others may write to it.
// Permission for others to read is accepted, and a link is judged by the folder it leads to.
void ProfileFilesTest::foreignFoldersAreNeverUsed_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("refused");
    QTest::newRow("ours") << "us" << 0700 << false << false;
    QTest::newRow("ours, open to read") << "us" << 0755 << false << false;
    QTest::newRow("ours, behind a link") << "us" << 0700 << true << false;
    QTest::newRow("ours, writable by the group") << "us" << 0770 << false << true;
    QTest::newRow("ours, writable by all") << "us" << 0777 << false << true;
    QTest::newRow("another user's") << "nobody" << 0700 << false << true;
    QTest::newRow("another user's, behind a link") << "nobody" << 0755 << true << true;
}

void ProfileFilesTest::foreignFoldersAreNeverUsed()
{
    // Whoever may write to the folder could plant the learner's accounts and
    // history there, or remove them: such a folder is neither read nor
    // written, and the reason names it.
    QFETCH(QString, owner);
    QFETCH(int, mode);
    QFETCH(bool, link);
    QFETCH(bool, refused);
    // Only root may give a folder away. Skipping ends this row alone, so the rows with our own
    // folder run for any user.
    if (owner != QLatin1String("us") && ::geteuid() != 0)
        QSKIP("needs to run as root to give the folder to another user");
    QTemporaryDir dir;
    const QString real = dir.filePath("real");
    QVERIFY(QDir().mkdir(real));
    const QByteArray planted = history(2).encode().value();
    // The file goes in while the folder is still ours and open to us.
    writeAll(real + "/history.json", planted);
    const QByteArray realPath = QFile::encodeName(real);
    // The mode is set on its own because one given to mkdir would be cut by the umask: under 022,
    // 0770 would become 0750 and the row would test the wrong thing.
    QCOMPARE(::chmod(realPath.constData(), mode_t(mode)), 0);
    if (owner != QLatin1String("us"))
        QCOMPARE(::chown(realPath.constData(), 65534, 65534), 0);
    const QString folder = link ? dir.filePath("Quivera") : real;
    if (link)
        QVERIFY(QFile::link(real, folder));

    const std::optional<QString> problem = unsafeFolder(folder);
    QCOMPARE(problem.has_value(), refused);
    // Both functions must agree, down to the text of the reason, or both report nothing.
    QCOMPARE(ensurePrivateFolder(folder), problem);
    const auto readRecords = [&] {
        return readProfileRecords<SearchRecord>("history.json", &SearchRecord::fromJson, folder);
    };
    if (!refused) {
        QCOMPARE(readRecords().size(), 2);
        QCOMPARE(writeProfile(history(3), "history.json", folder), std::nullopt);
        QCOMPARE(readProfile("history.json", folder), history(3));
        return;
    }
    // The reason names the path that was passed in, which is the link and not its target when
    // there is one.
    QVERIFY(problem->contains(folder));
    QVERIFY(problem->contains(QStringLiteral("其他用户")));
    // Must come before the call that warns. Each call to ignoreMessage covers one message, hence
    // the second one below, and the test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(*problem));
    QVERIFY(readRecords().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, qPrintable(*problem));
    QVERIFY(readProfile("history.json", folder).isNull());
    // A write hands the reason back to its caller.
    QCOMPARE(writeProfile(history(3), "history.json", folder), problem);
    // What was there stays as it was: not overwritten, not moved aside.
    QCOMPARE(QDir(real).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
    QCOMPARE(readAll(real + "/history.json"), planted);
}

QTEST_GUILESS_MAIN(ProfileFilesTest)
#include "tst_profilefiles.moc"
