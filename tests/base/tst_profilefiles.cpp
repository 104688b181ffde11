#include "base/profilefiles.h"
#include "base/records.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "filetestkit.h"

namespace {

QStringList setAside(const QString &folder, const QString &name)
{
    return QDir(folder).entryList({name + QStringLiteral(".bad-*")}, QDir::Files);
}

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
};

void ProfileFilesTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void ProfileFilesTest::writeCreatesTheFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("share/Quivera");
    const J value = history(3);
    QCOMPARE(writeProfile(value, "history.json", folder), std::nullopt);

    QCOMPARE(QFile::permissions(folder) & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    const QString path = folder + "/history.json";
    QCOMPARE(QFile::permissions(path) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    const QByteArray bytes = readAll(path);
    QVERIFY(!bytes.contains('\n'));
    QVERIFY(!bytes.contains(' '));
    QCOMPARE(readProfile("history.json", folder), value);

    // Replacing keeps the single file and no temporary beside it.
    QCOMPARE(writeProfile(history(1), "history.json", folder), std::nullopt);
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
        const auto error = writeProfile(history(50), "history.json", dir.path());
        QVERIFY(error);
        QVERIFY(!error->isEmpty());
    }
    QCOMPARE(readAll(dir.filePath("history.json")), before);

    // A number JSON cannot hold fails before anything is written.
    QVERIFY(writeProfile(J(J::Array{J(std::numeric_limits<double>::infinity())}), "history.json", dir.path()));
    QCOMPARE(readAll(dir.filePath("history.json")), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
}

void ProfileFilesTest::readOnlyFolderKeepsTheOldFile()
{
    QTemporaryDir dir;
    QCOMPARE(writeProfile(history(1), "history.json", dir.path()), std::nullopt);
    const QByteArray before = readAll(dir.filePath("history.json"));

    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        QFile probe(dir.filePath("probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("Running with privileges that ignore folder permissions");
        }
    }
    const auto error = writeProfile(history(2), "history.json", dir.path());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(error);
    QCOMPARE(readAll(dir.filePath("history.json")), before);
}

void ProfileFilesTest::undecodableFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("history");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("cut off") << QByteArray(R"([{"word":"a","date":80)");
    QTest::newRow("invalid UTF-8") << QByteArray("[\"\xc3\x28\"]");
}

void ProfileFilesTest::undecodableFileIsMovedAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    writeAll(dir.filePath("history.json"), content);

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

    QVERIFY(read().isEmpty());
    QVERIFY(QDir(dir.path()).isEmpty());

    QCOMPARE(writeProfile(history(3), "history.json", dir.path()), std::nullopt);
    const QList<SearchRecord> loaded = read();
    QCOMPARE(loaded.size(), 3);
    QCOMPARE(loaded.at(2).word, QStringLiteral("word2"));
    QCOMPARE(loaded.at(2).count, qint64(3));

    // One record with a text date fails the whole file, which is set aside.
    const QByteArray textDate = R"([{"word":"a","date":800000000,"count":1},{"word":"b","date":"2026-05-01","count":1}])";
    writeAll(dir.filePath("history.json"), textDate);
    QVERIFY(read().isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("history.json")));
    QCOMPARE(readAll(dir.filePath(setAside(dir.path(), "history.json").value(0))), textDate);

    // So is a file that is JSON but not an array.
    writeAll(dir.filePath("accounts.json"), R"({"id":"a"})");
    QVERIFY(readProfileRecords<SavedAccount>("accounts.json", &SavedAccount::fromJson, dir.path()).isEmpty());
    QCOMPARE(setAside(dir.path(), "accounts.json").size(), 1);

    // An empty array is a valid, empty file.
    writeAll(dir.filePath("accounts.json"), "[]");
    QVERIFY(readProfileRecords<SavedAccount>("accounts.json", &SavedAccount::fromJson, dir.path()).isEmpty());
    QVERIFY(QFile::exists(dir.filePath("accounts.json")));
}

void ProfileFilesTest::fileNamesStayInTheFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("profile");
    for (const QString &name : {QStringLiteral("../escape.json"), QStringLiteral(".."), QStringLiteral(""), QStringLiteral("a/b.json")})
        QVERIFY2(writeProfile(J(1), name, folder), qPrintable(name));
    QVERIFY(!QFile::exists(dir.filePath("escape.json")));
    QVERIFY(readProfile("../escape.json", folder).isNull());
}

QTEST_GUILESS_MAIN(ProfileFilesTest)
#include "tst_profilefiles.moc"
