// The engine's life: launching, its environment, a missing executable, the
// engine ending, broken input, stop() and shutDown().

#include "bridgetestkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Runs the shut-down's 100 ms polls on the manual clock, one at a time,
// letting real events through in between; returns the time it took.
std::chrono::milliseconds driveShutDown(ManualScheduler &scheduler, const bool &done,
                                        const std::function<void(std::chrono::milliseconds)> &atEachStep = {})
{
    // Manual-clock time, not real time: it grows by 100 ms a turn however long the real events
    // take.
    std::chrono::milliseconds elapsed{0};
    // Lets a callback that is already queued run first, so a shut-down that needs no poll is
    // reported as 0 ms.
    QCoreApplication::processEvents();
    // The flag is a reference that the shut-down's callback sets while events are processed. The
    // 10 s bound ends the loop if that never happens, which leaves the flag false, so callers have
    // to check it afterwards.
    while (!done && elapsed < 10s) {
        // The hook sees the time before the step: called with 3900 ms, it runs ahead of the poll
        // that falls due at 4000 ms.
        if (atEachStep)
            atEachStep(elapsed);
        scheduler.advance(100ms);
        elapsed += 100ms;
        // Has to follow the advance, so that a callback set off by this poll is seen before the
        // loop tests the flag again and takes another step.
        QCoreApplication::processEvents();
    }
    return elapsed;
}

} // namespace

// Each test drives a bridge against a fake engine that runs as a real process and logs what
// happens to it. Two clocks are at work: process events take real time and are waited for with the
// QTRY macros, while the bridge's time-outs and polls move only when the test advances the manual
// scheduler. The scheduler is declared ahead of the bridge that refers to it, so it outlives that
// bridge.
class TestBridgeLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void launchesWithEnvironmentInItsFolder();
    void profileOthersMayWriteIsRefused();
    void engineExitFailsWaitingCallersAndNextRequestStartsAgain();
    void missingExecutableUntilItAppears_data();
    void missingExecutableUntilItAppears();
    void plantedEngineInCurrentDirectoryIsNeverRun_data();
    void plantedEngineInCurrentDirectoryIsNeverRun();
    void writeToClosedInputFailsWithPipe();
    void stopCancelsCallersAndEngineEndsOnEof();
    void destructionLeavesNoZombie();
    void shutDownNeverLaunchedReturnsAtOnce();
    void shutDownEngineEndingOnEof();
    void shutDownEscalatesToSigkill();
    void cancelledShutDownEscalatesAtOnce();
};

// Checks the launch from both sides: the file system and the pid as the test sees them, and the
// start event in which the engine records what it was given.
void TestBridgeLifecycle::launchesWithEnvironmentInItsFolder()
{
    FakeEngineSetup setup;
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    // Constructing the bridge neither creates the profile folder nor starts a process; the first
    // request does both.
    QVERIFY(!QFileInfo::exists(setup.profile()));
    QCOMPARE(bridge.enginePid(), -1);

    QVERIFY(roundTrip(bridge));
    QVERIFY(bridge.enginePid() > 0);
    const QFileInfo profile(setup.profile());
    QVERIFY(profile.isDir());
    struct stat status = {};
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: 0700
    // gives the owner full access and everybody else none.
    QCOMPARE(::stat(QFile::encodeName(setup.profile()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0700));

    const J start = setup.events("start").first();
    QCOMPARE(start["pid"].intValue(), bridge.enginePid());
    // Both sides are made canonical because a process may see its working directory with symbolic
    // links resolved, while the configured path still contains them.
    QCOMPARE(QFileInfo(start["cwd"].text()).canonicalFilePath(),
             QFileInfo(setup.resources() + "/Core-x64").canonicalFilePath());
    QCOMPARE(start["resources"].text(), setup.resources());
    QCOMPARE(start["profile"].text(), setup.profile());
    QCOMPARE(start["extract"].text(), setup.profile() + "/runtime");
    // The bridge ignores SIGPIPE for itself; the engine must not inherit that.
    QCOMPARE(start["sigpipe"].text(), QStringLiteral("default"));

    const J ping = setup.received().first();
    QCOMPARE(ping["method"].text(), QStringLiteral("ping"));
    // An upper-case UUID without braces: 8 + 4 + 4 + 4 + 12 digits and four hyphens, 36
    // characters.
    QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                .match(ping.idText())
                .hasMatch());
    // Compares the whole key list, so an additional top-level field in a request fails here too.
    QCOMPARE(ping.objectValue().keys(), QStringList({"id", "method", "params"}));
}

void TestBridgeLifecycle::profileOthersMayWriteIsRefused()
{
    // Another user could plant or remove the study records there: the engine
    // is not started on it, and the learner is told which folder and why.
    FakeEngineSetup setup;
    QVERIFY(QDir().mkpath(setup.profile()));
    // The mode is set in a separate step because the umask would trim the permissions of a newly
    // made folder, whereas chmod applies 0777 as given.
    QCOMPARE(::chmod(QFile::encodeName(setup.profile()).constData(), 0777), 0);
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    auto [outcome, reply] = recorder();
    bridge.request("ping", {}, 240, reply);
    QTRY_VERIFY(outcome->done());
    QCOMPARE(outcome->code(), QStringLiteral("profile"));
    QVERIFY(outcome->message().contains(setup.profile()));
    QVERIFY(outcome->message().contains(QStringLiteral("允许他人写入")));
    // No start event means that the folder was checked before the engine was launched, not after.
    QVERIFY(setup.events("start").isEmpty());
}

// Covers three engine lives in turn: one ended with two callers waiting, one started by a later
// request, and one started from inside a failure callback.
void TestBridgeLifecycle::engineExitFailsWaitingCallersAndNextRequestStartsAgain()
{
    FakeEngineSetup setup;
    // The first method is never answered and the second ends the engine with code 3, so both
    // requests are still open when the process goes.
    setup.writeScript({{"never", behaviourFromText(R"({"silent":true})")},
                       {"die", behaviourFromText(R"({"exit":3})")}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    int restarts = 0;
    bridge.onRestarted = [&restarts] { ++restarts; };

    auto [waiting, waitingReply] = recorder();
    bridge.request("never", {}, 240, waitingReply);
    auto [dying, dyingReply] = recorder();
    bridge.request("die", {}, 240, dyingReply);
    QTRY_VERIFY_WITH_TIMEOUT(waiting->done() && dying->done(), 20'000);
    for (const auto &outcome : {waiting, dying}) {
        QCOMPARE(outcome->code(), QStringLiteral("worker_exit"));
        QCOMPARE(outcome->message(), QStringLiteral("查词服务已退出，请重新打开软件。"));
    }
    // The exit alone starts nothing: there is no engine and no restart is reported until somebody
    // asks again.
    QCOMPARE(bridge.enginePid(), -1);
    QCOMPARE(restarts, 0);

    // A caller failed by the exit may ask again at once, from inside the
    // failure; that request starts a new engine and is answered.
    auto [later, laterReply] = recorder();
    bridge.request("ping", {}, 240, laterReply);
    QTRY_VERIFY_WITH_TIMEOUT(later->done(), 20'000);
    QVERIFY(!later->failure);
    QCOMPARE(setup.events("start").size(), 2);
    // The first launch does not count as a restart, so two starts give a count of one.
    QCOMPARE(restarts, 1);
    QVERIFY(bridge.accountKey().isEmpty());

    auto [retry, retryReply] = recorder();
    auto [again, againReply] = recorder();
    // The ping goes out while the bridge is still reporting the exit. It must not be failed along
    // with the requests of the old engine, so the bridge has to be ready for a new launch before
    // it calls its callers.
    bridge.request("die", {}, 240, [&, reply = dyingReply](const J &result, const std::optional<CoreFailure> &failure) {
        retryReply(result, failure);
        bridge.request("ping", {}, 240, againReply);
    });
    QTRY_VERIFY_WITH_TIMEOUT(again->done(), 20'000);
    QCOMPARE(retry->code(), QStringLiteral("worker_exit"));
    QVERIFY(!again->failure);
    // One start for the first request, one for the ping after the first exit and one for the ping
    // sent from the callback.
    QCOMPARE(setup.events("start").size(), 3);
}

// Both rows expect the same code and message: a file that cannot be executed is treated like one
// that is not there.
void TestBridgeLifecycle::missingExecutableUntilItAppears_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("no file") << false;
    QTest::newRow("file without execute permission") << true;
}

void TestBridgeLifecycle::missingExecutableUntilItAppears()
{
    QFETCH(bool, present);
    FakeEngineSetup setup;
    setup.removeEngine();
    const QString engine = setup.resources() + "/Core-x64/Quivera.Core";
    if (present) {
        QFile file(engine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // Read and write permission only, so the file exists at the right path but cannot be run.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    // The second attempt shows that a failed launch leaves the bridge usable and that the same
    // failure is reported again rather than left hanging.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto [outcome, reply] = recorder();
        bridge.request("ping", {}, 240, reply);
        // Even a failure known at once is not delivered from inside request(); the callback comes
        // later through the event loop.
        QCOMPARE(outcome->calls, 0);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 20'000);
        QCOMPARE(outcome->code(), QStringLiteral("missing_core"));
        QCOMPARE(outcome->message(), QStringLiteral("程序文件不完整，请重新安装奎薇查词。"));
    }
    // Clears the non-executable file out of the way before the real install. In the row without a
    // file there is nothing to remove, and the result is ignored.
    QFile::remove(engine);
    setup.installEngine();
    QVERIFY(roundTrip(bridge));
    // The same bridge recovers without being rebuilt, and the one start event shows that neither
    // failed attempt ran the engine.
    QCOMPARE(setup.events("start").size(), 1);
}

void TestBridgeLifecycle::plantedEngineInCurrentDirectoryIsNeverRun_data()
{
    QTest::addColumn<QString>("resources");
    QTest::newRow("empty resources path") << QString();
    QTest::newRow("relative resources path") << QStringLiteral(".");
}

// Puts an executable script where the engine would be found if the resources path were resolved
// against the current directory. The script creates a marker file, so having run it would leave a
// trace.
void TestBridgeLifecycle::plantedEngineInCurrentDirectoryIsNeverRun()
{
    QFETCH(QString, resources);
    FakeEngineSetup setup;
    const QString planted = setup.root() + "/cwd";
    const QString marker = setup.root() + "/planted-ran";
    QVERIFY(QDir().mkpath(planted + "/Core-x64"));
    QFile script(planted + "/Core-x64/Quivera.Core");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    script.close();
    // The script must be executable; otherwise the bridge could report the same missing_core for
    // lack of permission and the test would prove nothing about the path.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString previous = QDir::currentPath();
    // The current directory belongs to the whole process, so the old one is kept and put back once
    // the inner block has destroyed the bridge.
    QVERIFY(QDir::setCurrent(planted));
    {
        ManualScheduler scheduler;
        CoreBridge bridge({resources, setup.profile()}, scheduler);
        auto [outcome, reply] = recorder();
        bridge.request("ping", {}, 240, reply);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 20'000);
        QCOMPARE(outcome->code(), QStringLiteral("missing_core"));
        QCOMPARE(bridge.enginePid(), -1);
    }
    QDir::setCurrent(previous);
    QVERIFY(!QFileInfo::exists(marker));
}

void TestBridgeLifecycle::writeToClosedInputFailsWithPipe()
{
    FakeEngineSetup setup;
    // The engine answers this request and closes its input but keeps running, so a failed write
    // can be told apart from an engine exit.
    setup.writeScript({{"deafen", behaviourFromText(R"({"result":true,"closeInput":true})")}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [deafened, deafenedReply] = recorder();
    bridge.request("deafen", {}, 240, deafenedReply);
    // The reply alone is not enough: it may arrive while the input is still open, and a line
    // written then would go into the pipe without an error.
    QTRY_VERIFY_WITH_TIMEOUT(deafened->done() && setup.hasEvent("input-closed"), 20'000);

    auto [outcome, reply] = recorder();
    bridge.request("dictionary.lookup", {{"word", "apple"}}, 240, reply);
    // The broken pipe may show up during the write itself, yet the caller hears of it only after
    // request() has returned.
    QCOMPARE(outcome->calls, 0);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 20'000);
    QCOMPARE(outcome->code(), QStringLiteral("pipe"));
    QCOMPARE(outcome->message(), QStringLiteral("查词服务连接中断，请重新打开软件。"));
    scheduler.advance(240s); // its time-out is gone with it
    QCOMPARE(outcome->calls, 1);
    QVERIFY(bridge.enginePid() > 0); // only that request failed; the engine lives on

    bool done = false;
    bridge.shutDown([&] { done = true; });
    // The engine is still alive, and the shut-down polls on the manual clock, so the clock has to
    // be moved for it to finish.
    driveShutDown(scheduler, done);
    QVERIFY(done);
}

// Contrasts stop() with an engine exit: callers get a cancellation instead of worker_exit, and
// later requests do not bring up a new engine.
void TestBridgeLifecycle::stopCancelsCallersAndEngineEndsOnEof()
{
    FakeEngineSetup setup;
    setup.writeScript({{"never", behaviourFromText(R"({"silent":true})")}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [outcome, reply] = recorder();
    bridge.request("never", {}, 240, reply);
    // Waits until the engine has logged the request, so stop() meets one that is truly under way.
    QTRY_VERIFY_WITH_TIMEOUT(!setup.received("never").isEmpty(), 20'000);
    bridge.stop();
    // No event is processed between stop() and this check, so the callback has run inside the
    // call.
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(*outcome->failure, CoreFailure::cancellation());
    // Moves the clock by the request's full time-out to show that the cancelled request is not
    // reported a second time.
    scheduler.advance(240s);
    QCOMPARE(outcome->calls, 1);

    QTRY_VERIFY_WITH_TIMEOUT(setup.hasEvent("eof") && bridge.enginePid() == -1, 20'000);
    auto [later, laterReply] = recorder();
    bridge.request("ping", {}, 240, laterReply);
    QTRY_VERIFY_WITH_TIMEOUT(later->done(), 20'000);
    // The bridge stays stopped: the ping fails instead of launching an engine as it would after an
    // unexpected exit.
    QCOMPARE(later->code(), QStringLiteral("worker_exit"));
}

void TestBridgeLifecycle::destructionLeavesNoZombie()
{
    FakeEngineSetup setup;
    setup.writeScript({{"never", behaviourFromText(R"({"silent":true})")}});
    ManualScheduler scheduler;
    // Held by pointer so that the test can destroy the bridge at a chosen moment and still look at
    // the outcome and the process afterwards.
    auto bridge = std::make_unique<CoreBridge>(setup.paths(), scheduler);

    auto [outcome, reply] = recorder();
    bridge->request("never", {}, 240, reply);
    QTRY_VERIFY_WITH_TIMEOUT(!setup.received("never").isEmpty(), 20'000);
    // The pid has to be read now, because the bridge that knows it is about to go.
    const qint64 pid = bridge->enginePid();
    QVERIFY(pid > 0);
    bridge.reset();
    // The destructor reports the cancellation before it returns; afterwards there would be no
    // bridge left to do it.
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(*outcome->failure, CoreFailure::cancellation());
    // An ended child keeps its pid until somebody reaps it, and that has to happen here although
    // the bridge no longer exists.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 20'000);
    QVERIFY(setup.hasEvent("eof"));
}

void TestBridgeLifecycle::shutDownNeverLaunchedReturnsAtOnce()
{
    FakeEngineSetup setup;
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    bool done = false;
    bridge.shutDown([&] { done = true; });
    // With no engine to wait for, the callback still comes through the event loop and not from
    // inside shutDown(), so callers see the same order in both cases.
    QVERIFY(!done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
    // The clock was never moved, and no poll is left behind in the scheduler.
    QCOMPARE(scheduler.pendingCount(), std::size_t(0));
}

void TestBridgeLifecycle::shutDownEngineEndingOnEof()
{
    FakeEngineSetup setup;
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    QVERIFY(roundTrip(bridge));
    // Taken before the shut-down, since the bridge may stop reporting the pid once the engine has
    // ended.
    const qint64 pid = bridge.enginePid();

    bool done = false;
    bridge.shutDown([&] { done = true; });
    // The manual clock stands still until the engine is gone, so the first
    // poll that finds it gone is the one that returns.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 20'000);
    const auto elapsed = driveShutDown(scheduler, done);
    QVERIFY(done);
    // Allows one poll at most: 0 ms if the callback was already queued, 100 ms if the first poll
    // finds the engine gone.
    QVERIFY(elapsed <= 100ms);
    QVERIFY(setup.hasEvent("eof"));
}

void TestBridgeLifecycle::shutDownEscalatesToSigkill()
{
    FakeEngineSetup setup;
    // No method gets a behaviour of its own; the two options make the engine outlast both the end
    // of its input and SIGTERM, which leaves SIGKILL as the way to end it.
    setup.writeScript({}, {{"ignoreEof", true}, {"ignoreTerm", true}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    QVERIFY(roundTrip(bridge));
    const qint64 pid = bridge.enginePid();

    bool done = false;
    bool sawTermBeforeKill = false;
    bridge.shutDown([&] { done = true; });
    const auto elapsed = driveShutDown(scheduler, done, [&](std::chrono::milliseconds at) {
        // Wait for the ignored SIGTERM to land before the last poll sends SIGKILL.
        if (at == 3900ms)
            sawTermBeforeKill = QTest::qWaitFor([&] { return setup.hasEvent("sigterm"); }, 20'000);
    });
    QVERIFY(done);
    // The loop runs with 0, 100, up to 3900 ms elapsed, which is 40 polls, and the last one brings
    // the clock to 4000 ms.
    QCOMPARE(elapsed, std::chrono::milliseconds(4000ms));
    QVERIFY(setup.hasEvent("eof"));
    // Together with the eof event this shows the milder steps were really tried, and that SIGTERM
    // had reached the engine before the final poll.
    QVERIFY(sawTermBeforeKill);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 20'000);
}

// Uses the same stubborn engine as the escalation test, but the cancelled token replaces the wait:
// the manual clock is not advanced at all.
void TestBridgeLifecycle::cancelledShutDownEscalatesAtOnce()
{
    FakeEngineSetup setup;
    setup.writeScript({}, {{"ignoreEof", true}, {"ignoreTerm", true}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    QVERIFY(roundTrip(bridge));
    const qint64 pid = bridge.enginePid();

    bool done = false;
    const CancelToken token = CancelToken::create();
    bridge.shutDown([&] { done = true; }, token);
    // Gives the shut-down a turn of the event loop before the token is cancelled, so that the
    // cancellation comes after it has begun.
    QCoreApplication::processEvents();
    token.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(done, 20'000); // without moving the clock
    // The callback may come before the killed process has been reaped, so its disappearance is
    // awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 20'000);
}

QTEST_GUILESS_MAIN(TestBridgeLifecycle)
#include "tst_bridgelifecycle.moc"
