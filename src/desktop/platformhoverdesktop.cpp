/*
 * Gives hover reading its view of the desktop: pointer, modifiers, screens, accessible text,
 * captures and recognition. It mostly forwards to the reader, capture, recogniser and permission
 * objects handed to the constructor, and create() wires up the platform's own. Asynchronous
 * requests are made with m_context, an object owned here, as their context, so their life is tied
 * to this one. Failures reach the caller as an empty optional, without the reason.
 */
#include "desktop/platformhoverdesktop.h"

#include "desktop/platform/accessiblereader.h"
#include "desktop/platform/permissioncenter.h"
#include "desktop/platform/screencapture.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

PlatformHoverDesktop::PlatformHoverDesktop(std::unique_ptr<AccessibleReader> reader, std::unique_ptr<ScreenCapture> capture,
                                           std::unique_ptr<TextRecognizer> recognizer, PermissionCenter &permissions)
    : m_reader(std::move(reader))
    , m_capture(std::move(capture))
    , m_recognizer(std::move(recognizer))
    , m_permissions(permissions)
    , m_context(std::make_unique<QObject>())
{
}

// Defined here, where the owned types are complete, as unique_ptr needs that to delete them.
PlatformHoverDesktop::~PlatformHoverDesktop() = default;

std::unique_ptr<PlatformHoverDesktop> PlatformHoverDesktop::create()
{
    return std::make_unique<PlatformHoverDesktop>(AccessibleReader::create(), ScreenCapture::create(),
                                                  TextRecognizer::create(), PermissionCenter::shared());
}

QPoint PlatformHoverDesktop::pointer() const
{
    return QCursor::pos();
}

Qt::KeyboardModifiers PlatformHoverDesktop::modifiers() const
{
    // Asks the window system for the keys held now; keyboardModifiers() would only reflect the
    // last event this application received, which is stale while another one has the keyboard.
    return QGuiApplication::queryKeyboardModifiers();
}

bool PlatformHoverDesktop::applicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool PlatformHoverDesktop::accessibilityAllowed()
{
    return m_permissions.snapshot(false).accessibility;
}

bool PlatformHoverDesktop::captureAllowed()
{
    // A capture that asks the user for the region (the portal's dialog)
    // cannot serve the hover.
    return !m_capture->choosesRegion() && m_permissions.snapshot(false).screen;
}

QRect PlatformHoverDesktop::screenAt(QPoint point) const
{
    const QScreen *screen = QGuiApplication::screenAt(point);
    // A point outside every screen gives an empty rectangle, here and in workAreaAt().
    return screen ? screen->geometry() : QRect();
}

QRect PlatformHoverDesktop::workAreaAt(QPoint point) const
{
    const QScreen *screen = QGuiApplication::screenAt(point);
    // Unlike screenAt(), this leaves out the space that panels and docks reserve.
    return screen ? screen->availableGeometry() : QRect();
}

void PlatformHoverDesktop::readAccessible(QPointF point, std::function<void(std::optional<ScreenWord>)> done)
{
    m_reader->accessible(point, m_context.get(), std::move(done));
}

void PlatformHoverDesktop::capture(QRectF rect, std::function<void(std::optional<QImage>)> done)
{
    m_capture->image(rect, m_context.get(), [done = std::move(done)](ScreenCapture::Result result) {
        // The result is the lambda's own copy, so the image can be moved on to the caller.
        if (QImage *image = std::get_if<QImage>(&result))
            done(std::move(*image));
        else
            done(std::nullopt);
    });
}

void PlatformHoverDesktop::prepare()
{
    // Language data is not loaded when no capture could supply an image. The language must match
    // the one recognize() asks for, or the preparation would not help the first request.
    if (captureAllowed())
        m_recognizer->prepare(TextRecognizer::Languages::English);
}

void PlatformHoverDesktop::recognize(QImage image, QRectF crop, QPointF pointer,
                                     std::function<void(std::optional<Recognition>)> done)
{
    // Passing a pointer makes the recogniser return words with their boxes, and `crop` places
    // those boxes on the screen.
    m_recognizer->recognize(std::move(image), crop, pointer, TextRecognizer::Languages::English, m_context.get(),
                            [done = std::move(done)](TextRecognizer::Result result) {
                                if (Recognition *recognition = std::get_if<Recognition>(&result))
                                    done(std::move(*recognition));
                                else
                                    done(std::nullopt);
                            });
}
