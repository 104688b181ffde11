/*
 * Keeps the model's mistake list and unread mark in step with the engine: a change goes out as a
 * request, and the list is then fetched again instead of being edited in place. Recording a wrong
 * answer and removing a word end in refreshMistakeBook() even after a failure; a right answer does
 * so only if the word was in the book. Where there is a reload, the caller's callback waits for
 * it. Words to record or remove are trimmed first, and a blank one ends the call without a
 * request.
 */
#include "model/appmodel.h"

// The mistake book as the engine keeps it: its list and unread mark, right
// and wrong answers, removals, and the practice material drawn from it.

void AppModel::refreshActiveSpellingMistakes(Done done)
{
    // Fetches this one list and leaves the unread mark alone.
    refreshList(QStringLiteral("spelling.active"), &AppModel::setActiveSpellingMistakes, std::move(done));
}

void AppModel::refreshMistakeBook(Done done)
{
    // The two requests run one after the other, list first, and `done` waits for both. It is moved
    // from one callback into the next, which is why the outer lambda is mutable: captures of a
    // const lambda could only be copied.
    refreshList(QStringLiteral("mistakes.list"), &AppModel::setMistakeItems, [this, done = std::move(done)]() mutable {
        send(QStringLiteral("mistakes.status"), {}, 240, {},
             [this, done = std::move(done)](const J &status, const std::optional<CoreFailure> &statusFailure) {
                 // Only a JSON true is a mark; a failure keeps the old one.
                 if (!statusFailure)
                     setMistakeHasUnread(status["hasUnread"].boolValue());
                 if (done)
                     done();
             });
    });
}

void AppModel::markMistakeBookViewed(Done done)
{
    // Cleared at once, without waiting for the engine. A failure is not reported and does not
    // bring the mark back; the next refreshMistakeBook() that gets a status takes over the
    // engine's value. `done` runs in both cases.
    setMistakeHasUnread(false);
    send(QStringLiteral("mistakes.markViewed"), {}, 240, {},
         [done = std::move(done)](const J &, const std::optional<CoreFailure> &) {
             if (done)
                 done();
         });
}

namespace {

// Puts `value` trimmed under `key`, unless nothing is left of it.
void insertTrimmed(J::Object &params, const QString &key, const QString &value)
{
    // Only the ends are trimmed: " ran  fast " is stored as "ran  fast". For a blank value the key
    // is missing from the request altogether, so the engine does not receive an empty text.
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty())
        params.insert(key, trimmed);
}

} // namespace

// `done` can tell three outcomes apart: a reply without a failure, a failure without a reply, and
// neither of them when the word was blank. The reason is sent as given, even if empty, while the
// wrong input and the context fields are left out when blank.
void AppModel::recordMistakeWrong(const QString &word, const QString &reason, const QString &wrongInput,
                                  const QString &contextSentence, const QString &contextTranslation,
                                  const QString &contextItemId, MistakeResultDone done)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty()) {
        if (done)
            done(std::nullopt, std::nullopt);
        return;
    }
    J::Object params{{QStringLiteral("word"), trimmed}, {QStringLiteral("reason"), reason}};
    insertTrimmed(params, QStringLiteral("wrongInput"), wrongInput);
    insertTrimmed(params, QStringLiteral("contextSentence"), contextSentence);
    insertTrimmed(params, QStringLiteral("contextTranslation"), contextTranslation);
    insertTrimmed(params, QStringLiteral("contextItemId"), contextItemId);
    send(QStringLiteral("mistakes.recordWrong"), std::move(params), 240, {},
         [this, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) mutable {
             reportStudyWriteFailure(failure);
             // The book is reloaded even when the engine refused: it shows
             // what was kept.
             refreshMistakeBook([reply, failure, done = std::move(done)] {
                 // Uses the copies captured for the reload, because `reply` and `failure` are
                 // references handed to the outer callback and the reload ends later. The failure
                 // passed on is that of the recording, not of the reload.
                 if (done)
                     done(failure ? std::nullopt : std::optional(reply), failure);
             });
         });
}

void AppModel::recordMistakeRight(const QString &word, const QString &category, MistakeResultDone done)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty()) {
        if (done)
            done(std::nullopt, std::nullopt);
        return;
    }
    J::Object params{{QStringLiteral("word"), trimmed}};
    insertTrimmed(params, QStringLiteral("category"), category);
    send(QStringLiteral("mistakes.recordRight"), std::move(params), 240, {},
         [this, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) mutable {
             reportStudyWriteFailure(failure);
             // Holds its own copies for the same reason as in recordMistakeWrong(): it may run
             // only after the reload.
             const auto finish = [reply, failure, done = std::move(done)] {
                 if (done)
                     done(failure ? std::nullopt : std::optional(reply), failure);
             };
             // A right answer for a word outside the book needs no reload, which saves the list
             // and status requests. A failure skips the reload too, unlike with a wrong answer.
             if (!failure && reply["wasInBook"].boolValue())
                 return refreshMistakeBook(finish);
             finish();
         });
}

// `done` carries no result, so a failed removal shows only in the status text. That text is set
// after the reload and just before `done`. For a blank word `done` runs at once and the status
// stays as it was.
void AppModel::removeMistake(const QString &word, const QString &category, Done done)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty()) {
        if (done)
            done();
        return;
    }
    J::Object params{{QStringLiteral("word"), trimmed}};
    insertTrimmed(params, QStringLiteral("category"), category);
    send(QStringLiteral("mistakes.remove"), std::move(params), 240, {},
         [this, trimmed, done = std::move(done)](const J &, const std::optional<CoreFailure> &failure) mutable {
             refreshMistakeBook([this, trimmed, failure, done = std::move(done)] {
                 // Only a removal that happened is reported as one.
                 setStatus(failure ? QStringLiteral("未能将「") + trimmed + QStringLiteral("」移出错题本：") + failure->message
                                   : QStringLiteral("已将「") + trimmed + QStringLiteral("」移出错题本。"));
                 if (done)
                     done();
             });
         });
}

// An empty filter, a limit of 0 or less and a blank category are left out of the request, which
// leaves these choices to the engine. A limit of 5 is sent as 5.
void AppModel::sampleMistakeWords(const QStringList &filterWords, qint64 limit, const QString &category,
                                  std::function<void(const QStringList &words)> done)
{
    J::Object params;
    if (!filterWords.isEmpty())
        params.insert(QStringLiteral("words"), J::strings(filterWords));
    if (limit > 0)
        params.insert(QStringLiteral("limit"), limit);
    insertTrimmed(params, QStringLiteral("category"), category);
    send(QStringLiteral("mistakes.sample"), std::move(params), 240, {},
         [done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             QStringList words;
             if (!failure) {
                 // Entries that are not texts, or are empty, are skipped: ["run", 3, ""] yields
                 // just "run". After a failure the list stays empty, so the caller sees the same
                 // as for an empty sample.
                 for (const J &word : reply.arrayValue()) {
                     if (word.isString() && !word.text().isEmpty())
                         words.append(word.text());
                 }
             }
             if (done)
                 done(words);
         });
}

// Touches no model state: the questions go to `done` alone. Without words the key is left out, and
// a failure arrives as an empty array.
void AppModel::buildSentenceMistakeQuiz(const QStringList &words, QuestionsDone done)
{
    J::Object params;
    if (!words.isEmpty())
        params.insert(QStringLiteral("words"), J::strings(words));
    send(QStringLiteral("mistakes.buildSentenceQuiz"), std::move(params), 240, {},
         [done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             if (done)
                 done(failure ? J::Array() : reply.arrayValue());
         });
}
