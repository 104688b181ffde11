// How long the word page takes to show a long entry, with the real engine's
// replies, and how long Return in the search field takes to a painted page.
//
//   bench_wordpage [resources-dir] [--count N]
//
// 1. Reply to painted page: for "run", "take", "set" and "get", the real
//    "dictionary.lookup" reply is fetched once; each sample puts the page in
//    the state a lookup starts from (the word typed, no entry yet), lets it
//    settle, then publishes the reply's fields through the model as its
//    reply handler does, and runs the event loop until it would wait: every
//    layout, deferred update and paint that the reply caused is done. The
//    baseline is a plain QTextBrowser of the same size given the same
//    entry's text, measured the same way in the same run. Before each
//    measurement the event loop runs a while longer, so that timers and
//    deferred deletions left by the one before run outside the clock; paints
//    of the page in that while are counted and reported (content painted
//    after the clock stopped would flatter the page).
// 2. Return to painted page: the real main view and model over the real
//    engine; the word is typed into the search field, and the clock runs
//    from Return to the end of the first paint of the window after the
//    reply was published (and, apart, to the last paint before the event
//    loop would wait, which may include a follow-up reply's).
//
// Paints are real (the platform's backing store); the offscreen platform is
// used unless QT_QPA_PLATFORM names another (run it under xvfb-run with
// QT_QPA_PLATFORM=xcb to include the X server). The resources folder
// defaults to the build tree's share/quivera. Goals: reply to painted page
// p50 at most 16 ms and at most 3 times the baseline; Return to painted page
// p50 at most 20 ms.

#include "benchsupport.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "engine/corebridge.h"
#include "model/appmodel.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "shell/mainview.h"
#include "ui/pages/wordpage.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

const QStringList longWords{QStringLiteral("run"), QStringLiteral("take"), QStringLiteral("set"),
                            QStringLiteral("get")};

// The room the main window gives a page: wide window, less sidebar and insets.
constexpr QSize pageSize{864, 674};
constexpr QSize windowSize{1160, 800};

QElapsedTimer benchClock;

double nowMicros()
{
    return double(benchClock.nsecsElapsed()) / 1000.0;
}

// A window that notes when it has finished painting (an update request is
// the backing store's sync and flush of every dirty widget in it).
class PaintHost final : public QWidget
{
public:
    double lastPaint = -1;
    int paints = 0;

    // The end of the first paint after `time`, -1 when there was none.
    double firstPaintAfter(double time) const
    {
        for (const double end : m_paintEnds) {
            if (end > time)
                return end;
        }
        return -1;
    }
    void forgetPaints() { m_paintEnds.clear(); }

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::UpdateRequest) {
            lastPaint = nowMicros();
            ++paints;
            m_paintEnds.push_back(lastPaint);
        }
        return handled;
    }

private:
    std::vector<double> m_paintEnds;
};

// Runs the event loop until it is about to wait for something with `ready`
// holding, or `limitMs` passes; false on time-out.
bool runUntilIdle(const std::function<bool()> &ready, int limitMs = 30'000)
{
    QEventLoop loop;
    bool idle = false;
    const QMetaObject::Connection watch =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (!idle && ready()) {
                idle = true;
                loop.quit();
            }
        });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    // Something must wake the loop for its first look.
    QTimer::singleShot(0, &loop, [] {});
    loop.exec();
    QObject::disconnect(watch);
    return idle;
}

bool waitFor(const std::function<bool()> &done, int limitMs = 30'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void report(const char *name, const Samples &samples)
{
    std::printf("%-44s n=%zu  p50 %8.1f  p90 %8.1f  p99 %8.1f  max %9.1f  (us)\n", name, samples.size(),
                percentile(samples, 50), percentile(samples, 90), percentile(samples, 99), percentile(samples, 100));
}

// The entry as one text, for the baseline: the fields a reader sees.
QString entryText(const J &reply)
{
    const J &entry = reply["entry"];
    QString text = reply["word"].text() + QStringLiteral("\n/") + entry["phonetic"].text() + QStringLiteral("/\n");
    text += entry["tag"].text() + QLatin1Char('\n');
    QString translation = entry["translation"].text();
    translation.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text += translation + QLatin1Char('\n') + entry["definition"].text() + QLatin1Char('\n')
            + entry["exchange"].text();
    return text;
}

// What the model publishes when a lookup starts, and when its reply comes
// (the order of its reply handler; the model's own bookkeeping, history and
// follow-up requests, is not the page's).
void publishStart(AppModel &model, const QString &word)
{
    model.setPage(ViewLocation::Page::word);
    model.setWord(word);
    model.setEntry(J());
    model.setNotes({});
    model.setRelations(J());
    model.setExamples({});
    model.setSpellingSuggestions({});
    model.setOnlineDefinition(J());
    model.setDefinitionLoading(true);
}

void publishReply(AppModel &model, const J &reply)
{
    model.setWord(reply["word"].text());
    model.setEntry(reply["entry"]);
    model.setNotes(reply["notes"].arrayValue());
    model.setSuggestions(reply["suggestions"].texts());
    const bool noDefinition = reply["entry"]["translation"].text().trimmed().isEmpty();
    model.setSpellingSuggestions(noDefinition ? reply["spellingSuggestions"].texts() : QStringList());
    model.setDefinitionLoading(noDefinition);
    model.setStatus(QStringLiteral("查词完成。"));
}

// Runs what one measurement left behind (timers, deferred deletions) so
// that it is not charged to the next; returns the paints of `host` meanwhile.
int settle(PaintHost &host)
{
    const int before = host.paints;
    QTest::qWait(20);
    runUntilIdle([] { return true; });
    return host.paints - before;
}

// The time from `change` to the end of the last paint it caused (or to the
// loop's going idle when it caused none).
double timeToPainted(PaintHost &host, const std::function<void()> &change)
{
    const int paintsBefore = host.paints;
    const double start = nowMicros();
    change();
    runUntilIdle([] { return true; });
    const double end = host.paints > paintsBefore ? host.lastPaint : nowMicros();
    return end - start;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useApplicationFont();
    benchClock.start();
    const BenchArguments options = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 50);
    const QString &resources = options.resources;
    const int count = options.count;

    QTemporaryDir profile(QDir(resources).filePath(QStringLiteral("../bench-profile-XXXXXX")));
    MemorySettingsStore settings;
    settings.set(QStringLiteral("onboardingCompleted"), true);
    QtScheduler scheduler;
    AppModel model({settings, scheduler, profile.path(), resources, nullptr});
    bool initialized = false;
    model.initialize([&] { initialized = true; });
    if (!waitFor([&] { return initialized; }, 240'000) || !model.ready()) {
        std::fprintf(stderr, "the engine did not start: %s\n", qPrintable(model.status()));
        return 1;
    }

    // The real replies, fetched once.
    std::map<QString, J> replies;
    for (const QString &word : longWords) {
        bool done = false;
        model.core().request(QStringLiteral("dictionary.lookup"), {{QStringLiteral("word"), word}}, 240,
                             [&](const J &reply, const std::optional<CoreFailure> &failure) {
                                 if (!failure && reply["entry"].isObject())
                                     replies[word] = reply;
                                 done = true;
                             });
        if (!waitFor([&] { return done; }) || !replies.count(word)) {
            std::fprintf(stderr, "no entry for \"%s\" in %s\n", qPrintable(word), qPrintable(resources));
            return 1;
        }
    }

    // ---- 1. Reply to painted page, against a plain text browser ----
    Samples pageTimes, baselineTimes;
    std::map<QString, Samples> perWord;
    int latePagePaints = 0;
    int lateBrowserPaints = 0;
    {
        PaintHost pageHost;
        auto *pageLayout = new QVBoxLayout(&pageHost);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(new WordPage(model, false, &pageHost));
        pageHost.resize(pageSize);
        pageHost.show();

        PaintHost browserHost;
        auto *browserLayout = new QVBoxLayout(&browserHost);
        browserLayout->setContentsMargins(0, 0, 0, 0);
        auto *browser = new QTextBrowser(&browserHost);
        browserLayout->addWidget(browser);
        browserHost.resize(pageSize);
        browserHost.show();
        runUntilIdle([] { return true; });

        for (int round = 0; round < count + 2; ++round) {
            for (const QString &word : longWords) {
                const J &reply = replies[word];
                const QString text = entryText(reply);

                publishStart(model, word);
                settle(pageHost);
                const double page = timeToPainted(pageHost, [&] { publishReply(model, reply); });
                const int latePage = settle(pageHost);

                browser->clear();
                settle(browserHost);
                const double baseline = timeToPainted(browserHost, [&] { browser->setPlainText(text); });
                const int lateBrowser = settle(browserHost);

                if (round < 2)
                    continue; // warms fonts and caches
                latePagePaints += latePage;
                lateBrowserPaints += lateBrowser;
                pageTimes.push_back(page);
                baselineTimes.push_back(baseline);
                perWord[word].push_back(page);
            }
        }
        // The page goes before the main view brings its own.
    }

    // ---- 2. Return in the search field to painted page ----
    Samples returnTimes, returnToReply, returnToIdle;
    int failures = 0;
    {
        PaintHost window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new MainView(model, &window);
        layout->addWidget(view);
        window.resize(windowSize);
        window.show();
        model.setPage(ViewLocation::Page::word);
        runUntilIdle([] { return true; });

        QLineEdit *field = nullptr;
        for (QLineEdit *candidate : view->findChildren<QLineEdit *>()) {
            if (candidate->accessibleName() == QStringLiteral("输入英文或中文"))
                field = candidate;
        }
        if (!field) {
            std::fprintf(stderr, "no search field in the main view\n");
            return 1;
        }

        int words = 0;
        double replyAt = -1;
        QObject::connect(&model, &AppModel::wordChanged, &window, [&] {
            // The lookup publishes its query at once, then the reply's word.
            if (++words == 2)
                replyAt = nowMicros();
        });

        const int samples = std::max(8, count);
        for (int i = 0; i < samples + 4; ++i) {
            const QString &word = longWords[i % longWords.size()];
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, word);
            // The suggestions of the typed word come and go before Return.
            QTest::qWait(200);
            runUntilIdle([] { return true; });

            words = 0;
            replyAt = -1;
            window.forgetPaints();
            const double start = nowMicros();
            QTest::keyClick(field, Qt::Key_Return);
            const bool painted = runUntilIdle([&] { return replyAt >= 0 && window.lastPaint > replyAt; });
            // The first paint after the reply shows the entry; a follow-up
            // reply (related words, examples) that comes before the loop
            // goes idle is painted too, and counts only in the idle figure.
            const double end = window.firstPaintAfter(replyAt);
            const double idle = window.lastPaint;
            // The follow-ups (related words, examples) settle before the next sample.
            waitFor([&] { return !model.examplesLoading() && !model.definitionLoading(); }, 10'000);
            runUntilIdle([] { return true; });
            if (!painted || model.word().compare(word, Qt::CaseInsensitive) != 0) {
                ++failures;
                continue;
            }
            if (i >= 4) {
                returnTimes.push_back(end - start);
                returnToReply.push_back(replyAt - start);
                returnToIdle.push_back(idle - start);
            }
        }
    }

    std::printf("word page, %d rounds of %s; %s platform\n", count, qPrintable(longWords.join(QStringLiteral(", "))),
                qPrintable(QGuiApplication::platformName()));
    report("reply -> word page laid out and painted", pageTimes);
    for (const QString &word : longWords)
        report(qPrintable(QStringLiteral("  %1").arg(word)), perWord[word]);
    report("baseline: the same text in a QTextBrowser", baselineTimes);
    const double ratio = percentile(pageTimes, 50) / std::max(1.0, percentile(baselineTimes, 50));
    std::printf("ratio of p50s: %.2fx\n", ratio);
    std::printf("paints after the clock stopped: page %d, baseline %d\n", latePagePaints, lateBrowserPaints);
    report("Return -> painted page (real engine)", returnTimes);
    report("  of which Return -> reply published", returnToReply);
    report("Return -> last paint before idle", returnToIdle);
    if (failures > 0)
        std::printf("%d Return samples failed (no reply or no paint)\n", failures);

    const bool pageGoal = percentile(pageTimes, 50) <= 16'000 && ratio <= 3.0;
    const bool returnGoal = !returnTimes.empty() && percentile(returnTimes, 50) <= 20'000;
    std::printf("goal: reply -> painted p50 <= 16 ms and <= 3x the baseline: %s\n", pageGoal ? "met" : "not met");
    std::printf("goal: Return -> painted p50 <= 20 ms: %s\n", returnGoal ? "met" : "not met");
    return failures > 0 && returnTimes.empty() ? 1 : 0;
}
