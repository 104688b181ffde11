#pragma once

#include "update/updaterelease.h"
#include "update/updatework.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

// One HTTPS transfer with the update client's rules: every redirect is
// checked before it is followed (https only; with officialOnly, only the
// release service's download hosts), the answer must be a 200 on a secure
// address, and the body is limited while it arrives, never afterwards; an
// answer that is not a 200 is judged on its headers, its body never read.
// The whole transfer ends by its deadline however the peer drips. A
// body goes to a file that must not exist yet, or is kept in memory.
// Nothing survives the transfer: no cache, no cookies, no credentials.
class UpdateTransfer : public QObject
{
    Q_OBJECT
public:
    // Shared with the application's side of the module (UpdateWork).
    using Failure = UpdateWork::Failure;
    using Options = UpdateWork::TransferOptions;
    using Outcome = UpdateWork::Outcome;
    using Progress = UpdateWork::Progress;

    explicit UpdateTransfer(QObject *parent = nullptr);
    ~UpdateTransfer() override;

    // `done` runs once, on the main thread, after the transfer has ended; the
    // transfer may be destroyed in it. `progress` runs every interval once
    // at least one byte of the answer has arrived.
    void start(QNetworkRequest request, Options options, Progress progress, std::function<void(Outcome)> done);
    void cancel();

    // The request forms of the update client.
    static QNetworkRequest metadataRequest(const QUrl &url);
    static QNetworkRequest downloadRequest(const QUrl &url);

private:
    void send(const QUrl &url);
    void onHeaders();
    // Ends the transfer when the answer is not a 200, before its body: true
    // when it did (a redirect then goes on with the next hop).
    bool endsAtHeaders(QNetworkReply *reply);
    void onReadyRead();
    void onData(QNetworkReply *reply);
    void onFinished();
    void dropReply();
    void finish(Failure failure, const QString &detail = {});

    QNetworkAccessManager m_manager;
    QNetworkRequest m_request;
    Options m_options;
    Progress m_progress;
    std::function<void(Outcome)> m_done;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QByteArray m_body;
    qint64 m_received = 0;
    int m_hops = 0;
    QTimer m_poll;
    QTimer m_deadline;
    std::optional<QUrl> m_lastUrl;
    bool m_finished = false;
};
