#include "core/net/httpfetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>

#include <memory>

bool isHttpAddress(const QUrl &url)
{
    // QUrl keeps the scheme in lower case.
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

HttpFetchResult httpFetch(QNetworkRequest request, const std::optional<QByteArray> &postBody,
                          std::chrono::milliseconds timeout, qint64 maxBytes, std::stop_token stop)
{
    HttpFetchResult result;
    if (stop.stop_requested()) {
        result.cancelled = true;
        return result;
    }
    request.setTransferTimeout(int(timeout.count()));

    QEventLoop loop;
    QNetworkAccessManager network;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        loop.quit();
    });

    std::unique_ptr<QNetworkReply> reply(postBody ? network.post(request, *postBody) : network.get(request));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > maxBytes) {
            result.tooLarge = true;
            loop.quit();
        }
    });
    deadline.start(timeout);
    {
        // Runs on the thread that cancels: only posts the wake-up.
        std::stop_callback onStop(stop, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        if (!stop.stop_requested())
            loop.exec();
    }

    if (!reply->isFinished())
        reply->abort();
    result.cancelled = stop.stop_requested();
    result.error = reply->error();
    result.errorString = reply->errorString();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->read(maxBytes);
    return result;
}
