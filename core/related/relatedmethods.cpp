#include "core/related/relatedmethods.h"

#include "core/online/onlinedictionary.h"
#include "core/params.h"

namespace {

// Longer than any headword; longer input is refused before any work.
constexpr qsizetype maxWordLength = 256;

} // namespace

void registerRelatedMethods(MethodTable &table, EngineServices &services)
{
    // Concurrent: a few dozen point reads and a pass over the common words,
    // which must not hold up lookups on the reading thread.
    table.add(QStringLiteral("dictionary.related"), Execution::Concurrent, [&services](const J &params, const CallContext &) {
        return services.relatedWords.related(requireString(params, "word", maxWordLength));
    });
    // Concurrent: may wait on the network in the worker's own event loop.
    table.add(QStringLiteral("dictionary.online"), Execution::Concurrent, [&services](const J &params, const CallContext &call) {
        return OnlineDictionary::define(services.dictionary, services.onlineDictionary,
                                        requireString(params, "word", maxWordLength), call.stop);
    });
}
