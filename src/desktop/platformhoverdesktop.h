#pragma once

#include "desktop/hovercontroller.h"
#include "desktop/platform/textrecognizer.h"

#include <memory>

class AccessibleReader;
class PermissionCenter;
class ScreenCapture;

// The hover lookup's view of the real desktop: Qt's pointer, keyboard state
// and screens, and the platform layer's reader, capture, recogniser and
// permission centre.
class PlatformHoverDesktop final : public HoverDesktop
{
public:
    PlatformHoverDesktop(std::unique_ptr<AccessibleReader> reader, std::unique_ptr<ScreenCapture> capture,
                         std::unique_ptr<TextRecognizer> recognizer, PermissionCenter &permissions);
    ~PlatformHoverDesktop() override;

    // The platform layer's own implementations and the shared centre.
    static std::unique_ptr<PlatformHoverDesktop> create();

    QPoint pointer() const override;
    Qt::KeyboardModifiers modifiers() const override;
    bool applicationActive() const override;
    bool accessibilityAllowed() override;
    bool captureAllowed() override;
    QRect screenAt(QPoint point) const override;
    QRect workAreaAt(QPoint point) const override;
    void readAccessible(QPointF point, std::function<void(std::optional<ScreenWord>)> done) override;
    void capture(QRectF rect, std::function<void(std::optional<QImage>)> done) override;
    void recognize(QImage image, QRectF crop, QPointF pointer,
                   std::function<void(std::optional<Recognition>)> done) override;
    void prepare() override;

private:
    std::unique_ptr<AccessibleReader> m_reader;
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<TextRecognizer> m_recognizer;
    PermissionCenter &m_permissions;
    // Replies are delivered only while this object lives.
    std::unique_ptr<QObject> m_context;
};
