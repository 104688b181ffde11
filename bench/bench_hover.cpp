// From the pointer resting on a word (the hover delay passed) to the hover
// card painted, through the real controller, platform layer and engine:
// once by the accessibility road and once by the capture and recognition
// road, each against the bare platform calls on the same word measured in
// the same run; then the resident memory over many hovers.
//
//   xvfb-run -a dbus-run-session -- build/bin/bench_hover [resources-dir] [--count N] [--hovers N]
//
// The target is a second process (bench_hovertarget) showing one line of
// text; the pointer is the controller's own input, so no real pointer moves.
//
// With --app, the shipped application instead: build/bin/quivera on a
// throwaway profile with hover lookup on (delay 100 ms), the real pointer
// moved onto the word in the target (a text field, then a picture of the same
// line for the capture road), timed by the application's own trace
// (QUIVERA_TRACE_HOVER) on the machine's monotonic clock. Needs the session
// that the end-to-end tests use, with a window manager:
//
//   tests/desktop/x11session.sh --wm build/bin/bench_hover --app [--count N]
#include "benchsupport.h"

#include "base/preferences.h"
#include "base/settingsstore.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "desktop/hovercontroller.h"
#include "desktop/hoverview.h"
#include "desktop/platform/accessiblereader.h"
#include "desktop/platform/permissioncenter.h"
#include "desktop/platform/screencapture.h"
#include "desktop/platform/textrecognizer.h"
#include "desktop/platformhoverdesktop.h"
#include "model/appmodel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <map>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Checks `done` before the deadline, so a condition that already holds gives true even when the
// limit has run out. Given a predicate that stays false, it serves as a pause during which timers
// and callbacks still run; a plain sleep would hold them up.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Does not block for new events: it handles what is pending, for at most about 5 ms, and
        // returns. The loop therefore spins, which costs processor time but notices a finished
        // condition quickly.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Reads the VmRSS line, which the kernel gives in kB: "VmRSS:  204800 kB" loses its six-character
// label, is trimmed, and its first word 204800 becomes 200.0. Gives 0 if the file cannot be opened
// or has no such line.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The real desktop, except that the pointer is where the bench says and our
// own process never counts as the front application. Marks when the
// pipeline starts: its first platform call after the delay.
class SteeredDesktop final : public HoverDesktop
{
public:
    // `accessibility` chooses the road for the life of the object: it is the answer
    // accessibilityAllowed() gives, whatever the real desktop would say.
    explicit SteeredDesktop(std::unique_ptr<PlatformHoverDesktop> real, bool accessibility)
        : m_real(std::move(real)), m_accessibility(accessibility)
    {
    }
    // Set by hover(). No event goes with a change; the new place is seen when pointer() is next
    // asked.
    QPoint point;
    // Borrowed from hover(), which sets it before configuring the controller. While it is null,
    // mark() records nothing.
    QElapsedTimer *clock = nullptr;
    // Nanoseconds on `clock`; -1 means no platform call has been made since hover() last reset it.
    qint64 startedAt = -1;

    QPoint pointer() const override { return point; }
    Qt::KeyboardModifiers modifiers() const override { return Qt::NoModifier; }
    bool applicationActive() const override { return false; }
    bool accessibilityAllowed() override { return m_accessibility; }
    // Answered without asking the real desktop, so the permission state does not decide whether
    // the capture road runs.
    bool captureAllowed() override { return true; }
    QRect screenAt(QPoint p) const override { return m_real->screenAt(p); }
    QRect workAreaAt(QPoint p) const override { return m_real->workAreaAt(p); }
    void readAccessible(QPointF p, std::function<void(std::optional<ScreenWord>)> done) override
    {
        mark();
        m_real->readAccessible(p, std::move(done));
    }
    void capture(QRectF rect, std::function<void(std::optional<QImage>)> done) override
    {
        mark();
        m_real->capture(rect, std::move(done));
    }
    // No mark() here: recognition works on an image that is handed in, so the start is taken from
    // the read or the capture.
    void recognize(QImage image, QRectF crop, QPointF p, std::function<void(std::optional<Recognition>)> done) override
    {
        m_real->recognize(std::move(image), crop, p, std::move(done));
    }

private:
    // Keeps the first call's time until hover() sets `startedAt` back to -1. With a read at 5 ms
    // and a capture at 9 ms, the start stays at 5 ms.
    void mark()
    {
        if (startedAt < 0 && clock)
            startedAt = clock->nsecsElapsed();
    }
    std::unique_ptr<PlatformHoverDesktop> m_real;
    bool m_accessibility;
};

// The run's one accessibility reader, lent to each controller: libatspi
// keeps process-wide state, and the application has one reader too.
class SharedReader final : public AccessibleReader
{
public:
    // Holds a reference without owning it, so the lent reader must outlive every wrapper. main()
    // creates the reader before the controllers, and so destroys it after them.
    explicit SharedReader(AccessibleReader &reader) : m_reader(reader) {}
    void accessible(QPointF point, QObject *context, Done done) override
    {
        m_reader.accessible(point, context, std::move(done));
    }

private:
    AccessibleReader &m_reader;
};

// Builds a new capture and a new recognizer at each call; the reader and the permission center are
// the shared parts.
std::unique_ptr<PlatformHoverDesktop> platform(AccessibleReader &reader)
{
    return std::make_unique<PlatformHoverDesktop>(std::make_unique<SharedReader>(reader), ScreenCapture::create(),
                                                  TextRecognizer::create(), PermissionCenter::shared());
}

// `toCard` is in microseconds, from the first platform call to the end of the card's paint. A
// hover without a card adds to `misses` and leaves no sample, so the two together make up the
// requested count.
struct RoadFigures
{
    Samples toCard;
    int misses = 0;
};

// `count` hovers on the word: pointer away, then back and resting.
RoadFigures hover(AppModel &model, SteeredDesktop *desktop, HoverController &controller, QPoint word, int count)
{
    RoadFigures figures;
    QElapsedTimer clock;
    clock.start();
    desktop->clock = &clock;
    qint64 paintedAt = -1;
    QObject::connect(&controller, &HoverController::cardShown, &controller, [&] {
        // repaint() paints before it returns, so the time taken below includes the painting and
        // not just the showing of the card.
        if (QWidget *card = controller.card())
            card->repaint();
        paintedAt = clock.nsecsElapsed();
    });
    // The delay lies outside the figures, because the start is marked at the first platform call.
    // It still sets how long the pause at the away point has to be.
    model.preferences().setHoverDelay(100);
    controller.configure();
    for (int i = 0; i < count; ++i) {
        // The last pixel alternates so that successive away points differ: for a word at (200,
        // 100) they are (500, 400), (500, 401), (500, 400) and so on.
        desktop->point = word + QPoint(300, 300 + i % 2);
        waitFor([&] { return !controller.card(); }, 2s);
        QCoreApplication::processEvents();
        // A pause of 120 ms, 20 ms more than the hover delay. A lookup that begins at the away
        // point in this time leaves its mark before the reset below, which discards it.
        waitFor([&] { return false; }, 120ms);
        // Both times must be cleared before the pointer returns to the word. A leftover
        // `paintedAt` would end the wait at once, and a leftover `startedAt` would keep mark()
        // from recording the new start.
        desktop->startedAt = -1;
        paintedAt = -1;
        desktop->point = word;
        if (!waitFor([&] { return paintedAt >= 0; }, 5s)) {
            ++figures.misses;
            continue;
        }
        // Nanoseconds to microseconds: a start at 250,000,000 and a paint at 262,500,000 give
        // 12,500, which print() shows as 12.50 ms.
        figures.toCard.push_back(double(paintedAt - desktop->startedAt) / 1000.0);
    }
    controller.stop();
    // The connected lambda refers to this function's locals, so it must not outlive the call. The
    // memory run calls hover() twice on one controller, and a connection left from the first call
    // would write to variables that are gone.
    QObject::disconnect(&controller, &HoverController::cardShown, nullptr, nullptr);
    return figures;
}

// Takes samples in microseconds and prints milliseconds. `n` counts the samples, so hovers that
// missed are not in it.
void print(const char *what, const Samples &samples)
{
    std::printf("  %-44s p50 %8.2f ms   p99 %8.2f ms   (n=%zu)\n", what, percentile(samples, 50) / 1000.0,
                percentile(samples, 99) / 1000.0, samples.size());
}

// Unlike a QElapsedTimer, which counts from its own start, this gives the clock's absolute
// reading. applicationRun() needs that to subtract it from times written by another process.
qint64 monotonicMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The application's trace lines ("quivera-trace hover-STEP MICROSECONDS",
// "quivera-trace ready") as they come.
class TraceReader
{
public:
    explicit TraceReader(QProcess &process) : m_process(process) {}
    // Reads what has come; the latest time of each step.
    void read()
    {
        // A read can end in the middle of a line. The unfinished tail stays in the buffer, so
        // "quivera-trace hover-pai" is completed by the "nted 5000" and newline of a later read.
        m_buffer += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            // The application's other error output arrives on the same stream and is dropped here.
            if (!line.startsWith("quivera-trace "))
                continue;
            const QList<QByteArray> parts = line.split(' ');
            // A missing field reads as empty and becomes 0, so the "ready" line, which has no
            // time, is stored as 0. Callers therefore test whether a step is present, not its
            // value.
            steps[QString::fromLatin1(parts.value(1))] = parts.value(2).toLongLong();
        }
    }
    // Public because applicationRun() clears it before each hover. The buffer is kept apart, so
    // clearing does not lose half a line.
    std::map<QString, qint64> steps;

private:
    QProcess &m_process;
    QByteArray m_buffer;
};

// The names of a process's threads, with how many bear each.
QString threadNames(qint64 pid)
{
    std::map<QString, int> names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread can end between the listing and this open; it is then left out.
        if (comm.open(QIODevice::ReadOnly))
            ++names[QString::fromUtf8(comm.readAll().trimmed())];
    }
    QStringList parts;
    // The map is sorted by name, so the text comes out in a steady order: two threads named "b"
    // and one named "a" give "a, b ×2".
    for (const auto &[name, count] : names)
        parts.append(count > 1 ? QStringLiteral("%1 ×%2").arg(name).arg(count) : name);
    return parts.join(QStringLiteral(", "));
}

struct Target
{
    QProcess process;
    QPoint word;
};

// Starts the target and takes the word's screen position from the second and third space-separated
// fields of its first output line; the first field is ignored. A missing number reads as 0. False
// means that the process did not start or wrote no full line within 10 s.
bool startTarget(Target &target, bool picture)
{
    target.process.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_hovertarget")),
                         picture ? QStringList{QStringLiteral("--picture")} : QStringList{});
    if (!target.process.waitForStarted() || !waitFor([&] { return target.process.canReadLine(); }, 10s))
        return false;
    const QList<QByteArray> fields = target.process.readLine().trimmed().split(' ');
    target.word = QPoint(fields.value(1).toInt(), fields.value(2).toInt());
    return true;
}

// Closes the target's standard input, gives it 3 s to leave by itself, and kills it otherwise.
void endTarget(Target &target)
{
    target.process.closeWriteChannel();
    if (!target.process.waitForFinished(3000))
        target.process.kill();
}

// The shipped application, timed by its own trace.
int applicationRun(int count)
{
    // A connection of its own, apart from Qt's, used to inject pointer motion. Opened first, so
    // that without a display the run ends before any process is started.
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_hover --app needs a display\n");
        return 1;
    }
    // Declared before the application's QProcess, so it is destroyed after it: the profile's
    // folders stay in place as long as the process object lives.
    QTemporaryDir home;
    for (const char *folder : {"config/Quivera", "data/Quivera", "cache", "runtime"})
        QDir().mkpath(home.filePath(QString::fromLatin1(folder)));
    ::chmod(QFile::encodeName(home.filePath(QStringLiteral("runtime"))).constData(), 0700);
    ::chmod(QFile::encodeName(home.filePath(QStringLiteral("data/Quivera"))).constData(), 0700);
    // Written before the application starts, so that the settings are there at its launch. The 100
    // ms delay and the nearest-word choice match those of the in-process run.
    JsonSettingsStore(home.filePath(QStringLiteral("config/Quivera/settings.json")))
        .setValues({{QStringLiteral("onboardingCompleted"), true},
                    {QStringLiteral("hoverEnabled"), true},
                    {QStringLiteral("hoverDelay"), qint64(100)},
                    {QStringLiteral("hoverNearest"), true}});

    QProcess app;
    // Starts from the session's own environment, so the display and other session settings are
    // inherited, and replaces just the entries below. The folders made above take the place of the
    // user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    // The pointer is moved through the X server, so the application must be an X client whatever
    // platform the session would choose.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QUIVERA_TRACE_HOVER"), QStringLiteral("1"));
    env.insert(QStringLiteral("QUIVERA_TRACE_STARTUP"), QStringLiteral("1"));
    // A loopback address, so a translation request sent there stays on this machine.
    env.insert(QStringLiteral("QUIVERA_TRANSLATE_URL"), QStringLiteral("http://127.0.0.1:9/translate"));
    app.setProcessEnvironment(env);
    app.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quivera")), {});
    TraceReader trace(app);
    if (!app.waitForStarted() || !waitFor([&] { trace.read(); return trace.steps.count(QStringLiteral("ready")) > 0; }, 120s)) {
        std::fprintf(stderr, "quivera did not become ready\n");
        return 1;
    }
    std::printf("the shipped application, hover delay 100 ms, %d hovers per road\n", count);
    std::printf("  the application's threads when ready: %s\n", qPrintable(threadNames(app.processId())));

    // The screen number -1 means the screen the pointer is on. Xlib buffers requests, and nothing
    // else here would send them on this connection, so without the flush the motion could wait
    // while the clock runs.
    const auto move = [display](QPoint p) {
        XTestFakeMotionEvent(display, -1, p.x(), p.y(), CurrentTime);
        XFlush(display);
    };
    // Steps of the capture road, each from the lookup's start.
    const QList<QString> steps{QStringLiteral("hover-read"),     QStringLiteral("hover-captured"),
                               QStringLiteral("hover-settled"),  QStringLiteral("hover-recognized"),
                               QStringLiteral("hover-picked"),   QStringLiteral("hover-found")};
    // The text field comes first and then the picture, each in a new target process, while the
    // application keeps running across both. What it warmed up on the first road is still warm on
    // the second.
    for (const bool picture : {false, true}) {
        Target target;
        if (!startTarget(target, picture)) {
            std::fprintf(stderr, "the target window did not start\n");
            return 1;
        }
        Samples fromStart, fromRest;
        std::optional<double> first;
        std::map<QString, Samples> stepTimes;
        int misses = 0;
        for (int i = 0; i < count; ++i) {
            // Away on the empty desktop, long enough for the card to go and
            // for the lookup there to end.
            move(QPoint(1270, 1010 + i % 2));
            waitFor([] { return false; }, 800ms);
            // Takes in the lines that came while the pointer was away and then drops them.
            // Clearing without reading first would leave them in the pipe, where a late
            // "hover-painted" could pass for this hover's.
            trace.read();
            trace.steps.clear();
            // Taken before the motion is sent, so `fromRest` includes the motion's delivery and
            // the hover delay, which `fromStart` leaves out.
            const qint64 rest = monotonicMicros();
            move(target.word);
            if (!waitFor([&] { trace.read(); return trace.steps.count(QStringLiteral("hover-painted")) > 0; }, 5s)) {
                ++misses;
                continue;
            }
            const qint64 painted = trace.steps[QStringLiteral("hover-painted")];
            const qint64 start = trace.steps[QStringLiteral("hover-start")];
            fromStart.push_back(double(painted - start));
            // The first hover that showed a card is also printed by itself, since its cost would
            // vanish in the percentiles. It remains in the samples too.
            if (!first)
                first = double(painted - start);
            fromRest.push_back(double(painted - rest));
            // A step the road did not report is skipped, not counted as zero, so the steps can
            // have different sample counts.
            for (const QString &step : steps)
                if (trace.steps.count(step))
                    stepTimes[step].push_back(double(trace.steps[step] - start));
        }
        std::printf("%s road (%s):\n", picture ? "capture + recognition" : "accessibility",
                    picture ? "a picture of the line" : "a text field");
        print("lookup started (delay passed) to painted", fromStart);
        print("pointer at rest to painted", fromRest);
        // Steps without a sample get no line. mid(6) cuts off "hover-", so "hover-captured" prints
        // as "start to captured".
        for (const QString &step : steps)
            if (stepTimes.count(step))
                print(qPrintable(QStringLiteral("  start to ") + step.mid(6)), stepTimes[step]);
        if (first)
            std::printf("  the first hover: %.2f ms\n", *first / 1000.0);
        std::printf("  no card %d times\n", misses);
        // Text recognition runs on one worker thread of its own: OpenMP
        // workers would be named after it.
        std::printf("  the application's threads: %s\n", qPrintable(threadNames(app.processId())));
        endTarget(target);
    }
    // Asks the application to quit and allows it 5 s before killing it.
    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Hover cards come and go here without a main window, and the closing of one must not count as
    // the end of the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList arguments = app.arguments().mid(1);
    int hovers = 1000;
    // The option and its value are removed before benchArguments() sees the list. "--hovers 0" or
    // a word that is no number gives 1; "--hovers" as the last argument is not taken and leaves
    // the 1000.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--hovers")); at >= 0 && at + 1 < arguments.size()) {
        hovers = std::max(1, arguments.at(at + 1).toInt());
        arguments.remove(at, 2);
    }
    const bool shipped = arguments.removeAll(QStringLiteral("--app")) > 0;
    const BenchArguments options = benchArguments(arguments, QStringLiteral(QUIVERA_RESOURCES_DIR), 100);
    // Leaves before a target or an engine is started in this process; the application run starts
    // its own.
    if (shipped)
        return applicationRun(options.count);

    // Started without "--picture", so both roads and the bare calls work on the same text field.
    QProcess target;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    target.setProcessEnvironment(environment);
    target.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_hovertarget")), {});
    if (!target.waitForStarted() || !waitFor([&] { return target.canReadLine(); }, 10s)) {
        std::fprintf(stderr, "the target window did not start\n");
        return 1;
    }
    const QList<QByteArray> fields = target.readLine().trimmed().split(' ');
    const QPoint word(fields.value(1).toInt(), fields.value(2).toInt());

    // The profile, settings and scheduler are declared before the model that is built with them,
    // and so are destroyed after it.
    QTemporaryDir profile;
    MemorySettingsStore settings;
    settings.set(QStringLiteral("onboardingCompleted"), true);
    QtScheduler scheduler;
    AppModel model({settings, scheduler, profile.path(), options.resources, nullptr});
    bool initialized = false;
    model.initialize([&] { initialized = true; });
    // Two separate conditions: the callback tells that initialization has ended, and ready()
    // whether it succeeded.
    if (!waitFor([&] { return initialized; }, 240s) || !model.ready()) {
        std::fprintf(stderr, "the engine did not start: %s\n", qPrintable(model.status()));
        return 1;
    }
    model.preferences().setHoverEnabled(true);
    model.preferences().setHoverNearest(true);

    std::printf("hover at (%d, %d), %d hovers per road\n", word.x(), word.y(), options.count);

    // The desktop's accessibility switch, as the 系统权限 page turns it on.
    PermissionCenter::shared().openSettings(PermissionCenter::Kind::accessibility);

    // Bare platform calls on the same word.
    auto reader = AccessibleReader::create();
    auto capture = ScreenCapture::create();
    auto recognizer = TextRecognizer::create();
    QObject context;
    Samples bareAccessible, bareCapture, bareRecognize;
    int accessibleWords = 0;
    // 440 by 90 around the word: for a word at (500, 300) it runs from (280, 255) to (720, 345).
    // The same box is captured and then given to the recognizer as the image's place on the
    // screen.
    const QRectF box(word.x() - 220, word.y() - 45, 440, 90);
    for (int i = 0; i < options.count; ++i) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        reader->accessible(word, &context, [&](std::optional<ScreenWord> found) {
            // Adds 1 when a word was found and 0 otherwise; the time is recorded in both cases.
            accessibleWords += found.has_value();
            done = true;
        });
        waitFor([&] { return done; });
        bareAccessible.push_back(elapsedMicros(timer));

        timer.restart();
        done = false;
        QImage image;
        capture->image(box, &context, [&](ScreenCapture::Result result) {
            // The result holds either a picture or something else; in the second case `image`
            // stays null.
            if (auto *picture = std::get_if<QImage>(&result))
                image = *picture;
            done = true;
        });
        waitFor([&] { return done; });
        bareCapture.push_back(elapsedMicros(timer));

        // Restarted after the capture has ended, so the recognition figure does not include it.
        timer.restart();
        done = false;
        recognizer->recognize(image, box, QPointF(word), TextRecognizer::Languages::English, &context,
                              [&](TextRecognizer::Result) { done = true; });
        // Recognition gets 30 s instead of the default 10 s.
        waitFor([&] { return done; }, 30s);
        bareRecognize.push_back(elapsedMicros(timer));
    }

    std::printf("bare calls (the same word, this run):\n");
    print("accessibility read", bareAccessible);
    print("capture 440 x 90", bareCapture);
    print("recognition (eng)", bareRecognize);
    std::printf("  accessibility found the word %d of %d times\n", accessibleWords, options.count);

    for (const bool accessibility : {true, false}) {
        auto owned = std::make_unique<SteeredDesktop>(platform(*reader), accessibility);
        // The controller takes over the desktop, so this plain pointer is kept to steer it. It is
        // valid as long as the controller lives, which is to the end of this pass of the loop.
        SteeredDesktop *desktop = owned.get();
        HoverController controller(model, std::move(owned));
        const RoadFigures figures = hover(model, desktop, controller, word, options.count);
        std::printf("%s road, resting (delay passed) to card painted:\n",
                    accessibility ? "accessibility" : "capture + recognition");
        print("controller", figures.toCard);
        if (!accessibility) {
            Samples withoutWait;
            // Takes the fixed wait off each sample, in microseconds: 230,000 becomes 50,000,
            // printed as 50.00 ms. This makes the figure comparable with the bare capture and
            // recognition times.
            for (double sample : figures.toCard)
                withoutWait.push_back(sample - 180'000);
            print("controller, less the 180 ms settle wait", withoutWait);
        }
        std::printf("  no card %d times\n", figures.misses);
    }

    // Memory over many hovers on the accessibility road (the capture road's
    // pictures are freed the same way).
    {
        auto owned = std::make_unique<SteeredDesktop>(platform(*reader), true);
        SteeredDesktop *desktop = owned.get();
        HoverController controller(model, std::move(owned));
        // Twenty hovers whose figures are dropped, so that what is allocated once on first use is
        // already in `before` and does not look like growth.
        hover(model, desktop, controller, word, 20);
        const double before = residentMegabytes();
        const RoadFigures figures = hover(model, desktop, controller, word, hovers);
        // Read while the controller still exists, as `before` was, so the difference shows what
        // the hovers added and not the controller's own creation or removal.
        const double after = residentMegabytes();
        std::printf("resident memory over %d hovers: %.1f MB -> %.1f MB (%+.1f MB), no card %d times\n", hovers, before,
                    after, after - before, figures.misses);
    }
    target.closeWriteChannel();
    target.waitForFinished(3000);
    return 0;
}
