/*
 * Keeps m_contextSentences in step with the records the engine holds. An action sends its request
 * and then either merges the returned record or list through applyContextSentenceList or fetches
 * everything again through refreshContextSentences; the caller's function runs after that step.
 * Lookups by word read the list in memory and send nothing. Cloud requests note m_accountVersion
 * and leave the list alone if it has changed by the time of the reply. Quiz progress is not copied
 * here: it is sent to the engine and asked for again when needed.
 */
#include "model/appmodel.h"

#include <algorithm>

// The user's saved example sentences: what the word page asks about them,
// saving, editing, publishing and deleting them, and the cloze rounds built
// from them with their saved progress.

void AppModel::refreshList(const QString &method, void (AppModel::*publish)(const J::Array &), Done done)
{
    // `publish` is the setter of the list to fill, so one request routine can serve several lists.
    // After a failure the old list stays, and `done` runs without being told.
    send(method, {}, 240, {},
         [this, publish, done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             // A reply that is not a list empties the field.
             if (!failure)
                 (this->*publish)(reply.arrayValue());
             if (done)
                 done();
         });
}

void AppModel::refreshContextSentences(Done done)
{
    refreshList(QStringLiteral("contextSentences.list"), &AppModel::setContextSentences, std::move(done));
}

namespace {

bool isSentenceOf(const J &item, const QString &word)
{
    // The stored word is compared as it is: one saved with blanks around it
    // belongs to no word.
    return item["word"].text().compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

// Accepts three kinds of reply: a whole list under "items", one record under "item", or neither,
// which leads to a fresh fetch. `done` runs once the chosen way is finished.
void AppModel::applyContextSentenceList(const J &reply, Done done)
{
    const J &items = reply["items"];
    const J &item = reply["item"];
    // An empty list counts as an answer and clears the sentences. A null "items" counts as absent,
    // so the single record is looked at next.
    if (reply.isObject() && reply.contains(u"items") && !items.isNull()) {
        setContextSentences(items.arrayValue());
    } else if (item.isObject() && !item["id"].text().isEmpty()) {
        // The engine lists its records in the order they were first saved:
        // an edit keeps its place, a new record comes last.
        J::Array list = m_contextSentences;
        const QString id = item["id"].text();
        // Ids are compared exactly. The change is made on a copy, so it reaches the field through
        // the same setter as a fetched list.
        const auto same = std::find_if(list.begin(), list.end(), [&id](const J &saved) { return saved["id"].text() == id; });
        if (same != list.end())
            *same = item;
        else
            list.append(item);
        setContextSentences(list);
    } else {
        // Returns here because `done` has been moved on; the refresh calls it, and the lines below
        // must not.
        return refreshContextSentences(std::move(done));
    }
    if (done)
        done();
}

J::Array AppModel::contextSentences(const QString &word) const
{
    const QString wanted = word.trimmed();
    J::Array matches;
    // Without this, a blank word would match the records that have no word of their own.
    if (wanted.isEmpty())
        return matches;
    for (const J &item : m_contextSentences) {
        if (isSentenceOf(item, wanted))
            matches.append(item);
    }
    return matches;
}

bool AppModel::isContextSentenceSaved(const QString &word, const QString &sentence) const
{
    const QString wanted = word.trimmed();
    // simplified() trims and turns every run of white space into one space.
    const QString text = sentence.simplified();
    // The saved text gets the same treatment as `text`, so "He  ran." and " he ran." count as the
    // same sentence.
    return std::any_of(m_contextSentences.cbegin(), m_contextSentences.cend(), [&](const J &item) {
        return isSentenceOf(item, wanted) && item["sentence"].text().simplified().compare(text, Qt::CaseInsensitive) == 0;
    });
}

void AppModel::saveContextSentence(const QString &word, const QString &sentence, const QString &translation,
                                   const QString &source, const QString &matchedForm, Done done)
{
    J::Object params{{QStringLiteral("word"), word},
                     {QStringLiteral("sentence"), sentence},
                     {QStringLiteral("translation"), translation},
                     {QStringLiteral("source"), source}};
    // An empty form is left out of the request instead of being sent as an empty string.
    if (!matchedForm.isEmpty())
        params.insert(QStringLiteral("matchedForm"), matchedForm);
    send(QStringLiteral("contextSentences.save"), std::move(params), 240, {},
         [this, word, done = std::move(done)](const J &, const std::optional<CoreFailure> &failure) mutable {
             // A sentence that could not be saved simply stays unsaved.
             if (failure) {
                 if (done)
                     done();
                 return;
             }
             // The reply's content is not used; the list is fetched whole, and the message and
             // `done` wait for that. The outer lambda is mutable so that `done` can be moved on.
             refreshContextSentences([this, word, done = std::move(done)] {
                 setStatus(QStringLiteral("已收藏「") + word + QStringLiteral("」的例句"));
                 if (done)
                     done();
             });
         });
}

void AppModel::openContextSentenceEditor(const std::optional<J> &sentence)
{
    // The editor works on the current word, so without one it does not open.
    if (m_word.trimmed().isEmpty())
        return;
    // Set before the sheet is shown, so the sheet finds its sentence when it opens; nullopt stands
    // for no existing sentence.
    setEditingContextSentence(sentence);
    setSheet(AppSheet::contextEditor);
}

// A sentence without a cloud id is removed locally at once; one with a cloud id needs a
// confirmation and a login first. `rethrowOnError` decides only whether `done` receives the
// failure, as the status line shows it either way. With it off, `done(false, nullopt)` can mean a
// refusal as well as an error.
void AppModel::deleteContextSentence(const J &sentence, bool rethrowOnError, DeleteDone done)
{
    const auto finish = [done](bool deleted, const std::optional<CoreFailure> &failure) {
        if (done)
            done(deleted, failure);
    };
    const QString id = sentence["id"].text();
    if (id.isEmpty())
        return finish(false, std::nullopt);

    const QString cloudId = sentence["cloudId"].text();
    if (cloudId.isEmpty()) {
        // removeContextSentence() sets the status and reloads the list itself, so only the outcome
        // is translated here.
        removeContextSentence(id, [rethrowOnError, finish](const std::optional<CoreFailure> &failure) {
            finish(!failure, rethrowOnError ? failure : std::nullopt);
        });
        return;
    }

    // Read before asking: the question runs a nested event loop, in which
    // the caller's item and even the model can go.
    const QString itemWord = sentence["word"].text();
    const QPointer<AppModel> self(this);
    // With no question function set, the deletion counts as refused.
    const bool accepted = confirm
        && confirm(QStringLiteral("删除云端例句"),
                   QStringLiteral("这条例句已同步到墨墨云端。确认后将同时从本机和墨墨云端删除，手机端也会同步移除。"),
                   QStringLiteral("确认删除"));
    // `self` has to be tested first, since alive() is a call on the model itself. This is the one
    // way out that does not call `done`.
    if (!self || !alive())
        return;
    if (!accepted)
        return finish(false, std::nullopt);
    // Tested after the question, because the login can change while the dialog is open.
    if (!m_loggedIn) {
        const QString message = QStringLiteral("当前未登录墨墨账号，无法删除云端例句。");
        setStatus(message);
        return finish(false, rethrowOnError ? std::optional(CoreFailure{QStringLiteral("auth"), message}) : std::nullopt);
    }

    // A record that names no word is sent with the current word of the page.
    const QString word = itemWord.isEmpty() ? m_word : itemWord;
    // Noted as the request goes out, for comparison when the reply arrives.
    const qint64 account = m_accountVersion;
    send(QStringLiteral("contextSentences.deleteCloud"),
         {{QStringLiteral("id"), id}, {QStringLiteral("cloudId"), cloudId}, {QStringLiteral("word"), word}}, 240, {},
         [this, account, rethrowOnError, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             if (failure) {
                 const QString message = QStringLiteral("删除云端例句失败：") + failure->message;
                 setStatus(message);
                 return finish(false, rethrowOnError ? std::optional(CoreFailure{QStringLiteral("delete_cloud"), message})
                                                     : std::nullopt);
             }
             // Shared by both ways out below: the sentence is gone from the cloud even if its list
             // is no longer the one on display.
             const auto deleted = [this, finish] {
                 setStatus(QStringLiteral("已从本机和墨墨云端删除例句。"));
                 finish(true, std::nullopt);
             };
             // The list of another account must not replace this one's.
             if (m_accountVersion != account)
                 return deleted();
             // A reply with neither list nor record makes this fetch the list again, and `deleted`
             // runs after that.
             applyContextSentenceList(reply, deleted);
         });
}

QMap<QString, J> AppModel::contextSentenceMap() const
{
    QMap<QString, J> map;
    for (const J &item : m_contextSentences) {
        // Blanks around the stored word are trimmed here, which isSentenceOf() does not do: " Run
        // " is filed under "run". The first record of a word stays, so "Run", "run" and "Walk"
        // give two entries.
        const QString key = item["word"].text().trimmed().toLower();
        if (!key.isEmpty() && !map.contains(key))
            map.insert(key, item);
    }
    return map;
}

void AppModel::removeContextSentence(const QString &id, FailureDone done)
{
    // `failure` is captured by copy for the inner callback, because the reference need not outlive
    // this one and the refresh answers later.
    send(QStringLiteral("contextSentences.remove"), {{QStringLiteral("id"), id}}, 240, {},
         [this, done = std::move(done)](const J &, const std::optional<CoreFailure> &failure) mutable {
             // The refreshed list shows what the engine kept either way; only
             // a removal that happened is reported as one.
             refreshContextSentences([this, failure, done = std::move(done)] {
                 setStatus(failure ? QStringLiteral("删除例句失败：") + failure->message : QStringLiteral("已删除例句。"));
                 if (done)
                     done(failure);
             });
         });
}

// With `cloud` set the sentence is published, otherwise it is only stored locally; both requests
// carry the same parameters. `done` receives nullopt on success.
void AppModel::saveContextSentenceEdit(const std::optional<QString> &word, const std::optional<QString> &id,
                                       const QString &sentence, const QString &translation, const QString &source,
                                       const QStringList &tags, bool cloud, const std::optional<QString> &cloudID,
                                       FailureDone done)
{
    const auto finish = [done = std::move(done)](const std::optional<CoreFailure> &failure) {
        if (done)
            done(failure);
    };
    // Only a missing word falls back on the current one; a word given but blank is refused below.
    const QString trimmed = word.value_or(m_word).trimmed();
    // The limit counts characters as the reader sees them, so a letter with a combining accent is
    // one. 100 pass and 101 are refused, before anything is sent.
    if (trimmed.isEmpty() || graphemeCount(trimmed) > 100)
        return finish(CoreFailure{QStringLiteral("invalid_word"), QStringLiteral("请先填写有效的英文单词。")});

    const qint64 account = m_accountVersion;
    J::Object params{{QStringLiteral("word"), trimmed},
                     {QStringLiteral("sentence"), sentence},
                     {QStringLiteral("translation"), translation},
                     {QStringLiteral("source"), source},
                     {QStringLiteral("tags"), J::strings(tags)},
                     // The list is kept here: the saved record is enough.
                     {QStringLiteral("items"), false}};
    // An absent or empty id is left out of the request, so the engine is not given an empty one to
    // look up.
    if (id && !id->isEmpty())
        params.insert(QStringLiteral("id"), *id);
    const bool hasCloudId = cloudID && !cloudID->isEmpty();
    if (hasCloudId)
        params.insert(QStringLiteral("cloudId"), *cloudID);

    if (cloud) {
        send(QStringLiteral("contextSentences.publish"), std::move(params), 240, {},
             [this, account, finish](const J &reply, const std::optional<CoreFailure> &failure) {
                 // The list is fetched even after a failed publish, so it shows what the engine
                 // holds by then; the caller still gets the publish failure, not the result of the
                 // fetch.
                 if (failure)
                     return refreshContextSentences([finish, failure] { finish(failure); });
                 const auto published = [this, finish] {
                     setStatus(QStringLiteral("例句已同步到墨墨云端。"));
                     finish(std::nullopt);
                 };
                 // The list of another account must not replace this one's.
                 if (m_accountVersion != account)
                     return published();
                 applyContextSentenceList(reply, published);
             });
        return;
    }
    send(QStringLiteral("contextSentences.update"), std::move(params), 240, {},
         [this, hasCloudId, finish](const J &reply, const std::optional<CoreFailure> &failure) {
             // No status is set here and the list stays as it is; telling the user is left to the
             // caller.
             if (failure)
                 return finish(failure);
             applyContextSentenceList(reply, [this, hasCloudId, finish] {
                 // A sentence with a cloud id now differs from its published copy, so the message
                 // says that the change is local only.
                 setStatus(hasCloudId ? QStringLiteral("例句已保存到本地（尚未同步到云端）。")
                                      : QStringLiteral("例句已保存到本地。"));
                 finish(std::nullopt);
             });
         });
}

void AppModel::recordContextReview(const QString &id, FailureDone reviewed)
{
    send(QStringLiteral("contextSentences.review"), {{QStringLiteral("id"), id}}, 240, {},
         [this, id, reviewed = std::move(reviewed)](const J &reply, const std::optional<CoreFailure> &failure) mutable {
             // Sets a status only if the failure carries a text about an unsaved record; other
             // failures still reach the caller through `reviewed`.
             reportStudyWriteFailure(failure);
             // Wraps the callback so that it fits the refresh, which passes no result. The caller
             // gets the outcome of the review even if the refresh itself fails.
             const Done done = [reviewed = std::move(reviewed), failure] {
                 if (reviewed)
                     reviewed(failure);
             };
             // The reply names the new count: the record is updated where it
             // is, without reading the whole list again. Anything else (a
             // failure, another reply, a record not in the list) reloads it.
             if (!failure && !id.isEmpty() && reply["id"].text() == id && reply["reviewCount"].isNumber()) {
                 J::Array list = m_contextSentences;
                 const auto same = std::find_if(list.begin(), list.end(), [&id](const J &saved) { return saved["id"].text() == id; });
                 if (same != list.end() && same->isObject()) {
                     // Just the count is exchanged and the other keys stay. It is set, not added
                     // to: a reply of 3 makes a stored 2 or 5 into 3.
                     J::Object record = same->objectValue();
                     record.insert(QStringLiteral("reviewCount"), reply["reviewCount"]);
                     *same = J(std::move(record));
                     setContextSentences(list);
                     done();
                     return;
                 }
             }
             refreshContextSentences(done);
         });
}

namespace {

// A reply that should be a list of cloze questions; anything else is none.
void answerQuestions(const AppModel::QuestionsDone &done, const J &reply, const std::optional<CoreFailure> &failure)
{
    // A failed request gives the same empty list as a round without questions, so the caller
    // cannot tell them apart.
    if (done)
        done(failure ? J::Array() : reply.arrayValue());
}

} // namespace

void AppModel::buildContextSentenceQuiz(const QStringList &ids, QuestionsDone done)
{
    // No ids asks for a round over every saved sentence.
    J::Object params;
    // A caller whose selection is empty must stop before this call, or it gets a round over
    // everything.
    if (!ids.isEmpty())
        params.insert(QStringLiteral("ids"), J::strings(ids));
    send(QStringLiteral("contextSentences.buildQuiz"), std::move(params), 240, {},
         [done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             answerQuestions(done, reply, failure);
         });
}

void AppModel::loadContextQuizProgress(std::function<void(const std::optional<J> &session)> done)
{
    send(QStringLiteral("contextQuiz.load"), {}, 240, {},
         [done = std::move(done)](const J &reply, const std::optional<CoreFailure> &failure) {
             if (!done)
                 return;
             // nullopt covers a failed request, no usable session and a finished one: 10 questions
             // with index 10 are not offered again. A session passed on is fit for
             // resumeQuizSession().
             done(!failure && isResumableQuizSession(reply) ? std::optional(reply) : std::nullopt);
         });
}

void AppModel::saveContextQuizProgress(const J::Array &questions, qint64 currentIndex, qint64 correctCount,
                                       qint64 wrongCount, const QList<ClozeAnswer> &wrongRecords,
                                       const MistakeKinds &mistakeKinds, FailureDone done)
{
    // A finished or empty round is cleared instead of stored: index 10 of 10 goes this way, 9 is
    // saved. The clearing reports no failure, so `done` gets nullopt in any case.
    if (questions.isEmpty() || currentIndex >= questions.size()) {
        return clearContextQuizProgress(false, [done = std::move(done)] {
            if (done)
                done(std::nullopt);
        });
    }
    // The questions are stored whole, which is why a wrong answer needs only its id and label to
    // be found again.
    send(QStringLiteral("contextQuiz.save"),
         {{QStringLiteral("questions"), questions},
          {QStringLiteral("currentIndex"), currentIndex},
          {QStringLiteral("correctCount"), correctCount},
          {QStringLiteral("wrongCount"), wrongCount},
          {QStringLiteral("wrongRecords"), quizWrongRecordsJson(wrongRecords)},
          {QStringLiteral("mistakeKinds"), quizMistakeKindsJson(mistakeKinds)}},
         240, {}, [this, done = std::move(done)](const J &, const std::optional<CoreFailure> &failure) {
             reportStudyWriteFailure(failure);
             if (done)
                 done(failure);
         });
}

void AppModel::clearContextQuizProgress(bool all, Done done)
{
    // The outcome is ignored on purpose of the signature: `done` says that the request has ended,
    // not that the progress is gone.
    send(QStringLiteral("contextQuiz.clear"), {{QStringLiteral("all"), all}}, 240, {},
         [done = std::move(done)](const J &, const std::optional<CoreFailure> &) {
             if (done)
                 done();
         });
}
