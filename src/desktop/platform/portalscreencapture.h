#pragma once

#include "screencapture.h"

#include <QDBusConnection>

// Screen pictures through the desktop portal's screenshot dialog
// (org.freedesktop.portal.Screenshot), the way on Wayland: the user picks
// the region in the desktop's own dialog, so image() ignores its rectangle
// and scale and answers the chosen picture as it is. The portal's file is
// read into memory (only a local file) and removed when the portal left it
// in the temporary folder.
class PortalScreenCapture final : public ScreenCapture
{
public:
    // The failure code of a screenshot the user cancelled.
    static inline const QString cancelledCode = QStringLiteral("cancelled");

    explicit PortalScreenCapture(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalScreenCapture() override;

    void image(QRectF rect, QObject *context, Done done, qreal scale = 2) override;
    QString unsupportedMessage() const override;
    bool choosesRegion() const override { return true; }

    // The object path of the portal's answer to the request `token` made on
    // the connection `uniqueName`.
    static QString requestPath(const QString &uniqueName, const QString &token);
    // The picture at the portal's `uri`; a failure for anything but a
    // readable local image file.
    static Result readScreenshot(const QString &uri);

private:
    class Request;
    bool available() const;

    QDBusConnection m_bus;
    QObject m_requests;
    int m_tokens = 0;
};
