#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Watches other applications' key presses for the copy key (Ctrl+C, or
// Ctrl+Shift+C as terminals use it) while the double-copy feature is on.
// Only that key is looked at, key repeats are dropped, nothing is logged,
// and presses made while this application is active are ignored.
class CopyKeyWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching; false (and nothing watched) when this desktop cannot.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
    // Empty when the watch works here; else what to tell the user.
    virtual QString unsupportedMessage() const = 0;

    // The X RECORD watch; the Wayland stand-in never starts.
    static std::unique_ptr<CopyKeyWatch> create(QObject *parent = nullptr);

signals:
    // A copy key press; `milliseconds` is its time stamp on the window
    // system's clock (only differences between two of them mean anything).
    void copyPressed(qint64 milliseconds);
};
