/*
 * Carries out one HTTP exchange on the calling thread by running a local event loop until the
 * reply finishes, the deadline passes, too many bytes arrive or a stop is requested. The two
 * public functions only choose how the request is sent; the shared fetch does the waiting,
 * aborting and collecting. Every exchange that was started is collected in the same way, so a
 * result can carry a flag, an error and part of a body together.
 */
#include "core/net/httpfetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>

#include <functional>
#include <memory>

bool isHttpAddress(const QUrl &url)
{
    // QUrl keeps the scheme in lower case.
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

namespace {

using Send = std::function<QNetworkReply *(QNetworkAccessManager &network, const QNetworkRequest &request)>;

HttpFetchResult fetch(QNetworkRequest request, const Send &send, std::chrono::milliseconds timeout, qint64 maxBytes,
                      std::stop_token stop)
{
    HttpFetchResult result;
    if (stop.stop_requested()) {
        result.cancelled = true;
        return result;
    }
    // This limit concerns a transfer that stalls, and progress renews it. The deadline timer below
    // bounds the whole exchange, so a reply that trickles in slowly still ends.
    request.setTransferTimeout(int(timeout.count()));

    QEventLoop loop;
    QNetworkAccessManager network;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        loop.quit();
    });

    // Declared after the manager, so the reply is destroyed first. The manager is the reply's
    // parent and would otherwise delete it before the unique_ptr did.
    std::unique_ptr<QNetworkReply> reply(send(network, request));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > maxBytes) {
            result.tooLarge = true;
            loop.quit();
        }
    });
    // Progress reports may lag behind the data: what has arrived counts too.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (reply->bytesAvailable() > maxBytes) {
            result.tooLarge = true;
            loop.quit();
        }
    });
    deadline.start(timeout);
    {
        // Runs on the thread that cancels: only posts the wake-up.
        std::stop_callback onStop(stop, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        // A quit() made before exec() has no effect, so a reply that had already finished would
        // leave the loop waiting for the deadline.
        if (!stop.stop_requested() && !reply->isFinished())
            loop.exec();
    }

    // Aborting sets an error on the reply, so a wait cut short never ends up with NoError below.
    if (!reply->isFinished())
        reply->abort();
    // Read after the wait, so a stop that arrives just as the reply completes still counts as
    // cancelled.
    result.cancelled = stop.stop_requested();
    result.error = reply->error();
    result.errorString = reply->errorString();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // One byte over the limit tells a reply that is too large from one that
    // fits exactly; an aborted reply may be closed already.
    if (reply->isOpen())
        result.body = reply->read(maxBytes + 1);
    if (result.body.size() > maxBytes) {
        result.tooLarge = true;
        result.body.truncate(maxBytes);
    }
    return result;
}

} // namespace

HttpFetchResult httpFetch(QNetworkRequest request, const std::optional<QByteArray> &postBody,
                          std::chrono::milliseconds timeout, qint64 maxBytes, std::stop_token stop)
{
    // An empty but present postBody still makes a POST; only nullopt makes a GET.
    const Send send = [&postBody](QNetworkAccessManager &network, const QNetworkRequest &sent) {
        return postBody ? network.post(sent, *postBody) : network.get(sent);
    };
    return fetch(std::move(request), send, timeout, maxBytes, std::move(stop));
}

HttpFetchResult httpExchange(QNetworkRequest request, const QByteArray &verb, const std::optional<QByteArray> &body,
                             std::chrono::milliseconds timeout, qint64 maxBytes, std::stop_token stop)
{
    const Send send = [&verb, &body](QNetworkAccessManager &network, const QNetworkRequest &sent) {
        return network.sendCustomRequest(sent, verb, body.value_or(QByteArray()));
    };
    return fetch(std::move(request), send, timeout, maxBytes, std::move(stop));
}
