#include "core/account/accountmethods.h"

#include "core/account/logininspect.h"
#include "core/params.h"
#include "core/service/servicemethods.h"

namespace {

// The captured token page: a few kilobytes; anything past this is not it.
constexpr qsizetype maxPageContent = 1024 * 1024;

// The cheapest call that needs a valid token: the first word book.
void checkToken(ServiceClient &client, const QString &token, std::chrono::milliseconds budget, std::stop_token stop)
{
    ServiceClient::Call call;
    call.path = ServiceClient::memoPath(QStringLiteral("/notepads"));
    call.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
    call.query.addQueryItem(QStringLiteral("offset"), QStringLiteral("0"));
    client.send(token, call, ServiceClient::deadlineIn(budget), stop);
}

} // namespace

void registerAccountMethods(MethodTable &table, EngineServices &services)
{
    AccountState &account = services.account;

    // Binding needs no network: the token is checked by the first call that
    // uses it, and a rejection there comes back as "unauthorized".
    table.add(QStringLiteral("account.set"), Execution::Inline, [&account](const J &params, const CallContext &) {
        const QString token = optionalString(params, "token", 64 * 1024).value_or(QString());
        const QString key = account.bind(token);
        return J(J::Object{
            {QStringLiteral("authenticated"), !key.isEmpty()},
            {QStringLiteral("accountKey"), key},
        });
    });

    table.add(QStringLiteral("account.validate"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const AccountState::Session &session) {
            checkToken(account.client, session.token, account.client.config().validateBudget, call.stop);
            return J(J::Object{{QStringLiteral("valid"), true}});
        });
    });

    // A token typed or pasted by the user, before it is stored: not bound.
    table.add(QStringLiteral("login.validate"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        const QString token = requireNonEmptyString(params, "token", LoginInspect::maxTokenBytes);
        if (token.toUtf8().size() > LoginInspect::maxTokenBytes)
            throw invalidParams(QStringLiteral("这个 API 授权太长，请检查是否复制完整。"));
        try {
            checkToken(account.client, token, account.client.config().methodBudget, call.stop);
        } catch (const MethodError &error) {
            if (error.code() == QLatin1String("unauthorized"))
                throw MethodError(QStringLiteral("invalid_token"), QStringLiteral("墨墨没有接受这个 API 授权，请重新复制后再试。"));
            throw;
        }
        return J(J::Object{{QStringLiteral("valid"), true}});
    });

    table.add(QStringLiteral("login.inspect"), Execution::Inline, [&account](const J &params, const CallContext &) {
        const QString url = requireString(params, "url", 8192);
        const QString content = requireString(params, "content");
        // Far larger than any token page: not one.
        if (content.size() > maxPageContent)
            return J();
        return LoginInspect::inspect(account.client.config().base, url, content);
    });

    // The engine keeps no mnemonic notes of its own yet: every word has none.
    table.add(QStringLiteral("notes.local"), Execution::Inline, [](const J &params, const CallContext &) {
        requireString(params, "word", maxWordParamLength);
        return J(J::Array{});
    });

    registerNotepadMethods(table, services);
    registerStudyMethods(table, services);
    registerSentenceCloudMethods(table, services);
}
