#pragma once

#include "core/account/accountstate.h"
#include "core/engineservices.h"
#include "core/methodtable.h"

// The vocabulary-service methods: "notepads.*" (word books), "study.*",
// "stubborn", "notes.cloud" and "contextSentences.cloud".
void registerNotepadMethods(MethodTable &table, EngineServices &services);
void registerStudyMethods(MethodTable &table, EngineServices &services);
// "contextSentences.publish" and "contextSentences.deleteCloud": the saved
// sentences' cloud copies, for the account bound by "account.set".
void registerSentenceCloudMethods(MethodTable &table, EngineServices &services);

// Runs `work` for the account that the request's "accountKey" names. A
// missing or stale key, and a token the service refuses, both fail as
// "unauthorized" quoting the request's key, so the application expires only
// the account it still holds.
template<typename Work>
J forAccount(AccountState &account, const J &params, Work &&work)
{
    const AccountState::Session session = account.requireSession(params);
    try {
        return work(session);
    } catch (const MethodError &error) {
        if (error.code() != QLatin1String("unauthorized"))
            throw;
        throw MethodError(error.code(), error.message(), J::Object{{QStringLiteral("accountKey"), session.accountKey}});
    }
}
