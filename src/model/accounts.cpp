/*
 * Moves the model between account states and keeps the engine's bound token in step with them.
 * activate() reads the token from the credential store, binds it to the engine, loads local and
 * cloud data, then checkAccountConnection() confirms it online and markAccountConnected() settles
 * the status. Failed connections leave a time in m_nextAccountCheck, which checkExpiry() acts on
 * when called later. expireAccount() and logout() instead move the version on, clear cloud state
 * and unbind the engine through clearWorkerAccount(). The status text is itself state: several
 * branches compare it literally, so its wording must change everywhere at once.
 */
#include "model/appmodel.h"

#include "base/credentialstore.h"
#include "base/preferences.h"
#include "base/settingsstore.h"
#include "engine/corebridge.h"

#include <QDir>
#include <QFile>

#include <algorithm>

// The saved accounts and the active one: activation, the connection check,
// expiry, sign-out, renaming and removal. Every step that waits (the
// credential store, the engine) remembers accountVersion and writes nothing
// once another activation, expiry or sign-out has moved it on.

namespace {

// A failure at 12:00:00 is due at 12:00:45; checkExpiry() does nothing at 12:00:44 and retries
// from 12:00:45 on, as its comparison includes equality.
constexpr qint64 reconnectDelaySeconds = 45;
constexpr qsizetype maxAccountNameLength = 80;
// The AppModel constructor reads the same key through its own literal, so both must change
// together or the last account is not restored at startup.
const QString activeAccountKey = QStringLiteral("activeAccount");

// Returns a copy, so the caller's record stays valid when m_accounts is replaced later.
std::optional<SavedAccount> accountWithID(const QList<SavedAccount> &accounts, const QString &id)
{
    for (const SavedAccount &account : accounts) {
        if (account.id == id)
            return account;
    }
    return std::nullopt;
}

} // namespace

std::optional<SavedAccount> AppModel::activeAccount() const
{
    for (const SavedAccount &account : m_accounts) {
        if (account.id == m_activeAccountID)
            return account;
    }
    return std::nullopt;
}

// Also runs after an engine restart, where the whole activation is repeated because the token must
// be bound again. An active id with no saved record only completes `done`.
void AppModel::restoreAccount(Done done)
{
    for (const SavedAccount &account : m_accounts) {
        // An empty active id means nobody is signed in, so it must not match a record whose id is
        // empty too.
        if (account.id == m_activeAccountID && !m_activeAccountID.isEmpty())
            return activate(account.id, false, std::move(done));
    }
    if (done)
        done();
}

// With `verified` the account counts as connected once the engine accepts the token; otherwise the
// status stays at connecting until the online check. `done` means the attempt is over, not that it
// succeeded: it also runs for an unknown id, a failed read or a superseded activation.
void AppModel::activate(const QString &id, bool verified, Done done)
{
    const auto finish = [done = std::move(done)] {
        if (done)
            done();
    };
    const std::optional<SavedAccount> found = accountWithID(m_accounts, id);
    if (!found)
        return finish();
    const SavedAccount account = *found;

    // Moved on before anything is reset, so callbacks of an earlier activation find a different
    // version and stop. An unknown id has returned above and leaves the current session untouched.
    const qint64 version = ++m_accountVersion;
    m_accountTask.cancel();
    setLoggedIn(false);
    clearCloudState(false);
    setActiveAccountID(id);
    m_env.settings.set(activeAccountKey, id);
    setAccountStatus(QStringLiteral("正在连接"));
    // Must follow clearCloudState(false), which would otherwise empty the cached list just shown.
    showCachedStubborn(id);

    // The engine may still hold the previous account's token, so it is unbound here rather than
    // left as it is.
    if (!account.localCredentialID || account.needsLogin) {
        setAccountStatus(QStringLiteral("请重新登录"));
        return clearWorkerAccount(version, finish);
    }
    // An expiry equal to now already counts as expired. expireAccount() works on the active id,
    // which is why that was set first.
    if (account.expiresAt && *account.expiresAt <= m_env.scheduler.now()) {
        expireAccount(false);
        return finish();
    }

    // Reading or binding failed while this activation is still the latest:
    // a store failure waits for the user, anything else is retried.
    const auto bindFailed = [this, version, finish](const QString &message, bool credentialFailure) {
        // clearCloudState() has reset m_nextAccountCheck, and leaving it unset here is what keeps
        // checkExpiry() from retrying.
        if (credentialFailure) {
            setAccountStatus(QStringLiteral("本机凭证读取失败"));
            setStatus(message);
            return clearWorkerAccount(version, finish);
        }
        setAccountStatus(QStringLiteral("连接未完成"));
        setStatus(message);
        // The account is not logged in at this point, so the retry is a full activate(), token
        // read included.
        m_nextAccountCheck = m_env.scheduler.now().addSecs(reconnectDelaySeconds);
        finish();
    };

    m_credentials->read(*account.localCredentialID, [this, self = QPointer<AppModel>(this), version, verified, finish,
                                                     bindFailed](const std::optional<QString> &token,
                                                                 const std::optional<CredentialStoreError> &error) {
        // The pointer is tested first, since alive() may not be called on a destroyed model. The
        // same test follows each later wait, as the version can move during any of them.
        if (!self || !alive() || m_accountVersion != version)
            return finish();
        if (error)
            return bindFailed(credentialStoreMessage(*error), true);
        // The store answered without an error but has no token, so a retry cannot help; `true`
        // tells expireAccount() there is nothing to delete.
        if (!token) {
            expireAccount(true);
            return finish();
        }
        m_core->setAccount(*token, [this, self, version, verified, finish,
                                    bindFailed](const std::optional<CoreFailure> &failure) {
            if (!self || !alive() || m_accountVersion != version)
                return finish();
            if (failure)
                return bindFailed(failure->message, false);

            // Has to come before markAccountConnected(), which does nothing while the model is not
            // logged in.
            setLoggedIn(true);
            refreshContextSentences();
            if (!m_word.isEmpty()) {
                // Kept to compare on reply: if the user has opened another word meanwhile, these
                // notes are dropped.
                const QString word = m_word;
                send(QStringLiteral("notes.local"), {{QStringLiteral("word"), word}}, 240, {},
                     [this, version, word](const J &reply, const std::optional<CoreFailure> &localFailure) {
                         // The cloud notes may have come first; they win.
                         if (!localFailure && m_accountVersion == version && m_word == word && m_notes.isEmpty())
                             setNotes(reply.arrayValue());
                     });
            }
            // Setting the status now lets checkAccountConnection() skip account.validate and go
            // straight to the stubborn words.
            if (verified)
                markAccountConnected(version);
            loadCloudWord();
            // Not waited for: `done` runs while the online check may still be under way.
            checkAccountConnection(version);
            finish();
        });
    });
}

// Unbinds the engine's account, then reloads the sentences and the open word's local notes, which
// clearCloudState() had emptied. The caller passes the version it has just set; a stale one only
// completes `done`, so a newer account is not unbound.
void AppModel::clearWorkerAccount(qint64 version, Done done)
{
    const auto finish = [done = std::move(done)] {
        if (done)
            done();
    };
    if (m_accountVersion != version)
        return finish();
    m_core->setAccount(std::nullopt, [this, self = QPointer<AppModel>(this), version,
                                      finish](const std::optional<CoreFailure> &) {
        if (!self || !alive())
            return finish();
        refreshContextSentences([this, self, version, finish] {
            if (!self || !alive() || m_word.isEmpty())
                return finish();
            const QString word = m_word;
            send(QStringLiteral("notes.local"), {{QStringLiteral("word"), word}}, 240, {},
                 [this, version, word, finish](const J &reply, const std::optional<CoreFailure> &failure) {
                     if (!failure && m_accountVersion == version && m_word == word)
                         setNotes(reply.arrayValue());
                     // Outside the condition, so a failed or outdated reply still completes the
                     // caller.
                     finish();
                 });
        });
    });
}

// Refreshes the notepads first and asks the engine to validate only if the status is still not
// connected afterwards. Both paths end in a refresh of the stubborn words.
void AppModel::checkAccountConnection(qint64 version)
{
    // The previous check is replaced, not cancelled: activation and expiry
    // cancel it themselves.
    const CancelToken task = CancelToken::create();
    m_accountTask = task;
    refreshNotepads([this, self = QPointer<AppModel>(this), version, task] {
        if (!self || !alive() || m_accountVersion != version || task.isCancelled())
            return;
        if (m_accountStatus == u"已登录") {
            refreshStubborn(true);
            return;
        }
        send(QStringLiteral("account.validate"), {}, 55, task,
             [this, version, task](const J &, const std::optional<CoreFailure> &failure) {
                 if (!failure) {
                     if (task.isCancelled())
                         return;
                     markAccountConnected(version);
                     // markAccountConnected() ignores a stale version silently, so the refresh
                     // needs its own test.
                     if (m_accountVersion == version && !task.isCancelled())
                         refreshStubborn(true);
                     return;
                 }
                 // Another request may have confirmed the connection meanwhile.
                 if (m_accountVersion != version || task.isCancelled() || m_accountStatus == u"已登录")
                     return;
                 // m_loggedIn stays true here, so checkExpiry() repeats only this check and the
                 // token is not read or bound again.
                 setAccountStatus(QStringLiteral("暂时离线"));
                 setStatus(failure->message);
                 m_nextAccountCheck = m_env.scheduler.now().addSecs(reconnectDelaySeconds);
             });
    });
}

// Needs both the current version and a bound account. Any pending retry is dropped, even when the
// status was already right.
void AppModel::markAccountConnected(qint64 version)
{
    if (version != m_accountVersion || !m_loggedIn)
        return;
    if (m_accountStatus != u"已登录")
        setAccountStatus(QStringLiteral("已登录"));
    m_nextAccountCheck.reset();
}

// Drops what belongs to the account's session. Expiry passes `true`, so the stubborn words stay
// visible until the user logs in again; activation and logout pass `false`, so one account's list
// never shows under another.
void AppModel::clearCloudState(bool keepStubborn)
{
    cancelCloudWordLookup();
    m_core->invalidateAccount();
    ++m_notepadSelectionVersion;
    setSelectingNotepad(false);
    if (m_sheet == AppSheet::notepad)
        setSheet(std::nullopt);
    setNotes({});
    setNotepads({});
    setSelectedPad(J());
    setMembership(false);
    setTodayStatus(QString());
    setWriting(false);
    setPendingNotepadWords({});
    m_stubbornTask.cancel();
    m_stubbornTask = CancelToken();
    setStubbornLoading(false);
    if (!keepStubborn)
        clearStubbornList();
    setStubbornHint(QString());
    setLastStubbornFetch(std::nullopt);
    m_nextStubbornRetry.reset();
    // A retry planned for the former account must not fire for the next one; a caller that wants a
    // retry sets the time after this call.
    m_nextAccountCheck.reset();
}

void AppModel::saveAccounts()
{
    // The list is captured by value, so the records written are those of this moment even if the
    // lambda runs later.
    saveProfile(QStringLiteral("accounts.json"), [accounts = m_accounts] {
        J::Array records;
        for (const SavedAccount &account : accounts)
            records.append(account.toJson());
        return J(std::move(records));
    });
}

// Marks the active account as needing login, saves that, then ends the session and tells the user.
// `missingCredential` means the store had no token: nothing is deleted, and the texts ask for a
// login instead of reporting an expired one.
void AppModel::expireAccount(bool missingCredential)
{
    QList<SavedAccount> accounts = m_accounts;
    SavedAccount *account = nullptr;
    for (SavedAccount &candidate : accounts) {
        if (candidate.id == m_activeAccountID) {
            account = &candidate;
            break;
        }
    }
    // Once per account: a second refusal or tick finds it marked already.
    if (!account || account->needsLogin)
        return;
    account->needsLogin = true;
    const std::optional<QUuid> credential = account->localCredentialID;
    setAccounts(accounts);
    // The record keeps its credential id; the needsLogin mark is what stops activate() from
    // reading the deleted token. The result of the deletion is not awaited.
    if (credential && !missingCredential)
        m_credentials->remove(*credential, {});
    saveAccounts();

    const qint64 version = ++m_accountVersion;
    m_accountTask.cancel();
    setLoggedIn(false);
    setAccountStatus(missingCredential ? QStringLiteral("请重新登录") : QStringLiteral("登录已失效"));
    clearCloudState(true);
    clearWorkerAccount(version);

    Notice notice;
    notice.title = missingCredential ? QStringLiteral("请重新登录墨墨账号") : QStringLiteral("墨墨登录已失效");
    notice.message = QStringLiteral("请重新登录或导入有效的墨墨 API 授权。登录后，云词本和顽固单词会自动刷新。");
    notice.confirm = QStringLiteral("账号设置");
    // The notice can outlive the model, hence the guarded pointer.
    notice.action = [self = QPointer<AppModel>(this)] {
        if (self && self->alive())
            self->openAccountSettings();
    };
    setNotice(notice);
}

// Meant to be called repeatedly. Expiry is tested first, so a token past its date is not used for
// another retry.
void AppModel::checkExpiry()
{
    const std::optional<SavedAccount> account = activeAccount();
    if (!account || account->needsLogin)
        return;
    const QDateTime now = m_env.scheduler.now();
    if (account->expiresAt && *account->expiresAt <= now) {
        expireAccount(false);
        return;
    }
    if (m_nextAccountCheck && *m_nextAccountCheck <= now) {
        // Reset before acting, so the next call does not start a second attempt while this one
        // runs; a failure sets a new time.
        m_nextAccountCheck.reset();
        if (m_loggedIn)
            checkAccountConnection(m_accountVersion);
        else
            activate(account->id, false);
    }
    if (m_loggedIn && !m_writing && m_todayStatus == u"Failed" && m_nextStudyRetry && *m_nextStudyRetry <= now)
        refreshTodayStatus();
}

// The saved record and its token stay, so the account can be activated again; only the active id
// and its setting are dropped.
void AppModel::logout(Done done)
{
    const qint64 version = ++m_accountVersion;
    m_accountTask.cancel();
    setLoggedIn(false);
    setActiveAccountID(QString());
    setAccountStatus(QStringLiteral("未登录"));
    clearCloudState(false);
    m_env.settings.remove(activeAccountKey);
    clearWorkerAccount(version, std::move(done));
}

// An unknown id or a blank name changes nothing. Trimming comes before the cut, so surrounding
// spaces do not use up the length limit.
void AppModel::renameAccount(const QString &id, const QString &name)
{
    const QString trimmed = name.trimmed();
    QList<SavedAccount> accounts = m_accounts;
    for (SavedAccount &account : accounts) {
        if (account.id != id)
            continue;
        if (trimmed.isEmpty())
            return;
        account.name = leftGraphemes(trimmed, maxAccountNameLength);
        setAccounts(accounts);
        saveAccounts();
        return;
    }
}

// The token is deleted before the record. If that fails the record stays, so the account remains
// listed and removal can be tried again.
void AppModel::removeAccount(const QString &id, Done done)
{
    const auto finish = [done = std::move(done)] {
        if (done)
            done();
    };
    const std::optional<SavedAccount> found = accountWithID(m_accounts, id);
    if (!found)
        return finish();

    const std::optional<QUuid> credential = found->localCredentialID;
    const auto forget = [this, id, credential, finish] {
        // A login may have replaced the record while the token was deleted.
        const bool unchanged = std::any_of(m_accounts.cbegin(), m_accounts.cend(), [&](const SavedAccount &account) {
            return account.id == id && account.localCredentialID == credential;
        });
        if (!unchanged)
            return finish();
        QList<SavedAccount> accounts = m_accounts;
        accounts.removeIf([&id](const SavedAccount &account) { return account.id == id; });
        setAccounts(accounts);
        saveAccounts();

        // Only an id that reads as a UUID has per-account files; any other
        // id never becomes part of a file name.
        if (const std::optional<QString> cache = stubbornCacheName(id)) {
            QFile::remove(QDir(m_env.profile).filePath(*cache));
            QFile::remove(QDir(m_env.profile).filePath(flashcardProgressName(id, std::nullopt)));
        }
        // Signing out comes last and takes over `finish`, so `done` also waits for the engine to
        // be unbound. Removing an inactive account leaves the session alone.
        if (m_activeAccountID == id)
            return logout(finish);
        finish();
    };
    if (!credential)
        return forget();
    m_credentials->remove(*credential, [this, self = QPointer<AppModel>(this), forget,
                                        finish](const std::optional<CredentialStoreError> &error) {
        if (!self || !alive())
            return finish();
        if (error) {
            fail(CoreFailure{QStringLiteral("credential"), credentialStoreMessage(*error)});
            return finish();
        }
        forget();
    });
}

void AppModel::openAccountSettings()
{
    setSettingsPage(QStringLiteral("墨墨账号"));
    setSheet(AppSheet::settings);
}

// Without an active account the status text takes the place of the name, such as 未登录 after a
// logout.
QString AppModel::titleAccount() const
{
    if (const std::optional<SavedAccount> account = activeAccount())
        return SavedAccount::displayIdentity(account->name);
    return m_accountStatus;
}

// No value means the notepads need no hint. The order matters: an account that is temporarily
// offline is still logged in, so the status tests must precede the m_loggedIn test or its hint
// would be lost.
std::optional<QString> AppModel::notepadConnectionHint() const
{
    const std::optional<SavedAccount> account = activeAccount();
    if (account && account->needsLogin)
        return QStringLiteral("请重新登录墨墨账号。");
    if (m_accountStatus == u"正在连接")
        return QStringLiteral("正在连接墨墨账号…");
    if (m_accountStatus == u"本机凭证读取失败")
        return QStringLiteral("无法读取本机登录凭证，请在账号设置中重试。");
    if (m_accountStatus == u"暂时离线" || m_accountStatus == u"连接未完成")
        return QStringLiteral("暂时无法连接墨墨，可稍后刷新云词本。");
    if (m_loggedIn)
        return std::nullopt;
    return QStringLiteral("登录墨墨账号后即可使用。");
}
