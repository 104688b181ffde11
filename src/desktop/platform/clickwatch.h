#pragma once

#include <QObject>

#include <memory>

// Tells when a pointer button goes down anywhere on the desktop, in any
// application, while it runs; a floating window uses it to close on a click
// outside it. Only that a click happened is seen: no place, no window, and
// nothing is kept. Scroll-wheel steps are not clicks.
class ClickWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching; false (and nothing watched) when this desktop cannot.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;

    // XInput2 raw button presses on the X server; elsewhere it never starts.
    static std::unique_ptr<ClickWatch> create(QObject *parent = nullptr);

signals:
    // A button went down. Delivered from the window system's event handling:
    // connect queued when the receiver looks at windows.
    void pressed();
};
