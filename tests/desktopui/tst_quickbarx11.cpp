// The quick-lookup bar under a window manager that guards the focus
// (openbox), on an X server of its own: raised by the global hot key while
// another client has the keyboard, it gets the keyboard; a click in another
// client's window that does not take the keyboard hides it all the same.

#include "modelharness.h"

#include "desktop/hovercontroller.h"
#include "desktop/platform/copykeywatch.h"
#include "desktop/platform/hotkeyregistrar.h"
#include "desktop/quicklookupcontroller.h"
#include "desktop/screenshotcapture.h"
#include "desktop/systemintegration.h"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

class QuickBarX11Test : public QObject
{
    Q_OBJECT

    // The other client: its own connection, its windows, and the fake input.
    Display *m_display = nullptr;
    Window m_typing = 0;  // takes the keyboard when clicked
    Window m_passive = 0; // never takes the keyboard
    QtScheduler m_time;

    Window makeWindow(QRect rect, bool input)
    {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), rect.x(), rect.y(),
                                                  unsigned(rect.width()), unsigned(rect.height()), 0, 0, 0xffffff);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = input ? True : False;
        XSetWMHints(m_display, window, &hints);
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = rect.x();
        size.y = rect.y();
        size.width = rect.width();
        size.height = rect.height();
        XSetWMNormalHints(m_display, window, &size);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }

    // What a real application does on each input: it marks its window with
    // the time, here the server's time now.
    unsigned long markUserTime(Window window)
    {
        XSelectInput(m_display, window, PropertyChangeMask);
        const Atom stamp = XInternAtom(m_display, "QUIVERA_TEST_STAMP", False);
        XChangeProperty(m_display, window, stamp, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
        XEvent event;
        do
            XWindowEvent(m_display, window, PropertyChangeMask, &event);
        while (event.xproperty.atom != stamp);
        const long time = long(event.xproperty.time);
        XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&time), 1);
        XSync(m_display, False);
        return (unsigned long)time;
    }

    unsigned long cardinal(Window window, const char *name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0, value = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1, False, AnyPropertyType,
                               &type, &format, &count, &after, &data)
                == Success
            && data && format == 32 && count == 1)
            value = *reinterpret_cast<unsigned long *>(data);
        if (data)
            XFree(data);
        return value;
    }

    // The user time the bar carries (on the toolkit's user-time window when
    // it names one).
    unsigned long barUserTime(QuickLookupController &quick)
    {
        const Window bar = Window(quick.panel()->winId());
        const Window holder = cardinal(bar, "_NET_WM_USER_TIME_WINDOW");
        return cardinal(holder ? holder : bar, "_NET_WM_USER_TIME");
    }

    QPoint centre(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), attributes.width / 2,
                              attributes.height / 2, &x, &y, &child);
        return {x, y};
    }

    bool viewable(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

    Window activeWindow()
    {
        const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        Window window = 0;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), active, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data)
                == Success
            && data && count == 1)
            window = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        return window;
    }

    void click(QPoint point)
    {
        XTestFakeMotionEvent(m_display, -1, point.x(), point.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    void hotKey()
    {
        const auto key = [&](KeySym sym, bool press) {
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), press ? True : False, CurrentTime);
            XFlush(m_display);
            QThread::msleep(4);
        };
        key(XK_Control_L, true);
        key(XK_Alt_L, true);
        key(XK_f, true);
        key(XK_f, false);
        key(XK_Alt_L, false);
        key(XK_Control_L, false);
        XSync(m_display, False);
    }

    static bool barHasKeyboard(QuickLookupController &quick)
    {
        return quick.isVisible() && QGuiApplication::focusWindow() == quick.panel()->windowHandle();
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        // The window manager is up (it may start slowly on a busy machine).
        QVERIFY(QTest::qWaitFor([&] { return cardinal(DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK") != 0; },
                                20000));
        // Below the bar's place (the top centre), side by side.
        m_typing = makeWindow(QRect(40, 620, 260, 200), true);
        m_passive = makeWindow(QRect(420, 620, 260, 200), false);
        // A map request made while the window manager was still starting may
        // be lost: ask again until both show.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (Window window : {m_typing, m_passive}) {
                    if (!viewable(window))
                        XMapWindow(m_display, window);
                }
                XSync(m_display, False);
                QTest::qWait(100);
                return viewable(m_typing) && viewable(m_passive);
            },
            20000));
        QTest::qWait(200);
    }

    void cleanupTestCase()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void hotKeyGivesTheBarTheKeyboardAndOutsideClicksHideIt()
    {
        // The other client has the keyboard, from a click made after anything
        // this application did.
        click(centre(m_typing));
        QVERIFY(QTest::qWaitFor([&] { return activeWindow() == m_typing; }, 10000));
        QTest::qWait(100);
        const unsigned long typed = markUserTime(m_typing);

        ModelHarness harness;
        AppModel &model = harness.ready();
        QuickLookupController quick(model, nullptr, {}, &m_time);
        model.showQuickLookup = [&quick] { quick.toggle(); };
        SystemIntegration::Parts parts;
        parts.scheduler = &m_time;
        SystemIntegration hub(model, std::move(parts));
        hub.configure();
        QCOMPARE(hub.hotKeys().unsupportedMessage(), QString());

        hotKey();
        QVERIFY(QTest::qWaitFor([&] { return barHasKeyboard(quick); }, 10000));
        QVERIFY(activeWindow() != m_typing);
        // The bar carries the hot key's time, later than the other client's
        // last input, so a window manager that guards the focus lets it have it.
        QVERIFY(QTest::qWaitFor([&] { return barUserTime(quick) > typed; }, 2000));

        // A click inside the bar keeps it.
        click(quick.panel()->frameGeometry().center());
        QTest::qWait(300);
        QVERIFY(quick.isVisible());

        // The window that never takes the keyboard: the bar keeps it, and
        // only the click tells that the user went elsewhere.
        click(centre(m_passive));
        QVERIFY(QTest::qWaitFor([&] { return !quick.isVisible(); }, 10000));
        QVERIFY(!quick.monitoring());

        // Again from a click in the other client, which took the keyboard.
        click(centre(m_typing));
        QVERIFY(QTest::qWaitFor([&] { return activeWindow() == m_typing; }, 10000));
        QTest::qWait(100);
        markUserTime(m_typing);
        hotKey();
        QVERIFY(QTest::qWaitFor([&] { return barHasKeyboard(quick); }, 10000));
        hub.stop();
        quick.hide();
        model.showQuickLookup = nullptr;
    }
};

QTEST_MAIN(QuickBarX11Test)
#include "tst_quickbarx11.moc"
