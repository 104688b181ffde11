#include "model/appmodel.h"

#include "base/credentialstore.h"
#include "engine/corebridge.h"
#include "base/preferences.h"
#include "base/profilefiles.h"
#include "base/settingsstore.h"
#include "model/updateservice.h"

#include <QDir>

#include <utility>

namespace {

constexpr auto preferencesSaveDelay = std::chrono::milliseconds(220);

// Stands in until the update subsystem provides the real checker.
class NoUpdates final : public UpdateService
{
public:
    void start() override {}
    void stop() override {}
    void install(std::function<void()> done) override
    {
        if (done)
            done();
    }
};

} // namespace

AppModel::AppModel(Environment env, QObject *parent)
    : QObject(parent), m_env(std::move(env))
{
    m_preferences = std::make_unique<Preferences>(m_env.settings, m_env.scheduler.now());
    m_core = std::make_unique<CoreBridge>(CoreBridge::Paths{m_env.resources, m_env.profile}, m_env.scheduler);
    m_profileWriter = std::make_unique<ProfileWriter>(m_env.profile);
    m_credentials = std::make_unique<CredentialVault>(QDir(m_env.profile).filePath(QStringLiteral("credentials")));

    loadProfileFiles();
    m_activeAccountID = m_env.settings.stringValue(QStringLiteral("activeAccount")).value_or(QString());

    m_core->onUnauthorized = [self = QPointer<AppModel>(this)] {
        if (self && self->alive())
            self->expireAccount(false);
    };
    // An engine started again after a crash knows no account yet.
    m_core->onRestarted = [self = QPointer<AppModel>(this)] {
        if (self && self->alive())
            self->restoreAccount();
    };
    // Connected only now, so loading the preferences schedules no save.
    connect(m_preferences.get(), &Preferences::changed, this, &AppModel::schedulePreferencesSave);
    // Created last, as nothing above needs it.
    m_updates = std::make_unique<NoUpdates>();
}

AppModel::~AppModel()
{
    // The bridge fails its waiting callers while it is destroyed; those
    // callbacks must find the model closed rather than half torn down.
    m_closing = true;
    m_preferencesSave.cancel();
    m_core.reset();
    // Whatever the user changed last reaches the disk before the model goes.
    m_profileWriter->flush();
}

void AppModel::setUpdates(std::unique_ptr<UpdateService> updates)
{
    if (updates)
        m_updates = std::move(updates);
}

void AppModel::loadProfileFiles()
{
    QList<SavedAccount> accounts =
        readProfileRecords<SavedAccount>(QStringLiteral("accounts.json"), SavedAccount::fromJson, m_env.profile);
    // Without its credential an account cannot connect, whatever the file says.
    for (SavedAccount &account : accounts) {
        if (!account.localCredentialID)
            account.needsLogin = true;
    }
    m_accounts = accounts;
    m_history = readProfileRecords<SearchRecord>(QStringLiteral("history.json"), SearchRecord::fromJson, m_env.profile);
}

void AppModel::initialize(Done done)
{
    // The restore runs on the next turn, so "initialize" is the engine's
    // first request.
    QMetaObject::invokeMethod(
        this, [this] { restoreAccount(); }, Qt::QueuedConnection);

    send(QStringLiteral("initialize"), {}, 240, {},
         [this, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             if (failure) {
                 fail(*failure);
                 if (done)
                     done();
                 return;
             }
             setWordCount(reply["wordCount"].intValue());
             setTranslationProvider(reply["translationProvider"].text());
             setReady(true);
             const QString warning = reply["warning"].text();
             setStatus(warning.isEmpty() ? QStringLiteral("词库已就绪。") : warning);

             if (!m_preferences->onboardingCompleted())
                 startTour();
             // The saved sentences and the mistake book load one after the other.
             QPointer<AppModel> self(this);
             refreshContextSentences([self] {
                 if (!self || !self->alive())
                     return;
                 self->refreshActiveSpellingMistakes([self] {
                     if (self && self->alive())
                         self->refreshMistakeBook();
                 });
             });
             if (done)
                 done();
         });
}

void AppModel::schedulePreferencesSave()
{
    const CancelToken task = restart(m_preferencesSave);
    after(preferencesSaveDelay, task, [this] {
        m_preferences->save();
        if (applySystemPreferences)
            applySystemPreferences();
    });
}

CancelToken AppModel::restart(CancelToken &slot)
{
    slot.cancel();
    slot = CancelToken::create();
    return slot;
}

void AppModel::send(const QString &method, J::Object params, quint64 timeoutSeconds, const CancelToken &task,
                    std::function<void(const J &, const std::optional<CoreFailure> &)> reply)
{
    m_core->request(method, std::move(params), timeoutSeconds,
                    [self = QPointer<AppModel>(this), reply = std::move(reply)](
                        const J &result, const std::optional<CoreFailure> &failure) {
                        if (self && self->alive())
                            reply(result, failure);
                    },
                    task);
}

void AppModel::after(std::chrono::milliseconds delay, const CancelToken &task, std::function<void()> then)
{
    if (task.isCancelled())
        return;
    // The call and the cancel hook remove each other, so neither outlives
    // the other.
    auto hook = std::make_shared<quint64>(0);
    const Scheduler::CallId call = m_env.scheduler.after(
        delay, [self = QPointer<AppModel>(this), task, hook, then = std::move(then)] {
            task.removeHook(*hook);
            if (self && self->alive() && !task.isCancelled())
                then();
        });
    *hook = task.addHook([self = QPointer<AppModel>(this), call] {
        if (self)
            self->m_env.scheduler.cancel(call);
    });
}
