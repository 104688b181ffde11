#pragma once

// Small Xlib helpers shared by the X11 layers. Main thread only.

#include <QString>

typedef struct _XDisplay Display;

namespace X11 {

// Whether the application runs on an X server (not Wayland, not offscreen).
bool session();
// A connection of the platform layer's own, opened on first use; null when
// there is no X server.
Display *display();

// Catches the X errors of the calls made while it lives, instead of Xlib's
// default handler ending the process. error() syncs first, so every request
// made so far has been answered.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    // The first error's code, 0 when none.
    int error();

private:
    Display *m_display;
    int (*m_previous)(Display *, void *) = nullptr;
};

} // namespace X11
