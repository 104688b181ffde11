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
#include "benchsupport.h"

#include "base/preferences.h"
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

using namespace std::chrono_literals;

namespace {

bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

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
    explicit SteeredDesktop(std::unique_ptr<PlatformHoverDesktop> real, bool accessibility)
        : m_real(std::move(real)), m_accessibility(accessibility)
    {
    }
    QPoint point;
    QElapsedTimer *clock = nullptr;
    qint64 startedAt = -1;

    QPoint pointer() const override { return point; }
    Qt::KeyboardModifiers modifiers() const override { return Qt::NoModifier; }
    bool applicationActive() const override { return false; }
    bool accessibilityAllowed() override { return m_accessibility; }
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
    void recognize(QImage image, QRectF crop, QPointF p, std::function<void(std::optional<Recognition>)> done) override
    {
        m_real->recognize(std::move(image), crop, p, std::move(done));
    }

private:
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
    explicit SharedReader(AccessibleReader &reader) : m_reader(reader) {}
    void accessible(QPointF point, QObject *context, Done done) override
    {
        m_reader.accessible(point, context, std::move(done));
    }

private:
    AccessibleReader &m_reader;
};

std::unique_ptr<PlatformHoverDesktop> platform(AccessibleReader &reader)
{
    return std::make_unique<PlatformHoverDesktop>(std::make_unique<SharedReader>(reader), ScreenCapture::create(),
                                                  TextRecognizer::create(), PermissionCenter::shared());
}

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
        if (QWidget *card = controller.card())
            card->repaint();
        paintedAt = clock.nsecsElapsed();
    });
    model.preferences().setHoverDelay(100);
    controller.configure();
    for (int i = 0; i < count; ++i) {
        desktop->point = word + QPoint(300, 300 + i % 2);
        waitFor([&] { return !controller.card(); }, 2s);
        QCoreApplication::processEvents();
        waitFor([&] { return false; }, 120ms);
        desktop->startedAt = -1;
        paintedAt = -1;
        desktop->point = word;
        if (!waitFor([&] { return paintedAt >= 0; }, 5s)) {
            ++figures.misses;
            continue;
        }
        figures.toCard.push_back(double(paintedAt - desktop->startedAt) / 1000.0);
    }
    controller.stop();
    QObject::disconnect(&controller, &HoverController::cardShown, nullptr, nullptr);
    return figures;
}

void print(const char *what, const Samples &samples)
{
    std::printf("  %-44s p50 %8.2f ms   p99 %8.2f ms   (n=%zu)\n", what, percentile(samples, 50) / 1000.0,
                percentile(samples, 99) / 1000.0, samples.size());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList arguments = app.arguments().mid(1);
    int hovers = 1000;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--hovers")); at >= 0 && at + 1 < arguments.size()) {
        hovers = std::max(1, arguments.at(at + 1).toInt());
        arguments.remove(at, 2);
    }
    const BenchArguments options = benchArguments(arguments, QStringLiteral(QUIVERA_RESOURCES_DIR), 100);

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

    QTemporaryDir profile;
    MemorySettingsStore settings;
    settings.set(QStringLiteral("onboardingCompleted"), true);
    QtScheduler scheduler;
    AppModel model({settings, scheduler, profile.path(), options.resources, nullptr});
    bool initialized = false;
    model.initialize([&] { initialized = true; });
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
    const QRectF box(word.x() - 220, word.y() - 45, 440, 90);
    for (int i = 0; i < options.count; ++i) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        reader->accessible(word, &context, [&](std::optional<ScreenWord> found) {
            accessibleWords += found.has_value();
            done = true;
        });
        waitFor([&] { return done; });
        bareAccessible.push_back(elapsedMicros(timer));

        timer.restart();
        done = false;
        QImage image;
        capture->image(box, &context, [&](ScreenCapture::Result result) {
            if (auto *picture = std::get_if<QImage>(&result))
                image = *picture;
            done = true;
        });
        waitFor([&] { return done; });
        bareCapture.push_back(elapsedMicros(timer));

        timer.restart();
        done = false;
        recognizer->recognize(image, box, QPointF(word), TextRecognizer::Languages::English, &context,
                              [&](TextRecognizer::Result) { done = true; });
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
        SteeredDesktop *desktop = owned.get();
        HoverController controller(model, std::move(owned));
        const RoadFigures figures = hover(model, desktop, controller, word, options.count);
        std::printf("%s road, resting (delay passed) to card painted:\n",
                    accessibility ? "accessibility" : "capture + recognition");
        print("controller", figures.toCard);
        if (!accessibility) {
            Samples withoutWait;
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
        hover(model, desktop, controller, word, 20);
        const double before = residentMegabytes();
        const RoadFigures figures = hover(model, desktop, controller, word, hovers);
        const double after = residentMegabytes();
        std::printf("resident memory over %d hovers: %.1f MB -> %.1f MB (%+.1f MB), no card %d times\n", hovers, before,
                    after, after - before, figures.misses);
    }
    target.closeWriteChannel();
    target.waitForFinished(3000);
    return 0;
}
