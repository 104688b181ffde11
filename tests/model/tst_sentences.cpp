// The saved example sentences against the fake engine: which belong to a
// word and whether one is saved, saving, the editor's save and publish,
// deleting a local or a cloud sentence (with its confirmation), self-tests,
// and the cloze rounds with their saved progress.

#include "modelharness.h"

#include <QTest>

// Checks how the model keeps its example sentences in step with the engine. A test scripts replies
// by method name, gets a running model from start(), puts its own list in place, makes one call
// and waits for the callback. It then compares the parameters sent, the resulting list, the status
// line and how many list requests were added. Timeouts run on the harness scheduler, and replies
// can be held back to arrive after an account change. The declaration here lets an optional text
// be a column of the test data.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace std::chrono_literals;

namespace {

// Builds a record from a word and its text. The id, cloud id and other fields are passed in more
// where a case depends on them, so a field that is absent is often the point of the case.
J sentence(const QString &word, const QString &text, J::Object more = {})
{
    more.insert("word", word);
    more.insert("sentence", text);
    return J(std::move(more));
}

// Reduces a list to its texts in their order, so one comparison covers both which records are
// present and where they stand.
QStringList texts(const J::Array &items)
{
    QStringList list;
    for (const J &item : items)
        list.append(item["sentence"].text());
    return list;
}

// What a deletion's caller heard.
struct DeleteOutcome
{
    // A count and not a flag, so that a deletion which reports twice fails the comparison with 1.
    int calls = 0;
    bool deleted = false;
    std::optional<CoreFailure> failure;

    // The callback writes into this object through its pointer, so the outcome must outlive the
    // request. The tests keep it on the stack and wait for the call before they return.
    AppModel::DeleteDone callback()
    {
        return [this](bool wasDeleted, const std::optional<CoreFailure> &reported) {
            ++calls;
            deleted = wasDeleted;
            failure = reported;
        };
    }
};

// Records the questions asked and gives one answer to all of them.
struct Confirmer
{
    bool answer = true;
    // Assigned anew for each question: title, message and action text of the latest one. Empty
    // means that nothing was asked, which the tests for local deletions rely on.
    QStringList asked;

    // The model keeps a callback that points at this object, so the Confirmer must live as long as
    // a question can still come. Leaving install() out gives the case where no one can be asked.
    void install(AppModel &model)
    {
        model.confirm = [this](const QString &title, const QString &message, const QString &action) {
            asked = {title, message, action};
            return answer;
        };
    }
};

const QString cloudQuestion =
    QStringLiteral("这条例句已同步到墨墨云端。确认后将同时从本机和墨墨云端删除，手机端也会同步移除。");

} // namespace

class TestSentences : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // Scripts go in before the model is loaded, so that the list request sent at start-up already
    // meets them. The returned reference belongs to the harness in h and ends with cleanup() or
    // with another start().
    AppModel &start(J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        return h->readyAndLoaded();
    }

    // The number of list requests so far; start-up sends one.
    int refreshes() const { return int(h->received("contextSentences.list").size()); }

private slots:
    // There is no init() to match: each test calls start() itself, because the scripted replies
    // differ and must be known before the model runs.
    void cleanup() { h.reset(); }

    void sentencesOfAWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("expected");
        // The word asked for is trimmed and compared without case, and the matches keep the order
        // of the list.
        QTest::newRow("any case, asked with blanks around") << QStringLiteral("  Apple \n") << QStringList({"a", "b"});
        QTest::newRow("another word") << QStringLiteral("pear") << QStringList({"d"});
        QTest::newRow("unknown word") << QStringLiteral("plum") << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
        // Not even the sentence saved without a word.
        QTest::newRow("blank") << QStringLiteral(" \t") << QStringList();
    }

    void sentencesOfAWord()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, expected);
        // The list is set after start(), since the load at start-up would otherwise replace it.
        AppModel &model = start();
        // The stored word is compared untrimmed: " apple" belongs to no word.
        model.setContextSentences({sentence("apple", "a"), sentence("APPLE", "b"), sentence(" apple", "c"),
                                   sentence("pear", "d"), J(J::Object{{"sentence", "e"}})});
        QCOMPARE(texts(model.contextSentences(word)), expected);
    }

    void savedSentenceIsFoundIgnoringCaseAndSpacing_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("saved");
        QTest::newRow("same") << "Apple" << "i like apples very much." << true;
        QTest::newRow("doubled spaces, a line break, blanks around")
            << "apple" << "  I like  apples\nvery much. \t" << true;
        QTest::newRow("word with blanks around") << " APPLE\n" << "i like apples very much." << true;
        // Runs of blanks shrink to one space but do not vanish, so "app les" stays different from
        // "apples".
        QTest::newRow("a space more inside a word") << "apple" << "i like app les very much." << false;
        QTest::newRow("another sentence") << "apple" << "I like apples." << false;
        QTest::newRow("the sentence of another word") << "pear" << "i like apples very much." << false;
        // Just the asked word is trimmed. The stored " pear" keeps its blank and so does not match
        // "pear", although the text is the same.
        QTest::newRow("stored word with a blank") << "pear" << "A pear." << false;
    }

    void savedSentenceIsFoundIgnoringCaseAndSpacing()
    {
        QFETCH(QString, word);
        QFETCH(QString, text);
        QFETCH(bool, saved);
        AppModel &model = start();
        // The stored text has three spaces in a row, so the match holds only if the stored side is
        // normalised as well as the asked one.
        model.setContextSentences(
            {sentence("Apple", "i like apples   very much."), sentence(" pear", "A pear.")});
        QCOMPARE(model.isContextSentenceSaved(word, text), saved);
    }

    void savingRefreshesTheList_data()
    {
        QTest::addColumn<QString>("matchedForm");
        QTest::addColumn<J>("params");
        const J::Object base{{"word", "apple"}, {"sentence", "I like apples."}, {"translation", "我喜欢苹果。"}, {"source", "考研"}};
        J::Object withForm = base;
        withForm.insert("matchedForm", "apples");
        QTest::newRow("with a matched form") << QStringLiteral("apples") << J(withForm);
        // The field must be absent from the request, not present with an empty text; the
        // comparison of the whole parameter object would notice either.
        QTest::newRow("an empty matched form is left out") << QString() << J(base);
    }

    void savingRefreshesTheList()
    {
        QFETCH(QString, matchedForm);
        QFETCH(J, params);
        AppModel &model = start({{"contextSentences.save", J::Object{{"result", J::Object{{"success", true}}}}},
                                 {"contextSentences.list", J::Object{{"result", J::Array{sentence("apple", "I like apples.")}}}}});
        // The load at start-up gets the same scripted list and may already have stored the
        // sentence. Emptying it here means the check below can succeed only through the refresh
        // after the save.
        model.setContextSentences({});
        const int before = refreshes();

        bool done = false;
        model.saveContextSentence("apple", "I like apples.", "我喜欢苹果。", "考研", matchedForm, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        QCOMPARE(h->received("contextSentences.save").first()["params"], params);
        // The callback comes after the refresh, so the new list can be read as soon as done is
        // true.
        QCOMPARE(refreshes(), before + 1);
        QVERIFY(model.isContextSentenceSaved("apple", "I like apples."));
        QCOMPARE(model.status(), QStringLiteral("已收藏「apple」的例句"));
    }

    void aFailedSaveIsSilent_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("engine error") << J(J::Object{{"error", J::Object{{"code", "storage"}, {"message", "存储失败"}}}}) << false;
        QTest::newRow("no answer in 240 s") << J(J::Object{{"silent", true}}) << true;
    }

    void aFailedSaveIsSilent()
    {
        QFETCH(J, behaviour);
        QFETCH(bool, timesOut);
        AppModel &model = start({{"contextSentences.save", behaviour}});
        // Taken after start(), because what counts is that the failed save leaves the status as it
        // found it, whatever start-up wrote there.
        const QString status = model.status();
        const int before = refreshes();

        bool done = false;
        model.saveContextSentence("apple", "I like apples.", "", "", "", [&] { done = true; });
        QVERIFY(h->waitForRequests("contextSentences.save"));
        if (timesOut) {
            // The request is under way before the clock moves, so the time counts from it. At 239
            // s the caller must still be waiting; one more second reaches the limit of 240 s.
            QVERIFY(h->settle());
            h->scheduler.advance(239s);
            QVERIFY(h->settle());
            QVERIFY(!done);
            h->scheduler.advance(1s);
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        QVERIFY(h->settle());
        // The callback takes no argument, so the caller learns that the save has ended but not
        // that it failed. What shows the failure here is the absence of a list request.
        QCOMPARE(refreshes(), before);
        QCOMPARE(model.status(), status);
        QVERIFY(!model.notice());
    }

    void editorOpensOnlyForAWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("withSentence");
        QTest::addColumn<bool>("opens");
        QTest::newRow("new sentence") << QStringLiteral("apple") << false << true;
        QTest::newRow("saved sentence") << QStringLiteral("apple") << true << true;
        // The word shown by the model decides, not the one in the record: the sentence given here
        // belongs to "apple", yet the editor stays shut.
        QTest::newRow("no word") << QString() << true << false;
        QTest::newRow("blank word") << QStringLiteral("  ") << false << false;
    }

    void editorOpensOnlyForAWord()
    {
        QFETCH(QString, word);
        QFETCH(bool, withSentence);
        QFETCH(bool, opens);
        AppModel &model = start();
        // Marks the state before the call. A refused opening must leave this record in the editor,
        // while a new sentence must clear it.
        const J earlier = sentence("pear", "earlier");
        model.setEditingContextSentence(earlier);
        model.setWord(word);
        const std::optional<J> given = withSentence ? std::optional(sentence("apple", "given")) : std::nullopt;

        model.openContextSentenceEditor(given);
        // For a new sentence the expected value is an empty optional, so the earlier record must
        // be gone and not merely hidden behind the sheet.
        QCOMPARE(model.editingContextSentence(), opens ? given : std::optional(earlier));
        QCOMPARE(model.sheet(), opens ? std::optional<AppSheet>(AppSheet::contextEditor) : std::nullopt);
    }

    // Deletions that end before any request: no id, a declined or unanswered
    // question, or a logged-out user.
    void deletionsThatSendNothing_data()
    {
        QTest::addColumn<J>("item");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("rethrow");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("failureCode");
        const J cloud = sentence("apple", "s", {{"id", "1"}, {"cloudId", "c1"}});
        // The id is checked before the question: this record has a cloud id, which would otherwise
        // call for a confirmation, and still no one is asked.
        QTest::newRow("no id") << sentence("apple", "s", {{"cloudId", "c1"}}) << "yes" << true << false << "" << "";
        QTest::newRow("empty id") << sentence("apple", "s", {{"id", ""}}) << "yes" << true << false << "" << "";
        QTest::newRow("declined") << cloud << "no" << true << true << "" << "";
        QTest::newRow("no one to ask") << cloud << "absent" << true << false << "" << "";
        const QString loggedOut = QStringLiteral("当前未登录墨墨账号，无法删除云端例句。");
        // The question comes before the login check, so asked is true. The status line is set in
        // both logged-out rows; rethrow decides whether the caller gets the failure too.
        QTest::newRow("logged out") << cloud << "yes" << false << true << loggedOut << "";
        QTest::newRow("logged out, rethrown") << cloud << "yes" << true << true << loggedOut << "auth";
    }

    void deletionsThatSendNothing()
    {
        QFETCH(J, item);
        QFETCH(QString, answer);
        QFETCH(bool, rethrow);
        QFETCH(bool, asked);
        QFETCH(QString, status);
        QFETCH(QString, failureCode);
        AppModel &model = start();
        // Cleared so that an empty expected status proves the deletion wrote nothing.
        model.setStatus({});
        Confirmer confirmer;
        confirmer.answer = answer == u"yes";
        if (answer != u"absent")
            confirmer.install(model);

        DeleteOutcome outcome;
        model.deleteContextSentence(item, rethrow, outcome.callback());
        // Compared without waiting: with no request to answer, the callback has run by the time
        // the call returns.
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.deleted);
        // An empty code stands for no failure, which lets one text column cover both outcomes.
        QCOMPARE(outcome.failure ? outcome.failure->code : QString(), failureCode);
        if (outcome.failure)
            QCOMPARE(outcome.failure->message, status);
        QCOMPARE(!confirmer.asked.isEmpty(), asked);
        if (asked)
            QCOMPARE(confirmer.asked, QStringList({"删除云端例句", cloudQuestion, "确认删除"}));
        QCOMPARE(model.status(), status);
        // Gives a request that was sent late the chance to arrive before the two checks that none
        // did.
        QVERIFY(h->settle());
        QVERIFY(h->received("contextSentences.remove").isEmpty());
        QVERIFY(h->received("contextSentences.deleteCloud").isEmpty());
    }

    void localDeletion_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<bool>("rethrow");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("failureCode");
        const J removed = J::Object{{"result", J::Object{{"success", true}}}};
        const J missing = J::Object{{"error", J::Object{{"code", "unknown_method"}, {"message", "未知方法"}}}};
        QTest::newRow("removed") << removed << false << true << "已删除例句。" << "";
        QTest::newRow("removed, rethrowing") << removed << true << true << "已删除例句。" << "";
        // A failure is not reported as a deletion.
        QTest::newRow("failed") << missing << false << false << "删除例句失败：未知方法" << "";
        QTest::newRow("failed, rethrown") << missing << true << false << "删除例句失败：未知方法" << "unknown_method";
    }

    void localDeletion()
    {
        QFETCH(J, behaviour);
        QFETCH(bool, rethrow);
        QFETCH(bool, deleted);
        QFETCH(QString, status);
        QFETCH(QString, failureCode);
        const J kept = sentence("apple", "kept", {{"id", "2"}});
        // The engine's list holds just the kept sentence even in the rows where the removal fails,
        // so the list compared below can come only from the refresh.
        AppModel &model = start({{"contextSentences.remove", behaviour},
                                 {"contextSentences.list", J::Object{{"result", J::Array{kept}}}}});
        model.setContextSentences({sentence("apple", "gone", {{"id", "1"}}), kept});
        model.setStatus({});
        Confirmer confirmer;
        confirmer.install(model);
        const int before = refreshes();

        DeleteOutcome outcome;
        // An empty cloud id is no cloud id.
        model.deleteContextSentence(sentence("apple", "gone", {{"id", "1"}, {"cloudId", ""}}), rethrow,
                                    outcome.callback());
        QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 20'000);
        // A sentence without a cloud id is deleted with no question, although someone is there to
        // answer.
        QVERIFY(confirmer.asked.isEmpty());
        // The empty cloud id of the record is not passed on either.
        QCOMPARE(h->received("contextSentences.remove").first()["params"], J(J::Object{{"id", "1"}}));
        // The list is asked for again either way.
        QCOMPARE(refreshes(), before + 1);
        QCOMPARE(model.contextSentences(), J::Array{kept});
        // In the failed rows this is false although the record has left the list, because the
        // outcome follows the reply to the removal and not what the refresh brings.
        QCOMPARE(outcome.deleted, deleted);
        QCOMPARE(outcome.failure ? outcome.failure->code : QString(), failureCode);
        QCOMPARE(model.status(), status);
        QVERIFY(!model.notice());
    }

    void cloudDeletion_data()
    {
        QTest::addColumn<J>("item");
        QTest::addColumn<J>("reply");
        QTest::addColumn<QString>("sentWord");
        QTest::addColumn<bool>("refreshed");
        const J listed = J::Array{sentence("apple", "left")};
        QTest::newRow("reply with the list")
            << sentence("Apple", "s", {{"id", "1"}, {"cloudId", "c1"}}) << J(J::Object{{"items", listed}}) << "Apple" << false;
        // What counts is whether items is there. A text in its place is taken as an empty list, so
        // the model ends with no sentences and sends no list request.
        QTest::newRow("reply with a list that is not one")
            << sentence("Apple", "s", {{"id", "1"}, {"cloudId", "c1"}}) << J(J::Object{{"items", "x"}}) << "Apple" << false;
        QTest::newRow("reply without the list")
            << sentence("Apple", "s", {{"id", "1"}, {"cloudId", "c1"}}) << J(J::Object{{"success", true}}) << "Apple" << true;
        // A null counts as missing, unlike the text above, so the list is asked for.
        QTest::newRow("null list")
            << sentence("Apple", "s", {{"id", "1"}, {"cloudId", "c1"}}) << J(J::Object{{"items", J()}}) << "Apple" << true;
        // A sentence saved without a word goes with the word shown; so does a
        // local sentence that has a cloud id.
        QTest::newRow("sentence without a word")
            << J(J::Object{{"id", "1"}, {"cloudId", "c1"}, {"origin", "local"}}) << J(J::Object{{"success", true}}) << "pear"
            << true;
    }

    void cloudDeletion()
    {
        QFETCH(J, item);
        QFETCH(J, reply);
        QFETCH(QString, sentWord);
        QFETCH(bool, refreshed);
        const J::Array engineList{sentence("apple", "from the engine")};
        AppModel &model = start({{"contextSentences.deleteCloud", J::Object{{"result", reply}}},
                                 {"contextSentences.list", J::Object{{"result", engineList}}}});
        model.setContextSentences({item});
        // The fallback for a record without a word. The other rows carry "Apple", which must be
        // sent with its capital and not be replaced by the word shown.
        model.setWord("pear");
        // Needed for the request to go out at all; a user who is logged out is turned away after
        // the question.
        model.setLoggedIn(true);
        Confirmer confirmer;
        confirmer.install(model);
        const int before = refreshes();

        DeleteOutcome outcome;
        model.deleteContextSentence(item, true, outcome.callback());
        QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 20'000);
        QVERIFY(outcome.deleted);
        QVERIFY(!outcome.failure);
        QCOMPARE(confirmer.asked.size(), 3);
        QCOMPARE(h->received("contextSentences.deleteCloud").first()["params"],
                 J(J::Object{{"id", "1"}, {"cloudId", "c1"}, {"word", sentWord}}));
        QCOMPARE(refreshes(), before + (refreshed ? 1 : 0));
        // Without a refresh the expectation is read from the reply with arrayValue(), which also
        // covers the row whose items is a text.
        QCOMPARE(model.contextSentences(), refreshed ? engineList : reply["items"].arrayValue());
        QCOMPARE(model.status(), QStringLiteral("已从本机和墨墨云端删除例句。"));
    }

    // The question runs a nested event loop, in which the card that asked
    // can be rebuilt: the request is made from the item as it was.
    void theItemMayChangeWhileTheQuestionIsOpen()
    {
        AppModel &model = start({{"contextSentences.deleteCloud", J::Object{{"result", J::Object{{"success", true}}}}}});
        model.setWord("pear");
        model.setLoggedIn(true);
        J item = sentence("apple", "s", {{"id", "1"}, {"cloudId", "c1"}});
        // Emptying the item here plays the part of the rebuilt card. A request made from it
        // afterwards would have no ids and would name "pear", the word shown, instead of "apple".
        model.confirm = [&](const QString &, const QString &, const QString &) {
            item = J();
            return true;
        };

        DeleteOutcome outcome;
        model.deleteContextSentence(item, false, outcome.callback());
        QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 20'000);
        QVERIFY(outcome.deleted);
        QCOMPARE(h->received("contextSentences.deleteCloud").first()["params"],
                 J(J::Object{{"id", "1"}, {"cloudId", "c1"}, {"word", "apple"}}));
    }

    void failedCloudDeletion_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<bool>("rethrow");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("timesOut");
        const J offline = J::Object{{"error", J::Object{{"code", "offline"}, {"message", "网络不可用。"}}}};
        QTest::newRow("status only") << offline << false << "删除云端例句失败：网络不可用。" << false;
        // The caller gets the code delete_cloud and the prefixed message, not the engine's own
        // "offline". With rethrow off just the status line tells of the failure.
        QTest::newRow("rethrown") << offline << true << "删除云端例句失败：网络不可用。" << false;
        QTest::newRow("no answer in 240 s") << J(J::Object{{"silent", true}}) << true << "删除云端例句失败：操作超时，请重试。"
                                             << true;
    }

    void failedCloudDeletion()
    {
        QFETCH(J, behaviour);
        QFETCH(bool, rethrow);
        QFETCH(QString, message);
        QFETCH(bool, timesOut);
        AppModel &model = start({{"contextSentences.deleteCloud", behaviour}});
        const J item = sentence("apple", "s", {{"id", "1"}, {"cloudId", "c1"}});
        model.setContextSentences({item});
        model.setLoggedIn(true);
        Confirmer confirmer;
        confirmer.install(model);
        const int before = refreshes();

        DeleteOutcome outcome;
        model.deleteContextSentence(item, rethrow, outcome.callback());
        QVERIFY(h->waitForRequests("contextSentences.deleteCloud"));
        if (timesOut) {
            // The request has to be under way before time moves. Nothing may be reported at 239 s;
            // the next second completes the 240 s and ends the wait as a failure.
            QVERIFY(h->settle());
            h->scheduler.advance(239s);
            QVERIFY(h->settle());
            QCOMPARE(outcome.calls, 0);
            h->scheduler.advance(1s);
        }
        QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 20'000);
        QVERIFY(!outcome.deleted);
        QCOMPARE(model.status(), message);
        if (rethrow)
            QCOMPARE(outcome.failure, std::optional(CoreFailure{"delete_cloud", message}));
        else
            QVERIFY(!outcome.failure);
        // The list is left alone and is not asked for again, whereas a failed local deletion does
        // refresh it.
        QCOMPARE(model.contextSentences(), J::Array{item});
        QCOMPARE(refreshes(), before);
        QVERIFY(!model.notice());
    }

    // A reply with the saved record alone: an edit takes the record's place,
    // a new record comes last, as the engine lists them; with no usable
    // record the list is asked for; a whole list still wins.
    void editorSaveWithTheRecordAlone_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<J>("reply");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("refreshes");
        const J edited = sentence("apple", "edited", {{"id", "2"}});
        // The reply's record has id "2", so it replaces the second entry and the neighbours stay
        // where they are.
        QTest::newRow("edited") << false << J(J::Object{{"item", edited}}) << QStringList{"one", "edited", "three"} << 0;
        QTest::newRow("published") << true << J(J::Object{{"item", edited}}) << QStringList{"one", "edited", "three"} << 0;
        QTest::newRow("new") << false << J(J::Object{{"item", sentence("apple", "new", {{"id", "9"}})}})
                             << QStringList{"one", "two", "three", "new"} << 0;
        // Without an id the record can be neither matched nor added, so the model falls back to a
        // list request, and the engine's list replaces all three entries.
        QTest::newRow("record without an id") << false << J(J::Object{{"item", sentence("apple", "new")}})
                                              << QStringList{"from the engine"} << 1;
        QTest::newRow("record that is no object") << false << J(J::Object{{"item", "x"}}) << QStringList{"from the engine"} << 1;
        // The record would give "one, edited, three", but the reply's list is taken instead, with
        // no further request.
        QTest::newRow("the whole list too") << false << J(J::Object{{"item", edited}, {"items", J::Array{sentence("a", "listed")}}})
                                            << QStringList{"listed"} << 0;
    }

    void editorSaveWithTheRecordAlone()
    {
        QFETCH(bool, cloud);
        QFETCH(J, reply);
        QFETCH(QStringList, after);
        QFETCH(int, refreshes);
        // Publishing and saving locally are two engine methods, so the reply is scripted for the
        // one that the row will call.
        AppModel &model = start({{cloud ? "contextSentences.publish" : "contextSentences.update", J::Object{{"result", reply}}},
                                 {"contextSentences.list", J::Object{{"result", J::Array{sentence("apple", "from the engine")}}}}});
        // The third record belongs to another word, so the place of an edit or a new record is
        // checked in the whole list and not within one word.
        model.setContextSentences({sentence("apple", "one", {{"id", "1"}}), sentence("apple", "two", {{"id", "2"}}),
                                   sentence("pear", "three", {{"id", "3"}})});
        // The column variable of the same name hides the method, hence this->.
        const int before = this->refreshes();
        FailureOutcome outcome;
        // The text sent is "s", while the replies say "edited" or "new". The list therefore shows
        // that the reply's record is stored and not the arguments of the call.
        model.saveContextSentenceEdit("apple", "2", "s", "", "", {}, cloud, std::nullopt, outcome.callback());
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.failure);
        QCOMPARE(texts(model.contextSentences()), after);
        QCOMPARE(this->refreshes(), before + refreshes);
        QCOMPARE(model.status(), cloud ? QStringLiteral("例句已同步到墨墨云端。") : QStringLiteral("例句已保存到本地。"));
    }

    // The list in a reply for the previous account is not this account's.
    void cloudDeletionAcrossAnAccountChangeKeepsTheList()
    {
        const J emptied = J::Object{{"items", J::Array()}};
        // The until entry holds the reply back until release() is called with the same name, which
        // puts the account change between the request and its answer.
        AppModel &model = start({{"contextSentences.deleteCloud", J::Object{{"result", emptied}, {"until", "release"}}}});
        const J item = sentence("apple", "s", {{"id", "1"}, {"cloudId", "c1"}});
        model.setContextSentences({item});
        model.setLoggedIn(true);
        Confirmer confirmer;
        confirmer.install(model);
        DeleteOutcome outcome;
        model.deleteContextSentence(item, false, outcome.callback());
        QVERIFY(h->waitForRequests("contextSentences.deleteCloud"));
        // Signing out reloads the local list; the deletion's reply comes after.
        bool signedOut = false;
        model.logout([&] { signedOut = true; });
        QVERIFY(QTest::qWaitFor([&] { return signedOut; }, 20'000));
        // Counted after the sign-out has finished, so its own reload is not taken for one caused
        // by the late reply.
        const int before = refreshes();
        const J::Array afterChange{sentence("pear", "the new account's")};
        model.setContextSentences(afterChange);
        // The held reply carries an empty list. Had the model taken it, the sentence of the new
        // account set just above would be gone.
        QVERIFY(h->release("release"));

        QCOMPARE(outcome.calls, 1);
        // The deletion itself did happen, so the caller and the status line still hear of success;
        // just the list in the reply is ignored.
        QVERIFY(outcome.deleted);
        QCOMPARE(model.contextSentences(), afterChange);
        QCOMPARE(refreshes(), before);
        QCOMPARE(model.status(), QStringLiteral("已从本机和墨墨云端删除例句。"));
    }

    void mapKeepsTheFirstSentenceOfEachWord()
    {
        AppModel &model = start();
        // Here the stored word is trimmed and compared without case, so " apple\n" meets "Apple"
        // and comes second. A blank word and an item that is no object get no entry.
        model.setContextSentences({sentence("Apple", "first"), sentence(" apple\n", "second"), sentence("  ", "blank"),
                                   J("not an item"), sentence("pear", "p")});
        const QMap<QString, J> map = model.contextSentenceMap();
        // QMap returns its keys sorted, so the comparison does not depend on the order of the
        // list. The keys are in lower case, while the record keeps its own spelling.
        QCOMPARE(map.keys(), QStringList({"apple", "pear"}));
        QCOMPARE(map.value("apple")["sentence"].text(), QStringLiteral("first"));
    }

    void editorSaveSendsWhatWasGiven_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("cloudId");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("status");
        QTest::newRow("new, local") << false << "" << "" << "contextSentences.update" << "例句已保存到本地。";
        QTest::newRow("edited, local") << false << "7" << "" << "contextSentences.update" << "例句已保存到本地。";
        // The cloud id alone changes the wording: a local save of a published sentence adds that
        // the cloud copy is not up to date.
        QTest::newRow("published sentence, saved locally")
            << false << "7" << "c7" << "contextSentences.update" << "例句已保存到本地（尚未同步到云端）。";
        QTest::newRow("published") << true << "7" << "c7" << "contextSentences.publish" << "例句已同步到墨墨云端。";
    }

    void editorSaveSendsWhatWasGiven()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, id);
        QFETCH(QString, cloudId);
        QFETCH(QString, method);
        QFETCH(QString, status);
        const J::Array after{sentence("apple", "saved")};
        AppModel &model = start({{method, J::Object{{"result", J::Object{{"items", after}}}}}});
        // Must not appear in the request, because a word given by the editor has priority over the
        // word shown.
        model.setWord("pear");
        FailureOutcome outcome;
        // The word is trimmed before it is sent, but the sentence " s " keeps its blanks. The ids
        // arrive as optionals that hold a text, possibly an empty one.
        model.saveContextSentenceEdit(QStringLiteral(" apple\n"), id, " s ", "t", "", {"考研", "a"}, cloud, cloudId,
                                      outcome.callback());
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.failure);
        // The empty source is sent as an empty text, while an empty id or cloud id is left out.
        // The two conditions below build the expectation to match.
        J::Object params{{"word", "apple"}, {"sentence", " s "}, {"translation", "t"}, {"source", ""},
                         {"tags", J::Array{"考研", "a"}}, {"items", false}};
        if (!id.isEmpty())
            params.insert("id", id);
        if (!cloudId.isEmpty())
            params.insert("cloudId", cloudId);
        QCOMPARE(h->received(method).first()["params"], J(params));
        QCOMPARE(model.contextSentences(), after);
        QCOMPARE(model.status(), status);
    }

    void editorSaveRefusesAnInvalidWord_data()
    {
        QTest::addColumn<std::optional<QString>>("word");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("sent");
        // The limit of 100 is included; the next row is the first that is too long.
        QTest::newRow("100 characters") << std::optional(QString(100, 'a')) << "" << true;
        QTest::newRow("101 characters") << std::optional(QString(101, 'a')) << "" << false;
        // An accent written apart is one character of the word.
        QTest::newRow("100 characters, one with an accent apart")
            << std::optional(QString(99, 'a') + QStringLiteral("e\u0301")) << "" << true;
        // A blank word is refused although "apple" is shown. The word shown steps in only when no
        // word is given at all, as in the last row.
        QTest::newRow("blank") << std::optional(QStringLiteral(" \n")) << "apple" << false;
        QTest::newRow("none, nothing shown") << std::optional<QString>() << "  " << false;
        QTest::newRow("none, the word shown") << std::optional<QString>() << "apple" << true;
    }

    void editorSaveRefusesAnInvalidWord()
    {
        QFETCH(std::optional<QString>, word);
        QFETCH(QString, shown);
        QFETCH(bool, sent);
        AppModel &model = start({{"contextSentences.update", J::Object{{"result", J::Object{{"success", true}}}}}});
        model.setWord(shown);
        model.setStatus("before");
        FailureOutcome outcome;
        model.saveContextSentenceEdit(word, std::nullopt, "s", "", "", {}, false, std::nullopt, outcome.callback());
        QVERIFY(outcome.wait());
        // Lets a request that should not have been sent arrive, so that the count of 0 means
        // something.
        QVERIFY(h->settle());
        QCOMPARE(h->received("contextSentences.update").size(), sent ? 1 : 0);
        if (!sent) {
            // A refusal is reported to the caller alone; the status line keeps what it said
            // before.
            QCOMPARE(outcome.failure, std::optional(CoreFailure{"invalid_word", "请先填写有效的英文单词。"}));
            QCOMPARE(model.status(), QStringLiteral("before"));
        }
    }

    // A publish reply without the list asks for it; one whose list is not a
    // list empties it; a failed publish reloads before failing, a failed
    // local save fails at once. The status is the caller's on a failure.
    void editorSaveReplies_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<J::Array>("list");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QString>("failureCode");
        const J::Array engineList{sentence("apple", "from the engine")};
        const J failing = J::Object{{"error", J::Object{{"code", "offline"}, {"message", "网络不可用。"}}}};
        QTest::newRow("publish without the list")
            << true << J(J::Object{{"result", J::Object{{"success", true}}}}) << engineList << 1 << "";
        // A list that is no list leaves the model with no sentences and costs no request, just as
        // after a cloud deletion.
        QTest::newRow("publish with a list that is not one")
            << true << J(J::Object{{"result", J::Object{{"items", "x"}}}}) << J::Array() << 0 << "";
        // The publish may fail after the engine has changed its records, so the expected list is
        // the engine's and one request is added, while the caller still gets "offline".
        QTest::newRow("publish failed") << true << failing << engineList << 1 << "offline";
        QTest::newRow("local save failed") << false << failing << J::Array{sentence("apple", "old")} << 0 << "offline";
    }

    void editorSaveReplies()
    {
        QFETCH(bool, cloud);
        QFETCH(J, behaviour);
        QFETCH(J::Array, list);
        QFETCH(int, refreshes);
        QFETCH(QString, failureCode);
        AppModel &model = start({{cloud ? "contextSentences.publish" : "contextSentences.update", behaviour},
                                 {"contextSentences.list", J::Object{{"result", J::Array{sentence("apple", "from the engine")}}}}});
        // The starting record differs from the engine's, so the three possible ends can be told
        // apart: kept ("old"), emptied, or read again.
        model.setContextSentences({sentence("apple", "old")});
        model.setStatus("before");
        const int before = this->refreshes();
        FailureOutcome outcome;
        // No cloud id is given, and publishing works without one.
        model.saveContextSentenceEdit("apple", "1", "s", "", "", {}, cloud, std::nullopt, outcome.callback());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.failure ? outcome.failure->code : QString(), failureCode);
        QCOMPARE(model.contextSentences(), list);
        QCOMPARE(this->refreshes(), before + refreshes);
        if (outcome.failure)
            QCOMPARE(model.status(), QStringLiteral("before"));
    }

    // The list in a reply for the previous account is not this account's.
    void publishAcrossAnAccountChangeKeepsTheList()
    {
        // The reply is held until the sign-out is over, and its empty list would wipe what the
        // test sets in between.
        AppModel &model = start({{"contextSentences.publish",
                                  J::Object{{"result", J::Object{{"items", J::Array()}}}, {"until", "release"}}}});
        FailureOutcome outcome;
        // Neither an id nor a cloud id: a new sentence that is published directly.
        model.saveContextSentenceEdit("apple", std::nullopt, "s", "", "", {}, true, std::nullopt, outcome.callback());
        QVERIFY(h->waitForRequests("contextSentences.publish"));
        bool signedOut = false;
        model.logout([&] { signedOut = true; });
        QVERIFY(QTest::qWaitFor([&] { return signedOut; }, 20'000));
        const J::Array afterChange{sentence("pear", "the new account's")};
        model.setContextSentences(afterChange);
        QVERIFY(h->release("release"));
        // Compared right after the release, without another wait. The caller still hears of a
        // successful publish; the account change affects just the list.
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.failure);
        QCOMPARE(model.contextSentences(), afterChange);
        QCOMPARE(model.status(), QStringLiteral("例句已同步到墨墨云端。"));
    }

    // The list is read again either way; a review that was not stored is
    // said in the status line, in the store's own words when it gave them.
    void aSelfTestReloadsTheListEvenWhenItFails_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<QString>("status");
        QTest::newRow("counted") << J(J::Object{{"result", J::Object{{"success", true}}}}) << "before";
        QTest::newRow("failed") << J(J::Object{{"error", J::Object{{"code", "x"}, {"message", "坏了。"}}}})
                                << "学习记录未能保存：坏了。";
        // The store's message already opens with the words that the row above gets as a prefix, so
        // it must appear once and not doubled.
        QTest::newRow("store full") << J(J::Object{{"error", J::Object{{"code", "store"}, {"message", "学习记录未能保存：磁盘空间不足。"}}}})
                                    << "学习记录未能保存：磁盘空间不足。";
        // A cancelled review does not touch the status line, but the list is still reloaded and
        // the caller still receives the failure.
        QTest::newRow("cancelled") << J(J::Object{{"error", J::Object{{"code", "cancelled"}, {"message", "操作已取消。"}}}})
                                   << "before";
    }

    void aSelfTestReloadsTheListEvenWhenItFails()
    {
        QFETCH(J, behaviour);
        QFETCH(QString, status);
        AppModel &model = start({{"contextSentences.review", behaviour}});
        model.setStatus("before");
        const int before = refreshes();
        // Two layers: the outer optional says whether the callback has run, the inner one whether
        // it brought a failure. With a single optional, a success could not be told from no call
        // at all.
        std::optional<std::optional<CoreFailure>> outcome;
        model.recordContextReview(" 7", [&](const std::optional<CoreFailure> &failure) { outcome = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome, 20'000);
        // The id goes out exactly as given, with its leading blank; it is an identifier and is not
        // tidied like a word.
        QCOMPARE(h->received("contextSentences.review").first()["params"], J(J::Object{{"id", " 7"}}));
        QCOMPARE(refreshes(), before + 1);
        QCOMPARE(outcome->has_value(), behaviour.contains(u"error"));
        QCOMPARE(model.status(), status);
    }

    // A counted review names the new count: that record changes in place
    // and the list is not read again; a reply that does not fit the list
    // reloads it.
    void aCountedReviewUpdatesTheRecordInPlace_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<J>("result");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("the record's new count") << "7" << J(J::Object{{"id", "7"}, {"reviewCount", 3}}) << true;
        // Three things are needed to change a record in place: the list has the id, the reply
        // names the id that was asked for, and the count is a number. Each of these three rows
        // breaks one of them.
        QTest::newRow("a record the list lacks") << "9" << J(J::Object{{"id", "9"}, {"reviewCount", 1}}) << false;
        QTest::newRow("another record's reply") << "7" << J(J::Object{{"id", "8"}, {"reviewCount", 3}}) << false;
        QTest::newRow("no count") << "7" << J(J::Object{{"id", "7"}, {"reviewCount", "3"}}) << false;
    }

    void aCountedReviewUpdatesTheRecordInPlace()
    {
        QFETCH(QString, id);
        QFETCH(J, result);
        QFETCH(bool, inPlace);
        AppModel &model = start({{"contextSentences.review", J::Object{{"result", result}}}});
        // The tags and the second record are there to be left alone. With them the comparison
        // shows that nothing but the one count changes, from 2 to 3.
        const J::Array list{sentence("take", "She took it.", {{"id", "7"}, {"reviewCount", 2}, {"tags", J::strings({"考研"})}}),
                            sentence("pear", "A pear.", {{"id", "8"}, {"reviewCount", 5}})};
        model.setContextSentences(list);
        const int before = refreshes();
        bool done = false;
        model.recordContextReview(id, [&](const std::optional<CoreFailure> &) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        // In place means no list request at all; in the other rows exactly one is added.
        QCOMPARE(refreshes(), before + (inPlace ? 0 : 1));
        if (inPlace) {
            J::Array expected = list;
            expected[0] = sentence("take", "She took it.", {{"id", "7"}, {"reviewCount", 3}, {"tags", J::strings({"考研"})}});
            QCOMPARE(model.contextSentences(), expected);
        }
    }

    void buildingARound_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<J>("params");
        QTest::addColumn<int>("questions");
        const J round = J::Object{{"result", J::Array{J::Object{{"itemId", "1"}}, J::Object{{"itemId", "2"}}}}};
        // The ids are passed on untouched, so the repeated "1" and the empty text reach the
        // engine, which decides what they mean.
        QTest::newRow("some sentences, repeats and blanks kept")
            << QStringList({"1", "", "1"}) << round << J(J::Object{{"ids", J::Array{"1", "", "1"}}}) << 2;
        // An empty list of ids becomes a request without the field, not one with an empty array.
        QTest::newRow("every sentence: no ids at all") << QStringList() << round << J(J::Object()) << 2;
        QTest::newRow("a reply that is no list") << QStringList() << J(J::Object{{"result", J::Object{{"a", 1}}}})
                                                 << J(J::Object()) << 0;
        // A failure hands over an empty round, the same as a reply that is no list, so the caller
        // has one case to deal with.
        QTest::newRow("failed") << QStringList() << J(J::Object{{"error", J::Object{{"code", "x"}, {"message", "坏了"}}}})
                                << J(J::Object()) << 0;
    }

    void buildingARound()
    {
        QFETCH(QStringList, ids);
        QFETCH(J, behaviour);
        QFETCH(J, params);
        QFETCH(int, questions);
        AppModel &model = start({{"contextSentences.buildQuiz", behaviour}});
        // An optional because an empty round is a valid result: the wait is for the call, not for
        // questions.
        std::optional<J::Array> built;
        model.buildContextSentenceQuiz(ids, [&](const J::Array &round) { built = round; });
        QTRY_VERIFY_WITH_TIMEOUT(built, 20'000);
        QCOMPARE(built->size(), questions);
        QCOMPARE(h->received("contextSentences.buildQuiz").first()["params"], params);
    }

    void loadingASavedRound_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<bool>("resumable");
        const J::Array two{J::Object{{"itemId", "1"}}, J::Object{{"itemId", "2"}}};
        QTest::newRow("resumable") << J(J::Object{{"result", J::Object{{"questions", two}, {"currentIndex", 1}}}}) << true;
        QTest::newRow("negative index") << J(J::Object{{"result", J::Object{{"questions", two}, {"currentIndex", -1}}}})
                                        << true;
        QTest::newRow("over") << J(J::Object{{"result", J::Object{{"questions", two}, {"currentIndex", 2}}}}) << false;
        QTest::newRow("nothing saved") << J(J::Object{{"result", J()}}) << false;
        // A failed load looks to the caller like having nothing saved.
        QTest::newRow("failed") << J(J::Object{{"error", J::Object{{"code", "x"}, {"message", "坏了"}}}}) << false;
    }

    void loadingASavedRound()
    {
        QFETCH(J, behaviour);
        QFETCH(bool, resumable);
        AppModel &model = start({{"contextQuiz.load", behaviour}});
        // The outer optional tells that the callback has run, the inner one whether there is a
        // session to resume.
        std::optional<std::optional<J>> loaded;
        model.loadContextQuizProgress([&](const std::optional<J> &session) { loaded = session; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 20'000);
        QCOMPARE(loaded->has_value(), resumable);
        // The two stars open the two optionals. The session is handed over as the engine sent it,
        // so the index of -1 is still -1 here.
        if (resumable)
            QCOMPARE(**loaded, behaviour["result"]);
    }

    void savingARound_data()
    {
        QTest::addColumn<int>("questionCount");
        QTest::addColumn<int>("currentIndex");
        QTest::addColumn<bool>("saved");
        QTest::newRow("middle") << 3 << 1 << true;
        // With three questions the index 3 lies past the last one, so there is no progress worth
        // keeping and the saved round is removed.
        QTest::newRow("at the end: cleared") << 3 << 3 << false;
        QTest::newRow("empty: cleared") << 0 << 0 << false;
    }

    void savingARound()
    {
        QFETCH(int, questionCount);
        QFETCH(int, currentIndex);
        QFETCH(bool, saved);
        AppModel &model = start();
        J::Array questions;
        for (int i = 0; i < questionCount; ++i)
            questions.append(J::Object{{"itemId", QString::number(i)}, {"options", J::Array{J::Object{{"label", "B"}}}}});
        // Stays empty when there are no questions, since the first entry takes questions[0] and
        // its first option.
        QList<ClozeAnswer> wrong;
        // The second answer has a question without an id and no chosen option. It is written with
        // two empty texts and not dropped.
        if (questionCount > 0)
            wrong = {{questions[0], questions[0]["options"].arrayValue()[0]}, {J::Object{{"x", 1}}, J()}};
        bool done = false;
        model.saveContextQuizProgress(questions, currentIndex, 2, 1, wrong, {{"近义词", 1}, {"", 2}, {"形近词", 0}},
                                      [&](const std::optional<CoreFailure> &) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        if (!saved) {
            QVERIFY(h->received("contextQuiz.save").isEmpty());
            // A finished or empty round leads to a clear request with all set to false, and no
            // save request goes out beside it.
            QCOMPARE(h->received("contextQuiz.clear").first()["params"], J(J::Object{{"all", false}}));
            return;
        }
        QVERIFY(h->received("contextQuiz.clear").isEmpty());
        // The questions are stored whole, but a wrong answer is reduced to its question's id and
        // the chosen label. The kind counted 0 is left out and the one with an empty name stays.
        QCOMPARE(h->received("contextQuiz.save").first()["params"],
                 J(J::Object{{"questions", questions},
                             {"currentIndex", currentIndex},
                             {"correctCount", 2},
                             {"wrongCount", 1},
                             {"wrongRecords", J::Array{J::Object{{"itemId", "0"}, {"chosenLabel", "B"}},
                                                       J::Object{{"itemId", ""}, {"chosenLabel", ""}}}},
                             {"mistakeKinds", J::Object{{"近义词", 1}, {"", 2}}}}));
    }
};

QTEST_GUILESS_MAIN(TestSentences)
#include "tst_sentences.moc"
