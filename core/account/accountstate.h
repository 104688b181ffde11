#pragma once

#include "base/j.h"

#include <QString>

#include <mutex>

// The vocabulary-service account the engine is bound to: the token (kept in
// memory only, never printed) and the key the application sends back with
// every account-scoped request. Thread-safe.
class AccountState
{
public:
    // The account a request may act for.
    struct Session
    {
        QString accountKey;
        QString token;
    };

    // Binds `token` and returns a fresh key; an empty (or blank) token forgets the
    // account and returns an empty key.
    QString bind(const QString &token);
    void forget();
    bool isBound() const;

    // The bound account when the request's params carry its current
    // "accountKey"; otherwise throws MethodError "unauthorized" with the key
    // the request carried in the error's "accountKey".
    Session requireSession(const J &params) const;

private:
    mutable std::mutex m_mutex;
    Session m_session;
};
