// Screenshot translation: the frozen overlays, cancelling, the region
// handed on, and the one message for every failure.

#include "modelharness.h"

#include "desktop/screenshotcapture.h"

#include <QPainter>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Plays the desktop for ScreenshotCapture: public fields script what it answers, and lists and
// counters record what it was asked. By default there is one 800 x 600 screen and recognition
// succeeds with "hello". recognize() answers before it returns, so a test can check the outcome
// straight after the mouse release; only pickRegion() holds its answer back.
class ScriptedScreenshots final : public ScreenshotDesktop
{
public:
    // Setting a text here makes start() give up: no overlay opens and the text becomes the notice.
    QString unsupported;
    // A frame pairs the screen's rectangle on the desktop with its picture. The two sizes match
    // here; a picture with more pixels than its rectangle stands for a high-density screen.
    QList<Frame> frames{{QRect(0, 0, 800, 600), picture(QSize(800, 600))}};
    std::optional<Recognized> answer = Recognized(QStringLiteral("hello"));
    // Grows in step with crops, so the same index in both lists belongs to one recognize() call.
    QList<QImage> recognized;
    QList<QRectF> crops;

    static QImage picture(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        // QImage leaves new pixels uninitialised, hence the fill before the picture is handed out.
        return image;
    }

    // The desktop's own dialog picks the region (Wayland); its answer is
    // held until the test gives it.
    bool picks = false;
    int pickCalls = 0;
    // Empty until pickRegion() has run, and calling an empty std::function throws, so a test must
    // start the capture before it answers.
    std::function<void(Picked)> pending;

    QString unsupportedMessage() const override { return unsupported; }
    bool desktopPicksRegion() const override { return picks; }
    void pickRegion(std::function<void(Picked)> done) override
    {
        ++pickCalls;
        pending = std::move(done);
    }
    QList<Frame> grabScreens() override { return frames; }
    void recognize(QImage image, QRectF crop, std::function<void(Recognized)> done) override
    {
        // Recorded before the answer goes out, so the call can be seen even when the scripted
        // answer is a failure.
        recognized.append(image);
        crops.append(crop);
        if (answer)
            done(*answer);
    }
};

} // namespace

// Drives ScreenshotCapture through its public calls and through synthetic mouse and key events on
// its overlays. Qt Test runs each private slot as a test, once per row where a matching _data slot
// exists, and each run builds its own Rig, so nothing carries over. QFETCH finds columns by name
// and needs the exact type given to addColumn.
class ScreenshotCaptureTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // Declared first because members are destroyed in reverse order: capture, which was given
        // the model and the scheduler, is gone before the harness that provides them.
        ModelHarness harness;
        AppModel &model = harness.create();
        // Not owned: it points into the object handed to capture and is valid only as long as
        // capture lives.
        ScriptedScreenshots *desktop = nullptr;
        std::unique_ptr<ScreenshotCapture> capture;
        int windowShows = 0;

        Rig()
        {
            auto owned = std::make_unique<ScriptedScreenshots>();
            // The pointer has to be taken before the move below, which leaves owned empty.
            desktop = owned.get();
            capture = std::make_unique<ScreenshotCapture>(model, std::move(owned), &harness.scheduler);
            model.showWindow = [this] { ++windowShows; };
        }
        // value(0) gives a null pointer when no overlay is up, where at(0) would be out of range.
        SelectionOverlay *overlay() { return capture->overlays().value(0); }
        // Points are in the overlay's own coordinates. The default screen starts at (0, 0), so
        // they equal desktop coordinates and can be compared with the crop directly. The release
        // is what ends the selection.
        void drag(QPoint from, QPoint to)
        {
            QTest::mousePress(overlay(), Qt::LeftButton, {}, from);
            QTest::mouseMove(overlay(), to);
            QTest::mouseRelease(overlay(), Qt::LeftButton, {}, to);
        }
    };

private slots:
    void oneOverlayPerScreenAndStartTwiceChangesNothing()
    {
        Rig rig;
        // The second screen sits to the right and higher up, so its y is negative, and its picture
        // has twice the pixels. The overlay must take the 1024 x 768 rectangle, not the size of
        // the picture.
        rig.desktop->frames.append({QRect(800, -300, 1024, 768), ScriptedScreenshots::picture(QSize(2048, 1536))});
        rig.capture->start();
        QCOMPARE(rig.capture->overlays().size(), 2);
        QCOMPARE(rig.capture->overlays().at(1)->geometry(), QRect(800, -300, 1024, 768));
        // Starting again while overlays are up must leave two of them, not four.
        rig.capture->start();
        QCOMPARE(rig.capture->overlays().size(), 2);
        rig.capture->cancel();
        QVERIFY(rig.capture->overlays().isEmpty());
    }

    void smallSelectionsCancel_data()
    {
        // The end of a drag that always begins at (100, 100).
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("captured");
        QTest::newRow("a click") << QPoint(100, 100) << false;
        // One side below 4 is enough to cancel, however long the other is: 103 - 100 = 3 wide, 100
        // high. The next row is the smallest selection that passes.
        QTest::newRow("3 x 100") << QPoint(103, 200) << false;
        QTest::newRow("4 x 4") << QPoint(104, 104) << true;
        QTest::newRow("dragged up and left") << QPoint(40, 30) << true;
    }
    void smallSelectionsCancel()
    {
        QFETCH(QPoint, to);
        QFETCH(bool, captured);
        Rig rig;
        QVERIFY(rig.harness.initialize());
        rig.capture->start();
        rig.drag(QPoint(100, 100), to);
        QVERIFY(rig.capture->overlays().isEmpty());
        QCOMPARE(rig.desktop->recognized.size(), captured ? 1 : 0);
        if (captured) {
            // Built from the smaller corner and a size, so a backward drag works too: ending at
            // (40, 30) gives origin (40, 30) and size 60 x 70. QRect's two-corner constructor
            // counts both corners in and would make the 4 x 4 row 5 x 5.
            const QRect region(QPoint(std::min(100, to.x()), std::min(100, to.y())),
                               QSize(std::abs(to.x() - 100), std::abs(to.y() - 100)));
            QCOMPARE(rig.desktop->crops.first(), QRectF(region));
            // Twice the region's size, for the recogniser.
            QCOMPARE(rig.desktop->recognized.first().size(), region.size() * 2);
            // The request arrives later than the recogniser's answer, so it must be awaited before
            // first() is read from the list.
            QVERIFY(rig.harness.waitForRequests(QStringLiteral("text.classify")));
            QCOMPARE(rig.harness.received(QStringLiteral("text.classify")).first()["params"]["text"].text(),
                     QStringLiteral("hello"));
        }
    }

    void escapeAndRightClickCancel_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("windowWasUp");
        QTest::newRow("escape, no window") << true << false;
        QTest::newRow("right click, window up") << false << true;
    }
    void escapeAndRightClickCancel()
    {
        QFETCH(bool, escape);
        QFETCH(bool, windowWasUp);
        Rig rig;
        QWidget window;
        if (windowWasUp)
            window.show();
        rig.capture->start();
        // A visible window is hidden first, and the overlays wait for hideWait to pass on the
        // scheduler. With no window up they are there as soon as start() returns.
        if (windowWasUp) {
            QVERIFY(!window.isVisible());
            QVERIFY(rig.capture->overlays().isEmpty());
            rig.harness.scheduler.advance(ScreenshotCapture::hideWait);
        }
        QCOMPARE(rig.capture->overlays().size(), 1);
        if (escape)
            QTest::keyClick(rig.overlay(), Qt::Key_Escape);
        else
            QTest::mouseClick(rig.overlay(), Qt::RightButton, {}, QPoint(50, 50));
        QVERIFY(rig.capture->overlays().isEmpty());
        // Cancelling brings the window back only if the capture had hidden it.
        QCOMPARE(rig.windowShows, windowWasUp ? 1 : 0);
        QVERIFY(rig.desktop->recognized.isEmpty());
    }

    void everyFailureIsTheOneMessage_data()
    {
        QTest::addColumn<bool>("recogniserFails");
        QTest::newRow("recogniser fails") << true;
        QTest::newRow("region outside every screen") << false;
    }
    void everyFailureIsTheOneMessage()
    {
        QFETCH(bool, recogniserFails);
        Rig rig;
        // The failure carries its own text, which must not reach the user; the notice checked
        // below is the fixed one.
        if (recogniserFails)
            rig.desktop->answer = ScreenshotDesktop::Recognized(CoreFailure{QStringLiteral("recognize"), QStringLiteral("没有语言数据")});
        // The second row skips the drag and hands capture() a region far outside the 800 x 600
        // screen, which no drag on an overlay here would give.
        rig.capture->start();
        if (recogniserFails)
            rig.drag(QPoint(10, 10), QPoint(200, 60));
        else
            rig.capture->capture(QRect(5000, 5000, 50, 50));
        QCOMPARE(rig.windowShows, 1);
        QVERIFY(rig.model.notice());
        QCOMPARE(rig.model.notice()->message, QStringLiteral("未能读取截图，请检查屏幕录制权限后重试。"));
    }

    void theDesktopsOwnDialog_data()
    {
        // What the dialog answers, and what the user then sees.
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("failureCode");
        QTest::addColumn<bool>("classified");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("status");
        QTest::newRow("picture") << true << QString() << true << QString() << QString();
        // The code decides the outcome, not the message: both failing rows send the same text, yet
        // "cancelled" ends as a status line and "capture" as the shared notice.
        QTest::newRow("cancelled") << false << QStringLiteral("cancelled") << false << QString()
                                   << QStringLiteral("已取消截图翻译。");
        QTest::newRow("failed") << false << QStringLiteral("capture") << false
                                << QStringLiteral("未能读取截图，请检查屏幕录制权限后重试。") << QString();
    }
    void theDesktopsOwnDialog()
    {
        QFETCH(bool, picture);
        QFETCH(QString, failureCode);
        QFETCH(bool, classified);
        QFETCH(QString, notice);
        QFETCH(QString, status);
        Rig rig;
        QVERIFY(rig.harness.initialize());
        rig.desktop->picks = true;
        // The second call comes while the dialog is still unanswered and must not open another
        // one.
        rig.capture->start();
        rig.capture->start();
        // No overlays of ours, one dialog.
        QVERIFY(rig.capture->overlays().isEmpty());
        QCOMPARE(rig.desktop->pickCalls, 1);
        QVERIFY(rig.capture->picking());
        if (picture)
            rig.desktop->pending(ScriptedScreenshots::picture(QSize(300, 120)));
        else
            rig.desktop->pending(CoreFailure{failureCode, QStringLiteral("桌面的截图服务未能完成截图。")});
        QVERIFY(!rig.capture->picking());
        if (classified) {
            // The whole picture is read.
            QCOMPARE(rig.desktop->recognized.size(), 1);
            QCOMPARE(rig.desktop->crops.first(), QRectF(0, 0, 300, 120));
            QVERIFY(rig.harness.waitForRequests(QStringLiteral("text.classify")));
            // (The classification may bring the window forward once more.)
            QVERIFY(rig.windowShows >= 1);
        } else {
            QVERIFY(rig.desktop->recognized.isEmpty());
        }
        // A missing notice is compared as an empty string, so rows that expect none leave the
        // column empty.
        QCOMPARE(rig.model.notice() ? rig.model.notice()->message : QString(), notice);
        if (!status.isEmpty())
            QCOMPARE(rig.model.status(), status);
        // A cancelled selection brings nothing forward that was not showing.
        if (failureCode == QLatin1String("cancelled"))
            QCOMPARE(rig.windowShows, 0);
    }

    void anAnswerAfterTheHubStoppedIsDropped()
    {
        Rig rig;
        rig.desktop->picks = true;
        rig.capture->start();
        // The desktop still holds the callback after cancel(), so the late picture does arrive and
        // has to be ignored.
        rig.capture->cancel();
        rig.desktop->pending(ScriptedScreenshots::picture(QSize(300, 120)));
        QVERIFY(rig.desktop->recognized.isEmpty());
        QVERIFY(!rig.model.notice());
        rig.capture->start();
        // A second dialog opens, which shows that cancel() also ended the picking state.
        QCOMPARE(rig.desktop->pickCalls, 2);
    }

    void aDesktopThatCannotCaptureSaysSo()
    {
        Rig rig;
        rig.desktop->unsupported = QStringLiteral("这个桌面不允许应用截取屏幕。");
        rig.capture->start();
        QVERIFY(rig.capture->overlays().isEmpty());
        QCOMPARE(rig.windowShows, 1);
        QVERIFY(rig.model.notice());
        QCOMPARE(rig.model.notice()->message, QStringLiteral("这个桌面不允许应用截取屏幕。"));
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is defined in
// this .cpp, and Qt finds the test slots through that generated code.
QTEST_MAIN(ScreenshotCaptureTest)
#include "tst_screenshotcapture.moc"
