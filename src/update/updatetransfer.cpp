/*
 * Fetches one address into memory or into a new file and reports the outcome once. start() opens
 * the destination, starts the timers and calls send(); a redirect leads from endsAtHeaders() back
 * to send(), which checks the new address before requesting it. Body data passes through onData(),
 * which holds it to the size limit. Success, failure, deadline and cancelling all end in finish(),
 * where the first result wins. An object serves one transfer, since m_finished is never reset.
 */
#include "update/updatetransfer.h"

#include "base/apppaths.h"

#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

constexpr int maximumHops = 10;
// What the network thread may hold for a reply before it stops reading from
// the socket: without a bound it reads as fast as the peer sends, however
// slowly the body is consumed.
constexpr qint64 readBuffer = 256 * 1024;

// The extra certificates are added to the default ones, not put in their place. If the file yields
// none, the defaults apply unchanged.
QSslConfiguration tlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QString caFile = UpdateRelease::endpoints().caFile;
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile);
        if (!extra.isEmpty())
            configuration.addCaCertificates(extra);
    }
    return configuration;
}

QByteArray userAgent()
{
    return QStringLiteral("Quivera/%1 Linux").arg(AppPaths::version()).toUtf8();
}

} // namespace

UpdateTransfer::UpdateTransfer(QObject *parent) : QObject(parent)
{
    m_manager.setCookieJar(nullptr);
    // Qt must not follow redirects by itself, or a hop would be taken without the checks in
    // send().
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_received < 1 || !m_progress)
            return;
        m_progress(m_received, m_reply ? std::optional<QUrl>(m_reply->url()) : std::nullopt);
    });
    m_deadline.setSingleShot(true);
    // Covers the whole transfer, all redirects included, because it is started once in start().
    // The reply is dropped first so that it cannot report afterwards.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        dropReply();
        finish(Failure::network, QStringLiteral("deadline"));
    });
}

// Destroying an unfinished transfer removes the partial file and does not call `done`. After
// finish() the file is closed, so a completed download stays.
UpdateTransfer::~UpdateTransfer()
{
    dropReply();
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
}

QNetworkRequest UpdateTransfer::metadataRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent());
    request.setRawHeader("Accept", "application/vnd.github+json");
    return request;
}

QNetworkRequest UpdateTransfer::downloadRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent());
    // The digest is of the file as published, not of a decoded form.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

void UpdateTransfer::start(QNetworkRequest request, Options options, Progress progress,
                           std::function<void(Outcome)> done)
{
    m_request = std::move(request);
    m_options = std::move(options);
    m_progress = std::move(progress);
    m_done = std::move(done);
    if (!m_options.destination.isEmpty()) {
        m_file.setFileName(m_options.destination);
        // NewOnly refuses an existing file, which is then left untouched: the file was never
        // opened, so finish() does not remove it.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QString detail = m_file.errorString();
            // Queued, so that `done` does not run before start() has returned.
            QMetaObject::invokeMethod(this, [this, detail] { finish(Failure::file, detail); }, Qt::QueuedConnection);
            return;
        }
    }
    m_poll.start(m_options.progressIntervalMs);
    if (m_options.deadlineMs > 0)
        m_deadline.start(m_options.deadlineMs);
    send(m_request.url());
}

void UpdateTransfer::cancel()
{
    if (m_finished)
        return;
    dropReply();
    finish(Failure::cancelled);
}

void UpdateTransfer::dropReply()
{
    if (QNetworkReply *reply = m_reply) {
        // Cleared and disconnected before abort(), which emits finished() at once and would
        // otherwise lead back into onFinished().
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UpdateTransfer::send(const QUrl &url)
{
    // Applies to the first address and to each redirect target alike. The refusal is queued for
    // the same reason as in start().
    if (!UpdateRelease::isSecure(url)
        || (m_options.officialOnly && !UpdateRelease::isReleaseDownload(url))) {
        QMetaObject::invokeMethod(
            this, [this] { finish(Failure::badServerResponse, QStringLiteral("refused address")); },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request = m_request;
    request.setUrl(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Limits the time without any data moving, whereas m_deadline limits the total.
    request.setTransferTimeout(m_options.timeoutMs);
    request.setSslConfiguration(tlsConfiguration());
    // Progress and the size limit count the current reply only, not earlier hops.
    m_received = 0;
    m_reply = m_manager.get(request);
    m_reply->setReadBufferSize(readBuffer);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UpdateTransfer::onHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateTransfer::onFinished);
}

// Returns true when the reply has been dealt with here and the caller must stop. Status 0, no HTTP
// answer yet, and 200 are left to the caller.
bool UpdateTransfer::endsAtHeaders(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || status == 200)
        return false;
    // Nothing of another answer's body is needed: a redirect is taken or
    // refused on its headers alone, and a failure's text is our own. So a
    // body that never ends is never read.
    const QUrl url = reply->url();
    const bool redirect = status >= 300 && status < 400 && reply->hasRawHeader("Location");
    const QByteArray location = reply->rawHeader("Location");
    // Aborted once the reply has finished telling of its headers: not from
    // inside its own signal.
    m_reply = nullptr;
    reply->disconnect(this);
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
        },
        Qt::QueuedConnection);
    if (redirect) {
        // Each hop is checked before it is taken.
        const QUrl target = url.resolved(QUrl::fromEncoded(location));
        // Ten redirects are followed; the eleventh raises the count to 11 and is refused.
        if (++m_hops > maximumHops || !target.isValid()) {
            finish(Failure::badServerResponse, QStringLiteral("redirect refused"));
            return true;
        }
        send(target);
        return true;
    }
    m_lastUrl = url;
    finish(Failure::badServerResponse, QStringLiteral("status %1").arg(status));
    return true;
}

void UpdateTransfer::onHeaders()
{
    if (m_reply && !m_finished)
        endsAtHeaders(m_reply);
}

void UpdateTransfer::onReadyRead()
{
    QNetworkReply *reply = m_reply;
    if (!reply || m_finished || endsAtHeaders(reply))
        return;
    onData(reply);
}

void UpdateTransfer::onData(QNetworkReply *reply)
{
    const QByteArray data = reply->readAll();
    m_received += data.size();
    // A negative limit means none. With a limit of 1000, byte 1000 still passes and byte 1001 ends
    // the transfer before its chunk is stored.
    if (m_options.sizeLimit >= 0 && m_received > m_options.sizeLimit) {
        dropReply();
        finish(Failure::tooLarge);
        return;
    }
    if (m_file.isOpen()) {
        if (m_file.write(data) != data.size()) {
            const QString detail = m_file.errorString();
            dropReply();
            finish(Failure::file, detail);
        }
    } else {
        m_body += data;
    }
}

void UpdateTransfer::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || m_finished || endsAtHeaders(reply))
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl url = reply->url();
    m_reply = nullptr;
    reply->disconnect(this);
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    // No HTTP answer came at all, for example because the connection failed.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        finish(Failure::network, reply->errorString());
        return;
    }
    // What is still buffered: a 200's body, whose size onData() limits.
    onData(reply);
    // onData() may have ended the transfer over the limit or a failed write.
    if (m_finished)
        return;
    m_lastUrl = url;
    if (status != 200 || !UpdateRelease::isSecure(url)
        || (m_options.officialOnly && !UpdateRelease::isReleaseDownload(url))) {
        finish(Failure::badServerResponse, QStringLiteral("status %1").arg(status));
        return;
    }
    // A 200 whose body broke off: the headers were good, but the data is incomplete.
    if (reply->error() != QNetworkReply::NoError) {
        finish(Failure::network, reply->errorString());
        return;
    }
    finish(Failure::none);
}

void UpdateTransfer::finish(Failure failure, const QString &detail)
{
    if (m_finished)
        return;
    m_finished = true;
    m_poll.stop();
    m_deadline.stop();
    if (m_file.isOpen()) {
        // Buffered data may fail to reach the disk only now, which turns a success into a file
        // failure. The file is closed before `done` runs, so the receiver can open it.
        if (!m_file.flush() && failure == Failure::none)
            failure = Failure::file;
        m_file.close();
        if (failure != Failure::none)
            m_file.remove();
    }
    Outcome outcome{failure, m_lastUrl, std::move(m_body), detail};
    // Moved to a local first, so the callback and what it captured are released after the call.
    if (auto done = std::move(m_done))
        done(std::move(outcome));
}
