#include "core/account/accountmethods.h"

#include "core/params.h"

void registerAccountMethods(MethodTable &table, EngineServices &services)
{
    // Binding needs no network: the token is checked by the first call that
    // uses it, and a rejection there comes back as "unauthorized".
    table.add(QStringLiteral("account.set"), Execution::Inline, [&services](const J &params, const CallContext &) {
        const QString token = optionalString(params, "token", 64 * 1024).value_or(QString());
        const QString key = services.account.bind(token);
        return J(J::Object{
            {QStringLiteral("authenticated"), !key.isEmpty()},
            {QStringLiteral("accountKey"), key},
        });
    });
}
