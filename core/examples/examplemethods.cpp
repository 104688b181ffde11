/*
 * Registers the method that reads one page of example sentences; its handler keeps a reference to
 * `services`, which must outlive the handler's use.
 */
#include "core/examples/examplemethods.h"

#include "core/examples/examplestore.h"
#include "core/params.h"

void registerExampleMethods(MethodTable &table, EngineServices &services)
{
    // Inline: one count and one indexed page read.
    table.add(QStringLiteral("examples"), Execution::Inline, [&services](const J &params, const CallContext &) {
        const QString word = requireString(params, "word", 256);
        const QString paper = optionalString(params, "paperType", 64).value_or(QStringLiteral("ALL"));
        const qint64 offset = optionalInt(params, "offset", 0, 0, std::numeric_limits<qint32>::max());
        // A store per call costs little: it holds just a reference to the dictionary.
        return ExampleStore(services.dictionary).page(word, paper, offset);
    });
}
