/*
 * Takes a screenshot by asking the desktop portal over D-Bus and decoding the file it names. Each
 * image() call that finds a portal creates a Request, which subscribes to the answer, sends the
 * call and then waits. The portal's Response, a failed call and the portal leaving the bus all
 * lead to finish(), and the first to get there settles the outcome. The requests share the
 * connection and hang under one parent object, while a counter keeps their tokens apart.
 */
#include "portalscreencapture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

const QString noPortalMessage = QStringLiteral("当前桌面（Wayland）没有可用的截图服务（xdg-desktop-portal），无法截图。");
const QString failedMessage = QStringLiteral("桌面的截图服务未能完成截图。");
const QString cancelledMessage = QStringLiteral("已取消截图。");

// A screenshot file is read whole into memory; nothing larger is a screen.
constexpr qint64 maxFileSize = 256 * 1024 * 1024;

CoreFailure failure(const QString &message)
{
    return {QStringLiteral("capture"), message};
}

// `path` must already be canonical, since only the folder is resolved here. The added slash keeps
// /tmp2/a.png from counting as inside /tmp. A folder that does not exist resolves to an empty
// string and holds nothing; the root is refused because it would hold every file.
bool inside(const QString &path, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && root != QLatin1String("/") && path.startsWith(root + QLatin1Char('/'));
}

} // namespace

// The path the portal derives from the caller's bus name and token: ":1.42" with "quivera1" gives
// /org/freedesktop/portal/desktop/request/1_42/quivera1.
QString PortalScreenCapture::requestPath(const QString &uniqueName, const QString &token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

ScreenCapture::Result PortalScreenCapture::readScreenshot(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    // Only a file on this machine is read, nothing is fetched.
    if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return failure(failedMessage);
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    // A regular file only: a pipe or a device would never end.
    if (!info.isFile() || info.size() > maxFileSize)
        return failure(failedMessage);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(failedMessage);
    // The file may have grown since its size was checked. Asking for one byte over the limit tells
    // a file of exactly maxFileSize, which is accepted, from a larger one, without reading the
    // rest.
    const QByteArray bytes = file.read(maxFileSize + 1);
    file.close();
    QImage image;
    if (bytes.size() > maxFileSize || !image.loadFromData(bytes))
        return failure(failedMessage);
    // A picture the portal left in the temporary folder is ours to clear;
    // one it saved anywhere else (the user's pictures) stays.
    const QString real = info.canonicalFilePath();
    // For a link, `real` is the target, which may be a picture kept elsewhere, so links are left
    // alone. This point is reached only after decoding, so a file that could not be read as an
    // image stays too.
    if (!info.isSymLink() && inside(real, QDir::tempPath()))
        QFile::remove(real);
    return image;
}

// One screenshot question to the portal, from the call to its Response.
class PortalScreenCapture::Request final : public QObject
{
    Q_OBJECT
public:
    Request(QDBusConnection bus, QObject *context, Done done)
        : m_bus(std::move(bus)), m_context(context), m_done(std::move(done))
    {
    }

    void begin(const QString &token)
    {
        // Listen before asking, so a quick answer is not missed; only the
        // portal's own answers count.
        listen(requestPath(m_bus.baseService(), token));
        // If the portal leaves the bus after accepting the call, no Response will come; without
        // this the request would wait for ever.
        m_watcher = new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { finish(failure(failedMessage)); });

        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, screenshotInterface,
                                                           QStringLiteral("Screenshot"));
        // The token lets the portal answer on the path already listened to; `interactive` lets the
        // user set up the shot in the portal's dialog, so the answer may take as long as they do.
        const QVariantMap options{{QStringLiteral("handle_token"), token},
                                  {QStringLiteral("interactive"), true},
                                  {QStringLiteral("modal"), true}};
        call << QString() << options;
        auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
            watcher->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            // A good reply carries only the request's path, not the picture, so the request goes
            // on waiting for Response.
            if (reply.isError())
                return finish(failure(failedMessage));
            // Older portals choose their own path.
            if (reply.value().path() != m_path) {
                // Must come before listen(), which overwrites the m_path that unlisten() needs to
                // drop the old subscription.
                unlisten();
                listen(reply.value().path());
            }
        });
    }

public slots:
    // Bound by the text in the SLOT() strings below, so a new name or parameter type must be
    // changed there as well; a mismatch shows only at run time.
    void response(uint code, const QVariantMap &results)
    {
        // 0 is success and 1 is the user cancelling, which gets its own failure code so that
        // callers can tell it from a fault. A success without a uri yields an empty string, which
        // readScreenshot() turns into a failure.
        if (code == 1)
            return finish(CoreFailure{PortalScreenCapture::cancelledCode, cancelledMessage});
        if (code != 0)
            return finish(failure(failedMessage));
        finish(readScreenshot(results.value(QStringLiteral("uri")).toString()));
    }

private:
    void listen(const QString &path)
    {
        m_path = path;
        m_bus.connect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(response(uint, QVariantMap)));
    }
    void unlisten()
    {
        m_bus.disconnect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap)));
    }

    // deleteLater() leaves the object alive until the event loop runs again, so a second ending
    // can still arrive; m_finished keeps `done` to one call. If the context is gone the result is
    // dropped, though the screenshot file has by then been read and perhaps cleared.
    void finish(Result result)
    {
        if (m_finished)
            return;
        m_finished = true;
        unlisten();
        if (m_context)
            m_done(std::move(result));
        deleteLater();
    }

    QDBusConnection m_bus;
    QPointer<QObject> m_context;
    Done m_done;
    QString m_path;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_finished = false;
};

PortalScreenCapture::PortalScreenCapture(QDBusConnection bus) : m_bus(std::move(bus)) {}

PortalScreenCapture::~PortalScreenCapture() = default;

bool PortalScreenCapture::available() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // A portal that is not running still counts if the bus can start it, as the screenshot call
    // will then do. Both questions wait for the bus to reply.
    return m_bus.interface()->isServiceRegistered(portalService).value()
           || m_bus.interface()->activatableServiceNames().value().contains(portalService);
}

QString PortalScreenCapture::unsupportedMessage() const
{
    return available() ? QString() : noPortalMessage;
}

// The area and the scale are ignored: the caller gets the whole picture as the portal saved it.
void PortalScreenCapture::image(QRectF, QObject *context, Done done, qreal)
{
    if (!available()) {
        // Deferred so that `done` does not run inside image(), just as with an answer from the
        // portal.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(failure(noPortalMessage)); });
        return;
    }
    // Owned by the portal's answer: it removes itself when done, or with
    // the bus watcher when the portal goes away.
    auto *request = new Request(m_bus, context, std::move(done));
    // Destroying m_requests also destroys requests still waiting, and their `done` is then not
    // called.
    request->setParent(&m_requests);
    // A fresh number for each request gives each its own path, so the answer to one does not reach
    // another that is still open.
    request->begin(QStringLiteral("quivera%1").arg(++m_tokens));
}

#include "portalscreencapture.moc"
