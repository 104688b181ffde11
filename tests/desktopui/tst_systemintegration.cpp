// The desktop integration hub: hot keys from the preferences, what each does,
// the double Ctrl+C pairing and the clipboard lookup.

#include "desktoptestkit.h"
#include "fakeplatform.h"
#include "modelharness.h"

#include "base/preferences.h"
#include "desktop/hovercontroller.h"
#include "desktop/screenshotcapture.h"
#include "desktop/systemintegration.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A screenshot road that never gets as far as the screen.
class NoScreenshots final : public ScreenshotDesktop
{
public:
    QString unsupportedMessage() const override { return QStringLiteral("测试桌面不能截屏。"); }
    // No frames, and recognize() below never calls back, so these tests cannot reach the
    // recogniser's answer.
    QList<Frame> grabScreens() override { return {}; }
    void recognize(QImage, QRectF, std::function<void(Recognized)>) override {}
};

// Keeps the table rows short. The order of the braces follows NativeShortcut: key code, modifiers,
// label.
NativeShortcut shortcut(quint32 key, quint32 modifiers, const QString &label)
{
    return NativeShortcut{key, modifiers, label};
}

} // namespace

// Builds the hub from fakes and checks what configure(), a hot key, a copy press and stop() do to
// them. Preferences are changed first and take effect through configure(); the results are read
// from the fake registrar and copy watch, from the window counters and from the requests the
// harness received. The hot-key ids are 1 for search, 2 for clipboard and 3 for screenshot.
class SystemIntegrationTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // The order of the members matters: hub comes last and so is destroyed first, while the
        // harness, the engine and the fields its callbacks read still exist.
        ModelHarness harness;
        AppModel &model = harness.create();
        // This pointer and the next look into objects the hub owns, and are valid only while the
        // hub lives.
        FakeHotKeyRegistrar *keys = nullptr;
        FakeCopyKeyWatch *watch = nullptr;
        ScriptedEngine engine;
        QString clipboardText = QStringLiteral("hello");
        bool keyWatchAllowed = true;
        int windowShows = 0;
        int quickToggles = 0;
        std::unique_ptr<SystemIntegration> hub;

        Rig()
        {
            SystemIntegration::Parts parts;
            auto hotKeys = std::make_unique<FakeHotKeyRegistrar>();
            // Taken before the move into parts, after which hotKeys is empty; the copy watch below
            // is handled the same way.
            keys = hotKeys.get();
            auto copyWatch = std::make_unique<FakeCopyKeyWatch>();
            watch = copyWatch.get();
            parts.hotKeys = std::move(hotKeys);
            parts.copyWatch = std::move(copyWatch);
            parts.hover = std::make_unique<HoverController>(model, std::make_unique<ScriptedHoverDesktop>(),
                                                            engine.request(), &harness.scheduler);
            parts.screenshot = std::make_unique<ScreenshotCapture>(model, std::make_unique<NoScreenshots>(), &harness.scheduler);
            // Both callbacks read the Rig's fields when called, so a test can change the clipboard
            // or the permission after the hub is built.
            parts.clipboardText = [this] { return clipboardText; };
            parts.keyWatchAllowed = [this] { return keyWatchAllowed; };
            parts.scheduler = &harness.scheduler;
            hub = std::make_unique<SystemIntegration>(model, std::move(parts));
            model.showWindow = [this] { ++windowShows; };
            model.showQuickLookup = [this] { ++quickToggles; };
        }
        // Counts what has arrived so far. Requests travel asynchronously, so settle the harness
        // before trusting the number, above all a zero.
        int classifications() { return int(harness.received(QStringLiteral("text.classify")).size()); }
    };

private slots:
    void defaultsRegisterAllThree()
    {
        Rig rig;
        // Kept for comparison, because a registration without trouble must leave the status as it
        // was.
        const QString before = rig.model.status();
        rig.hub->configure();
        QCOMPARE(rig.keys->registered.keys(), (QList<quint32>{1, 2, 3}));
        QCOMPARE(rig.keys->registered.value(1).keyCode, 3u);
        QCOMPARE(rig.keys->registered.value(1).modifiers, NativeShortcut::control | NativeShortcut::option);
        QCOMPARE(rig.model.status(), before);
    }

    void duplicatesAndTakenCombinations_data()
    {
        QTest::addColumn<ShortcutMap>("map");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QList<quint32>>("registered");
        QTest::addColumn<QString>("status");
        const quint32 ctrlAlt = NativeShortcut::control | NativeShortcut::option;
        ShortcutMap duplicate = NativeShortcut::defaults();
        // Key code and mask equal those of the search default. The action with the lower id keeps
        // the combination, so 1 and 2 are registered and 3 is left out with a message.
        duplicate.insert(QStringLiteral("screenshot"), shortcut(3, ctrlAlt, QStringLiteral("Ctrl+Alt+F")));
        QTest::newRow("screenshot repeats search") << duplicate << QStringList{} << QList<quint32>{1, 2}
                                                   << QStringLiteral("快捷键存在重复，请在设置中修改。");
        // One refused combination does not stop the rest: 3 is still registered after 2 has
        // failed.
        QTest::newRow("clipboard taken elsewhere")
            << NativeShortcut::defaults() << QStringList{QStringLiteral("2-%1").arg(ctrlAlt)} << QList<quint32>{1, 3}
            << QStringLiteral("Ctrl+Alt+D 已被占用，请更换快捷键。");
        ShortcutMap missing = NativeShortcut::defaults();
        missing.remove(QStringLiteral("clipboard"));
        // A missing entry is no error, so the expected status is empty, which the test reads as
        // unchanged.
        QTest::newRow("an action without a shortcut is skipped") << missing << QStringList{} << QList<quint32>{1, 3}
                                                                 << QString();
    }
    void duplicatesAndTakenCombinations()
    {
        QFETCH(ShortcutMap, map);
        QFETCH(QStringList, taken);
        QFETCH(QList<quint32>, registered);
        QFETCH(QString, status);
        Rig rig;
        // Has to be set before configure(), since that is where the registrar is asked.
        rig.keys->taken = taken;
        rig.model.preferences().setShortcuts(map);
        const QString before = rig.model.status();
        rig.hub->configure();
        QCOMPARE(rig.keys->registered.keys(), registered);
        // Success writes no message and clears none.
        QCOMPARE(rig.model.status(), status.isEmpty() ? before : status);
    }

    void anUnchangedMapIsNotRegisteredAgain()
    {
        Rig rig;
        // One combination is taken so that the first configure() reports a problem. A repeat of
        // that report would overwrite the other message set below.
        rig.keys->taken = {QStringLiteral("2-%1").arg(NativeShortcut::control | NativeShortcut::option)};
        rig.hub->configure();
        // The refused attempt counts as well: three actions, three calls.
        QCOMPARE(rig.keys->registerCalls, 3);
        rig.model.setStatus(QStringLiteral("其他消息"));
        // An unrelated preference changes, so configure() has a reason to run while the shortcut
        // map stays the same.
        rig.model.preferences().setDoubleCopy(true);
        rig.hub->configure();
        QCOMPARE(rig.keys->registerCalls, 3);
        QCOMPARE(rig.model.status(), QStringLiteral("其他消息"));
        ShortcutMap map = NativeShortcut::defaults();
        map.insert(QStringLiteral("clipboard"), shortcut('d', NativeShortcut::control | NativeShortcut::shift, "Ctrl+Shift+D"));
        rig.model.preferences().setShortcuts(map);
        rig.hub->configure();
        // Changing one entry registers the whole map again, 3 + 3 = 6 calls. The new clipboard
        // combination is free, so this time all three succeed.
        QCOMPARE(rig.keys->registerCalls, 6);
        QCOMPARE(rig.keys->registered.size(), 3);
    }

    void hotKeyActions_data()
    {
        QTest::addColumn<quint32>("id");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<int>("quick");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("classify");
        // Search toggles the quick lookup, but with a sheet open it brings the main window forward
        // instead.
        QTest::newRow("search") << 1u << false << 1 << 0 << 0;
        QTest::newRow("search with a sheet") << 1u << true << 0 << 1 << 0;
        QTest::newRow("clipboard") << 2u << false << 0 << 1 << 1;
        // An open sheet also holds back the lookup itself: the window comes forward and no text is
        // classified.
        QTest::newRow("clipboard with a sheet") << 2u << true << 0 << 1 << 0;
        QTest::newRow("screenshot with a sheet") << 3u << true << 0 << 1 << 0;
    }
    void hotKeyActions()
    {
        QFETCH(quint32, id);
        QFETCH(bool, sheet);
        QFETCH(int, quick);
        QFETCH(int, window);
        QFETCH(int, classify);
        Rig rig;
        QVERIFY(rig.harness.initialize());
        rig.hub->configure();
        if (sheet)
            rig.model.setSheet(AppSheet::settings);
        QVERIFY(rig.keys->press(id));
        // The effect of a press may come after press() returns, so wait for the first sign of
        // either window.
        QTRY_COMPARE(rig.quickToggles + rig.windowShows > 0, true);
        // Gives a request time to arrive, without which the rows expecting no classification would
        // prove nothing.
        QVERIFY(rig.harness.settle());
        QCOMPARE(rig.quickToggles, quick);
        // The classified text may bring the window forward again when its
        // reply lands: whether it was shown is what counts.
        QCOMPARE(rig.windowShows > 0, window > 0);
        QCOMPARE(rig.classifications(), classify);
    }

    void doubleCopyPairs_data()
    {
        QTest::addColumn<QList<qint64>>("presses");
        QTest::addColumn<int>("lookups");
        QTest::newRow("two within 0.75 s") << QList<qint64>{1000, 1700} << 1;
        // A pair uses up both presses: 1000 and 1300 match, so 1600 starts afresh and finds no
        // partner. A fourth press at 1900 completes a second pair in the next row.
        QTest::newRow("three quick presses") << QList<qint64>{1000, 1300, 1600} << 1;
        QTest::newRow("four quick presses") << QList<qint64>{1000, 1300, 1600, 1900} << 2;
        QTest::newRow("0.8 s apart") << QList<qint64>{1000, 1800} << 0;
        // 2000 is too late for 1000 but becomes the new first press, and 2500 follows it by 500
        // ms.
        QTest::newRow("a late first, then a pair") << QList<qint64>{1000, 2000, 2500} << 1;
    }
    void doubleCopyPairs()
    {
        QFETCH(QList<qint64>, presses);
        QFETCH(int, lookups);
        Rig rig;
        QVERIFY(rig.harness.initialize());
        rig.model.preferences().setDoubleCopy(true);
        rig.hub->configure();
        QVERIFY(rig.watch->running());
        // The times are passed in as milliseconds, so the speed of the test run has no influence
        // on the pairing.
        for (qint64 at : presses)
            rig.hub->copyPressed(at);
        // Moves the harness's clock on, so that lookups waiting on the scheduler run before they
        // are counted.
        rig.harness.scheduler.advance(100ms);
        QVERIFY(rig.harness.settle());
        QCOMPARE(rig.classifications(), lookups);
    }

    void copyWatchFollowsTheSettingAndTheDesktop()
    {
        Rig rig;
        // With the preferences untouched, double copy is off and the watch must not start.
        rig.hub->configure();
        QVERIFY(!rig.watch->running());
        rig.model.preferences().setDoubleCopy(true);
        rig.keyWatchAllowed = false;
        rig.hub->configure();
        QVERIFY(!rig.watch->running());
        // Allowed later: the maintenance tick installs it.
        rig.keyWatchAllowed = true;
        // Time passes without another configure(), so only the hub's own timer can have started
        // the watch.
        rig.harness.scheduler.advance(30s);
        QVERIFY(rig.watch->running());
        rig.model.preferences().setDoubleCopy(false);
        rig.hub->configure();
        QVERIFY(!rig.watch->running());
    }

    void clipboardIsCappedAndEmptyIsIgnored()
    {
        Rig rig;
        QVERIFY(rig.harness.initialize());
        rig.clipboardText = QString();
        rig.hub->clipboard();
        QVERIFY(rig.harness.settle());
        // Also makes sure that the first request read below is the one for the long text.
        QCOMPARE(rig.classifications(), 0);
        // Longer than the limit, so the text sent must be cut to exactly maxClipboardLength.
        rig.clipboardText = QString(50000, QLatin1Char('a'));
        rig.hub->clipboard();
        QVERIFY(rig.harness.waitForRequests(QStringLiteral("text.classify")));
        const QString sent = rig.harness.received(QStringLiteral("text.classify")).first()["params"]["text"].text();
        QCOMPARE(sent.size(), SystemIntegration::maxClipboardLength);
    }

    void stopReleasesEverything()
    {
        Rig rig;
        // Double copy and hover are both switched on, so that stop() has a running watch and a
        // polling hover to end besides the hot keys.
        rig.model.preferences().setDoubleCopy(true);
        rig.model.preferences().setHoverEnabled(true);
        rig.hub->configure();
        QVERIFY(rig.hub->hover().polling());
        rig.hub->stop();
        QVERIFY(rig.keys->registered.isEmpty());
        QVERIFY(!rig.watch->running());
        QVERIFY(!rig.hub->hover().polling());
    }
};

QTEST_MAIN(SystemIntegrationTest)
#include "tst_systemintegration.moc"
