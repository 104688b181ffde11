/*
 * Provides the shared X connection and a trap for X errors. While an ErrorTrap lives,
 * recordError() stands in for Xlib's handler and keeps the first code in a global. Nested traps
 * share that code, which only the outermost one clears, and must end in reverse order.
 */
#include "x11support.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace X11 {

namespace {

int trappedError = 0;
int trapDepth = 0;

int recordError(Display *, XErrorEvent *event)
{
    if (trappedError == 0)
        trappedError = event->error_code;
    return 0;
}

} // namespace

bool session()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    return display() != nullptr;
}

Display *display()
{
    static Display *connection = [] {
        Display *d = XOpenDisplay(nullptr);
        return d;
    }();
    return connection;
}

ErrorTrap::ErrorTrap(Display *display)
    : m_display(display)
{
    if (trapDepth++ == 0)
        trappedError = 0;
    // Errors of earlier requests still reach the previous handler this way.
    XSync(m_display, False);
    m_previous = reinterpret_cast<int (*)(Display *, void *)>(XSetErrorHandler(recordError));
}

ErrorTrap::~ErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
    --trapDepth;
}

int ErrorTrap::error()
{
    XSync(m_display, False);
    return trappedError;
}

} // namespace X11
