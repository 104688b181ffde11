// The platform calls under the hover lookup, bare: the word under a point
// through the accessibility bus (the AT-SPI reader, worker thread and all),
// the capture of a hover-sized strip, and tesseract's recognition of that
// strip with word boxes; then the resident memory over many readings.
//
// Needs an X server and the accessibility bus; run it as
//   tests/desktop/x11session.sh build/bin/bench_screentext [--count N] [--memory N]
// It shows its own text window in a child process (--window).

#include "benchsupport.h"

#include "desktop/platform/accessiblereader.h"
#include "desktop/platform/screencapture.h"
#include "desktop/platform/textrecognizer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// A line edit that tells where its cursor is drawn.
struct Edit final : QLineEdit
{
    using QLineEdit::QLineEdit;
    using QLineEdit::cursorRect;
};

// The child: a line of text in a field, and the same text as a plain picture
// (a label exposes it only as a name, so the capture road is the only one).
int window(QApplication &app)
{
    QWidget w;
    auto *layout = new QVBoxLayout(&w);
    // A size in pixels keeps the text the same height whatever logical DPI the X server reports.
    QFont font = w.font();
    font.setPixelSize(16);
    w.setFont(font);
    auto *edit = new Edit(QStringLiteral("The committee will consider the proposal tomorrow"));
    layout->addWidget(edit);
    auto *picture = new QLabel(QStringLiteral("Remarkable progress depends on careful measurement"));
    picture->setStyleSheet(QStringLiteral("background: white; color: black"));
    layout->addWidget(picture);
    w.resize(560, 120);
    w.move(100, 100);
    w.show();
    // The positions are taken 800 ms after show(), when the layout has run and the window has had
    // time to be placed; mapped earlier, they could be wrong. The lambda holds locals by
    // reference, which works because app.exec() below keeps this function's frame alive.
    QTimer::singleShot(800, &w, [&] {
        // Position 6 lies inside "committee": "The " takes four characters and "co" two more. The
        // point sent is 6 pixels right of the cursor, so it falls on a letter and not on the
        // cursor itself.
        edit->setCursorPosition(6);
        const QPoint field = edit->mapToGlobal(QPoint(edit->cursorRect().center().x() + 6, edit->height() / 2));
        const QPoint label = picture->mapToGlobal(QPoint(40, picture->height() / 2));
        // One line of four whole numbers, field x and y then label x and y, in the order main()
        // splits them. The temporary stream flushes as it is destroyed, so the parent's wait ends
        // at once.
        QTextStream(stdout) << field.x() << ' ' << field.y() << ' ' << label.x() << ' ' << label.y() << '\n';
    });
    // Standard input is the pipe from the parent and serves as the child's lifetime: it closes
    // when the parent closes its end or dies.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[16];
        // Bytes that arrive are thrown away; a result of 0 (end of file) or an error ends the
        // window.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

// Takes the number out of the kernel's status text: "VmRSS:   204800 kB" loses its six-character
// label, is trimmed and split at the space, giving 204800. Returns 0 if the file can't be opened
// or has no such line.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Makes a callback call blocking: runs the event loop until the callback has stored its answer.
// The callback writes to locals by reference, so this must not return earlier; there is no time
// limit, and `start` has to lead to a callback. With an optional Result, an empty reading still
// counts as an answer, since the outer optional is then set.
template<class Result, class Start>
Result await(Start start)
{
    QObject context;
    std::optional<Result> answer;
    start(&context, [&](Result r) { answer = std::move(r); });
    while (!answer)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return *answer;
}

void report(const char *name, const QList<double> &micros)
{
    const Figures f = figuresOf(micros);
    QTextStream(stdout) << QStringLiteral("%1  p50 %2 ms  p99 %3 ms  mean %4 ms  (n=%5)\n")
                               .arg(QString::fromUtf8(name), -34)
                               .arg(f.p50 / 1000, 0, 'f', 2)
                               .arg(f.p99 / 1000, 0, 'f', 2)
                               .arg(f.mean / 1000, 0, 'f', 2)
                               .arg(micros.size());
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is built, as that is when Qt loads its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--window")))
        return window(app);
    int count = 200;
    int memory = 1000;
    // Stopping one short of the end means a flag without a value is ignored. Text that isn't a
    // number converts to 0 and is raised to 1.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--count"))
            count = std::max(1, args.at(i + 1).toInt());
        if (args.at(i) == QLatin1String("--memory"))
            memory = std::max(1, args.at(i + 1).toInt());
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt normally exposes its widgets on the bus only once assistive technology is switched on;
    // this makes the child do so regardless.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window")});
    if (!child.waitForReadyRead(20000)) {
        qWarning("the text window did not start");
        return 1;
    }
    const QStringList numbers = QString::fromUtf8(child.readLine()).trimmed().split(QLatin1Char(' '));
    const QPointF field(numbers.value(0).toDouble(), numbers.value(1).toDouble());
    const QPointF label(numbers.value(2).toDouble(), numbers.value(3).toDouble());

    auto reader = AccessibleReader::create();
    auto capture = ScreenCapture::create();
    auto recognizer = TextRecognizer::create();
    const auto readWord = [&](QPointF p) {
        return await<std::optional<ScreenWord>>([&](QObject *c, auto done) { reader->accessible(p, c, done); });
    };
    // Wait for the window on the accessibility bus.
    QElapsedTimer waited;
    waited.start();
    // Gives up after 20 seconds without ending the run: the line below then prints "(nothing)" and
    // the timings go ahead.
    while (!readWord(field) && waited.elapsed() < 20000)
        QThread::msleep(100);
    const auto first = readWord(field);
    QTextStream(stdout) << "accessibility reads: " << (first ? first->word : QStringLiteral("(nothing)")) << '\n';

    // A hover strip around the label's word: 440 × 90, as the hover lookup takes.
    const QRectF strip(label.x() - 220, label.y() - 45, 440, 90);
    const auto grab = [&] {
        return await<ScreenCapture::Result>([&](QObject *c, auto done) { capture->image(strip, c, done); });
    };
    const auto firstGrab = grab();
    if (!std::holds_alternative<QImage>(firstGrab)) {
        qWarning("capture failed: %s", qPrintable(std::get<CoreFailure>(firstGrab).message));
        return 1;
    }
    // The timed recognitions all use this one picture, so they measure the same pixels and leave
    // the capture out.
    const QImage picture = std::get<QImage>(firstGrab);
    const auto recognise = [&](const QImage &image) {
        return await<TextRecognizer::Result>([&](QObject *c, auto done) {
            recognizer->recognize(image, strip, label, TextRecognizer::Languages::English, c, done);
        });
    };
    const auto firstReading = recognise(picture);
    if (std::holds_alternative<Recognition>(firstReading))
        QTextStream(stdout) << "recognised: " << std::get<Recognition>(firstReading).text << " ("
                            << std::get<Recognition>(firstReading).words.size() << " words)\n";

    QList<double> atspi, atspiNoWord, grabs, ocr;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        readWord(field);
        atspi.append(elapsedMicros(t));
        t.restart();
        readWord(label);
        atspiNoWord.append(elapsedMicros(t));
        t.restart();
        grab();
        grabs.append(elapsedMicros(t));
        t.restart();
        recognise(picture);
        ocr.append(elapsedMicros(t));
    }
    report("AT-SPI word in a text field", atspi);
    report("AT-SPI over a label (no word)", atspiNoWord);
    report("capture 440x90 (2x)", grabs);
    report("tesseract eng, words and boxes", ocr);

    // Taken after the timed rounds, so that what the reader, capture and recognizer allocate on
    // first use is already in the starting figure.
    const long before = residentKiB();
    for (int i = 0; i < memory; ++i) {
        // Even rounds read the label and odd ones the field, so both outcomes of a lookup are
        // exercised. Unlike the timed rounds, each round recognises a newly captured picture.
        readWord(i % 2 ? field : label);
        const auto g = grab();
        if (std::holds_alternative<QImage>(g))
            recognise(std::get<QImage>(g));
    }
    const long after = residentKiB();
    QTextStream(stdout) << "resident memory over " << memory << " readings (AT-SPI + capture + OCR): " << before / 1024.0
                        << " MB -> " << after / 1024.0 << " MB (" << (after - before) / 1024.0 << " MB)\n";

    // Closing the pipe gives the child its end of file, on which it quits by itself; it is killed
    // only if it is still running after three seconds.
    child.closeWriteChannel();
    if (!child.waitForFinished(3000))
        child.kill();
    return 0;
}
