#include "windowactivation.h"
#include "x11support.h"

#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace WindowActivation {

namespace {
quint32 currentTime = 0;
}

InputTime::InputTime(quint32 time) : m_previous(currentTime)
{
    currentTime = time;
}

InputTime::~InputTime()
{
    currentTime = m_previous;
}

quint32 InputTime::current()
{
    return currentTime;
}

void activate(QWidget *window, quint32 time)
{
    if (!window || time == 0 || !X11::session())
        return;
    Display *display = X11::display();
    const Window id = Window(window->winId());
    const Atom userTime = XInternAtom(display, "_NET_WM_USER_TIME", False);
    const Atom userTimeWindow = XInternAtom(display, "_NET_WM_USER_TIME_WINDOW", False);
    const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    X11::ErrorTrap trap(display);

    // The toolkit may keep the user time on a small window of its own that
    // the top-level names.
    Window target = id;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, id, userTimeWindow, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32 && count == 1)
        target = *reinterpret_cast<Window *>(data);
    if (data)
        XFree(data);
    // Never older than what the toolkit already set from later events.
    long stamp = long(time);
    data = nullptr;
    if (XGetWindowProperty(display, target, userTime, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32 && count == 1) {
        const quint32 current = quint32(*reinterpret_cast<long *>(data));
        // Server times wrap: later means less than half the range ahead.
        if (qint32(current - time) > 0)
            stamp = long(current);
    }
    if (data)
        XFree(data);
    XChangeProperty(display, target, userTime, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&stamp), 1);

    // Source 1: an application's own request, with the input's time.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = activeWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace WindowActivation
