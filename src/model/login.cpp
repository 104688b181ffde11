#include "model/appmodel.h"

#include "base/credentialstore.h"

#include <QRegularExpression>

// Login completion: from a token (found on the service's token page, or
// pasted by the user) to a saved account that is being activated. The token
// goes to the engine ("login.validate") and to the credential store, and
// nowhere else: not into "accounts.json", a status text or a message.

namespace {

const QString loginCode = QStringLiteral("login");
const QString conflictMessage = QStringLiteral("本次登录与另一个已保存的账号冲突，请重新登录对应账号。");
const QString targetRemovedMessage = QStringLiteral("原账号已移除，请重新添加账号。");

CoreFailure loginFailure(const QString &message)
{
    return {loginCode, message};
}

CoreFailure credentialFailure(CredentialStoreError error)
{
    return {QStringLiteral("credential"), credentialStoreMessage(error)};
}

bool isDefaultAccountName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^墨墨账号 [0-9]+$"));
    return pattern.match(name).hasMatch();
}

// An RFC 3339 date and time, with or without fractional seconds; a bare date
// or a time without its zone is no expiry.
std::optional<QDateTime> parseExpiry(const QString &text)
{
    static const QRegularExpression rfc3339(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!rfc3339.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<SavedAccount> findAccount(const QList<SavedAccount> &accounts, const std::function<bool(const SavedAccount &)> &match)
{
    for (const SavedAccount &account : accounts) {
        if (match(account))
            return account;
    }
    return std::nullopt;
}

} // namespace

struct AppModel::LoginRun
{
    QString token;
    QString identity;
    std::optional<QDateTime> expiresAt;
    bool fromOfficialPage = false;
    std::optional<QString> targetID;
    CancelToken cancel;
    FailureDone done;
    QList<SavedAccount> snapshot;
    std::optional<SavedAccount> tokenMatch;
};

void AppModel::finishLogin(const J &login, const QString &identity, bool fromOfficialPage, FailureDone done,
                           CancelToken cancel)
{
    const J &tokenValue = login["token"];
    const bool hasToken = login.isObject() && !login.objectValue().isEmpty() && tokenValue.isString();
    const QString token = hasToken ? tokenValue.text() : QString();
    if (token.isEmpty()) {
        if (done)
            done(loginFailure(QStringLiteral("未能获取登录信息，请重新登录。")));
        return;
    }
    // The running completion owns the flag; refusing leaves it set.
    if (m_savingLogin) {
        if (done)
            done(loginFailure(QStringLiteral("正在保存墨墨账号，请稍候。")));
        return;
    }
    m_savingLogin = true;

    auto run = std::make_shared<LoginRun>();
    run->token = token;
    run->identity = identity.trimmed().toLower();
    run->expiresAt = login.isObject() ? parseExpiry(login["expiresAt"].text()) : std::nullopt;
    run->fromOfficialPage = fromOfficialPage;
    run->cancel = std::move(cancel);
    run->done = std::move(done);

    if (fromOfficialPage) {
        if (m_loginTarget)
            run->targetID = m_loginTarget->id;
        run->snapshot = m_accounts;
        matchLogin(run, 0);
        return;
    }
    // A pasted token is checked with the service first; the account the user
    // asked to log in again plays no part here.
    send(QStringLiteral("login.validate"), {{QStringLiteral("token"), token}}, 240, run->cancel,
         [this, run](const J &, const std::optional<CoreFailure> &failure) {
             if (failure)
                 return endLogin(run, failure);
             run->snapshot = m_accounts;
             matchLogin(run, 0);
         });
}

void AppModel::endLogin(const std::shared_ptr<LoginRun> &run, const std::optional<CoreFailure> &failure)
{
    m_savingLogin = false;
    if (run->done)
        run->done(failure);
}

// Walks the saved accounts that do not need a login, reading their tokens one
// by one, until one holds this very token.
void AppModel::matchLogin(const std::shared_ptr<LoginRun> &run, qsizetype index)
{
    while (index < run->snapshot.size() && run->snapshot.at(index).needsLogin)
        ++index;
    if (index >= run->snapshot.size())
        return decideLogin(run);
    if (run->cancel.isCancelled())
        return endLogin(run, CoreFailure::cancellation());

    const SavedAccount account = run->snapshot.at(index);
    if (!account.localCredentialID)
        return matchLogin(run, index + 1);
    m_credentials->read(*account.localCredentialID,
                        [this, self = QPointer<AppModel>(this), run, account,
                         index](const std::optional<QString> &token, const std::optional<CredentialStoreError> &error) {
                            if (!self || !alive())
                                return;
                            // An unreadable token matches nothing.
                            if (!error && token && *token == run->token) {
                                run->tokenMatch = account;
                                return decideLogin(run);
                            }
                            matchLogin(run, index + 1);
                        });
}

void AppModel::decideLogin(const std::shared_ptr<LoginRun> &run)
{
    if (run->cancel.isCancelled())
        return endLogin(run, CoreFailure::cancellation());

    // The list as it is now: it may have changed while tokens were read.
    std::optional<SavedAccount> identityMatch;
    if (!run->identity.isEmpty())
        identityMatch = findAccount(m_accounts, [&](const SavedAccount &a) { return a.identity == run->identity; });
    const std::optional<SavedAccount> matched = identityMatch ? identityMatch : run->tokenMatch;
    std::optional<SavedAccount> target;
    if (run->targetID)
        target = findAccount(m_accounts, [&](const SavedAccount &a) { return a.id == *run->targetID; });

    const std::optional<SavedAccount> &tokenMatch = run->tokenMatch;
    if (tokenMatch && identityMatch && tokenMatch->id != identityMatch->id)
        return endLogin(run, loginFailure(conflictMessage));
    if (tokenMatch && !tokenMatch->identity.isEmpty() && !run->identity.isEmpty() && tokenMatch->identity != run->identity)
        return endLogin(run, loginFailure(conflictMessage));
    if (run->targetID) {
        if (!target)
            return endLogin(run, loginFailure(targetRemovedMessage));
        if (matched && matched->id != target->id)
            return endLogin(run, loginFailure(QStringLiteral("当前登录的墨墨账号与所选账号不同，请重新登录对应账号。")));
        if (!matched && !target->identity.isEmpty())
            return endLogin(run, loginFailure(QStringLiteral("暂时无法确认是所选账号，请使用该账号重新登录。")));
    }

    const std::optional<SavedAccount> finalAccount = matched ? matched : target;
    const QString accountID =
        finalAccount ? finalAccount->id : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // A new login never rewrites a token: it gets a file of its own.
    const QUuid credentialID = QUuid::createUuid();
    m_credentials->add(run->token, credentialID, [this, self = QPointer<AppModel>(this), run, finalAccount, accountID,
                                                  credentialID](const std::optional<CredentialStoreError> &error) {
        if (!self || !alive())
            return;
        if (error)
            return endLogin(run, credentialFailure(*error));
        const auto giveUp = [this, run, credentialID](const CoreFailure &failure) {
            m_credentials->remove(credentialID, {});
            endLogin(run, failure);
        };
        if (run->cancel.isCancelled())
            return giveUp(CoreFailure::cancellation());

        QString keptIdentity = run->identity;
        if (keptIdentity.isEmpty() && finalAccount)
            keptIdentity = finalAccount->identity;
        QString name;
        if (finalAccount && (!isDefaultAccountName(finalAccount->name) || keptIdentity.isEmpty()))
            name = SavedAccount::displayIdentity(finalAccount->name);
        else if (!keptIdentity.isEmpty())
            name = SavedAccount::displayIdentity(keptIdentity);
        else
            name = QStringLiteral("墨墨账号 ") + QString::number(m_accounts.size() + 1);

        const SavedAccount record{accountID, name, keptIdentity, run->expiresAt, false, credentialID};
        QList<SavedAccount> merged = m_accounts;
        bool replaced = false;
        for (SavedAccount &account : merged) {
            if (account.id == accountID) {
                account = record;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            if (finalAccount)
                return giveUp(loginFailure(targetRemovedMessage));
            merged.append(record);
        }

        J::Array records;
        for (const SavedAccount &account : merged)
            records.append(account.toJson());
        if (writeProfile(J(std::move(records)), QStringLiteral("accounts.json")))
            return giveUp(credentialFailure(CredentialStoreError::save));

        setAccounts(merged);
        setLoginTarget(std::nullopt);
        setShowLogin(false);
        if (finalAccount && finalAccount->localCredentialID)
            m_credentials->remove(*finalAccount->localCredentialID, {});
        // A pasted token was just accepted by "login.validate"; one from the
        // service's pages is confirmed by the connection check.
        QMetaObject::invokeMethod(
            this,
            [self, accountID, verified = !run->fromOfficialPage] {
                if (self && self->alive())
                    self->activate(accountID, verified);
            },
            Qt::QueuedConnection);
        endLogin(run, std::nullopt);
    });
}
