#pragma once

#include "base/j.h"
#include "core/service/booklocks.h"
#include "core/service/serviceclient.h"

#include <QString>

#include <mutex>
#include <optional>

// The vocabulary-service account the engine is bound to: the token (kept in
// memory only, never printed) and the key the application sends back with
// every account-scoped request, with the client that reaches the vocabulary
// service for it. Thread-safe.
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

    // The bound session whatever key a request carries, for the methods the
    // application sends without one ("contextSentences.cloud"); nullopt when
    // nothing is bound.
    std::optional<Session> currentSession() const;

    // The vocabulary service, for every account.
    ServiceClient client;
    // Word books being written, by account and book.
    BookLocks books;

private:
    mutable std::mutex m_mutex;
    Session m_session;
};
