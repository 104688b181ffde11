/*
 * Answers the engine's calls about roots, affixes, word contrasts and learners' notes. A typical
 * handler checks its parameters, asks the shared index for the morpheme a form names, then turns
 * its family and segments into JSON. The handbook reply, the quiz stems and the contrast cache
 * outlive single calls: the handlers own them through shared pointers. The first two are built
 * once, whichever thread comes first, since the methods run concurrently. Registration also starts
 * the background warm-up, which builds the same handbook reply that a later call reads.
 */
#include "core/morphemes/morphememethods.h"

#include "core/morphemes/contrast.h"
#include "core/morphemes/handbookquiz.h"
#include "core/morphemes/morphemecatalog.h"
#include "core/morphemes/morphemeindex.h"
#include "core/morphemes/noteanalyser.h"
#include "core/params.h"
#include "core/service/servicemethods.h"
#include "core/text/wordforms.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using Morpheme = MorphemeIndex::Morpheme;

constexpr qsizetype maxFormLength = 100;
constexpr qsizetype maxMeaningLength = 200;

// A count the caller asks for, brought into [1, maximum].
int clampedCount(const J &params, const char *name, int fallback, int maximum)
{
    const J &value = params[QString::fromLatin1(name)];
    // A missing or non-numeric count takes the fallback as it stands; only a number from the
    // caller is clamped.
    if (!value.isNumber())
        return fallback;
    // The clamp runs on 64 bits before the narrowing, so a huge number cannot wrap. With a maximum
    // of 12, 0 and -5 become 1 and 5000000000 becomes 12.
    return int(std::clamp<qint64>(value.intValue(), 1, maximum));
}

// The word and its inflections, lower case.
QStringList formsOf(const Dictionary &dictionary, const QString &word)
{
    const QString lower = word.trimmed().toLower();
    // A blank word has no forms at all, so a family call without "excludeWord" passes on an empty
    // list.
    if (lower.isEmpty())
        return {};
    WordForms forms(dictionary);
    const std::optional<WordRow> lemma = forms.lemmaOf(lower);
    // The order is relied on: the word itself comes first, its base second, then the base's forms.
    // practiceGroup reads position 1 as the lemma. A word without a known lemma is its own base
    // and so stands in the list twice; duplicates are not removed.
    QStringList all{lower};
    const QString base = lemma ? lemma->word.toLower() : lower;
    all.append(base);
    for (const QString &form : forms.formsOf(base))
        all.append(form.toLower());
    return all;
}

// A segment without a known meaning shows its form alone, so no empty brackets appear; with one it
// reads like "un（不）".
QString segmentText(const MorphemeIndex::Segment &segment)
{
    return segment.meaning.isEmpty() ? segment.form
                                     : segment.form + QStringLiteral("（") + segment.meaning + QStringLiteral("）");
}

// Builds the group in two stages: candidates are put in order of preference, then taken one by one
// until the limit, leaving out those that would make the choice ambiguous. An unknown morpheme or
// a group that stays too small gives an empty member list, not an error.
J practiceGroup(const MorphemeIndex &index, const Dictionary &dictionary, const J &params)
{
    const QString form = requireString(params, "form", maxFormLength);
    const QString meaning = optionalString(params, "meaning", maxMeaningLength).value_or(QString());
    const QString current = optionalString(params, "currentWord", maxWordParamLength).value_or(QString()).trimmed().toLower();
    // Six members unless the caller says otherwise, twelve at most. A limit of 1 ends in the empty
    // group, because a single member is not returned.
    const int limit = clampedCount(params, "limit", 6, 12);
    QSet<QString> priority;
    for (const QString &word : params["priorityWords"].texts())
        priority.insert(word.trimmed().toLower());

    // The empty reply echoes the form and meaning as the caller sent them; a filled one carries
    // the index's own spelling and meaning instead.
    const J::Object empty{{QStringLiteral("rootForm"), form}, {QStringLiteral("rootMeaning"), meaning},
                          {QStringLiteral("members"), J(J::Array{})}};
    const Morpheme *morpheme = index.find(form, meaning);
    if (!morpheme)
        return J(empty);

    // The word on the page, then the user's own words, then the most
    // useful members of the family.
    QStringList candidates;
    const QStringList family = index.family(*morpheme);
    // The current word need not be in the family, but it must hold the morpheme; otherwise it is
    // left out and the group starts with the user's words.
    if (!current.isEmpty() && index.contains(current, *morpheme))
        candidates.append(current);
    // User words are picked out of the family, not added to it, so one that does not belong to
    // this morpheme never gets in. They keep the family's order, whatever order the request had.
    for (const QString &word : family) {
        if (priority.contains(word) && !candidates.contains(word))
            candidates.append(word);
    }
    for (const QString &word : family) {
        if (!candidates.contains(word))
            candidates.append(word);
    }

    J::Array members;
    QSet<QString> prompts;
    QSet<QString> lemmas;
    for (const QString &word : std::as_const(candidates)) {
        // Checked before the lookups below, so no candidate is split or translated once the group
        // is full.
        if (members.size() >= limit)
            break;
        // One word per lemma: "predicts" adds nothing to "predict".
        const QStringList forms = formsOf(dictionary, word);
        if (lemmas.contains(forms.value(1)))
            continue;
        // The first two senses: enough to tell the members apart.
        const QString prompt = index.shortMeaning(word, 24).section(QRegularExpression(QStringLiteral("[,，]\\s*")), 0, 1);
        const QList<MorphemeIndex::Segment> segments = index.segment(word, *morpheme);
        // The prompt has to point to one member, so a word whose prompt is empty or already taken
        // is skipped, as is one that does not split around the morpheme. A meaning "甲, 乙, 丙" is
        // cut to "甲, 乙" first, so two words that differ only in the third sense count as the same.
        if (prompt.isEmpty() || prompts.contains(prompt) || segments.isEmpty())
            continue;
        // Prompt and lemma are recorded only for an accepted word. If "predicts" were dropped for
        // want of a meaning, "predict" could still come in later under the same lemma.
        prompts.insert(prompt);
        lemmas.insert(forms.value(1));
        J::Array segmentList;
        QStringList formula;
        for (const MorphemeIndex::Segment &segment : segments) {
            segmentList.append(J(J::Object{{QStringLiteral("form"), segment.form},
                                           {QStringLiteral("meaning"), segment.meaning},
                                           {QStringLiteral("role"), segment.role},
                                           {QStringLiteral("isTargetRoot"), segment.target}}));
            formula.append(segmentText(segment));
        }
        // The explanation joins the pieces and ends in the prompt, in the pattern
        // "un（不）＋happy（快乐）→ 不快乐". The "meaning" field is read separately at the default length, so
        // it can differ from the prompt.
        members.append(J(J::Object{
            {QStringLiteral("word"), word},
            {QStringLiteral("meaning"), index.shortMeaning(word)},
            {QStringLiteral("promptMeaning"), prompt},
            {QStringLiteral("explanation"), formula.join(QStringLiteral("＋")) + QStringLiteral("→ ") + prompt},
            {QStringLiteral("isUserWord"), priority.contains(word)},
            {QStringLiteral("segments"), J(std::move(segmentList))},
        }));
    }
    // A group of one has nothing to tell apart.
    if (members.size() < 2)
        return J(empty);
    return J(J::Object{{QStringLiteral("rootForm"), morpheme->form},
                       {QStringLiteral("rootMeaning"), morpheme->meaning},
                       {QStringLiteral("members"), J(std::move(members))}});
}

// Puts together the whole handbook: the lessons with their demo words, then the catalogue's
// entries with examples and family sizes. It takes nothing from a request, which is what lets
// buildGuide keep a single result for all callers.
J guide(const MorphemeIndex &index)
{
    J::Array lessons;
    for (const MorphemeCatalog::Lesson &lesson : MorphemeCatalog::lessons()) {
        J::Array demos;
        for (const QString &word : lesson.demos) {
            // The entry that lists the word as its example, roots first;
            // else a root or affix the word splits around cleanly.
            const Morpheme *chosen = nullptr;
            // Two passes over the catalogue, roots and then affixes, so a root wins even where an
            // affix entry stands earlier. The first match the index can find is kept; if the
            // lookup fails, the search goes on.
            for (const bool roots : {true, false}) {
                for (const MorphemeCatalog::Entry &entry : MorphemeCatalog::entries()) {
                    if (!chosen && (entry.category == QLatin1String("root")) == roots && entry.examples.contains(word))
                        chosen = index.find(entry.category == QLatin1String("root") ? entry.spellings.first() : entry.form,
                                            entry.meaning);
                }
            }
            // Reached with nothing chosen only when no entry lists the word as an example.
            // guideEntries() returns a reference to the index's own list, so the address kept here
            // stays valid after the loop.
            for (const Morpheme &entry : index.guideEntries()) {
                if (!chosen && index.contains(word, entry))
                    chosen = &entry;
            }
            QStringList pieces;
            // A demo word that no entry explains is still listed, with its meaning and an empty
            // formula.
            if (chosen) {
                for (const MorphemeIndex::Segment &segment : index.segment(word, *chosen))
                    pieces.append(segmentText(segment));
            }
            demos.append(J(J::Object{{QStringLiteral("word"), word},
                                     {QStringLiteral("meaning"), index.shortMeaning(word)},
                                     {QStringLiteral("formula"), pieces.join(QStringLiteral("＋"))}}));
        }
        lessons.append(J(J::Object{{QStringLiteral("stepTag"), lesson.stepTag},
                                   {QStringLiteral("title"), lesson.title},
                                   {QStringLiteral("summary"), lesson.summary},
                                   {QStringLiteral("points"), J::strings(lesson.points)},
                                   {QStringLiteral("demos"), J(std::move(demos))}}));
    }

    J::Array entries;
    for (const MorphemeCatalog::Entry &entry : MorphemeCatalog::entries()) {
        // Affixes are looked up by their hyphenated form, which tells the index the category;
        // roots go by their main spelling. The meaning then separates entries that are spelt
        // alike.
        const Morpheme *morpheme = index.find(entry.category == QLatin1String("prefix")   ? entry.form
                                              : entry.category == QLatin1String("suffix") ? entry.form
                                                                                          : entry.spellings.first(),
                                              entry.meaning);
        J::Array examples;
        for (const QString &word : entry.examples) {
            QStringList pieces;
            // An entry the index does not find stays in the handbook: its examples get empty
            // formulas and its family count is 0.
            if (morpheme) {
                for (const MorphemeIndex::Segment &segment : index.segment(word, *morpheme))
                    pieces.append(segmentText(segment));
            }
            examples.append(J(J::Object{{QStringLiteral("word"), word},
                                        {QStringLiteral("meaning"), index.shortMeaning(word)},
                                        {QStringLiteral("formula"), pieces.join(QStringLiteral("＋"))}}));
        }
        QStringList variants = entry.spellings;
        // The main spelling comes first and is not a variant of itself. This needs every entry to
        // have at least one spelling, as removeFirst() must not run on an empty list.
        variants.removeFirst();
        entries.append(J(J::Object{{QStringLiteral("entry"), J(J::Object{
            {QStringLiteral("id"), entry.id},
            {QStringLiteral("category"), entry.category},
            {QStringLiteral("form"), entry.form},
            {QStringLiteral("meaning"), entry.meaning},
            {QStringLiteral("role"), entry.role},
            {QStringLiteral("group"), entry.group},
            {QStringLiteral("beginnerTip"), entry.tip},
            {QStringLiteral("primaryKey"), entry.form},
            {QStringLiteral("isStarter"), entry.starter},
            {QStringLiteral("variants"), J::strings(variants)},
            {QStringLiteral("examples"), J(std::move(examples))},
            {QStringLiteral("familyCount"), morpheme ? qint64(index.family(*morpheme).size()) : 0},
        })}}));
    }
    return J(J::Object{{QStringLiteral("lessons"), J(std::move(lessons))}, {QStringLiteral("entries"), J(std::move(entries))}});
}

} // namespace

// The handlers keep references to `services` and to the index inside it, so both must outlive the
// last call made through the table.
void registerMorphemeMethods(MethodTable &table, EngineServices &services)
{
    MorphemeIndex &index = services.morphemes;

    // The word is optional here and nothing is stored: the text is analysed as it stands, so a
    // note can be previewed before it is saved.
    table.add(QStringLiteral("mnemonic.preview"), Execution::Concurrent, [&index](const J &params, const CallContext &) {
        const QString word = optionalString(params, "word", maxWordParamLength).value_or(QString());
        const QString text = requireString(params, "text", NoteStore::maxTextLength);
        return J(J::Object{{QStringLiteral("breakdowns"), J(NoteAnalyser::analyse(index, word, text).breakdowns)}});
    });

    table.add(QStringLiteral("mnemonic.family"), Execution::Concurrent, [&index, &services](const J &params, const CallContext &) {
        const QString form = requireString(params, "form", maxFormLength);
        const QString meaning = optionalString(params, "meaning", maxMeaningLength).value_or(QString());
        const QString exclude = optionalString(params, "excludeWord", maxWordParamLength).value_or(QString());
        const int limit = clampedCount(params, "limit", 18, 60);
        const Morpheme *morpheme = index.find(form, meaning);
        // An unknown morpheme is an ordinary answer with no members, not an error.
        if (!morpheme)
            return J(J::Array{});
        // The excluded word is passed with its base and inflections, so excluding "predicts" also
        // names "predict" when the lemma is known.
        return J(NoteAnalyser::familyMembers(index, index.family(*morpheme), formsOf(services.dictionary, exclude), limit));
    });

    table.add(QStringLiteral("mnemonic.practiceGroup"), Execution::Concurrent, [&index, &services](const J &params, const CallContext &) {
        return practiceGroup(index, services.dictionary, params);
    });

    // The handbook is the same for every call: built once, in the
    // background from the start, and kept as JSON text.
    struct GuideReply
    {
        // Shared by the warm-up thread and the callers: the first to arrive builds, the others
        // wait for it. A build that throws leaves the flag unset, so the next caller tries again.
        std::once_flag built;
        // Empty when the reply could not be encoded; the handler then answers from `value`.
        std::optional<QByteArray> json;
        J value;
    };
    // Held by shared pointer because the handlers and the warm-up run after this function has
    // returned.
    const auto guideReply = std::make_shared<GuideReply>();
    const auto buildGuide = [&index, guideReply] {
        std::call_once(guideReply->built, [&] {
            // Every entry's family, several at once: a handbook opened at
            // launch need not wait for them one by one.
            index.buildFamilies(index.guideEntries());
            // Once the text exists the tree is dropped, so the handbook is not held in memory
            // twice.
            guideReply->value = guide(index);
            guideReply->json = guideReply->value.encode();
            if (guideReply->json)
                guideReply->value = J();
        });
    };
    table.add(QStringLiteral("mnemonic.guide"), Execution::Concurrent, [buildGuide, guideReply](const J &, const CallContext &) {
        // Returning from call_once guarantees that the finished fields are visible to this thread.
        // Nothing writes them afterwards, so they are read without a lock.
        buildGuide();
        return guideReply->json ? MethodResult::written(*guideReply->json) : MethodResult(guideReply->value);
    });
    // The contrast's look-alikes come from the related words, which read
    // the common-word list on first use.
    index.warmUp([buildGuide, &services](const std::stop_token &stop) {
        buildGuide();
        // A stop request is looked at between the two steps, so the look-alikes are not started
        // for an engine that is closing. The result is dropped: the call is made only for what it
        // loads.
        if (!stop.stop_requested())
            services.relatedWords.lookAlikes(QString(), {});
    });

    // The questions the quiz can ask, worked out on the first quiz.
    struct QuizStems
    {
        std::once_flag built;
        QList<HandbookQuiz::Stem> stems;
    };
    const auto quiz = std::make_shared<QuizStems>();
    table.add(QStringLiteral("mnemonic.guideQuiz"), Execution::Concurrent, [&index, quiz](const J &params, const CallContext &) {
        const QString scope = optionalString(params, "scope", 20).value_or(QStringLiteral("starter"));
        static const QStringList scopes{QStringLiteral("starter"), QStringLiteral("prefix"), QStringLiteral("suffix"),
                                        QStringLiteral("root"), QStringLiteral("all")};
        // Checked before the stems are built, so a mistyped scope costs no work.
        if (!scopes.contains(scope))
            throw invalidParams(QStringLiteral("未知的测验范围。"));
        // Each call has a generator of its own, seeded from the global one, so quizzes running at
        // once share no generator state.
        QRandomGenerator random(QRandomGenerator::global()->generate());
        // The stems are built without regard to scope or count, which only the batch applies; one
        // list therefore serves every later quiz. The callback lets a word stand for a root only
        // when the index confirms that it contains it.
        std::call_once(quiz->built, [&] {
            quiz->stems = HandbookQuiz::stems([&index](const QString &word, const MorphemeCatalog::Entry &root) {
                const Morpheme *morpheme = index.find(root.spellings.first(), root.meaning);
                return morpheme && index.contains(word, *morpheme);
            });
        });
        return HandbookQuiz::batch(quiz->stems, scope, clampedCount(params, "count", 8, 30), random);
    });

    // One cache for all contrast calls, kept alive by the handler that captures it.
    const auto contrasts = std::make_shared<WordContrast::ReportCache>();
    table.add(QStringLiteral("dictionary.contrast"), Execution::Concurrent, [&services, contrasts](const J &params, const CallContext &) {
        const QString word = requireNonEmptyString(params, "word", maxWordParamLength).trimmed();
        // "similar" asks for look-alikes; any other mode ("synonyms", or the
        // word page's "synonym") for synonyms.
        const QString mode = requireString(params, "mode", 20);
        const QString focus = optionalString(params, "focusWord", maxWordParamLength).value_or(QString()).trimmed();
        return WordContrast::report(services, *contrasts, word, mode, focus);
    });

    table.add(QStringLiteral("notes.local"), Execution::Concurrent, [&index, &services](const J &params, const CallContext &) {
        const QString word = requireString(params, "word", maxWordParamLength).trimmed();
        return J(NoteAnalyser::withAnalysis(index, word, services.notes.notes(word)));
    });

    table.add(QStringLiteral("notes.save"), Execution::Concurrent, [&index, &services](const J &params, const CallContext &) {
        const QString word = requireNonEmptyString(params, "word", maxWordParamLength).trimmed();
        const J &note = params[QStringLiteral("note")];
        // Catches a missing note as well as one of the wrong type, before its fields are read.
        if (!note.isObject())
            throw invalidParams(QStringLiteral("缺少要保存的助记。"));
        const QString text = requireString(note, "text", NoteStore::maxTextLength);
        // Trimming serves only this test: a note of nothing but spaces is refused, while any other
        // is saved with its spacing as typed.
        if (text.trimmed().isEmpty())
            throw invalidParams(QStringLiteral("助记内容不能为空。"));
        services.notes.save(word, {optionalString(note, "id", 100).value_or(QString()),
                                   optionalString(note, "noteType", 40).value_or(QString()), text});
        // The notes are read back after the save, so the reply shows what the store now holds, the
        // new note included.
        return J(NoteAnalyser::withAnalysis(index, word, services.notes.notes(word)));
    });

    table.add(QStringLiteral("notes.publish"), Execution::Concurrent, [&index, &services](const J &params, const CallContext &call) {
        return forAccount(services.account, params, [&](const AccountState::Session &session) {
            const QString word = requireNonEmptyString(params, "word", maxWordParamLength).trimmed();
            const QString id = optionalString(params, "id", 100).value_or(QString()).trimmed();
            const QString noteType = optionalString(params, "noteType", 40).value_or(QString());
            const QString text = requireString(params, "text", NoteStore::maxTextLength);
            // Refused before the deadline is set and the service is called, so a blank note causes
            // no network traffic.
            if (text.trimmed().isEmpty())
                throw invalidParams(QStringLiteral("助记内容不能为空。"));
            ServiceClient &client = services.account.client;
            // A single deadline, fixed here from the configured budget, covers the whole
            // publication. The call's stop token goes along with it, so the caller can also end
            // the wait early.
            const ServiceClient::Deadline deadline = ServiceClient::deadlineIn(client.config().methodBudget);
            return J(NoteAnalyser::withAnalysis(
                index, word, publishCloudNote(client, session.token, word, id, noteType, text, deadline, call.stop)));
        });
    });
}
