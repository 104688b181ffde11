#pragma once

#include "base/cancellation.h"
#include "base/corefailure.h"
#include "update/filedigest.h"
#include "update/updateinstaller.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The update work that needs the network stack and TLS, the SHA-256 digest
// and libarchive: the transfers, the digest, the unpacking and the two
// halves of installing. It lives in the library quivera_updatework, which
// the application reaches only through the module libquivera_updater.so,
// loaded on the first check, so none of it is loaded at start. Main thread.
class UpdateWork
{
public:
    // What a transfer ended with (UpdateTransfer).
    enum class Failure { none, network, badServerResponse, tooLarge, file, cancelled };

    struct TransferOptions
    {
        bool officialOnly = false;
        // Bytes the body may have at most; -1 for no limit.
        qint64 sizeLimit = -1;
        // Longest wait for the next byte.
        int timeoutMs = 180'000;
        // Longest time for the whole transfer, redirects included; 0 for none.
        int deadlineMs = 0;
        // Where the body goes; empty keeps it in memory (Outcome::body).
        QString destination;
        int progressIntervalMs = 150;
    };

    struct Outcome
    {
        Failure failure = Failure::none;
        // The address of the last answer, when there was one.
        std::optional<QUrl> finalUrl;
        QByteArray body;
        QString detail;
    };

    using Progress = std::function<void(qint64 received, const std::optional<QUrl> &address)>;

    // The two request forms of the update client.
    enum class Request { metadata, download };

    virtual ~UpdateWork() = default;

    // One transfer of `url` with the update client's rules, owned by
    // `context` (nothing is reported once it is gone). Cancelling `token`
    // stops it. `done` runs once, on the main thread, after it has ended.
    virtual void transfer(QObject *context, Request form, const QUrl &url, const TransferOptions &options,
                          const CancelToken &token, Progress progress, std::function<void(const Outcome &)> done) = 0;
    // FileDigest::hashOffMain().
    virtual std::shared_ptr<std::atomic<bool>> hashOffMain(const QString &path, QObject *context,
                                                           std::function<void(const FileDigest::Result &)> done) = 0;
    // UpdateInstaller::prepare().
    virtual void prepare(QObject *context, const UpdateInstaller::Preparation &preparation, const CancelToken &token,
                         std::function<void()> onCommit, std::function<void(std::optional<CoreFailure>)> done) = 0;
    // UpdateInstaller::apply().
    virtual bool apply(const QString &jobPath, const UpdateInstaller::ApplyOptions &options) = 0;

    // The module's work, loaded on the first call and kept for the run; null
    // when the module cannot be loaded (the reason is logged once).
    static UpdateWork *load();
};

// The root object of libquivera_updater.so.
class UpdateWorkModule
{
public:
    virtual ~UpdateWorkModule() = default;
    virtual UpdateWork &work() = 0;
};

#define UpdateWorkModule_iid "app.quivera.UpdateWorkModule/1"
Q_DECLARE_INTERFACE(UpdateWorkModule, UpdateWorkModule_iid)
