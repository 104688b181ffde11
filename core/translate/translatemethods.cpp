/*
 * Registers the method that checks a translation request, runs it and returns the text with the
 * provider's name. Length and direction are checked before any network traffic, so a bad request
 * fails at once.
 */
#include "core/translate/translatemethods.h"

#include "core/params.h"
#include "core/translate/translator.h"

void registerTranslateMethods(MethodTable &table, EngineServices &services)
{
    // Concurrent: a network round trip, waited for in the worker's own event loop.
    table.add(QStringLiteral("translate"), Execution::Concurrent, [&services](const J &params, const CallContext &call) {
        // The wide limit here lets a text that is merely too long reach the next check and its own
        // message.
        const QString text = requireNonEmptyString(params, "text", 4 * 1024 * 1024);
        if (text.size() > Translator::maxTextLength)
            throw invalidParams(translationTooLongMessage());
        const QString directionName = optionalString(params, "direction", 32).value_or(QStringLiteral("en|zh-CN"));
        const std::optional<TranslationDirection> direction = Translator::parseDirection(directionName);
        if (!direction)
            throw invalidParams(QStringLiteral("不支持的翻译方向：%1。").arg(directionName));
        // A text of nothing but blank lines returns empty without a request, and the reply still
        // names the provider.
        const QString translated = Translator::translate(services.translation, text, *direction, call.stop);
        return J(J::Object{
            {QStringLiteral("text"), translated},
            {QStringLiteral("provider"), services.translation.providerLabel},
        });
    });
}
