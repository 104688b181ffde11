/*
 * Checks how stored settings become values and how values go back to the store. The tests build
 * Preferences over a MemorySettingsStore and a fixed time, look at the getters, and in many cases
 * save and then read the store's list of writes. Loading falls back to a default or converts, by
 * rules that differ from setting to setting, and does not touch the store. Saving writes just the
 * settings whose stored form differs from what would be written, so a value can be out of range in
 * memory yet in range in the store. The list of writes grows until it is cleared, which is why
 * tests clear it before the save they examine.
 */
#include "base/preferences.h"
#include "base/records.h"
#include "base/settingsstore.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using MaybeSetting = std::optional<SettingValue>;
// Lets the optional be a column type for QFETCH. An empty optional stands for a key that is not in
// the store.
Q_DECLARE_METATYPE(MaybeSetting)

namespace {

// The tests pass this moment in place of the clock, so defaults that depend on the date stay the
// same. It must be defined before examDefault, which is computed from it when the program starts,
// in the time zone in force then.
const QDateTime now(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
// The default exam date: 30 days on in the local calendar.
const QDateTime examDefault = now.toLocalTime().addDays(30);

// Returns bytes, so that the setting is of the data kind; the same JSON held as a QString counts
// as text and is not read as shortcuts.
QByteArray shortcutData(const char *json)
{
    return QByteArray(json);
}

} // namespace

class PreferencesTest : public QObject
{
    Q_OBJECT

private slots:
    void freshDefaults();
    void firstSaveWritesEverySettingOnce();
    void hoverDelay_data();
    void hoverDelay();
    void hoverDelayClampedOnlyWhenStored();
    void examNameCutOnlyWhenStored();
    void stringRules_data();
    void stringRules();
    void boolRuleReadsStoredKinds();
    void examDateNeedsADate();
    void examDefaultCountsLocalDays();
    void shortcuts_data();
    void shortcuts();
    void shortcutsStoredSorted();
    void startAtLogin();
    void notifications();
};

// With an empty store each getter must give its default, and neither constructing nor reading may
// write those defaults back.
void PreferencesTest::freshDefaults()
{
    MemorySettingsStore store;
    const Preferences p(store, now);
    // A failure here reports the same line for each of these getters, so check them one by one to
    // find the one that changed.
    for (const bool value : {p.closeToTray(), p.rememberClose(), p.doubleCopy(), p.recallModeEnabled(), p.startAtLogin(),
                             p.hoverEnabled(), p.hoverNearest(), p.hoverTranslucent(), p.hoverAutoAdd(), p.alwaysOnTop(),
                             p.useQuickLookupBar(), p.showCountdown(), p.alphabetDescending(), p.concealMeanings(),
                             p.automaticDownloads(), p.onboardingCompleted()})
        QCOMPARE(value, false);
    QCOMPARE(p.automaticUpdates(), true);
    QCOMPARE(p.hoverDelay(), 750);
    QCOMPARE(p.hoverModifiers(), 0);
    QCOMPARE(p.hoverFontSize(), QStringLiteral("standard"));
    QCOMPARE(p.flashcardAutoSpeak(), QStringLiteral("off"));
    QCOMPARE(p.examName(), QStringLiteral("考试"));
    // 30 days after the fixed time, not after the real date.
    QCOMPARE(p.examDate(), examDefault);
    QCOMPARE(p.stubbornSort(), QStringLiteral("review"));
    QCOMPARE(p.updateFrequency(), QStringLiteral("daily"));
    QCOMPARE(p.updateSource(), QStringLiteral("ghfast"));
    QCOMPARE(p.selectedNotepad(), QString());
    QCOMPARE(p.shortcuts(), NativeShortcut::defaults());
    QVERIFY(store.writes().isEmpty());
}

// The first save of an empty store writes all defaults, in a fixed order. startAtLogin is the
// exception: false is not written while the key is absent.
void PreferencesTest::firstSaveWritesEverySettingOnce()
{
    MemorySettingsStore store;
    Preferences p(store, now);
    QVERIFY(p.save());

    QStringList expected = Preferences::savedKeys();
    // The count makes a change to the list of keys deliberate: a setting added to savedKeys needs
    // a new number here. shortcuts is not in that list and is written last, which makes 27 writes.
    QCOMPARE(expected.size(), 26);
    expected << "shortcuts";
    QCOMPARE(store.writes(), expected);
    QVERIFY(!store.contains("startAtLogin"));
    // The getter gives an int, but the store holds it as a qint64.
    QCOMPARE(store.value("hoverDelay"), MaybeSetting(qint64(750)));
    QCOMPARE(store.value("examDate"), MaybeSetting(examDefault));

    store.clearWrites();
    QVERIFY(p.save());
    // Everything stored now matches, so a second save has nothing to do.
    QCOMPARE(store.writes(), QStringList());

    // A new instance on the same store loads what was saved and finds nothing to write.
    Preferences reloaded(store, now.addDays(3));
    // This instance starts three days later, so a newly computed default would be three days later
    // too. Getting the old date shows that it was loaded from the store.
    QCOMPARE(reloaded.examDate(), examDefault);
    QVERIFY(reloaded.save());
    QCOMPARE(store.writes(), QStringList());

    // Only the changed setting is written.
    p.setHoverEnabled(true);
    p.setSelectedNotepad("book-1");
    QVERIFY(p.save());
    // The list is compared in order, so it also fixes which of the two is written first.
    QCOMPARE(store.writes(), (QStringList{"hoverEnabled", "selectedNotepad"}));
}

// A stored value is first turned into a whole number and then held to 100 to 3000. The text "slow"
// becomes 0 and then 100; 1500.9 becomes 1500 and is in range. Only a missing key gives the
// default of 750.
void PreferencesTest::hoverDelay_data()
{
    QTest::addColumn<MaybeSetting>("stored");
    QTest::addColumn<int>("loaded");

    QTest::newRow("nothing stored") << MaybeSetting() << 750;
    QTest::newRow("50 clamps up") << MaybeSetting(qint64(50)) << 100;
    QTest::newRow("5000 clamps down") << MaybeSetting(qint64(5000)) << 3000;
    QTest::newRow("1200 as is") << MaybeSetting(qint64(1200)) << 1200;
    QTest::newRow("double truncated") << MaybeSetting(1500.9) << 1500;
    QTest::newRow("text that is not a number reads 0") << MaybeSetting(QStringLiteral("slow")) << 100;
    QTest::newRow("text of a whole number") << MaybeSetting(QStringLiteral("1200")) << 1200;
    QTest::newRow("bool reads 1") << MaybeSetting(true) << 100;
    // Bytes are not parsed, even when they spell a number: 900 would have been in range, but the
    // result is 0, raised to 100.
    QTest::newRow("data reads 0") << MaybeSetting(QByteArray("900")) << 100;
    QTest::newRow("negative") << MaybeSetting(qint64(-40)) << 100;
}

void PreferencesTest::hoverDelay()
{
    QFETCH(MaybeSetting, stored);
    QFETCH(int, loaded);
    MemorySettingsStore store;
    // Leaves the key out of the store for the empty row, which is not the same as storing a zero.
    if (stored)
        store.set("hoverDelay", *stored);
    QCOMPARE(Preferences(store, now).hoverDelay(), loaded);
}

// The setter takes 50 as it is and save does not correct it in memory; the limit is applied to the
// stored copy and on loading. Until it is reloaded, an instance can therefore differ from the
// store.
void PreferencesTest::hoverDelayClampedOnlyWhenStored()
{
    MemorySettingsStore store;
    Preferences p(store, now);
    p.setHoverDelay(50);
    QVERIFY(p.save());
    QCOMPARE(p.hoverDelay(), 50);
    QCOMPARE(store.value("hoverDelay"), MaybeSetting(qint64(100)));
    QCOMPARE(Preferences(store, now).hoverDelay(), 100);

    // A value stored with the wrong kind is rewritten with the right one.
    store.set("hoverDelay", QStringLiteral("100"));
    // p still holds 50, which is stored as the number 100. The text "100" would load as the same
    // value, so the write expected below happens because of the kind alone.
    store.clearWrites();
    QVERIFY(p.save());
    QCOMPARE(store.writes(), QStringList{"hoverDelay"});
    QCOMPARE(store.value("hoverDelay"), MaybeSetting(qint64(100)));
}

void PreferencesTest::examNameCutOnlyWhenStored()
{
    // 60 user-perceived characters, each two UTF-16 units long.
    QString sixty;
    // Makes 120 UTF-16 units in 60 characters, so a count of units and a count of characters give
    // different results.
    for (int i = 0; i < 60; ++i)
        sixty += QStringLiteral("e\u0301");
    MemorySettingsStore store;
    store.set("examName", sixty);

    Preferences p(store, now);
    // Loading does not shorten the name, however long the stored one is.
    QCOMPARE(p.examName(), sixty);
    // Nothing was changed through a setter, yet this save writes: the shortened name differs from
    // the stored one.
    QVERIFY(p.save());
    QCOMPARE(p.examName(), sixty);
    QCOMPARE(store.stringValue("examName"), std::optional<QString>(sixty.left(80)));
    // 80 units at two per character leave 40 whole characters, with no accent parted from its
    // letter.
    QCOMPARE(graphemeCount(*store.stringValue("examName")), qsizetype(40));
}

// Accent, sort and source accept known values and otherwise fall back to the default. Font size
// and frequency keep unknown text as it is. In the rows that store another kind the default is
// used, without conversion: the number 12 gives "standard", not "12".
void PreferencesTest::stringRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<MaybeSetting>("stored");
    QTest::addColumn<QString>("loaded");

    const auto text = [](const char *value) { return MaybeSetting(QString::fromUtf8(value)); };
    QTest::newRow("accent en-US") << "flashcardAutoSpeak" << text("en-US") << "en-US";
    QTest::newRow("Australian accent") << "flashcardAutoSpeak" << text("en-AU") << "off";
    QTest::newRow("accent stored as bool") << "flashcardAutoSpeak" << MaybeSetting(true) << "off";
    QTest::newRow("sort random") << "stubbornSort" << text("random") << "random";
    QTest::newRow("unknown sort") << "stubbornSort" << text("size") << "review";
    QTest::newRow("source gh-proxy") << "updateSource" << text("gh-proxy") << "gh-proxy";
    QTest::newRow("no download source") << "updateSource" << text("mirror") << "ghfast";
    QTest::newRow("source stored as number") << "updateSource" << MaybeSetting(qint64(1)) << "ghfast";
    QTest::newRow("font size not validated") << "hoverFontSize" << text("huge") << "huge";
    QTest::newRow("font size stored as number") << "hoverFontSize" << MaybeSetting(qint64(12)) << "standard";
    QTest::newRow("frequency not validated") << "updateFrequency" << text("monthly") << "monthly";
    QTest::newRow("empty exam name kept") << "examName" << text("") << "";
    QTest::newRow("notepad id") << "selectedNotepad" << text("42") << "42";
}

void PreferencesTest::stringRules()
{
    QFETCH(QString, key);
    QFETCH(MaybeSetting, stored);
    QFETCH(QString, loaded);
    MemorySettingsStore store;
    // Each row must hold a value, since the optional is read without a check; hoverDelay shows how
    // to allow an empty one.
    store.set(key, *stored);
    const Preferences p(store, now);
    // The key is also the property's name, which lets one test body serve all string settings. A
    // new row needs a key for which both hold.
    QCOMPARE(p.property(key.toUtf8().constData()).toString(), loaded);
}

// Text such as YES and numbers other than zero, here 2, read as true. Bytes read as false even
// when they spell 1.
void PreferencesTest::boolRuleReadsStoredKinds()
{
    MemorySettingsStore store;
    store.set("closeToTray", QStringLiteral("YES"));
    store.set("doubleCopy", qint64(2));
    // The default is true, so this shows that a stored false wins over it.
    store.set("automaticUpdates", false);
    store.set("automaticDownloads", QByteArray("1"));
    store.set("hoverModifiers", qint64(0x100000));
    const Preferences p(store, now);
    QVERIFY(p.closeToTray());
    QVERIFY(p.doubleCopy());
    QVERIFY(!p.automaticUpdates());
    QVERIFY(!p.automaticDownloads());
    QCOMPARE(p.hoverModifiers(), 0x100000);
}

// Only a value of the date kind counts. ISO text and a number of seconds both name a moment, but
// are passed over for the default.
void PreferencesTest::examDateNeedsADate()
{
    MemorySettingsStore store;
    store.set("examDate", QStringLiteral("2026-06-07T00:00:00Z"));
    QCOMPARE(Preferences(store, now).examDate(), examDefault);
    store.set("examDate", secondsSinceReferenceDate(now));
    QCOMPARE(Preferences(store, now).examDate(), examDefault);

    const QDateTime exam(QDate(2026, 12, 20), QTime(8, 30), Qt::UTC);
    store.set("examDate", exam);
    QCOMPARE(Preferences(store, now).examDate(), exam);
}

void PreferencesTest::examDefaultCountsLocalDays()
{
    // Berlin moves its clocks on 29 March 2026: 30 days after 1 March 10:30
    // local time is 31 March 10:30 local time, one hour less than 30 × 24 h.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3"); // as Europe/Berlin, without needing tzdata
    // The C library takes up a changed TZ only when told to, so this call must follow each change.
    tzset();
    MemorySettingsStore store;
    // In UTC before the zone goes back: a local time is read in the zone of the moment.
    const QDateTime exam = Preferences(store, now).examDate().toUTC();
    // A null value means TZ was not set, which differs from set but empty, so each case is
    // restored in its own way. This happens before the comparison because a failed QCOMPARE leaves
    // the function and would keep the Berlin zone for the tests after it.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
    // 10:30 in summer time, two hours ahead of UTC, is 08:30 UTC. Adding 30 × 24 hours would have
    // given 09:30.
    QCOMPARE(exam, QDateTime(QDate(2026, 3, 31), QTime(8, 30), Qt::UTC));
}

void PreferencesTest::shortcuts_data()
{
    QTest::addColumn<MaybeSetting>("stored");
    QTest::addColumn<ShortcutMap>("loaded");

    const ShortcutMap defaults = NativeShortcut::defaults();
    // Stored entries are laid over the defaults, so the actions that are not mentioned keep
    // theirs.
    ShortcutMap searchReplaced = defaults;
    searchReplaced.insert("search", {17, 0x100, "Super+T"});
    ShortcutMap extra = defaults;
    extra.insert("translate", {0, 0x1000, "Ctrl+A"});

    QTest::newRow("only search stored") << MaybeSetting(shortcutData(R"({"search":{"keyCode":17,"modifiers":256,"label":"Super+T"}})"))
                                        << searchReplaced;
    // One incomplete entry discards the whole map: search is complete here, yet it falls back to
    // its default too.
    QTest::newRow("one entry lacks label")
        << MaybeSetting(shortcutData(R"({"search":{"keyCode":17,"modifiers":256,"label":"Super+T"},"clipboard":{"keyCode":2,"modifiers":256}})"))
        << defaults;
    QTest::newRow("unknown action kept") << MaybeSetting(shortcutData(R"({"translate":{"keyCode":0,"modifiers":4096,"label":"Ctrl+A"}})"))
                                         << extra;
    QTest::newRow("not JSON") << MaybeSetting(shortcutData("{search")) << defaults;
    QTest::newRow("an array") << MaybeSetting(shortcutData("[]")) << defaults;
    QTest::newRow("stored as text, not data")
        << MaybeSetting(QStringLiteral(R"({"search":{"keyCode":17,"modifiers":256,"label":"Super+T"}})")) << defaults;
}

void PreferencesTest::shortcuts()
{
    QFETCH(MaybeSetting, stored);
    QFETCH(ShortcutMap, loaded);
    MemorySettingsStore store;
    store.set("shortcuts", *stored);
    QCOMPARE(Preferences(store, now).shortcuts(), loaded);
}

void PreferencesTest::shortcutsStoredSorted()
{
    MemorySettingsStore store;
    // Unreadable data stays until a save finds a difference.
    store.set("shortcuts", QByteArray("{bad"));
    Preferences p(store, now);
    // Loading fell back to the defaults without touching the stored bytes.
    QCOMPARE(store.dataValue("shortcuts"), std::optional<QByteArray>("{bad"));
    QVERIFY(p.save());
    // Actions and the fields inside them are in alphabetical order with no spaces, so equal maps
    // give equal bytes.
    const QByteArray expected = R"({"clipboard":{"keyCode":2,"label":"Ctrl+Alt+D","modifiers":6144},)"
                                R"("screenshot":{"keyCode":1,"label":"Ctrl+Alt+S","modifiers":6144},)"
                                R"("search":{"keyCode":3,"label":"Ctrl+Alt+F","modifiers":6144}})";
    QCOMPARE(store.dataValue("shortcuts"), std::optional<QByteArray>(expected));

    // Changes a copy and hands it back whole; the map is stored under one key, so one changed
    // action rewrites all of them.
    ShortcutMap changed = p.shortcuts();
    changed["search"].label = "Ctrl+Alt+G";
    changed["search"].keyCode = 5;
    p.setShortcuts(changed);
    store.clearWrites();
    QVERIFY(p.save());
    QCOMPARE(store.writes(), QStringList{"shortcuts"});
    QCOMPARE(Preferences(store, now).shortcuts(), changed);
}

void PreferencesTest::startAtLogin()
{
    MemorySettingsStore store;
    Preferences p(store, now);
    QVERIFY(p.save());
    QVERIFY(!store.contains("startAtLogin"));

    p.setStartAtLogin(true);
    store.clearWrites();
    QVERIFY(p.save());
    QCOMPARE(store.writes(), QStringList{"startAtLogin"});
    QCOMPARE(store.value("startAtLogin"), MaybeSetting(true));
    QVERIFY(Preferences(store, now).startAtLogin());

    // Now that the key exists, false is written over true; the key is not removed.
    p.setStartAtLogin(false);
    store.clearWrites();
    QVERIFY(p.save());
    QCOMPARE(store.writes(), QStringList{"startAtLogin"});
    QCOMPARE(store.value("startAtLogin"), MaybeSetting(false));

    // Stored as text that reads true: a false setting rewrites it.
    store.set("startAtLogin", QStringLiteral("yes"));
    store.clearWrites();
    QVERIFY(p.save());
    QCOMPARE(store.value("startAtLogin"), MaybeSetting(false));
}

void PreferencesTest::notifications()
{
    MemorySettingsStore store;
    Preferences p(store, now);
    // The spies must exist before the first setter call, because they count only what is emitted
    // after they are made.
    QSignalSpy changed(&p, &Preferences::changed);
    QSignalSpy delay(&p, &Preferences::hoverDelayChanged);
    QSignalSpy keys(&p, &Preferences::shortcutsChanged);

    p.setHoverDelay(900);
    p.setHoverDelay(900);
    p.setShortcuts(p.shortcuts());
    // changed is emitted on each of the three calls, even the two that alter nothing. The signals
    // for single settings are emitted only on a real difference: once for the delay, not at all
    // for the same shortcuts.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(delay.count(), 1);
    QCOMPARE(delay.first().first().toInt(), 900);
    QCOMPARE(keys.count(), 0);

    // Properties work through the meta-object too (the settings pages bind that way).
    QVERIFY(p.setProperty("examName", QStringLiteral("雅思")));
    QCOMPARE(p.examName(), QStringLiteral("雅思"));
    QCOMPARE(changed.count(), 4);
}

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
