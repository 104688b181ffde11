/*
 * Carries out the network, hashing and installing work of an update behind the UpdateWork
 * interface. UpdaterPlugin hands out one shared NetworkUpdateWork, which keeps no state of its
 * own. Each transfer gets its own UpdateTransfer, a child of the caller's context that is also
 * tied to a cancel token, while hashing, preparing and applying pass straight on to FileDigest and
 * UpdateInstaller.
 */
#include "update/updaterplugin.h"

#include "update/updatetransfer.h"

#include <QPointer>

namespace {

class NetworkUpdateWork final : public UpdateWork
{
public:
    void transfer(QObject *context, Request form, const QUrl &url, const TransferOptions &options,
                  const CancelToken &token, Progress progress, std::function<void(const Outcome &)> done) override
    {
        auto *transfer = new UpdateTransfer(context);
        // The token can outlive the transfer, which is deleted with its context, so the hook holds
        // a guarded pointer and does nothing once the transfer is gone.
        const quint64 hook = token.addHook([transfer = QPointer<UpdateTransfer>(transfer)] {
            if (transfer)
                transfer->cancel();
        });
        transfer->start(form == Request::metadata ? UpdateTransfer::metadataRequest(url)
                                                  : UpdateTransfer::downloadRequest(url),
                        options, std::move(progress), [transfer, token, hook, done](const Outcome &outcome) {
                            // Removed before `done` runs, so that a later cancel no longer reaches
                            // a finished transfer.
                            token.removeHook(hook);
                            // The callback may arrive after the caller has
                            // moved on: the transfer goes on the next turn.
                            transfer->deleteLater();
                            done(outcome);
                        });
    }

    std::shared_ptr<std::atomic<bool>> hashOffMain(const QString &path, QObject *context,
                                                   std::function<void(const FileDigest::Result &)> done) override
    {
        return FileDigest::hashOffMain(path, context, std::move(done));
    }

    void prepare(QObject *context, const UpdateInstaller::Preparation &preparation, const CancelToken &token,
                 std::function<void()> onCommit, std::function<void(std::optional<CoreFailure>)> done) override
    {
        UpdateInstaller::prepare(context, preparation, token, std::move(onCommit), std::move(done));
    }

    bool apply(const QString &jobPath, const UpdateInstaller::ApplyOptions &options) override
    {
        return UpdateInstaller::apply(jobPath, options);
    }
};

} // namespace

UpdateWork &UpdaterPlugin::work()
{
    // Built on the first call; later calls return the same object.
    static NetworkUpdateWork work;
    return work;
}
