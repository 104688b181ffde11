/*
 * Registers three text methods on the engine's method table and gathers the word forms that one of
 * them searches for. Each handler checks its parameters, then passes the text to a helper that
 * does the work. Classification and context search refuse an overlong text through requireText,
 * whereas key word extraction cuts it short and goes on. The handlers hold the services by
 * reference, so the services must live as long as the table can call them.
 */
#include "core/text/textmethods.h"

#include "core/params.h"
#include "core/text/keywordextractor.h"
#include "core/text/sentences.h"
#include "core/text/textclassifier.h"
#include "core/text/wordforms.h"

namespace {

// Outside text may be of any size: read it up to this, then judge its length
// with a message the user understands.
constexpr qsizetype maxReadLength = 4 * 1024 * 1024;
// The Chinese side of a paragraph may run longer than its English.
constexpr qsizetype maxTranslationLength = 40000;

// A text of exactly maxLength passes, and one more throws: 20001 against a limit of 20000. The
// count is in UTF-16 units, so a character beyond the basic plane counts twice.
QString requireText(const J &params, const char *name, qsizetype maxLength)
{
    const QString text = requireString(params, name, maxReadLength);
    if (text.size() > maxLength)
        throw invalidParams(QStringLiteral("文字过长（超过 %1 个字符），请选取较短的段落。").arg(maxLength));
    return text;
}

} // namespace

QStringList searchFormsOf(const Dictionary &dictionary, const QString &word, const QString &matchedForm)
{
    QStringList forms;
    // Callers may pass an empty matched form, which is dropped here. A form already listed in
    // another case is dropped too, so the earliest and therefore best placed spelling stays.
    const auto add = [&forms](const QString &form) {
        const QString trimmed = form.trimmed();
        if (!trimmed.isEmpty() && !forms.contains(trimmed, Qt::CaseInsensitive))
            forms.append(trimmed);
    };
    add(matchedForm);
    add(word);
    const QString base = word.trimmed();
    WordForms wordForms(dictionary);
    for (const QString &form : wordForms.formsOf(base))
        add(form);
    // A word the dictionary does not inflect may still stand with a regular ending.
    if (!base.contains(QLatin1Char(' '))) {
        // Endings are joined without spelling rules: "bake" gets "baked" from "d", but also
        // "bakeed" from "ed". Phrases get none, since the ending would land on their last word
        // only.
        for (const char *ending : {"s", "es", "ed", "d", "ing"})
            add(base + QLatin1String(ending));
    }
    return forms;
}

void registerTextMethods(MethodTable &table, EngineServices &services)
{
    table.add(QStringLiteral("text.classify"), Execution::Inline, [&services](const J &params, const CallContext &) {
        const QString text = requireText(params, "text", TextClassifier::maxTextLength);
        // One object serves the whole call, and the lambda below borrows it. The classifier asks
        // it only about phrases of two to five words, so a single word costs no read here.
        WordForms forms(services.dictionary);
        const TextClassification result = TextClassifier::classify(
            text, [&forms](const QString &phrase) { return forms.find(phrase).has_value(); });
        return J(J::Object{
            {QStringLiteral("kind"), result.kind},
            {QStringLiteral("text"), result.text},
            {QStringLiteral("direction"), result.direction},
        });
    });

    table.add(QStringLiteral("translation.extract"), Execution::Concurrent, [&services](const J &params, const CallContext &call) {
        // Key words come from the first stretch of a very long text.
        const QString text = requireString(params, "text", maxReadLength).left(KeywordExtractor::maxTextLength);
        const int limit = int(optionalInt(params, "limit", 24, 0, 500));
        return J(KeywordExtractor::extract(services.dictionary, text, limit, call.stop));
    });

    table.add(QStringLiteral("contextSentences.extract"), Execution::Concurrent, [&services](const J &params, const CallContext &) {
        const QString word = requireNonEmptyString(params, "word", maxWordParamLength);
        const QString matchedForm = optionalString(params, "matchedForm", maxWordParamLength).value_or(QString());
        const QString paragraph = requireText(params, "paragraph", TextClassifier::maxTextLength);
        // A missing translation becomes an empty string, so the search still runs on the paragraph
        // alone.
        const QString translation = optionalString(params, "translation", maxTranslationLength).value_or(QString());
        const Sentences::Context context
            = Sentences::findContext(paragraph, translation, searchFormsOf(services.dictionary, word, matchedForm));
        return J(J::Object{
            {QStringLiteral("sentence"), context.sentence},
            {QStringLiteral("translation"), context.translation},
            {QStringLiteral("matchedForm"), context.matchedForm},
        });
    });
}
