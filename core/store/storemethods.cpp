#include "core/store/storemethods.h"

#include "core/params.h"
#include "core/text/sentences.h"
#include "core/text/textclassifier.h"
#include "core/text/textmethods.h"

namespace {

constexpr qsizetype maxSentenceLength = 2000;
constexpr qsizetype maxTranslationLength = 40000;
constexpr qsizetype maxSourceLength = 200;

QString nonBlank(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? *text : QString();
}

} // namespace

void registerStoreMethods(MethodTable &table, EngineServices &services)
{
    // Two shapes: {word, sentence, translation, source, matchedForm?} from
    // the sentence editor and the word page; {word, matchedForm, paragraph,
    // translation, source} from the translation page, whose sentence is cut
    // out of the paragraph here.
    table.add(QStringLiteral("contextSentences.save"), Execution::Concurrent, [&services](const J &params, const CallContext &) {
        SentenceStore::Entry entry;
        entry.word = requireNonEmptyString(params, "word", maxWordParamLength).trimmed();
        entry.source = optionalString(params, "source", maxSourceLength).value_or(QString()).trimmed();
        const QString matchedForm = nonBlank(optionalString(params, "matchedForm", maxWordParamLength)).trimmed();
        const QString translation = optionalString(params, "translation", maxTranslationLength).value_or(QString());
        const QString sentence = nonBlank(optionalString(params, "sentence", maxSentenceLength));
        const QStringList forms = searchFormsOf(services.dictionary, entry.word, matchedForm);

        if (!sentence.isEmpty()) {
            entry.sentence = sentence.trimmed();
            entry.translation = translation.trimmed();
            // The form as the sentence has it, for highlighting; the
            // caller's form when the sentence does not hold the word.
            const QString found = Sentences::findContext(entry.sentence, QString(), forms).matchedForm;
            entry.matchedForm = matchedForm.isEmpty() ? found : matchedForm;
        } else {
            const QString paragraph = nonBlank(optionalString(params, "paragraph", TextClassifier::maxTextLength));
            if (paragraph.isEmpty())
                throw invalidParams(QStringLiteral("缺少要收藏的例句。"));
            const Sentences::Context context = Sentences::findContext(paragraph, translation, forms);
            if (context.sentence.isEmpty())
                throw MethodError(QStringLiteral("not_found"),
                                  QStringLiteral("在段落中没有找到「%1」所在的句子。").arg(entry.word));
            if (context.sentence.size() > maxSentenceLength)
                throw invalidParams(QStringLiteral("所在句子过长，无法收藏。"));
            entry.sentence = context.sentence;
            entry.translation = context.translation;
            entry.matchedForm = context.matchedForm;
        }
        return services.contextSentences.save(entry);
    });

    table.add(QStringLiteral("contextSentences.list"), Execution::Concurrent, [&services](const J &, const CallContext &) {
        return J(services.contextSentences.list());
    });
}
