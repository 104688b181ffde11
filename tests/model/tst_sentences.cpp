// The saved example sentences as the word page uses them: which belong to a
// word and whether one is saved, saving, the editor, and deleting a local or
// a cloud sentence (with its confirmation) against the fake engine.

#include "modelharness.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

J sentence(const QString &word, const QString &text, J::Object more = {})
{
    more.insert("word", word);
    more.insert("sentence", text);
    return J(std::move(more));
}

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
    int calls = 0;
    bool deleted = false;
    std::optional<CoreFailure> failure;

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
    QStringList asked;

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

    AppModel &start(J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        return h->ready();
    }

    // The number of list requests so far; start-up sends one.
    int refreshes() const { return int(h->received("contextSentences.list").size()); }

private slots:
    void cleanup() { h.reset(); }

    void sentencesOfAWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("expected");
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
        QTest::newRow("a space more inside a word") << "apple" << "i like app les very much." << false;
        QTest::newRow("another sentence") << "apple" << "I like apples." << false;
        QTest::newRow("the sentence of another word") << "pear" << "i like apples very much." << false;
        QTest::newRow("stored word with a blank") << "pear" << "A pear." << false;
    }

    void savedSentenceIsFoundIgnoringCaseAndSpacing()
    {
        QFETCH(QString, word);
        QFETCH(QString, text);
        QFETCH(bool, saved);
        AppModel &model = start();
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
        QTest::newRow("an empty matched form is left out") << QString() << J(base);
    }

    void savingRefreshesTheList()
    {
        QFETCH(QString, matchedForm);
        QFETCH(J, params);
        AppModel &model = start({{"contextSentences.save", J::Object{{"result", J::Object{{"success", true}}}}},
                                 {"contextSentences.list", J::Object{{"result", J::Array{sentence("apple", "I like apples.")}}}}});
        model.setContextSentences({});
        const int before = refreshes();

        bool done = false;
        model.saveContextSentence("apple", "I like apples.", "我喜欢苹果。", "考研", matchedForm, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        QCOMPARE(h->received("contextSentences.save").first()["params"], params);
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
        const QString status = model.status();
        const int before = refreshes();

        bool done = false;
        model.saveContextSentence("apple", "I like apples.", "", "", "", [&] { done = true; });
        QVERIFY(h->waitForRequests("contextSentences.save"));
        if (timesOut) {
            QVERIFY(h->settle());
            h->scheduler.advance(239s);
            QVERIFY(h->settle());
            QVERIFY(!done);
            h->scheduler.advance(1s);
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        QVERIFY(h->settle());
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
        QTest::newRow("no word") << QString() << true << false;
        QTest::newRow("blank word") << QStringLiteral("  ") << false << false;
    }

    void editorOpensOnlyForAWord()
    {
        QFETCH(QString, word);
        QFETCH(bool, withSentence);
        QFETCH(bool, opens);
        AppModel &model = start();
        const J earlier = sentence("pear", "earlier");
        model.setEditingContextSentence(earlier);
        model.setWord(word);
        const std::optional<J> given = withSentence ? std::optional(sentence("apple", "given")) : std::nullopt;

        model.openContextSentenceEditor(given);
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
        QTest::newRow("no id") << sentence("apple", "s", {{"cloudId", "c1"}}) << "yes" << true << false << "" << "";
        QTest::newRow("empty id") << sentence("apple", "s", {{"id", ""}}) << "yes" << true << false << "" << "";
        QTest::newRow("declined") << cloud << "no" << true << true << "" << "";
        QTest::newRow("no one to ask") << cloud << "absent" << true << false << "" << "";
        const QString loggedOut = QStringLiteral("当前未登录墨墨账号，无法删除云端例句。");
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
        model.setStatus({});
        Confirmer confirmer;
        confirmer.answer = answer == u"yes";
        if (answer != u"absent")
            confirmer.install(model);

        DeleteOutcome outcome;
        model.deleteContextSentence(item, rethrow, outcome.callback());
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.deleted);
        QCOMPARE(outcome.failure ? outcome.failure->code : QString(), failureCode);
        if (outcome.failure)
            QCOMPARE(outcome.failure->message, status);
        QCOMPARE(!confirmer.asked.isEmpty(), asked);
        if (asked)
            QCOMPARE(confirmer.asked, QStringList({"删除云端例句", cloudQuestion, "确认删除"}));
        QCOMPARE(model.status(), status);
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
        QTest::newRow("failed") << missing << false << false << "" << "";
        QTest::newRow("failed, rethrown") << missing << true << false << "" << "unknown_method";
    }

    void localDeletion()
    {
        QFETCH(J, behaviour);
        QFETCH(bool, rethrow);
        QFETCH(bool, deleted);
        QFETCH(QString, status);
        QFETCH(QString, failureCode);
        const J kept = sentence("apple", "kept", {{"id", "2"}});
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
        QVERIFY(confirmer.asked.isEmpty());
        QCOMPARE(h->received("contextSentences.remove").first()["params"], J(J::Object{{"id", "1"}}));
        // The list is asked for again either way.
        QCOMPARE(refreshes(), before + 1);
        QCOMPARE(model.contextSentences(), J::Array{kept});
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
        QTest::newRow("reply with a list that is not one")
            << sentence("Apple", "s", {{"id", "1"}, {"cloudId", "c1"}}) << J(J::Object{{"items", "x"}}) << "Apple" << false;
        QTest::newRow("reply without the list")
            << sentence("Apple", "s", {{"id", "1"}, {"cloudId", "c1"}}) << J(J::Object{{"success", true}}) << "Apple" << true;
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
        model.setWord("pear");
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
        QCOMPARE(model.contextSentences(), J::Array{item});
        QCOMPARE(refreshes(), before);
        QVERIFY(!model.notice());
    }

    // The list in a reply for the previous account is not this account's.
    void cloudDeletionAcrossAnAccountChangeKeepsTheList()
    {
        const J emptied = J::Object{{"items", J::Array()}};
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
        const int before = refreshes();
        const J::Array afterChange{sentence("pear", "the new account's")};
        model.setContextSentences(afterChange);
        QVERIFY(h->release("release"));

        QCOMPARE(outcome.calls, 1);
        QVERIFY(outcome.deleted);
        QCOMPARE(model.contextSentences(), afterChange);
        QCOMPARE(refreshes(), before);
        QCOMPARE(model.status(), QStringLiteral("已从本机和墨墨云端删除例句。"));
    }
};

QTEST_GUILESS_MAIN(TestSentences)
#include "tst_sentences.moc"
