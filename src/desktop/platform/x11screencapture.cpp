/*
 * Captures a part of the screen as a QImage. ScreenCapture::create() picks the portal on a Wayland
 * session and the X11 class otherwise. In the X11 class, image() calls X11Capture::grab(), which
 * clips the rectangle, reads the root window's pixels, has toImage() convert them and scales the
 * outcome to the requested size. Failures come back in the same Result as a CoreFailure "capture"
 * with a message to show.
 */
#include "portalscreencapture.h"
#include "screencapture.h"
#include "x11support.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace {

CoreFailure captureFailure(const QString &message)
{
    return {QStringLiteral("capture"), message};
}

// Position of a channel's lowest bit and its width, from a visual's mask.
struct Channel
{
    int shift = 0;
    int bits = 0;
    // A 16-bit visual's green mask 0x07e0 gives shift 5 and 6 bits. An empty mask needs its own
    // case, as countr_zero(0) is the full width of the type and no valid shift.
    explicit Channel(unsigned long mask)
        : shift(mask ? std::countr_zero(mask) : 0)
        , bits(std::popcount(mask))
    {
    }
    int value(unsigned long pixel, unsigned long mask) const
    {
        if (bits == 0)
            return 0;
        const unsigned long raw = (pixel & mask) >> shift;
        // Wide channels lose their low bits (10-bit 1023 >> 2 = 255); narrow ones are stretched to
        // the full range (5-bit 31 gives 255, and 16 gives 16 * 255 / 31 = 131).
        return bits >= 8 ? int(raw >> (bits - 8)) : int(raw * 255 / ((1ul << bits) - 1));
    }
};

QImage toImage(XImage *ximage)
{
    QImage image(ximage->width, ximage->height, QImage::Format_RGB32);
    // This layout is how a little-endian machine stores Format_RGB32, so no pixel needs
    // converting. Rows are copied one by one because the two images may pad their lines
    // differently.
    const bool direct = ximage->bits_per_pixel == 32 && ximage->red_mask == 0xff0000 && ximage->green_mask == 0xff00
                        && ximage->blue_mask == 0xff && ximage->byte_order == LSBFirst;
    if (direct) {
        for (int y = 0; y < ximage->height; ++y)
            std::memcpy(image.scanLine(y), ximage->data + qsizetype(y) * ximage->bytes_per_line, size_t(ximage->width) * 4);
        return image;
    }
    const Channel red(ximage->red_mask), green(ximage->green_mask), blue(ximage->blue_mask);
    for (int y = 0; y < ximage->height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < ximage->width; ++x) {
            // XGetPixel() takes care of the image's byte order and pixel size, so this slower path
            // serves the other layouts.
            const unsigned long pixel = XGetPixel(ximage, x, y);
            line[x] = qRgb(red.value(pixel, ximage->red_mask), green.value(pixel, ximage->green_mask),
                           blue.value(pixel, ximage->blue_mask));
        }
    }
    return image;
}

} // namespace

namespace X11Capture {

// Grabs `rect` (global logical coordinates) synchronously.
ScreenCapture::Result grab(const QRectF &rect, qreal scale)
{
    // The centre decides the screen; a rectangle reaching onto a second one is cut to the first
    // below.
    QScreen *screen = QGuiApplication::screenAt(rect.center().toPoint());
    if (!screen)
        return captureFailure(QStringLiteral("未找到要截取的屏幕。"));
    const QRectF area = rect.intersected(QRectF(screen->geometry()));
    if (area.isEmpty())
        return captureFailure(QStringLiteral("截图范围为空。"));
    Display *display = X11::display();
    if (!display)
        return captureFailure(QStringLiteral("无法连接到 X 服务器，不能截取屏幕。"));

    // Logical → device pixels of the X screen.
    const qreal ratio = screen->devicePixelRatio();
    const QPointF origin = QPointF(screen->geometry().topLeft()) * ratio;
    const QRectF local = area.translated(-QPointF(screen->geometry().topLeft()));
    // toAlignedRect() rounds outwards so that partly covered pixels are included: at ratio 1.5, a
    // span from 10 to 15 becomes 15 to 22.5 and is read as 15 to 23.
    const QRect device = QRectF(origin + local.topLeft() * ratio, local.size() * ratio).toAlignedRect();
    const int rootWidth = DisplayWidth(display, DefaultScreen(display));
    const int rootHeight = DisplayHeight(display, DefaultScreen(display));
    // XGetImage() on the root window fails with BadMatch if the rectangle reaches outside it.
    const QRect pixels = device.intersected(QRect(0, 0, rootWidth, rootHeight));
    if (pixels.isEmpty())
        return captureFailure(QStringLiteral("截图范围为空。"));

    XImage *ximage = nullptr;
    {
        X11::ErrorTrap trap(display);
        ximage = XGetImage(display, DefaultRootWindow(display), pixels.x(), pixels.y(), unsigned(pixels.width()),
                           unsigned(pixels.height()), AllPlanes, ZPixmap);
        // An error caught during the call makes the picture unusable, so it is dropped and handled
        // like a null result.
        if (trap.error() != 0 && ximage) {
            XDestroyImage(ximage);
            ximage = nullptr;
        }
    }
    if (!ximage)
        return captureFailure(QStringLiteral("未能截取屏幕。"));
    QImage image = toImage(ximage);
    XDestroyImage(ximage);

    // The result's size follows the logical area and `scale`, not the screen's ratio: an area 100
    // wide at ratio 1.5 is read as 150 pixels and, for scale 2, enlarged to 200.
    const QSize size(int(area.width() * scale), int(area.height() * scale));
    if (size.isEmpty())
        return captureFailure(QStringLiteral("截图范围为空。"));
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace X11Capture

namespace {

const QString waylandMessage = QStringLiteral("当前桌面不允许直接截取屏幕（Wayland），请在 X11 会话中使用图片取词。");

class X11ScreenCapture final : public ScreenCapture
{
public:
    void image(QRectF rect, QObject *context, Done done, qreal scale) override
    {
        Result result = X11::session() ? X11Capture::grab(rect, scale) : Result(captureFailure(waylandMessage));
        // The grab is already done, but the answer waits for the event loop, so `done` never runs
        // inside image(), and not at all if `context` is destroyed first.
        QTimer::singleShot(0, context, [done = std::move(done), result = std::move(result)] { done(result); });
    }
    QString unsupportedMessage() const override { return X11::session() ? QString() : waylandMessage; }
};

} // namespace

bool ScreenCapture::waylandSession()
{
    // Either sign is enough: under XWayland the Qt platform is "xcb" although the session is a
    // Wayland one.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
           || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

std::unique_ptr<ScreenCapture> ScreenCapture::create()
{
    if (waylandSession())
        return std::make_unique<PortalScreenCapture>();
    return std::make_unique<X11ScreenCapture>();
}
