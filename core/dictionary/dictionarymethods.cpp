#include "core/dictionary/dictionarymethods.h"

void registerDictionaryMethods(MethodTable &table, EngineServices &services)
{
    table.add(QStringLiteral("initialize"), Execution::Inline, [&services](const J &, const CallContext &) {
        return J(J::Object{
            {QStringLiteral("wordCount"), services.dictionary.wordCount()},
            {QStringLiteral("translationProvider"), services.translation.providerLabel},
            {QStringLiteral("warning"), services.dictionary.warning()},
        });
    });
}
