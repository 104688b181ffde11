// Recall mode: the 40-step countdown on the injected clock, stopping and
// restarting it, and the preference switch.

#include "modelharness.h"

#include "base/preferences.h"

#include <QTest>

using namespace std::chrono_literals;

// Drives the recall countdown of AppModel on an injected clock that the tests advance by hand, so
// the exact millisecond of a step can be checked. init() builds a new harness and model before
// each test and cleanup() drops them, so no countdown or preference carries over. The tests start,
// stop or toggle the mode, advance the clock, and then read progress, readiness and the number of
// pending tasks from the model and the scheduler.
class TestRecall : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

private slots:
    void init()
    {
        h = std::make_unique<ModelHarness>();
        h->create();
    }
    void cleanup() { h.reset(); }

    void countdownRunsFortyStepsOfFiftyMilliseconds()
    {
        AppModel &model = h->model();
        QList<double> progress;
        // The slot reads the progress back from the model, so the list holds what an observer sees
        // at each signal, including the 0 reported by the start.
        connect(&model, &AppModel::recallProgressChanged, this, [&] { progress.append(model.recallProgress()); });

        model.startRecallMode();
        QVERIFY(model.recallMode());
        QVERIFY(!model.recallReady());
        // One millisecond short of the first 50 ms step, so the 0 of the start must still be the
        // sole entry.
        h->scheduler.advance(49ms);
        QCOMPARE(progress, QList<double>({0}));

        // 49 + 1950 = 1999 ms, which is 39 whole steps; the fortieth is due at 2000 ms.
        h->scheduler.advance(1950ms);
        QCOMPARE(model.recallProgress(), 39.0 / 40);
        QVERIFY(!model.recallReady());
        h->scheduler.advance(1ms);
        QCOMPARE(model.recallProgress(), 1.0);
        QVERIFY(model.recallReady());

        // 41 values in all: the 0 of the start, then 1/40 up to 40/40. A skipped, repeated or
        // extra signal fails the comparison.
        QList<double> expected{0};
        for (int step = 1; step <= 40; ++step)
            expected.append(step / 40.0);
        QCOMPARE(progress, expected);
        // The mode stays until someone ends it.
        QVERIFY(model.recallMode());
        QCOMPARE(h->scheduler.pendingCount(), std::size_t(0));
    }

    void stopIsFinal()
    {
        AppModel &model = h->model();
        model.startRecallMode();
        h->scheduler.advance(500ms);
        QCOMPARE(model.recallProgress(), 10.0 / 40);

        model.stopRecallMode();
        // Longer than a full countdown of 2 s, so a step left scheduled by the stop would show up
        // as progress or readiness.
        h->scheduler.advance(5s);
        QVERIFY(!model.recallMode());
        QCOMPARE(model.recallProgress(), 0.0);
        QVERIFY(!model.recallReady());
        QCOMPARE(h->scheduler.pendingCount(), std::size_t(0));
    }

    void startingAgainRestartsFromZero()
    {
        AppModel &model = h->model();
        model.startRecallMode();
        h->scheduler.advance(1000ms);
        model.startRecallMode();
        QCOMPARE(model.recallProgress(), 0.0);
        // The first run had already used 1000 ms. If its steps still counted, the word would be
        // ready well before this point.
        h->scheduler.advance(1999ms);
        QVERIFY(!model.recallReady());
        h->scheduler.advance(1ms);
        QVERIFY(model.recallReady());
    }

    void toggleSwitchesThePreference_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("maskedAfter");
        const QString on = QStringLiteral("已开启「先回想」模式，再次查询已查过的单词将先遮住释义 2 秒。");
        const QString off = QStringLiteral("已关闭「先回想」模式。");
        QTest::newRow("on") << false << false << on << false;
        QTest::newRow("on leaves a masked word masked") << false << true << on << true;
        QTest::newRow("off unmasks at once") << true << true << off << false;
    }

    void toggleSwitchesThePreference()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, masked);
        QFETCH(QString, status);
        QFETCH(bool, maskedAfter);
        AppModel &model = h->model();
        model.preferences().setRecallModeEnabled(enabled);
        if (masked)
            model.startRecallMode();
        // Leaves a masked word halfway through its countdown and lets the save of the preference
        // set above go out, so that clearWrites() leaves just the toggle's own write to be seen.
        h->scheduler.advance(1s);
        h->settings.clearWrites();

        model.toggleRecallMode();
        QCOMPARE(model.preferences().recallModeEnabled(), !enabled);
        QCOMPARE(model.recallMode(), maskedAfter);
        QCOMPARE(model.status(), status);
        // Kept by the debounced preference save.
        h->scheduler.advance(220ms);
        QVERIFY(h->settings.writes().contains("recallModeEnabled"));
    }
};

QTEST_GUILESS_MAIN(TestRecall)
#include "tst_recall.moc"
