// How long the model adds to the engine's own time on the two hot paths:
// a keystroke until the suggestion list is published (the 120 ms debounce
// is skipped by moving the injected clock at once), and Return until the
// looked-up entry is published. Each is measured next to the same request
// sent straight through CoreBridge in the same run, so the difference is
// the model's share.
//
//   bench_model [resources-dir] [--count N]
//
// The resources folder (Core-x64/Quivera.Core and dictionary.sqlite)
// defaults to the build tree's share/quivera. The words are the N most
// frequent single words of that dictionary. The profile folder (where
// "history.json" is rewritten after every lookup) is a temporary folder
// beside the resources, so it sits on the same disk as a real profile would,
// not on a memory file system.

#include "benchsupport.h"
#include "engine/corebridge.h"
#include "model/appmodel.h"
#include "base/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

void report(const char *name, const Samples &samples)
{
    std::printf("%-40s n=%zu  p50 %8.1f  p90 %8.1f  p99 %8.1f  max %9.1f  (us)\n", name, samples.size(),
                percentile(samples, 50), percentile(samples, 90), percentile(samples, 99), percentile(samples, 100));
}

QStringList frequentWords(const QString &database, int count)
{
    QStringList words;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return words;
    }
    sqlite3_stmt *statement = nullptr;
    const char *sql = "SELECT word FROM words WHERE frq > 0 AND word GLOB '[a-z]*' AND word NOT GLOB '*[^a-z]*'"
                      " ORDER BY frq LIMIT ?1";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(statement, 1, count);
        while (sqlite3_step(statement) == SQLITE_ROW)
            words.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return words;
}

// Runs the event loop until `done` holds or `limit` passes; false on time-out.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 30s)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// One request straight through the bridge; the time until its reply.
double bridgeRoundTrip(CoreBridge &bridge, const QString &method, J::Object params, bool *ok)
{
    bool finished = false;
    QElapsedTimer timer;
    timer.start();
    bridge.request(method, std::move(params), 240, [&](const J &, const std::optional<CoreFailure> &failure) {
        finished = true;
        *ok = !failure;
    });
    if (!waitFor([&] { return finished; }))
        *ok = false;
    return elapsedMicros(timer);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchArguments options = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 1000);
    const QString &resources = options.resources;
    const int count = options.count;

    const QStringList words = frequentWords(QDir(resources).filePath(QStringLiteral("dictionary.sqlite")), count + 20);
    if (words.size() < 21) {
        std::fprintf(stderr, "no words in %s/dictionary.sqlite\n", qPrintable(resources));
        return 1;
    }

    QTemporaryDir profile(QDir(resources).filePath(QStringLiteral("../bench-profile-XXXXXX")));
    MemorySettingsStore settings;
    settings.set(QStringLiteral("onboardingCompleted"), true);
    // Manual time: the debounce is passed over at once, and no time-out
    // fires while the engine works.
    ManualScheduler scheduler;
    AppModel model({settings, scheduler, profile.path(), resources, nullptr});
    CoreBridge bridge({resources, profile.filePath(QStringLiteral("bridge"))}, scheduler);

    bool initialized = false;
    model.initialize([&] { initialized = true; });
    if (!waitFor([&] { return initialized; }, 240s) || !model.ready()) {
        std::fprintf(stderr, "the engine did not start: %s\n", qPrintable(model.status()));
        return 1;
    }
    bool ok = false;
    bridgeRoundTrip(bridge, QStringLiteral("initialize"), {}, &ok);
    bridgeRoundTrip(bridge, QStringLiteral("dictionary.suggest"), {{QStringLiteral("word"), words.first()}}, &ok);
    if (!ok) {
        std::fprintf(stderr, "the engine does not answer \"dictionary.suggest\" yet; nothing to measure\n");
        return 2;
    }

    int suggestions = 0;
    int entries = 0;
    QElapsedTimer timer;
    qint64 entryAt = 0;
    // Posted from the reply handler, so it runs once that handler returned.
    qint64 handledAt = -1;
    // The history is published, then written, then the status follows in the
    // same reply handler: the gap is what the write costs the main thread.
    qint64 historyAt = -1;
    qint64 historyWrite = -1;
    QObject::connect(&model, &AppModel::suggestionsChanged, [&] { ++suggestions; });
    QObject::connect(&model, &AppModel::entryChanged, [&] {
        if (++entries != 2)
            return;
        entryAt = timer.nsecsElapsed();
        QMetaObject::invokeMethod(
            &model, [&] { handledAt = timer.nsecsElapsed(); }, Qt::QueuedConnection);
    });
    QObject::connect(&model, &AppModel::historyChanged, [&] { historyAt = timer.nsecsElapsed(); });
    QObject::connect(&model, &AppModel::statusChanged, [&] {
        if (historyAt >= 0 && historyWrite < 0)
            historyWrite = timer.nsecsElapsed() - historyAt;
    });

    Samples keystroke, suggestBaseline, lookupTimes, lookupHandled, lookupBaseline, historyWrites;
    int failures = 0;
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        const bool measured = i >= 20; // the first words warm the engine's caches

        // Keystroke: the field changes, the debounce elapses, the reply lands.
        suggestions = 0;
        timer.start();
        model.setSearch(word);
        model.suggest();
        scheduler.advance(120ms);
        const bool suggested = waitFor([&] { return suggestions > 0; });
        const double suggestTime = elapsedMicros(timer);

        // Return: the lookup starts (publishing the cleared entry at once)
        // and ends when the reply's entry is published.
        entries = 0;
        historyAt = historyWrite = handledAt = -1;
        timer.restart();
        model.lookup(word, true, false, false, false);
        const bool lookedUp = waitFor([&] { return handledAt >= 0; });
        // The signal itself, and the end of the reply's handling (history
        // recorded, follow-ups sent), after which the screen can repaint.
        const double lookupTime = double(entryAt) / 1000.0;
        const double handledTime = double(handledAt) / 1000.0;
        // Let the follow-ups (examples, related words, online definition)
        // finish, so they do not load the engine during the next samples.
        waitFor([&] { return !model.examplesLoading() && !model.definitionLoading(); });

        bool suggestOk = false, lookupOk = false;
        const double suggestRaw =
            bridgeRoundTrip(bridge, QStringLiteral("dictionary.suggest"), {{QStringLiteral("word"), word}}, &suggestOk);
        const double lookupRaw =
            bridgeRoundTrip(bridge, QStringLiteral("dictionary.lookup"), {{QStringLiteral("word"), word}}, &lookupOk);

        if (!suggested || !lookedUp || !suggestOk || !lookupOk) {
            ++failures;
            continue;
        }
        if (!measured)
            continue;
        keystroke.push_back(suggestTime);
        suggestBaseline.push_back(suggestRaw);
        lookupTimes.push_back(lookupTime);
        lookupHandled.push_back(handledTime);
        lookupBaseline.push_back(lookupRaw);
        if (historyWrite >= 0)
            historyWrites.push_back(double(historyWrite) / 1000.0);
    }

    std::printf("%d words from %s (%d failed)\n", int(keystroke.size()), qPrintable(resources), failures);
    report("keystroke -> suggestions (model)", keystroke);
    report("dictionary.suggest (bridge only)", suggestBaseline);
    report("Return -> entry published (model)", lookupTimes);
    report("Return -> reply handled (model)", lookupHandled);
    report("history.json on the main thread", historyWrites);
    report("dictionary.lookup (bridge only)", lookupBaseline);
    std::printf("model's share at p50: suggest %+.1f us, lookup %+.1f us; at p99: suggest %+.1f us, lookup %+.1f us\n",
                percentile(keystroke, 50) - percentile(suggestBaseline, 50),
                percentile(lookupTimes, 50) - percentile(lookupBaseline, 50),
                percentile(keystroke, 99) - percentile(suggestBaseline, 99),
                percentile(lookupTimes, 99) - percentile(lookupBaseline, 99));

    model.flushProfileWrites();
    model.core().stop();
    bridge.stop();
    return failures == int(words.size()) ? 1 : 0;
}
