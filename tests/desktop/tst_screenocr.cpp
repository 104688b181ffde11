// Capturing the real screen and recognising it: a window shows known text on
// the X server, the capture reads it back and tesseract finds the words
// where they were drawn.

#include "desktop/platform/screencapture.h"
#include "desktop/platform/textrecognizer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

namespace {

// Turns a callback-style call into a blocking one: it hands `start` a context and a callback, then
// runs the event loop until the callback has filled `answer`. An answer delivered during `start`
// itself also works, since the condition is checked before waiting.
template<class Result>
Result wait(std::function<void(QObject *, std::function<void(Result)>)> start)
{
    QObject context;
    std::optional<Result> answer;
    // The callback writes to a local of this function, so returning before the answer would leave
    // it a dangling reference. That is why a timeout after 30 seconds aborts through qFatal
    // instead of returning.
    start(&context, [&](Result r) { answer = std::move(r); });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 30000))
        qFatal("no answer");
    return *answer;
}

} // namespace

// The tests share one capture and one recognizer, while each test that needs text on screen
// replaces the window through showText. They then pass the window's rectangle to the capture and
// the resulting image, with the same rectangle, to the recognizer, so word boxes can be compared
// in screen coordinates.
class TestScreenOcr : public QObject
{
    Q_OBJECT

    std::unique_ptr<QLabel> m_window;
    // Built with the test object, which QTEST_MAIN constructs only after the application object
    // exists.
    std::unique_ptr<ScreenCapture> m_capture = ScreenCapture::create();
    std::unique_ptr<TextRecognizer> m_recognizer = TextRecognizer::create();

    QRectF textRect() const { return QRectF(m_window->geometry()); }

    void showText(const QString &text)
    {
        m_window = std::make_unique<QLabel>(text);
        // Bypassing the window manager keeps it from decorating or moving the window, so the
        // position set below is the one textRect reports.
        m_window->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(26);
        m_window->setFont(font);
        // The 12px padding is part of the position check in capturesAndRecognisesWordsWithBoxes;
        // change both together.
        m_window->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; padding: 12px; }"));
        m_window->adjustSize();
        m_window->move(100, 120);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Exposure only says the window is mapped and may paint; the pause lets the pixels reach
        // the screen before a capture reads them.
        QTest::qWait(200);
    }

private slots:
    void initTestCase()
    {
        // Skipping here, in initTestCase, skips every test of the class.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        QVERIFY(m_capture->unsupportedMessage().isEmpty());
    }

    void capturesAndRecognisesWordsWithBoxes()
    {
        showText(QStringLiteral("Quick brown foxes jump"));
        const QRectF rect = textRect();
        const auto captured = wait<ScreenCapture::Result>([&](QObject *c, auto done) { m_capture->image(rect, c, done); });
        QVERIFY(std::holds_alternative<QImage>(captured));
        const QImage image = std::get<QImage>(captured);
        // The image has two pixels per unit of the rectangle in each direction.
        QCOMPARE(image.size(), (rect.size() * 2).toSize());

        const auto result = wait<TextRecognizer::Result>([&](QObject *c, auto done) {
            // Passing a point is what makes the recognizer return word boxes;
            // withoutAPointerOnlyTheText covers the call without one.
            m_recognizer->recognize(image, rect, rect.center(), TextRecognizer::Languages::English, c, done);
        });
        QVERIFY(std::holds_alternative<Recognition>(result));
        const Recognition reading = std::get<Recognition>(result);
        QCOMPARE(reading.text, QStringLiteral("Quick brown foxes jump"));
        QStringList words;
        for (const ScreenWord &w : reading.words)
            words << w.word;
        QCOMPARE(words, (QStringList{"Quick", "brown", "foxes", "jump"}));

        // Each box lies inside the window, left to right, and where the label
        // drew that word: measured from the first word, the gaps match the
        // font's advances (where the ink starts: a 'j' reaches left of its pen).
        const QString line = QStringLiteral("Quick brown foxes jump");
        const QFontMetrics metrics(m_window->font());
        // Offset of a word's ink from the start of the line: the advance of all text before it
        // plus its own left bearing. indexOf finds the right place because no word of the line
        // occurs earlier inside another.
        const auto ink = [&](const QString &word) {
            return metrics.horizontalAdvance(line.left(line.indexOf(word))) + metrics.boundingRect(word).left();
        };
        // Estimates where the line's pen started from the first recognised box, so a constant
        // shift of all boxes cancels out of the later comparisons.
        const qreal origin = reading.words.first().bounds.left() - ink(QStringLiteral("Quick"));
        // Ties that estimate back to the window: with its left edge at 100 and 12 of padding, the
        // origin must lie between 104 and 120.
        QVERIFY(qAbs(origin - (rect.left() + 12)) < 8);
        qreal lastRight = 0;
        for (const ScreenWord &w : reading.words) {
            QVERIFY2(rect.contains(w.bounds), qPrintable(w.word));
            QVERIFY(w.bounds.left() >= lastRight);
            QVERIFY(w.confidence >= TextRecognizer::wordConfidence && w.confidence <= 1);
            lastRight = w.bounds.right();
            const qreal expectedLeft = origin + ink(w.word);
            // Holds trivially for the first word, from which the origin was derived; the other
            // three are the real test.
            QVERIFY2(qAbs(w.bounds.left() - expectedLeft) < 3,
                     qPrintable(QStringLiteral("%1 at %2, drawn at %3").arg(w.word).arg(w.bounds.left()).arg(expectedLeft)));
            QVERIFY(qAbs(w.bounds.width() - metrics.boundingRect(w.word).width()) < 6);
            QVERIFY(w.bounds.height() > 10 && w.bounds.height() < 40);
        }
    }

    void withoutAPointerOnlyTheText()
    {
        showText(QStringLiteral("Quick brown foxes jump"));
        const QRectF rect = textRect();
        const auto captured = wait<ScreenCapture::Result>([&](QObject *c, auto done) { m_capture->image(rect, c, done); });
        QVERIFY(std::holds_alternative<QImage>(captured));
        const auto result = wait<TextRecognizer::Result>([&](QObject *c, auto done) {
            m_recognizer->recognize(std::get<QImage>(captured), rect, std::nullopt, TextRecognizer::Languages::English, c, done);
        });
        QCOMPARE(std::get<Recognition>(result).text, QStringLiteral("Quick brown foxes jump"));
        QVERIFY(std::get<Recognition>(result).words.isEmpty());
    }

    void chineseForScreenshotTranslation()
    {
        showText(QString::fromUtf8("今天天气很好 hello"));
        m_window->setFont([] { QFont f(QStringLiteral("Noto Sans CJK SC")); f.setPixelSize(30); return f; }());
        // The new font changes the text's size, so the label is resized and repainted before
        // textRect is read.
        m_window->adjustSize();
        QTest::qWait(200);
        const QRectF rect = textRect();
        const auto captured = wait<ScreenCapture::Result>([&](QObject *c, auto done) { m_capture->image(rect, c, done); });
        const auto result = wait<TextRecognizer::Result>([&](QObject *c, auto done) {
            m_recognizer->recognize(std::get<QImage>(captured), rect, std::nullopt,
                                    TextRecognizer::Languages::EnglishAndChinese, c, done);
        });
        const QString text = std::get<Recognition>(result).text;
        QVERIFY2(text.contains(QString::fromUtf8("天气")) && text.contains(QStringLiteral("hello")), qPrintable(text));
    }

    void captureFailures()
    {
        // Nowhere on any screen; and a rectangle whose centre is on the screen
        // is clipped to it.
        const auto outside = wait<ScreenCapture::Result>([&](QObject *c, auto done) {
            m_capture->image(QRectF(-5000, -5000, 100, 100), c, done);
        });
        QVERIFY(std::holds_alternative<CoreFailure>(outside));
        QCOMPARE(std::get<CoreFailure>(outside), (CoreFailure{"capture", QString::fromUtf8("未找到要截取的屏幕。")}));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto clipped = wait<ScreenCapture::Result>([&](QObject *c, auto done) {
            // right() is the last column, so 50 columns remain on screen: with columns 0 to 1919
            // the rectangle starts at 1870 and its centre is at 1910. Clipped to 50 by 20, it
            // gives 100 by 40 pixels.
            m_capture->image(QRectF(screen.right() - 49, 10, 80, 20), c, done);
        });
        QVERIFY(std::holds_alternative<QImage>(clipped));
        QCOMPARE(std::get<QImage>(clipped).size(), QSize(100, 40));
    }

    void answersStopWithTheirContext()
    {
        bool called = false;
        {
            QObject context;
            // The context dies at the end of this block, before the event loop runs again, so
            // neither answer may arrive. The flag is declared outside because the callbacks refer
            // to it.
            m_capture->image(QRectF(0, 0, 20, 20), &context, [&](ScreenCapture::Result) { called = true; });
            m_recognizer->recognize(QImage(40, 40, QImage::Format_RGB32), QRectF(0, 0, 20, 20), std::nullopt,
                                    TextRecognizer::Languages::English, &context,
                                    [&](TextRecognizer::Result) { called = true; });
        }
        QTest::qWait(500);
        QVERIFY(!called);
    }

    void recognitionRunsOnItsOneThread()
    {
        // tesseract's OpenMP loops would start a team of workers, named
        // after the thread that starts them; on a busy desktop their
        // spinning turns a short recognition into seconds.
        for (const auto languages : {TextRecognizer::Languages::English, TextRecognizer::Languages::EnglishAndChinese}) {
            // Both language choices are run before the threads are counted, so workers started by
            // either would show up.
            showText(QStringLiteral("Quick brown foxes jump"));
            const QRectF rect = textRect();
            const auto captured = wait<ScreenCapture::Result>([&](QObject *c, auto done) { m_capture->image(rect, c, done); });
            const auto result = wait<TextRecognizer::Result>([&](QObject *c, auto done) {
                m_recognizer->recognize(std::get<QImage>(captured), rect, rect.center(), languages, c, done);
            });
            QVERIFY(std::holds_alternative<Recognition>(result));
        }
        QStringList names;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            // A thread may end between the listing and the open; its entry is then passed over.
            if (comm.open(QIODevice::ReadOnly))
                names << QString::fromUtf8(comm.readAll().trimmed());
        }
        // Workers inherit the name of the thread that starts them, so a team would raise the count
        // above one. Zero would mean the recognizer's thread is gone or renamed.
        QCOMPARE(names.filter(QStringLiteral("Quivera text")).size(), 1);
    }
};

QTEST_MAIN(TestScreenOcr)
#include "tst_screenocr.moc"
