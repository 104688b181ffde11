// Round trips through CoreBridge against the real engine, next to baselines
// measured in the same run: a bare blocking pipe round trip through `cat`;
// the same through EngineProcess (the bridge's process layer and event loop,
// without JSON); the real engine driven over bare blocking pipes;
// and CoreBridge with `cat` as its engine (an echoed request line reads as a
// reply with a null result), which is the bridge's own cost.
//
//   bench_bridge [resources-dir] [--count N]
//
// The resources folder defaults to the build tree's share/quivera.

#include "benchsupport.h"
#include "engine/corebridge.h"
#include "engine/engineprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Times one request and its reply over several transports and prints latency percentiles side by
// side. The sequential runs keep a single request in flight, so each sample is one whole round
// trip and differences between rows show the cost of a layer. A last run hands all requests to the
// bridge at once and checks delivery as well as throughput. main runs a discarded warm-up before
// each measured sequential run. The exit status is 1 if a bridge request fails or a concurrent
// caller is not answered exactly once, so the program also serves as a check.
extern char **environ;

namespace {

void report(const char *name, const Samples &samples)
{
    std::printf("%-34s n=%zu  p50 %8.1f  p90 %8.1f  p99 %8.1f  max %9.1f  (us)\n", name, samples.size(),
                percentile(samples, 50), percentile(samples, 90), percentile(samples, 99), percentile(samples, 100));
}

// Blocking write, blocking read of one reply line, on this thread only.
Samples rawPipe(const QByteArray &path, int count, const QByteArray &line, const char *directory = nullptr)
{
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the child from inheriting the parent's pipe ends. Only the copies that
    // dup2 puts on descriptors 0 and 1 survive the exec. A child holding its own copy of the write
    // end would never see end of input, and the waitpid below would hang.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    if (directory)
        posix_spawn_file_actions_addchdir_np(&actions, directory);
    // posix_spawn takes argv as non-const char pointers, so the path is copied into an array whose
    // data may be handed out as mutable.
    QByteArray program = path;
    char *argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    // The child gets this process's current environment, which is how variables set with qputenv
    // in main reach the engine.
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    Samples samples;
    if (spawned == 0) {
        std::vector<char> buffer(std::size_t(line.size()) * 2);
        for (int i = 0; i < count; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (::write(toChild[1], line.constData(), std::size_t(line.size())) != line.size())
                break;
            // Until the reply's line feed.
            for (;;) {
                // A reply may come in pieces. With one request outstanding nothing can follow its
                // line feed, so a chunk ending in one completes the reply. The buffer is
                // overwritten by each read because only the timing matters.
                const ssize_t n = ::read(fromChild[0], buffer.data(), buffer.size());
                if (n <= 0 || buffer[std::size_t(n - 1)] == '\n')
                    break;
            }
            samples.push_back(elapsedMicros(timer));
        }
    }
    ::close(toChild[1]);
    ::close(fromChild[0]);
    // The write end must already be closed here: end of input is what makes cat exit, and waiting
    // first would block forever.
    if (spawned == 0)
        ::waitpid(pid, nullptr, 0);
    return samples;
}

// The same echo through EngineProcess: socket notifier, callback, main loop.
Samples engineProcessThroughCat(int count, const QByteArray &line)
{
    EngineProcess process;
    Samples samples;
    QEventLoop loop;
    QElapsedTimer timer;
    // Bytes echoed so far for the current request. cat returns exactly what it was sent, so
    // reaching the line's length marks a full reply even when it arrives in several chunks.
    qsizetype got = 0;
    int sent = 0;
    const auto sendNext = [&] {
        if (sent == count)
            return loop.quit();
        ++sent;
        got = 0;
        timer.start();
        if (!process.write(line))
            loop.quit();
    };
    process.onOutput = [&](const QByteArray &chunk) {
        got += chunk.size();
        if (got < line.size())
            return;
        samples.push_back(elapsedMicros(timer));
        sendNext();
    };
    // Without this, a child that dies before echoing would leave the loop waiting for output that
    // cannot come.
    process.onExit = [&](EngineProcess::Exit) { loop.quit(); };
    if (!process.start({QStringLiteral("/bin/cat"), {}, {}, {}}))
        return samples;
    // The first send is queued so that it runs inside exec(). A quit() called before the loop
    // starts would have no effect, and a failed first write would then hang.
    QTimer::singleShot(0, &loop, sendNext);
    loop.exec();
    return samples;
}

// Appends to samples and returns false at the first failed request. expectObject is false for the
// cat engine, whose echoed line carries no result object.
bool sequentialThroughBridge(CoreBridge &bridge, int count, Samples &samples, bool expectObject = true)
{
    QEventLoop loop;
    QElapsedTimer timer;
    int sent = 0;
    bool ok = true;
    // Spelled as std::function because the reply callback calls sendNext again, and a lambda held
    // in an auto variable cannot name itself in its own initializer.
    std::function<void()> sendNext = [&] {
        if (sent == count)
            return loop.quit();
        ++sent;
        timer.start();
        bridge.request(QStringLiteral("initialize"), {}, 240,
                       [&](const J &result, const std::optional<CoreFailure> &failure) {
                           // The clock is read before the reply is examined, so checking it costs
                           // the sample nothing.
                           samples.push_back(elapsedMicros(timer));
                           if (failure || (expectObject && !result.isObject())) {
                               std::fprintf(stderr, "initialize failed: %s\n",
                                            failure ? qPrintable(failure->code + u' ' + failure->message) : "no object");
                               ok = false;
                               return loop.quit();
                           }
                           sendNext();
                       });
    };
    QTimer::singleShot(0, &loop, sendNext);
    loop.exec();
    return ok;
}

// wallMicros is written only when the count-th reply arrives. After a timeout it keeps the
// caller's value, which main sets to 0 to mean unfinished.
bool concurrentThroughBridge(CoreBridge &bridge, int count, double &wallMicros)
{
    std::vector<int> calls(std::size_t(count), 0);
    int received = 0, failures = 0;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        bridge.request(QStringLiteral("initialize"), {}, 240,
                       [&, i](const J &, const std::optional<CoreFailure> &failure) {
                           // Counting per request catches what a total would hide: with three
                           // requests answered 0, 0, 1, received reaches 3, but calls holds 2, 1,
                           // 0 and the check fails.
                           ++calls[std::size_t(i)];
                           failures += failure ? 1 : 0;
                           if (++received == count) {
                               wallMicros = elapsedMicros(timer);
                               loop.quit();
                           }
                       });
    }
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A lost reply would otherwise keep the loop running forever. After two minutes the wait ends
    // and the missing caller shows as a zero in calls.
    guard.start(120'000);
    loop.exec();
    // Anything arriving twice would show up now.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const bool once = std::all_of(calls.begin(), calls.end(), [](int n) { return n == 1; });
    std::printf("concurrent: %d replies for %d requests, %d failures, every caller exactly once: %s\n", received,
                count, failures, once ? "yes" : "NO");
    return once && failures == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto [resources, count] = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 10'000);
    std::printf("resources: %s\nrequests: %d\n", qPrintable(resources), count);

    QTemporaryDir profile;
    QtScheduler scheduler;
    CoreBridge bridge({resources, profile.filePath(QStringLiteral("Quivera"))}, scheduler);

    // A request line of the same size as the bridge's own, for the baselines.
    const QByteArray line = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","method":"initialize","params":{}})" "\n";
    const int warmUp = std::min(count, 500);

    // Each rawPipe call spawns its own child, so this warms the system's caches, not the process
    // measured next. The first sample of a measured run therefore still includes the child's
    // startup, which tends to show in the max column.
    rawPipe("/bin/cat", warmUp, line);
    const Samples raw = rawPipe("/bin/cat", count, line);
    // The engine alone, driven the bare way: what the bridge adds is the rest.
    const QByteArray engineDir = QFile::encodeName(resources + QStringLiteral("/Core-x64"));
    // Both variables must be set before the bare engine is spawned, since rawPipe passes the
    // environment on as it stands at that moment.
    qputenv("QUIVERA_RESOURCES", QFile::encodeName(resources));
    qputenv("QUIVERA_PROFILE", QFile::encodeName(profile.filePath(QStringLiteral("Quivera"))));
    rawPipe(engineDir + "/Quivera.Core", warmUp, line, engineDir.constData());
    const Samples rawEngine = rawPipe(engineDir + "/Quivera.Core", count, line, engineDir.constData());
    engineProcessThroughCat(warmUp, line);
    const Samples handOver = engineProcessThroughCat(count, line);

    Samples ignored, bridgedCat, bridged;
    {
        // A throwaway resources folder with a link to cat at the engine's relative path makes the
        // bridge launch cat. The folder is declared before catBridge, so it is destroyed, and its
        // files removed, after the bridge.
        QTemporaryDir catResources;
        QDir(catResources.path()).mkpath(QStringLiteral("Core-x64"));
        QFile::link(QStringLiteral("/bin/cat"), catResources.filePath(QStringLiteral("Core-x64/Quivera.Core")));
        CoreBridge catBridge({catResources.path(), profile.filePath(QStringLiteral("Quivera"))}, scheduler);
        if (!sequentialThroughBridge(catBridge, warmUp, ignored, false)
            || !sequentialThroughBridge(catBridge, count, bridgedCat, false))
            return 1;
        catBridge.stop();
    }
    if (!sequentialThroughBridge(bridge, warmUp, ignored) || !sequentialThroughBridge(bridge, count, bridged))
        return 1;

    std::printf("\nsequential round trips\n");
    report("raw pipe through cat (baseline)", raw);
    report("EngineProcess through cat", handOver);
    report("CoreBridge through cat", bridgedCat);
    report("raw pipe through the real engine", rawEngine);
    report("CoreBridge initialize, real engine", bridged);
    const double base = percentile(raw, 50);
    if (base > 0)
        std::printf("p50 ratio bridge/raw pipe: %.2f   EngineProcess/raw pipe: %.2f\n", percentile(bridged, 50) / base,
                    percentile(handOver, 50) / base);
    std::printf("p50 the bridge adds over the bare engine: %.1f us; CoreBridge over EngineProcess (cat): %.1f us\n",
                percentile(bridged, 50) - percentile(rawEngine, 50),
                percentile(bridgedCat, 50) - percentile(handOver, 50));

    std::printf("\n");
    double wall = 0;
    const bool concurrentOk = concurrentThroughBridge(bridge, count, wall);
    // wall is in microseconds: 10,000 requests in 500,000 us print as 500.0 ms and 20000
    // requests/s. The test skips the line, and a division by zero, when the run timed out.
    if (wall > 0)
        std::printf("concurrent wall time %.1f ms, %.0f requests/s\n", wall / 1000.0, double(count) / (wall / 1e6));

    bridge.stop();
    return concurrentOk ? 0 : 1;
}
