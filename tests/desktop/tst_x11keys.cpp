// Global hot keys and the copy-key watch on a real X server, driven by XTest
// key events.

#include "base/nativeshortcut.h"
#include "desktop/platform/copykeywatch.h"
#include "desktop/platform/hotkeyregistrar.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr quint32 ctrlAlt = NativeShortcut::control | NativeShortcut::option;

} // namespace

class TestX11Keys : public QObject
{
    Q_OBJECT

    Display *m_display = nullptr; // the "user": sends keys, holds grabs of another application

    void key(KeySym sym, bool press)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), press ? True : False, CurrentTime);
        XFlush(m_display);
        // A person's keys are milliseconds apart; a release and a press in
        // the same millisecond are the server's key repeat.
        QThread::msleep(4);
    }
    // Presses the modifiers, taps each key, and releases the modifiers.
    void chord(std::initializer_list<KeySym> modifiers, std::initializer_list<KeySym> keys)
    {
        for (KeySym m : modifiers)
            key(m, true);
        for (KeySym k : keys) {
            key(k, true);
            key(k, false);
        }
        for (KeySym m : modifiers)
            key(m, false);
        XSync(m_display, False);
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        int event = 0, error = 0, major = 0, minor = 0;
        QVERIFY(XTestQueryExtension(m_display, &event, &error, &major, &minor));
    }
    void cleanupTestCase()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void keysymsOfStoredKeyCodes()
    {
        // The stored defaults (US-layout codes) and recorded keysyms.
        QCOMPARE(HotKeyRegistrar::keysymFor(3), quint32(XK_f));
        QCOMPARE(HotKeyRegistrar::keysymFor(2), quint32(XK_d));
        QCOMPARE(HotKeyRegistrar::keysymFor(1), quint32(XK_s));
        QCOMPARE(HotKeyRegistrar::keysymFor(8), quint32(XK_c));
        QCOMPARE(HotKeyRegistrar::keysymFor(10), 0u);
        QCOMPARE(HotKeyRegistrar::keysymFor(XK_space), quint32(XK_space));
        QCOMPARE(HotKeyRegistrar::keysymFor(XK_F5), quint32(XK_F5));
    }

    void grabbedKeyArrives()
    {
        auto registrar = HotKeyRegistrar::create();
        QVERIFY(registrar->unsupportedMessage().isEmpty());
        QSignalSpy pressed(registrar.get(), &HotKeyRegistrar::pressed);
        QCOMPARE(registrar->registerKey(1, 3, ctrlAlt), HotKeyRegistrar::Result::Registered);
        QCOMPARE(registrar->registerKey(3, XK_F5, NativeShortcut::shift), HotKeyRegistrar::Result::Registered);

        chord({XK_Control_L, XK_Alt_L}, {XK_f});
        QVERIFY(pressed.wait(3000));
        QCOMPARE(pressed.at(0).at(0).toUInt(), 1u);
        QVERIFY(pressed.at(0).at(1).toUInt() != 0); // the press's server time

        // The same with Caps Lock and Num Lock on.
        chord({}, {XK_Caps_Lock, XK_Num_Lock});
        chord({XK_Shift_L}, {XK_F5});
        QVERIFY(QTest::qWaitFor([&] { return pressed.size() == 2; }, 3000));
        QCOMPARE(pressed.at(1).at(0).toUInt(), 3u);
        chord({}, {XK_Caps_Lock, XK_Num_Lock});

        // Extra modifiers or a missing one: not ours.
        chord({XK_Control_L}, {XK_f});
        chord({XK_Control_L, XK_Alt_L, XK_Shift_L}, {XK_f});
        // Unregistered: gone; the other key stays.
        registrar->unregisterKey(1);
        chord({XK_Control_L, XK_Alt_L}, {XK_f});
        chord({XK_Shift_L}, {XK_F5});
        QVERIFY(QTest::qWaitFor([&] { return pressed.size() == 3; }, 3000));
        QTest::qWait(200);
        QCOMPARE(pressed.size(), 3);
        QCOMPARE(pressed.at(2).at(0).toUInt(), 3u);
    }

    void takenKeyIsReportedAndLeavesOthersWorking()
    {
        // Another application holds Ctrl+Alt+D.
        const KeyCode d = XKeysymToKeycode(m_display, XK_d);
        XGrabKey(m_display, d, ControlMask | Mod1Mask, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);

        auto registrar = HotKeyRegistrar::create();
        QSignalSpy pressed(registrar.get(), &HotKeyRegistrar::pressed);
        QCOMPARE(registrar->registerKey(2, 2, ctrlAlt), HotKeyRegistrar::Result::Taken);
        QCOMPARE(registrar->registerKey(1, 3, ctrlAlt), HotKeyRegistrar::Result::Registered);
        QCOMPARE(registrar->registerKey(4, 0xffffff, ctrlAlt), HotKeyRegistrar::Result::BadKey);
        chord({XK_Control_L, XK_Alt_L}, {XK_d, XK_f});
        QVERIFY(pressed.wait(3000));
        QTest::qWait(200);
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed.at(0).at(0).toUInt(), 1u);

        // Once the other application lets go, the key can be had.
        XUngrabKey(m_display, d, ControlMask | Mod1Mask, DefaultRootWindow(m_display));
        XSync(m_display, False);
        QCOMPARE(registrar->registerKey(2, 2, ctrlAlt), HotKeyRegistrar::Result::Registered);
        registrar->unregisterAll();
        // And after unregisterAll another client can grab it again.
        static int grabError = 0;
        grabError = 0;
        XSetErrorHandler([](Display *, XErrorEvent *e) {
            grabError = e->error_code;
            return 0;
        });
        XGrabKey(m_display, d, ControlMask | Mod1Mask, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        XUngrabKey(m_display, d, ControlMask | Mod1Mask, DefaultRootWindow(m_display));
        XSync(m_display, False);
        XSetErrorHandler(nullptr);
        QCOMPARE(grabError, 0);
    }

    void doubleCopyThroughTheWatch()
    {
        auto watch = CopyKeyWatch::create();
        QVERIFY2(watch->unsupportedMessage().isEmpty(), qPrintable(watch->unsupportedMessage()));
        QSignalSpy copies(watch.get(), &CopyKeyWatch::copyPressed);
        // Not running: nothing is recorded.
        chord({XK_Control_L}, {XK_c});
        QVERIFY(watch->start());
        QVERIFY(watch->running());

        chord({XK_Control_L}, {XK_c, XK_c});
        QVERIFY(QTest::qWaitFor([&] { return copies.size() == 2; }, 10000));
        QVERIFY(copies.at(1).at(0).toLongLong() >= copies.at(0).at(0).toLongLong());

        // Not the copy key: C alone, Ctrl+Alt+C, Ctrl+X; terminals' Ctrl+Shift+C is.
        chord({}, {XK_c});
        chord({XK_Control_L, XK_Alt_L}, {XK_c});
        chord({XK_Control_L}, {XK_x});
        chord({XK_Control_R, XK_Shift_L}, {XK_c});
        QVERIFY(QTest::qWaitFor([&] { return copies.size() == 3; }, 10000));

        // A held key repeating (presses without a release) counts once.
        key(XK_Control_L, true);
        key(XK_c, true);
        key(XK_c, true);
        key(XK_c, true);
        key(XK_c, false);
        key(XK_Control_L, false);
        XSync(m_display, False);
        QVERIFY(QTest::qWaitFor([&] { return copies.size() == 4; }, 10000));
        QTest::qWait(200);
        QCOMPARE(copies.size(), 4);

        watch->stop();
        QVERIFY(!watch->running());
        chord({XK_Control_L}, {XK_c});
        QTest::qWait(200);
        QCOMPARE(copies.size(), 4);
        // And again.
        QVERIFY(watch->start());
        chord({XK_Control_L}, {XK_c});
        QVERIFY(QTest::qWaitFor([&] { return copies.size() == 5; }, 10000));

        // Our own window active: its keys are its own business.
        {
            QWidget own;
            own.resize(200, 100);
            own.show();
            own.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&own));
            chord({XK_Control_L}, {XK_c});
            QTest::qWait(200);
            QCOMPARE(copies.size(), 5);
        }

    }
};

QTEST_MAIN(TestX11Keys)
#include "tst_x11keys.moc"
