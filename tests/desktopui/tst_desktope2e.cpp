// The desktop lookup as a person meets it, on an X server of its own with
// the accessibility bus: a word under the real pointer in another
// application becomes a hover card (read over the bus, and again from the
// screen by recognition), a global hot key opens the quick-lookup bar where
// typing looks up, and a double Ctrl+C looks the copied text up. The engine
// is the scripted fake, except that "hover.pick" is the engine's own choice
// made in-process.

#include "modelharness.h"

#include "base/preferences.h"
#include "core/hover/hoverpick.h"
#include "core/methodtable.h"
#include "desktop/hovercontroller.h"
#include "desktop/hoverview.h"
#include "desktop/platform/copykeywatch.h"
#include "desktop/platform/accessiblereader.h"
#include "desktop/platform/permissioncenter.h"
#include "desktop/platform/screencapture.h"
#include "desktop/platform/textrecognizer.h"
#include "desktop/platform/hotkeyregistrar.h"
#include "desktop/screenshotcapture.h"
#include "desktop/platformhoverdesktop.h"
#include "desktop/quicklookupcontroller.h"
#include "desktop/quicklookupview.h"
#include "desktop/systemintegration.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The real desktop with one road closed.
class OneRoad final : public HoverDesktop
{
public:
    OneRoad(std::unique_ptr<PlatformHoverDesktop> real, bool accessibility)
        : m_real(std::move(real)), m_accessibility(accessibility)
    {
    }
    QPoint pointer() const override { return m_real->pointer(); }
    Qt::KeyboardModifiers modifiers() const override { return m_real->modifiers(); }
    bool applicationActive() const override { return m_real->applicationActive(); }
    bool accessibilityAllowed() override { return m_accessibility && m_real->accessibilityAllowed(); }
    bool captureAllowed() override { return !m_accessibility && m_real->captureAllowed(); }
    QRect screenAt(QPoint p) const override { return m_real->screenAt(p); }
    QRect workAreaAt(QPoint p) const override { return m_real->workAreaAt(p); }
    void readAccessible(QPointF p, std::function<void(std::optional<ScreenWord>)> done) override
    {
        m_real->readAccessible(p, std::move(done));
    }
    void capture(QRectF rect, std::function<void(std::optional<QImage>)> done) override
    {
        m_real->capture(rect, std::move(done));
    }
    void recognize(QImage image, QRectF crop, QPointF p, std::function<void(std::optional<Recognition>)> done) override
    {
        m_real->recognize(std::move(image), crop, p, std::move(done));
    }

private:
    std::unique_ptr<PlatformHoverDesktop> m_real;
    bool m_accessibility;
};

} // namespace

class DesktopEndToEndTest : public QObject
{
    Q_OBJECT

    QProcess m_window;
    QMap<QString, QPoint> m_points;
    Display *m_display = nullptr;
    std::unique_ptr<ModelHarness> m_harness;
    std::unique_ptr<AccessibleReader> m_reader;
    // Real time for the desktop parts; the model's own runs by hand.
    QtScheduler m_time;

    void key(KeySym sym, bool press)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), press ? True : False, CurrentTime);
        XFlush(m_display);
        QThread::msleep(4);
    }
    void chord(std::initializer_list<KeySym> modifiers, KeySym k)
    {
        for (KeySym m : modifiers)
            key(m, true);
        key(k, true);
        key(k, false);
        for (KeySym m : modifiers)
            key(m, false);
        XSync(m_display, False);
    }

    AppModel &model() { return m_harness->model(); }

    // "hover.pick" made here by the engine's own rule, the rest by the fake.
    HoverController::EngineRequest engine()
    {
        return [this](const QString &method, J::Object params, CoreBridge::Reply reply) {
            if (method == u"hover.pick") {
                MethodTable table;
                registerHoverMethods(table);
                const J result = table.find(method)->handler(J(params), CallContext{}).toJ();
                QTimer::singleShot(0, [reply, result] { reply(result, std::nullopt); });
                return;
            }
            model().core().request(method, std::move(params), 240, std::move(reply));
        };
    }

    QString hoverOver(QPoint point, bool accessibility)
    {
        // A reader of its own each time, as readers come and go.
        auto desktop = std::make_unique<PlatformHoverDesktop>(AccessibleReader::create(), ScreenCapture::create(),
                                                              TextRecognizer::create(), PermissionCenter::shared());
        HoverController hover(model(), std::make_unique<OneRoad>(std::move(desktop), accessibility), engine(),
                              &m_time);
        QCursor::setPos(point - QPoint(120, 120));
        QTest::qWait(150);
        hover.configure();
        QTest::qWait(250);
        QCursor::setPos(point);
        if (!QTest::qWaitFor([&] { return hover.card() != nullptr; }, 15000))
            return QString();
        QWidget *card = hover.card();
        // The card never takes the keyboard.
        if (QGuiApplication::focusWindow() == card->windowHandle() || !card->testAttribute(Qt::WA_ShowWithoutActivating))
            return QStringLiteral("(card took the focus)");
        const QString word = hover.cardView()->word();
        hover.stop();
        return word;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_window.setProcessEnvironment(env);
        m_window.start(QStringLiteral(QUIVERA_TEXTWINDOW), {});
        QVERIFY(m_window.waitForStarted());
        while (true) {
            if (!m_window.canReadLine())
                QVERIFY(m_window.waitForReadyRead(15000));
            const QStringList parts = QString::fromUtf8(m_window.readLine()).trimmed().split(QLatin1Char(' '));
            if (parts.value(0) == QLatin1String("ready"))
                break;
            m_points.insert(parts.value(0), QPoint(parts.value(1).toInt(), parts.value(2).toInt()));
        }
        // The window joins the accessibility bus shortly after it shows.
        m_reader = AccessibleReader::create();
        {
            AccessibleReader *reader = m_reader.get();
            QObject context;
            const auto readable = [&] {
                bool done = false;
                bool found = false;
                reader->accessible(m_points.value("wonderful"), &context, [&](std::optional<ScreenWord> word) {
                    found = word.has_value();
                    done = true;
                });
                if (!QTest::qWaitFor([&] { return done; }, 5000))
                    return false;
                return found;
            };
            QVERIFY(QTest::qWaitFor(readable, 20000));
        }
        // The user turns the desktop's accessibility on, as the 系统权限 page offers.
        PermissionCenter::shared().openSettings(PermissionCenter::Kind::accessibility);
        QVERIFY(QTest::qWaitFor([] { return PermissionCenter::shared().snapshot(true).accessibility; }, 5000));
        m_harness = std::make_unique<ModelHarness>();
        m_harness->script("dictionary.lookup",
                          J::Object{{"result", J::Object{{"word", "$params.word"},
                                                         {"entry", J::Object{{"word", "$params.word"},
                                                                             {"translation", "adj. 极好的"}}}}}});
        m_harness->ready();
        model().preferences().setHoverEnabled(true);
        model().preferences().setHoverDelay(200);
    }

    void cleanupTestCase()
    {
        m_harness.reset();
        m_reader.reset();
        m_window.closeWriteChannel();
        m_window.waitForFinished(3000);
        if (m_display)
            XCloseDisplay(m_display);
    }

    void hoverReadsTheWordOverTheAccessibilityBus()
    {
        QCOMPARE(hoverOver(m_points.value("wonderful"), true), QStringLiteral("wonderful"));
    }

    void hoverReadsTheWordFromTheScreen()
    {
        QCOMPARE(hoverOver(m_points.value("wonderful"), false), QStringLiteral("wonderful"));
    }

    void doubleCopyLooksTheClipboardUp()
    {
        model().preferences().setDoubleCopy(true);
        SystemIntegration::Parts parts;
        parts.scheduler = &m_time;
        SystemIntegration hub(model(), std::move(parts));
        hub.configure();
        QGuiApplication::clipboard()->setText(QStringLiteral("serendipity"));
        QTest::qWait(300);
        chord({XK_Control_L}, XK_c);
        QTest::qWait(150);
        chord({XK_Control_L}, XK_c);
        QVERIFY(QTest::qWaitFor([&] { return !m_harness->received(QStringLiteral("text.classify")).isEmpty(); }, 5000));
        QCOMPARE(m_harness->received(QStringLiteral("text.classify")).first()["params"]["text"].text(),
                 QStringLiteral("serendipity"));
        hub.stop();
    }

    // Last: the bar takes the keyboard, and the copy-key watch ignores keys
    // while this application has it.
    void hotKeyOpensTheQuickBarAndTypingLooksUp()
    {
        model().preferences().setHoverEnabled(false);
        QuickLookupController quick(model(), nullptr, {}, &m_time);
        model().showQuickLookup = [&quick] { quick.toggle(); };
        SystemIntegration::Parts parts;
        parts.scheduler = &m_time;
        SystemIntegration hub(model(), std::move(parts));
        hub.configure();
        QCOMPARE(hub.hotKeys().unsupportedMessage(), QString());
        const int before = int(m_harness->received(QStringLiteral("dictionary.lookup")).size());
        chord({XK_Control_L, XK_Alt_L}, XK_f);
        QVERIFY(QTest::qWaitFor([&] { return quick.isVisible(); }, 5000));
        QTest::keyClicks(quick.view()->searchField(), QStringLiteral("run"));
        QVERIFY(QTest::qWaitFor([&] { return quick.view()->body() == 'A'; }, 5000));
        const QList<J> lookups = m_harness->received(QStringLiteral("dictionary.lookup"));
        QCOMPARE(lookups.size(), before + 1);
        QCOMPARE(lookups.last()["params"]["word"].text(), QStringLiteral("run"));
        hub.stop();
        quick.hide();
        model().showQuickLookup = nullptr;
    }
};

QTEST_MAIN(DesktopEndToEndTest)
#include "tst_desktope2e.moc"
