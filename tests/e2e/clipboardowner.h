#pragma once

// What the end-to-end tests paste: the X clipboard owned by the test, as
// the program the user copied from owns it. It is served from a thread of
// its own: the application's paste waits on it while the test itself may be
// waiting on the application over the accessibility bus.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <future>
#include <thread>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Answers paste requests for one fixed text for as long as the object lives. The constructor
// starts the thread and blocks until serve() reports whether it got the selection, so owns() is
// settled before a test can call it. From then on the two threads share only the constant text and
// the atomic stop flag, which the destructor sets before joining.
class ClipboardOwner final
{
public:
    explicit ClipboardOwner(const QString &text) : m_text(text.toUtf8())
    {
        std::promise<bool> owning;
        std::future<bool> owned = owning.get_future();
        m_thread = std::thread([this, owning = std::move(owning)]() mutable { serve(owning); });
        m_owns = owned.get();
    }
    ~ClipboardOwner()
    {
        // The loop sees the flag within about one 20 ms poll, then closes its own connection; an
        // unjoined thread would terminate the program.
        m_stop = true;
        m_thread.join();
    }

    bool owns() const { return m_owns; }

private:
    void serve(std::promise<bool> &owning)
    {
        Display *display = XOpenDisplay(nullptr);
        if (!display) {
            owning.set_value(false);
            return;
        }
        // Never mapped: it only identifies the owner and receives the requests.
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Atom targets = XInternAtom(display, "TARGETS", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom plain = XInternAtom(display, "text/plain;charset=utf-8", False);
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        XSync(display, False);
        // XSetSelectionOwner returns no verdict, so ownership is read back from the server.
        owning.set_value(XGetSelectionOwner(display, clipboard) == window);
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        while (!m_stop) {
            // Checked before polling, because events Xlib has already queued no longer make the
            // socket readable.
            if (!XPending(display)) {
                poll(&connection, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent &request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = request.display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            // None tells the requestor the conversion was refused, and stays so for any target not
            // handled below.
            reply.property = None;
            // Older clients may name no property; the target atom then serves as one.
            const Atom property = request.property == None ? request.target : request.property;
            if (request.target == targets) {
                Atom offered[] = {targets, utf8, plain, XA_STRING};
                // Format 32 makes Xlib read an array of longs, which Atom matches; 4 counts items,
                // not bytes.
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char *>(offered), 4);
                reply.property = property;
            } else if (request.target == utf8 || request.target == plain || request.target == XA_STRING) {
                XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(m_text.constData()), int(m_text.size()));
                reply.property = property;
            }
            // Sent after the property is written, since the requestor reads it on this event.
            XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
            XFlush(display);
        }
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    const QByteArray m_text;
    std::atomic<bool> m_stop = false;
    bool m_owns = false;
    std::thread m_thread;
};
