/*
 * Connects the page's request signals to handlers that refuse at once, without asking the user.
 * Each connection ends when the page or `context` is destroyed, whichever goes first.
 */
#include "ui/kit/webpagepolicy.h"

#include <QAuthenticator>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineRegisterProtocolHandlerRequest>

void WebPagePolicy::refuseRequests(QWebEnginePage *page, QObject *context)
{
    QObject::connect(page, &QWebEnginePage::certificateError, context, [](const QWebEngineCertificateError &error) {
        // The signal hands over a const reference and rejecting is not a const call, so a copy is
        // made; it shares its state with the original and refuses the same error.
        QWebEngineCertificateError refused = error;
        refused.rejectCertificate();
    });
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, context,
                     [page](const QUrl &origin, QWebEnginePage::Feature feature) {
                         // The answer goes back through the page, for exactly the origin and
                         // feature that were asked about.
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    // This request arrives by value, so it can be rejected directly.
    QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, context,
                     [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::fullScreenRequested, context,
                     [](QWebEngineFullScreenRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, context,
                     [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    // An empty authenticator cancels the request.
    QObject::connect(page, &QWebEnginePage::authenticationRequired, context,
                     [](const QUrl &, QAuthenticator *authenticator) { *authenticator = QAuthenticator(); });
    // Proxy credentials have a signal of their own, with the proxy's host as an extra argument;
    // refusing the site's request alone would leave these unanswered.
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, context,
                     [](const QUrl &, QAuthenticator *authenticator, const QString &) {
                         *authenticator = QAuthenticator();
                     });
}
