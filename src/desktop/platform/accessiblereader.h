#pragma once

#include "screentext.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

// The English word under a point, read through the desktop's accessibility
// bus (AT-SPI2). Every bus call runs on one worker thread of the reader's
// own under a total time budget per reading, so a dead or slow application
// never stalls the caller.
class AccessibleReader
{
public:
    using Done = std::function<void(std::optional<ScreenWord>)>;

    virtual ~AccessibleReader() = default;

    // Asks for the English word at `point` (global coordinates). `done` runs
    // later on the thread that created the reader (its event loop), never inside
    // this call, and not at all once `context` is gone. A request that has
    // not started when a newer one arrives is answered with nothing, unread.
    // Password fields are never read; every failure answers nothing.
    virtual void accessible(QPointF point, QObject *context, Done done) = 0;

    // The AT-SPI reader. It starts its worker on first use.
    static std::unique_ptr<AccessibleReader> create();
};
