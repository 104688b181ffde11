/*
 * Keeps at most one session, a token paired with a random key, behind a mutex. Callers get copies,
 * so work already started keeps its token when the account is rebound or forgotten.
 */
#include "core/account/accountstate.h"

#include "core/methodtable.h"

#include <QUuid>

QString AccountState::bind(const QString &token)
{
    Session session;
    // Even the same token gets a new key, which makes requests carrying the old one fail.
    if (!token.trimmed().isEmpty())
        session = {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), token};
    std::lock_guard lock(m_mutex);
    m_session = session;
    return session.accountKey;
}

void AccountState::forget()
{
    std::lock_guard lock(m_mutex);
    m_session = {};
}

bool AccountState::isBound() const
{
    std::lock_guard lock(m_mutex);
    return !m_session.accountKey.isEmpty();
}

std::optional<AccountState::Session> AccountState::currentSession() const
{
    std::lock_guard lock(m_mutex);
    if (m_session.accountKey.isEmpty())
        return std::nullopt;
    return m_session;
}

AccountState::Session AccountState::requireSession(const J &params) const
{
    const QString carried = params["accountKey"].text();
    {
        std::lock_guard lock(m_mutex);
        // Unbound means an empty key, which an empty carried key would otherwise match.
        if (!m_session.accountKey.isEmpty() && carried == m_session.accountKey)
            return m_session;
    }
    throw MethodError(QStringLiteral("unauthorized"), QStringLiteral("墨墨登录已失效，请重新登录。"),
                      J::Object{{QStringLiteral("accountKey"), carried}});
}
