// Start-up and memory of the application, against an empty Qt window
// launched the same way in the same run (and, for reference, the same window
// showing one line of text in the application's typeface). Needs a display (run it under
// xvfb-run). Usage: bench_startup [--runs N] [--lookups N] [--pause MS]
//
// Both programs run with QUIVERA_TRACE_STARTUP=1 and report on standard
// error when they first painted their window; the application also reports
// when the dictionary is ready (the status line shows the word count) and
// each entry it publishes. Times are measured here, from the launch. Memory
// is the application's own resident set (the engine is a separate process),
// after start and after the lookups, which are handed to the running copy as
// second launches ("quivera --lookup WORD"), as a user's would be.
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

const QStringList commonWords{
    "the", "time", "person", "year", "way", "day", "thing", "man", "world", "life", "hand", "part", "child",
    "eye", "woman", "place", "work", "week", "case", "point", "government", "company", "number", "group",
    "problem", "fact", "be", "have", "do", "say", "get", "make", "go", "know", "take", "see", "come", "think",
    "look", "want", "give", "use", "find", "tell", "ask", "work", "seem", "feel", "try", "leave", "call", "good",
    "new", "first", "last", "long", "great", "little", "own", "other", "old", "right", "big", "high",
    "different", "small", "large", "next", "early", "young", "important", "few", "public", "bad", "same",
    "able", "abandon", "ability", "absent", "absorb", "abstract", "abundant", "academic", "accelerate",
    "accept", "access", "accident", "accommodate", "accompany", "accomplish", "account", "accurate", "accuse",
    "achieve", "acknowledge", "acquire", "adapt", "adequate", "adjust", "administration", "admire", "admit",
};

struct Launch
{
    std::optional<double> painted; // ms from the launch
    std::optional<double> ready;
    double rssAtReadyMb = 0;
};

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Reads trace lines until `until` has been seen `times` times (or 30 s).
bool waitFor(QProcess &process, QByteArray &pending, const QByteArray &until, int times,
             const QElapsedTimer &clock, const std::function<void(const QByteArray &, double)> &seen)
{
    int count = 0;
    const qint64 deadline = clock.elapsed() + 30'000;
    while (count < times && clock.elapsed() < deadline) {
        if (!process.waitForReadyRead(200)) {
            if (process.state() == QProcess::NotRunning)
                return false;
            continue;
        }
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.startsWith("quivera-trace "))
                continue;
            const QByteArray event = line.mid(14);
            seen(event, double(clock.nsecsElapsed()) / 1e6);
            if (event.startsWith(until))
                ++count;
        }
    }
    return count >= times;
}

QProcessEnvironment profileEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QUIVERA_TRACE_STARTUP"), QStringLiteral("1"));
    QDir(home).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

Launch launchOnce(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                  bool waitReady, QProcess &process)
{
    Launch launch;
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start();
    QByteArray pending;
    const auto seen = [&](const QByteArray &event, double ms) {
        if (event == "painted" && !launch.painted)
            launch.painted = ms;
        if (event == "ready" && !launch.ready) {
            launch.ready = ms;
            launch.rssAtReadyMb = residentMb(process.processId());
        }
    };
    waitFor(process, pending, waitReady ? "ready" : "painted", 1, clock, seen);
    if (!waitReady)
        launch.rssAtReadyMb = residentMb(process.processId());
    return launch;
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 10;
    int lookups = 100;
    // Between launches: the last program's exit (its engine's too) and the
    // display server's clean-up are still going on just after it ends, and
    // a launch made then is slowed by them, the small programs most.
    int pauseMs = 500;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--runs"))
            runs = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--lookups"))
            lookups = std::max(0, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--pause"))
            pauseMs = std::max(0, arguments.at(i + 1).toInt());
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs a display: run it under xvfb-run -a\n");
        return 2;
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString quivera = binDir + QStringLiteral("/quivera");
    const QString baseline = binDir + QStringLiteral("/bench_emptywindow");

    QTemporaryDir home;
    const QProcessEnvironment env = profileEnvironment(home.path());

    QList<double> appPainted, appReady, appRss, basePainted, baseRss, textPainted;
    // One warm-up of each (the first start writes the new profile), then
    // the two alternate so that both see the same machine.
    for (int run = -1; run < runs; ++run) {
        QProcess base;
        const Launch b = launchOnce(baseline, {}, env, false, base);
        stop(base);
        QThread::msleep(pauseMs);
        QProcess withText;
        const Launch t = launchOnce(baseline, {QStringLiteral("--text")}, env, false, withText);
        stop(withText);
        QThread::msleep(pauseMs);
        QProcess application;
        const Launch a = launchOnce(quivera, {}, env, true, application);
        stop(application);
        QThread::msleep(pauseMs);
        if (run < 0)
            continue;
        if (b.painted) {
            basePainted.append(*b.painted);
            baseRss.append(b.rssAtReadyMb);
        }
        if (t.painted)
            textPainted.append(*t.painted);
        if (a.painted)
            appPainted.append(*a.painted);
        if (a.ready) {
            appReady.append(*a.ready);
            appRss.append(a.rssAtReadyMb);
        }
    }

    std::printf("start-up: %d runs each after one warm-up, warm profile, %d ms between launches\n", runs, pauseMs);
    std::printf("%-34s %10s %10s %10s\n", "", "painted", "ready", "RSS MB");
    std::printf("%-34s %8.1f ms %8.1f ms %10.1f\n", "quivera (median)", median(appPainted), median(appReady),
                median(appRss));
    std::printf("%-34s %8.1f ms %10s %10.1f\n", "empty Qt window (median)", median(basePainted), "-", median(baseRss));
    std::printf("%-34s %8.1f ms\n", "the same with a line of text", median(textPainted));
    if (median(basePainted) > 0)
        std::printf("painted: %.2fx the empty window (%.2fx the window with a line of text)\n",
                    median(appPainted) / median(basePainted), median(appPainted) / median(textPainted));
    std::printf("launches with a painted window: %lld of %d; ready: %lld of %d\n", qlonglong(appPainted.size()),
                runs, qlonglong(appReady.size()), runs);

    if (lookups > 0) {
        QThread::msleep(pauseMs);
        QProcess application;
        const Launch a = launchOnce(quivera, {}, env, true, application);
        if (!a.ready) {
            std::printf("the application did not become ready\n");
            stop(application);
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        QByteArray pending;
        int entries = 0;
        for (int i = 0; i < lookups; ++i) {
            const QString word = commonWords.at(i % commonWords.size());
            QProcess handOver;
            handOver.setProcessEnvironment(env);
            handOver.start(quivera, {QStringLiteral("--lookup"), word});
            handOver.waitForFinished(10'000);
            waitFor(application, pending, "entry", 1, clock, [&](const QByteArray &event, double) {
                if (event.startsWith("entry"))
                    ++entries;
            });
        }
        std::printf("after %d lookups (%d entries shown): RSS %.1f MB (after start %.1f MB)\n", lookups, entries,
                    residentMb(application.processId()), a.rssAtReadyMb);
        stop(application);
    }
    return 0;
}
