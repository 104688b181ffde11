#pragma once

#include "base/corefailure.h"

#include <QImage>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <variant>

// Pictures of the screen, kept in memory only.
class ScreenCapture
{
public:
    using Result = std::variant<QImage, CoreFailure>;
    using Done = std::function<void(Result)>;

    virtual ~ScreenCapture() = default;

    // Captures `rect` (global coordinates), clipped to the screen that holds
    // its centre, at `scale` times its size in pixels (smoothly scaled). The
    // pointer is not in the picture; this application's own windows are, so
    // hide them first. `done` runs later on the calling thread, never inside
    // this call, and not at all once `context` is gone. Failures are
    // CoreFailure "capture": "未找到要截取的屏幕。", "截图范围为空。", or the
    // message of a desktop that cannot capture.
    virtual void image(QRectF rect, QObject *context, Done done, qreal scale = 2) = 0;

    // Empty when this desktop can capture; else what to tell the user.
    virtual QString unsupportedMessage() const = 0;

    // True where the user picks the region in the desktop's own screenshot
    // dialog (the portal on Wayland): image() then ignores the rectangle and
    // answers the chosen picture whole, or a failure of code "cancelled"
    // when the user gave up.
    virtual bool choosesRegion() const { return false; }

    // Whether this is a Wayland session (also when running through XWayland).
    static bool waylandSession();

    // The X11 root-window capture; in a Wayland session the desktop
    // portal's screenshot.
    static std::unique_ptr<ScreenCapture> create();
};
