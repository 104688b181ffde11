#pragma once

#include <QtGlobal>

class QWidget;

// Giving one of our windows the keyboard when the user asked for it outside
// the application (a global hot key). A window manager that prevents focus
// stealing compares the time of the input that asked for a window with the
// user's last input elsewhere; our hot keys arrive on a connection of their
// own, so the toolkit does not know that time and would offer an older one.
namespace WindowActivation {

// Names the window system's time of the input being acted on while it
// lives (a hot key's press); nests.
class InputTime
{
public:
    explicit InputTime(quint32 time);
    ~InputTime();
    InputTime(const InputTime &) = delete;
    InputTime &operator=(const InputTime &) = delete;

    // The innermost live one's time; 0 when none.
    static quint32 current();

private:
    quint32 m_previous;
};

// After `window` has been shown and mapped: marks it with `time` as its
// user time and asks the window manager to activate it with that time.
// Nothing when `time` is 0 or there is no X server.
void activate(QWidget *window, quint32 time);

} // namespace WindowActivation
