#include "core/dictionary/dictionarymethods.h"

#include "base/querytext.h"
#include "core/dictionary/batch.h"
#include "core/dictionary/lookup.h"
#include "core/morphemes/noteanalyser.h"
#include "core/dictionary/reverse.h"
#include "core/dictionary/suggest.h"
#include "core/params.h"
#include "core/store/storemethods.h"

namespace {

constexpr qsizetype maxQueryLength = 200;
constexpr qsizetype maxWordListLength = 1'000'000;

} // namespace

void registerDictionaryMethods(MethodTable &table, EngineServices &services)
{
    table.add(QStringLiteral("initialize"), Execution::Inline, [&services](const J &, const CallContext &) {
        J reply(J::Object{
            {QStringLiteral("wordCount"), services.dictionary.wordCount()},
            {QStringLiteral("translationProvider"), services.translation.providerLabel},
            // The study records open here, so that what opening found (a
            // damaged file moved aside) is told once, at start.
            {QStringLiteral("warning"), services.dictionary.warning() + services.study.takeWarning()},
        });
        prepareClozeRounds(services);
        return reply;
    });

    // The lexicon methods are point reads of an indexed file: inline.
    table.add(QStringLiteral("dictionary.lookup"), Execution::Inline, [&services](const J &params, const CallContext &) {
        // The hover card and the quick-lookup bar ask for words straight from
        // the screen and the clipboard.
        const QString word = normalizedQuery(requireNonEmptyString(params, "word", maxWordParamLength));
        Lexicon::Session session(services.lexicon);
        QByteArray reply = lookupReply(session, word);
        // The word's own notes, analysed, when it has any.
        const J::Array notes = services.notes.notes(word);
        if (notes.isEmpty())
            return MethodResult::written(std::move(reply));
        J::Object object = J::decode(reply).value_or(J()).objectValue();
        object.insert(QStringLiteral("notes"), J(NoteAnalyser::withAnalysis(services.morphemes, word, notes)));
        return MethodResult(J(std::move(object)));
    });
    table.add(QStringLiteral("dictionary.suggest"), Execution::Inline, [&services](const J &params, const CallContext &) {
        const QString word = normalizedQuery(requireString(params, "word", maxWordParamLength));
        if (word.isEmpty())
            return J(J::Array{});
        Lexicon::Session session(services.lexicon);
        return J::strings(suggestWords(session, word));
    });
    table.add(QStringLiteral("dictionary.reverse"), Execution::Inline, [&services](const J &params, const CallContext &) {
        const QString query = requireNonEmptyString(params, "query", maxQueryLength);
        // The page asks for 160 more rows at a time without end: serve up
        // to the cap rather than refuse.
        const qint64 limit = optionalInt(params, "limit", 160, 0, std::numeric_limits<qint32>::max());
        Lexicon::Session session(services.lexicon);
        return MethodResult::written(reverseLookup(session, query, int(std::min<qint64>(limit, reverseLimitCap))));
    });
    table.add(QStringLiteral("dictionary.batch"), Execution::Inline, [&services](const J &params, const CallContext &) {
        const QString content = requireString(params, "content", maxWordListLength);
        Lexicon::Session session(services.lexicon);
        return J(describeWordList(session, content));
    });
}
