#include "model/appmodel.h"

#include "engine/corebridge.h"

// Saved accounts as far as start-up and the bridge need them. Signing in,
// the credential store and account switching come with the accounts
// subsystem; until then no account can be connected.

void AppModel::restoreAccount(Done done)
{
    // No credential store yet: the saved account cannot be activated, so
    // there is nothing to restore.
    if (done)
        done();
}

void AppModel::expireAccount(bool missingCredential)
{
    ++m_accountVersion;
    QList<SavedAccount> accounts = m_accounts;
    for (SavedAccount &account : accounts) {
        if (account.id == m_activeAccountID)
            account.needsLogin = true;
    }
    setAccounts(accounts);
    saveProfile(QStringLiteral("accounts.json"), [accounts] {
        J::Array records;
        for (const SavedAccount &account : accounts)
            records.append(account.toJson());
        return J(std::move(records));
    });

    // The cloud-derived state of the expired account goes, and so do its
    // writes in flight: their replies are dropped, so nothing else would
    // clear the marks, and a stuck "writing" would refuse every later write.
    setWriting(false);
    setPendingNotepadWords({});
    setLoggedIn(false);
    setAccountStatus(QStringLiteral("登录已失效"));
    setNotepads({});
    setSelectedPad(J());
    setMembership(false);
    cancelCloudWordLookup();
    m_core->invalidateAccount();

    Notice notice;
    notice.title = missingCredential ? QStringLiteral("请重新登录墨墨账号") : QStringLiteral("墨墨登录已失效");
    notice.message = QStringLiteral("请重新登录或导入有效的墨墨 API 授权。登录后，云词本和顽固单词会自动刷新。");
    notice.confirm = QStringLiteral("账号设置");
    notice.action = [self = QPointer<AppModel>(this)] {
        if (self)
            self->openAccountSettings();
    };
    setNotice(notice);
}

void AppModel::openAccountSettings()
{
    setSettingsPage(QStringLiteral("墨墨账号"));
    setSheet(AppSheet::settings);
}

QString AppModel::titleAccount() const
{
    for (const SavedAccount &account : m_accounts) {
        if (account.id == m_activeAccountID)
            return SavedAccount::displayIdentity(account.identity);
    }
    return m_accountStatus;
}

std::optional<QString> AppModel::notepadConnectionHint() const
{
    for (const SavedAccount &account : m_accounts) {
        if (account.id == m_activeAccountID && account.needsLogin)
            return QStringLiteral("请重新登录墨墨账号。");
    }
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
