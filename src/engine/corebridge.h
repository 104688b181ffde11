#pragma once

#include "base/cancellation.h"
#include "base/corefailure.h"
#include "base/j.h"
#include "base/scheduler.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The only road to the dictionary engine: runs Quivera.Core as a child
// process and speaks its JSON-lines protocol. Matches replies to callers by
// id, enforces each request's time-out, turns cancellation into a "cancel"
// line, binds scoped requests to the current account key, and never restarts
// an engine that has ended. Main thread only.
class CoreBridge final : public QObject
{
    Q_OBJECT
public:
    // Where the engine lives (its executable is resources +
    // "/Core-x64/Quivera.Core") and the user's profile folder. Both must be
    // absolute; nothing is ever resolved against the current directory.
    struct Paths
    {
        QString resources;
        QString profile;
    };

    // Exactly one of: the reply's result (null when it had none), or a
    // failure. Always called on the main thread, exactly once per request,
    // and never from inside the call that made the request.
    using Reply = std::function<void(const J &result, const std::optional<CoreFailure> &failure)>;
    using Done = std::function<void(const std::optional<CoreFailure> &failure)>;

    // Lines longer than this are dropped, so an engine that never ends a line
    // cannot make the buffer grow without bound.
    static constexpr qsizetype defaultLineLimit = qsizetype(64) * 1024 * 1024;

    // `scheduler` runs the time-outs and must outlive the bridge. Nothing is
    // launched until the first request.
    CoreBridge(Paths paths, Scheduler &scheduler, QObject *parent = nullptr);
    // Like stop(): every caller still waiting fails with "cancelled", and the
    // engine is left to end on the end of its input.
    ~CoreBridge() override;

    // Sends one request; the first one launches the engine, and so does the
    // first one after the engine ended by itself. A `cancel` token
    // cancelled while waiting writes a "cancel" line and fails the caller with
    // "cancelled"; one already cancelled on entry fails at once, sending
    // nothing.
    void request(const QString &method, J::Object params, quint64 timeoutSeconds, Reply done,
                 CancelToken cancel = {});

    // Binds the engine to the account of `token`, or to no account when it is
    // absent. Fails with "account" when the engine gives no key, and with
    // the silent cancellation when a newer binding overtook this one.
    void setAccount(std::optional<QString> token, Done done, CancelToken cancel = {});
    // Drops the binding at once and abandons every scoped request in flight.
    void invalidateAccount();
    QString accountKey() const;

    // Called when the engine reports the bound account unauthorized, after
    // the key has been dropped and before the failing caller hears of it.
    std::function<void()> onUnauthorized;
    // Called on a later turn when a request started a new engine after the
    // previous one ended by itself. The new engine is bound to no account.
    std::function<void()> onRestarted;

    // At application exit: stops reading the engine, closes its input (it
    // ends by itself then) and fails every waiting caller with "cancelled".
    void stop();
    // Before uninstalling: stop(), then waits up to 3 s for the engine to
    // end, sends SIGTERM, waits up to 1 s more, then SIGKILL. Cancelling
    // `cancel` skips the remaining waits.
    void shutDown(std::function<void()> done, CancelToken cancel = {});

    static bool isAccountScoped(QStringView method);

    // The engine's process id while it runs; -1 otherwise.
    qint64 enginePid() const;
    void setLineLimit(qsizetype bytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
