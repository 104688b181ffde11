/*
 * Checks how typed settings are read, converted, written to a JSON file and protected there.
 * Conversions are tried on the memory store; the other tests give the JSON store a path in a
 * temporary folder. A store loads its file when constructed, so the tests build a second one on
 * the same path to see what reached the disk. Damaged files, entries of unknown form, failed
 * writes and folders open to others each have a test, and in each the bytes already on disk must
 * not be lost.
 */
#include "base/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "filetestkit.h"

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test keeps table columns as meta types, so the variant has to be declared before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(SettingValue)

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readings_data();
    void readings();
    void kindsSurviveTheFile();
    void corruptFileIsMovedAside();
    void unknownEntriesAreKept();
    void failedWriteKeepsOldValues();
    void foreignFolderIsNeverUsed_data();
    void foreignFolderIsNeverUsed();
};

// Qt Test calls this slot once before the others. Test mode points QStandardPaths at separate
// folders, away from the user's own.
void SettingsStoreTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Each row gives one stored value and what the two converting readers, boolValue and integerValue,
// make of it.
void SettingsStoreTest::readings_data()
{
    QTest::addColumn<SettingValue>("value");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<qint64>("asInteger");

    QTest::newRow("bool true") << SettingValue(true) << true << qint64(1);
    QTest::newRow("bool false") << SettingValue(false) << false << qint64(0);
    QTest::newRow("integer") << SettingValue(qint64(1200)) << true << qint64(1200);
    QTest::newRow("integer zero") << SettingValue(qint64(0)) << false << qint64(0);
    // Rounding goes towards zero: -2.7 gives -2, where rounding down would give -3.
    QTest::newRow("double truncates") << SettingValue(-2.7) << true << qint64(-2);
    // Converting a double outside the range of qint64 is undefined in C++, so the limit has to be
    // applied before the cast.
    QTest::newRow("huge double clamps") << SettingValue(1e300) << true << std::numeric_limits<qint64>::max();
    // Text can be true as a bool and still 0 as an integer: the two readers follow separate rules.
    QTest::newRow("text YES") << SettingValue(QStringLiteral("YES")) << true << qint64(0);
    QTest::newRow("text true") << SettingValue(QStringLiteral("true")) << true << qint64(0);
    QTest::newRow("text no") << SettingValue(QStringLiteral("no")) << false << qint64(0);
    QTest::newRow("text of an integer") << SettingValue(QStringLiteral(" 1200 ")) << true << qint64(1200);
    QTest::newRow("text of zeros then a digit") << SettingValue(QStringLiteral("-007")) << true << qint64(-7);
    // The number at the front is enough for true, but an integer needs the whole text to be one,
    // apart from spaces around it.
    QTest::newRow("text with a number first") << SettingValue(QStringLiteral("12px")) << true << qint64(0);
    // A stored double is truncated, but text with a fraction is not an integer and gives 0.
    QTest::newRow("text of a fraction") << SettingValue(QStringLiteral("1.5")) << true << qint64(0);
    QTest::newRow("date") << SettingValue(QDateTime::currentDateTimeUtc()) << false << qint64(0);
    QTest::newRow("data") << SettingValue(QByteArray("1")) << false << qint64(0);
}

void SettingsStoreTest::readings()
{
    QFETCH(SettingValue, value);
    QFETCH(bool, asBool);
    QFETCH(qint64, asInteger);

    MemorySettingsStore store;
    QVERIFY(store.set("key", value));
    QCOMPARE(store.boolValue("key"), asBool);
    QCOMPARE(store.integerValue("key"), asInteger);
    // These three readers never convert: they answer only when the stored kind is exactly theirs.
    QCOMPARE(store.stringValue("key").has_value(), std::holds_alternative<QString>(value));
    QCOMPARE(store.dateValue("key").has_value(), std::holds_alternative<QDateTime>(value));
    QCOMPARE(store.dataValue("key").has_value(), std::holds_alternative<QByteArray>(value));
    QVERIFY(!store.boolValue("missing"));
    QCOMPARE(store.integerValue("missing"), qint64(0));
}

void SettingsStoreTest::kindsSurviveTheFile()
{
    QTemporaryDir dir;
    // The two folders above the file do not exist yet; the store has to create them.
    const QString path = dir.filePath("config/Quivera/settings.json");
    // The values are picked to blur kinds. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold; 3.0 must not return as an integer, nor "750" as a number. The byte array states its
    // length of 9, since it goes on past a zero byte.
    const QList<SettingsStore::Entry> entries{
        {"bool", true},
        {"integer", qint64(750)},
        {"large integer", qint64(9007199254740993)},
        {"double", 0.25},
        {"whole double", 3.0},
        {"string", QStringLiteral("考试 \"quoted\"\n")},
        {"numeric string", QStringLiteral("750")},
        {"date", QDateTime(QDate(2026, 6, 7), QTime(8, 9, 10, 123), Qt::UTC)},
        {"data", QByteArray("{\"a\":1}\0\xff", 9)},
    };
    {
        JsonSettingsStore store(path);
        QVERIFY(store.setValues(entries));
        // Removing a key that is not there counts as success.
        QVERIFY(store.remove("never stored"));
    }
    // Qt keeps one hex digit each for owner, current user, group and others. Reading and writing
    // for the first two gives 0x6600, so group and others must have nothing.
    QCOMPARE(QFile::permissions(path) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QFile::permissions(dir.filePath("config/Quivera")) & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

    JsonSettingsStore reread(path);
    for (const auto &[key, value] : entries) {
        const std::optional<SettingValue> stored = reread.value(key);
        QVERIFY2(stored, qPrintable(key));
        // The variant index is compared first, so a changed kind is reported even where the value
        // looks the same.
        QVERIFY2(stored->index() == value.index(), qPrintable(key));
        QVERIFY2(*stored == value, qPrintable(key));
    }

    QVERIFY(reread.remove("bool"));
    QVERIFY(!JsonSettingsStore(path).contains("bool"));
    QVERIFY(JsonSettingsStore(path).contains("date"));
}

void SettingsStoreTest::corruptFileIsMovedAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // The text breaks off before its closing braces, as after an interrupted write.
    const QByteArray corrupt = "{\"hoverDelay\": {\"integer\": 75";
    writeAll(path, corrupt);

    JsonSettingsStore store(path);
    // A damaged file does not block the store: it starts empty and can save.
    QVERIFY(store.isWritable());
    QVERIFY(!store.contains("hoverDelay"));
    QVERIFY(!QFile::exists(path));
    const QStringList aside = QDir(dir.path()).entryList({"settings.json.bad-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(QRegularExpression("^settings\\.json\\.bad-\\d{8}-\\d{6}$").match(aside.first()).hasMatch());
    QCOMPARE(readAll(dir.filePath(aside.first())), corrupt);

    QVERIFY(store.set("hoverDelay", qint64(800)));
    QCOMPARE(JsonSettingsStore(path).integerValue("hoverDelay"), qint64(800));
    // Saving afterwards leaves the file that was put aside untouched.
    QCOMPARE(readAll(dir.filePath(aside.first())), corrupt);

    // A top level that is JSON but not an object is not ours either.
    writeAll(path, "[1]");
    JsonSettingsStore again(path);
    QVERIFY(!QFile::exists(path));
    // The second file is put aside moments after the first, so it must get a name of its own
    // rather than replace it.
    QCOMPARE(QDir(dir.path()).entryList({"settings.json.bad-*"}, QDir::Files).size(), 2);
}

void SettingsStoreTest::unknownEntriesAreKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // "future" holds a kind the store does not know, "odd" a known kind with a value that does not
    // fit.
    writeAll(path, R"({"closeToTray":{"bool":true},"future":{"colour":"#fff"},"odd":{"integer":"x"}})");

    JsonSettingsStore store(path);
    QVERIFY(store.boolValue("closeToTray"));
    QVERIFY(!store.contains("future"));
    QVERIFY(!store.contains("odd"));
    // Saving rewrites the file, which is where entries that were never understood could get lost.
    QVERIFY(store.set("hoverDelay", qint64(900)));

    const J written = J::decode(readAll(path)).value_or(J());
    QCOMPARE(written["future"], J(J::Object{{"colour", J("#fff")}}));
    QCOMPARE(written["odd"]["integer"].text(), QStringLiteral("x"));
    QCOMPARE(written["hoverDelay"], J(J::Object{{"integer", J(900)}}));

    // Storing a readable value under the same key replaces the unknown entry.
    QVERIFY(store.set("future", QStringLiteral("blue")));
    QCOMPARE(JsonSettingsStore(path).stringValue("future"), std::optional<QString>("blue"));
}

void SettingsStoreTest::failedWriteKeepsOldValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    JsonSettingsStore store(path);
    QVERIFY(store.set("examName", QStringLiteral("考研")));
    const QByteArray before = readAll(path);

    {
        // The limit lets the old content through with 16 bytes to spare, while the new value alone
        // needs 200. It applies until the end of this block.
        FileSizeLimit limit(before.size() + 16);
        QVERIFY(!store.setValues({{"examName", QString(200, 'x')}, {"hoverDelay", qint64(100)}}));
    }
    // Nothing counts as stored, so the next save compares and tries again.
    QCOMPARE(store.stringValue("examName"), std::optional<QString>("考研"));
    // The two entries were set in one call, so they fail together, though the second is small.
    QVERIFY(!store.contains("hoverDelay"));
    QCOMPARE(readAll(path), before);

    // JSON has no form for NaN, so the value is refused before it can reach memory or the file.
    QVERIFY(!store.set("ratio", std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(!store.contains("ratio"));
    QCOMPARE(readAll(path), before);
}

void SettingsStoreTest::foreignFolderIsNeverUsed_data()
{
    QTest::addColumn<bool>("anotherUser");
    QTest::addColumn<int>("mode");
    QTest::newRow("another user's") << true << 0700;
    QTest::newRow("writable by all") << false << 0777;
}

void SettingsStoreTest::foreignFolderIsNeverUsed()
{
    // Settings planted by whoever may write to the folder are not read, and
    // the learner's are not written where that user could take them.
    QFETCH(bool, anotherUser);
    QFETCH(int, mode);
    // Only root may give a folder away; without it this row is skipped and the mode row still
    // runs.
    if (anotherUser && geteuid() != 0)
        QSKIP("needs to run as root to give the folder to another user");
    QTemporaryDir dir;
    const QString folder = dir.filePath("Quivera");
    const QString path = folder + "/settings.json";
    QVERIFY(QDir().mkdir(folder));
    const QByteArray planted = R"({"translateURL":{"string":"http://example.invalid/"}})";
    writeAll(path, planted);
    // The mode is set explicitly because mkdir is subject to the umask. The file is planted first,
    // while the folder is still ours.
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
    if (anotherUser)
        QCOMPARE(chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);

    // The expected warning has to be announced before the constructor logs it; if it never comes,
    // the test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Settings not read: .*Quivera"));
    JsonSettingsStore store(path);
    QVERIFY(store.refusal());
    QVERIFY(store.refusal()->contains(folder));
    QVERIFY(!store.isWritable());
    QVERIFY(!store.contains("translateURL"));
    QVERIFY(!store.set("examName", QStringLiteral("考研")));
    QCOMPARE(readAll(path), planted);
    // No temporary file and no copy put aside may appear in the folder either.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});

    // A folder of one's own is used as before.
    QCOMPARE(JsonSettingsStore(dir.filePath("settings.json")).refusal(), std::nullopt);
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
