#pragma once

#include "base/cancellation.h"
#include "base/corefailure.h"
#include "base/j.h"
#include "model/updateservice.h"
#include "update/updaterelease.h"

#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Preferences;
class Scheduler;
class SettingsStore;

// The application's update service: decides when to look for a newer
// release, remembers the offer (release, package, downloaded file) and runs
// check, download and install one at a time through a single operation
// slot, each with a phase and a status line for the updates page and the
// shell's prompt. Main thread only.
class AppUpdates final : public UpdateService
{
    Q_OBJECT
public:
    struct Options
    {
        QString profile;
        // The running version; AppPaths::version() by default.
        QString version;
        // Ends the application once the installer has taken over.
        std::function<void()> quit;
        // The installed folder and its executable; found from the running
        // executable by default.
        QString installRoot;
        QString executable;
    };

    AppUpdates(Preferences &preferences, SettingsStore &settings, Scheduler &scheduler, Options options,
               QObject *parent = nullptr);
    ~AppUpdates() override;

    void start() override;
    void stop() override;
    void install(std::function<void()> done = {}) override;
    void check(bool automatic, std::function<void()> done = {});
    void download(std::function<void(bool)> done = {});
    void cancelCurrentOperation();
    void preferencesChanged();

    bool canCancel() const;
    bool cancelling() const { return m_cancelling; }
    std::optional<qint64> receivedBytes() const { return m_receivedBytes; }
    const J &release() const { return m_release; }
    const std::optional<UpdateRelease::Package> &package() const { return m_package; }
    bool officialMetadata() const { return m_officialMetadata; }
    QString version() const { return m_options.version; }
    QString updatesFolder() const;

    // The metadata race over the three addresses: the official one at once,
    // the mirrors after 350 and 700 ms; the first acceptable answer wins and
    // the others are dropped. `done` gets the release and whether it came
    // from the official address, or nothing when all three failed.
    static void fetchRelease(QObject *context, CancelToken token,
                             std::function<void(std::optional<std::pair<J, bool>>)> done);
    // One address; nothing when the answer is not acceptable.
    static void fetchMetadata(QObject *context, const QString &address, CancelToken token,
                              std::function<void(std::optional<J>)> done);

signals:
    // Any of cancelling, receivedBytes, release or package changed.
    void changed();

private:
    using Finish = std::function<void(std::optional<CoreFailure>)>;
    using Action = std::function<void(const QUuid &id, const CancelToken &token, Finish finish)>;

    void perform(Phase phase, const QString &message, Action action, std::function<void(bool)> done);
    bool due() const;
    void checkAction(const CancelToken &token, Finish finish);
    void downloadRun(const UpdateRelease::Package &package, UpdateRelease::Source selected, const QUuid &id,
                     const CancelToken &token, Finish finish);
    void attempt(const UpdateRelease::Package &package, UpdateRelease::Source selected,
                 QList<UpdateRelease::Source> remaining, const QUuid &id, const CancelToken &token, Finish finish);
    void setReceived(std::optional<qint64> value);
    void setPackage(const std::optional<UpdateRelease::Package> &value);

    Preferences &m_preferences;
    SettingsStore &m_settings;
    Scheduler &m_scheduler;
    Options m_options;
    bool m_cancelling = false;
    std::optional<qint64> m_receivedBytes;
    J m_release;
    std::optional<UpdateRelease::Package> m_package;
    bool m_officialMetadata = false;
    bool m_automaticDownloading = false;
    QSet<QString> m_notified;
    std::unique_ptr<QTimer> m_timer;
    // The running operation.
    std::optional<QUuid> m_operationID;
    CancelToken m_operation;
};
