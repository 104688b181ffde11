/*
 * Reports mouse button presses made anywhere on the X screen through the pressed() signal. start()
 * opens a private connection, selects raw presses on the root window and puts a socket notifier on
 * the connection; drain() then empties the event queue whenever the socket turns readable.
 * m_display doubles as the running flag, so a second start() changes nothing and stop() makes a
 * new start() possible.
 */
#include "clickwatch.h"
#include "x11support.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

// Raw button presses from the X server (XInput 2.1 and later deliver them
// to every client that selects them on the root window, whoever holds a
// grab), read on a connection of the watch's own.
class X11ClickWatch final : public ClickWatch
{
public:
    using ClickWatch::ClickWatch;
    ~X11ClickWatch() override { stop(); }

    bool start() override
    {
        if (m_display)
            return true;
        if (!X11::session())
            return false;
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        int event = 0, error = 0;
        int major = 2, minor = 1;
        // XIQueryVersion() writes the server's own version back into major and minor, so a server
        // with 2.0 is turned away here while 2.1 and later pass.
        if (!XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error)
            || XIQueryVersion(m_display, &major, &minor) != Success || (major == 2 && minor < 1)) {
            stop();
            return false;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        XFlush(m_display);
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        return true;
    }

    void stop() override
    {
        // The notifier goes first, because XCloseDisplay() closes the descriptor it watches.
        delete m_notifier;
        m_notifier = nullptr;
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }

    bool running() const override { return m_display != nullptr; }

private:
    void drain()
    {
        bool clicked = false;
        while (m_display && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie *cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
                continue;
            if (cookie->evtype == XI_RawButtonPress) {
                // Buttons 4 to 7 are the wheel's steps.
                const int button = static_cast<XIRawEvent *>(cookie->data)->detail;
                // One real button in the batch is enough: button 1 or 8 sets the flag, and a wheel
                // step (5, say) leaves it as it was.
                clicked = clicked || button < 4 || button > 7;
            }
            XFreeEventData(m_display, cookie);
        }
        // Emitted once per batch and after the loop, so no slot runs while events are still being
        // read.
        if (clicked)
            emit pressed();
    }

    Display *m_display = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    int m_opcode = 0;
};

} // namespace

std::unique_ptr<ClickWatch> ClickWatch::create(QObject *parent)
{
    return std::make_unique<X11ClickWatch>(parent);
}
