/*
 * Checks cancellation tokens and the two schedulers that run calls after a delay. A token tells
 * its hooks about a cancel, and its copies act as one. ManualScheduler has a clock that moves only
 * through advance(), so its tests can state exact times without waiting. QtScheduler depends on
 * the running event loop, so its test waits for the result with a generous limit.
 */
#include "base/cancellation.h"
#include "base/scheduler.h"

#include <QTest>

using namespace std::chrono_literals;

class TasksTest : public QObject
{
    Q_OBJECT

private slots:
    void cancelRunsEveryHookOnce();
    void hooksAfterCancelAndRemovedHooks();
    void defaultTokenNeverCancels();
    void manualSchedulerRunsCallsInTimeOrder();
    void manualSchedulerCancelAndNestedCalls();
    void manualSchedulerNeverGoesBack();
    void qtSchedulerRunsAndCancelsCalls();
};

void TasksTest::cancelRunsEveryHookOnce()
{
    const CancelToken token = CancelToken::create();
    // The copy shares the token's state: a hook added through either one runs whichever is
    // cancelled.
    const CancelToken copy = token;
    int first = 0;
    int second = 0;
    token.addHook([&] { ++first; });
    copy.addHook([&] { ++second; });
    QVERIFY(!copy.isCancelled());

    copy.cancel();
    // The second cancel finds the token already cancelled and runs nothing, so both counts stay at
    // 1.
    token.cancel();
    QVERIFY(token.isCancelled());
    QVERIFY(copy.isCancelled());
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
}

void TasksTest::hooksAfterCancelAndRemovedHooks()
{
    const CancelToken token = CancelToken::create();
    int removed = 0;
    int added = 0;
    const quint64 id = token.addHook([&] { ++removed; });
    // A hook that adds another while the token is being cancelled: that one
    // runs at once, since the token already counts as cancelled.
    token.addHook([&] { token.addHook([&] { ++added; }); });
    token.removeHook(id);
    token.cancel();
    QCOMPARE(removed, 0);
    QCOMPARE(added, 1);

    int late = 0;
    // The hook runs inside addHook and is not kept, so the returned id is 0: there is nothing to
    // remove.
    QCOMPARE(token.addHook([&] { ++late; }), quint64(0));
    QCOMPARE(late, 1);
}

void TasksTest::defaultTokenNeverCancels()
{
    const CancelToken token;
    int calls = 0;
    QVERIFY(!token.isCancellable());
    // Here 0 means that the hook was dropped without running, because this token can never be
    // cancelled.
    QCOMPARE(token.addHook([&] { ++calls; }), quint64(0));
    token.cancel();
    QVERIFY(!token.isCancelled());
    QCOMPARE(calls, 0);
}

void TasksTest::manualSchedulerRunsCallsInTimeOrder()
{
    ManualScheduler scheduler;
    const QDateTime start = scheduler.now();
    QStringList order;
    QList<qint64> seenAt;
    const auto record = [&](const QString &name) {
        // The name is captured by value, since the reference parameter is gone by the time the
        // call runs.
        return [&, name] {
            order << name;
            seenAt << start.msecsTo(scheduler.now());
        };
    };
    // The latest call is added first, so running in order of adding would fail.
    scheduler.after(200ms, record("late"));
    scheduler.after(100ms, record("first at 100"));
    scheduler.after(100ms, record("second at 100"));
    scheduler.after(50ms, record("early"));

    scheduler.advance(99ms);
    QCOMPARE(order, QStringList{"early"});
    // The clock reaches exactly 100 ms: a call due at that moment runs, and equal times keep the
    // order of adding.
    scheduler.advance(1ms);
    QCOMPARE(order, (QStringList{"early", "first at 100", "second at 100"}));
    QCOMPARE(scheduler.pendingCount(), std::size_t(1));
    scheduler.advance(1000ms);
    QCOMPARE(order.last(), QStringLiteral("late"));
    // During a call the clock shows the call's own due time: "late" sees 200, not the 1100 where
    // the advance ends.
    QCOMPARE(seenAt, (QList<qint64>{50, 100, 100, 200}));
    QCOMPARE(start.msecsTo(scheduler.now()), qint64(1100));
}

void TasksTest::manualSchedulerCancelAndNestedCalls()
{
    ManualScheduler scheduler;
    QStringList order;
    const auto cancelled = scheduler.after(10ms, [&] { order << "cancelled"; });
    scheduler.after(20ms, [&] {
        order << "outer";
        // Falls inside the same advance, so it runs in it.
        scheduler.after(30ms, [&] { order << "inner"; });
        // Delays count from the outer call at 20 ms: "inner" is due at 50 and runs, "beyond" at
        // 520 and stays pending.
        scheduler.after(500ms, [&] { order << "beyond"; });
    });
    scheduler.cancel(cancelled);
    // Cancelling an id that was never given out does nothing.
    scheduler.cancel(9999);
    scheduler.advance(100ms);
    QCOMPARE(order, (QStringList{"outer", "inner"}));
    QCOMPARE(scheduler.pendingCount(), std::size_t(1));
}

void TasksTest::manualSchedulerNeverGoesBack()
{
    ManualScheduler scheduler;
    const QDateTime start = scheduler.now();
    bool ran = false;
    // A call for the past is due now; it must not pull the clock back.
    scheduler.after(-50ms, [&] { ran = true; });
    // A negative step leaves the clock where it is.
    scheduler.advance(-10ms);
    QCOMPARE(scheduler.now(), start);
    scheduler.advance(0ms);
    QVERIFY(ran);
    QCOMPARE(scheduler.now(), start);

    scheduler.after(30ms, [] {});
    scheduler.advance(45ms);
    // The clock goes on to the end of the step and does not stop at the last call, due at 30 ms.
    QCOMPARE(scheduler.elapsed(), 45ms);
    QCOMPARE(start.msecsTo(scheduler.now()), qint64(45));
}

void TasksTest::qtSchedulerRunsAndCancelsCalls()
{
    QtScheduler scheduler;
    QStringList order;
    scheduler.after(-5ms, [&] { order << "past"; });
    const auto cancelled = scheduler.after(1ms, [&] { order << "cancelled"; });
    scheduler.after(20ms, [&] { order << "later"; });
    // The event loop has not turned yet, so the 1 ms call cannot have run before it is cancelled.
    scheduler.cancel(cancelled);
    // "later" is due well after the cancelled call, so once it has run, a cancel that failed would
    // show in the list.
    QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"past", "later"}), 10'000);
    scheduler.cancel(cancelled); // already gone: nothing happens
}

QTEST_GUILESS_MAIN(TasksTest)
#include "tst_tasks.moc"
