#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stop_token>

// What one blocking HTTP exchange came to.
struct HttpFetchResult
{
    // A stop was requested before or while waiting; nothing else is meaningful.
    bool cancelled = false;
    // The whole exchange outlasted the time allowed (the reply was aborted).
    bool timedOut = false;
    // More than the allowed bytes arrived (the reply was aborted, or its body
    // cut to the allowed bytes).
    bool tooLarge = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // The HTTP status, 0 when none came.
    int status = 0;
    // At most the allowed bytes of the body.
    QByteArray body;
};

// An absolute http or https address with a host: what an address read from
// the environment must be before the engine sends anything to it.
bool isHttpAddress(const QUrl &url);

// Sends `request` (a POST of `postBody` when there is one, else a GET) from
// the calling worker thread with a network manager and event loop of its
// own, and waits for the reply, `timeout`, more than `maxBytes` or `stop`,
// whichever comes first.
HttpFetchResult httpFetch(QNetworkRequest request, const std::optional<QByteArray> &postBody,
                          std::chrono::milliseconds timeout, qint64 maxBytes, std::stop_token stop);

// The same with any verb ("GET", "PUT", "DELETE", …), sending `body` when
// there is one.
HttpFetchResult httpExchange(QNetworkRequest request, const QByteArray &verb, const std::optional<QByteArray> &body,
                             std::chrono::milliseconds timeout, qint64 maxBytes, std::stop_token stop);
