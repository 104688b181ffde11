// The mistake book against the fake engine: the refreshes and the unread
// mark, recording right and wrong answers, removing entries, and drawing
// practice material, with the parameters each request carries.

#include "modelharness.h"

#include <QTest>

namespace {

// Stands in for any engine method that fails. The message matters as well as the error itself:
// removing() expects "存储失败" at the end of the status text, so changing it here breaks that row.
const J failing = J::Object{{"error", J::Object{{"code", "storage"}, {"message", "存储失败"}}}};

// Wraps a value as a successful reply. It sits at the same level as the "error" object of
// `failing`, so a data row can hold either and the test passes it on as the script of one method.
J result(const J &value)
{
    return J::Object{{"result", value}};
}

} // namespace

class TestMistakes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // Builds a new harness for each row, so request counts and model state start afresh. The
    // scripts go in before readyAndLoaded(), because requests sent while loading must already meet
    // them. The returned model is reached through h and must not be used after cleanup().
    AppModel &start(J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        return h->readyAndLoaded();
    }

    // Loading may already have asked for the list, so tests note this count after start() and
    // compare the difference, not the total.
    int reloads() const { return int(h->received("mistakes.list").size()); }

private slots:
    // Qt Test runs this after every data row, not just after every test function, so no engine or
    // model is carried into the next row.
    void cleanup() { h.reset(); }

    void refresh_data()
    {
        QTest::addColumn<J>("list");
        QTest::addColumn<J>("status");
        QTest::addColumn<J::Array>("items");
        QTest::addColumn<bool>("unread");
        // "old" is what refresh() plants in the model and "new" is what the engine lists, so the
        // items seen afterwards tell whether the list reply was applied.
        const J::Array old{J::Object{{"word", "old"}}};
        const J::Array listed{J::Object{{"word", "new"}}};
        QTest::newRow("both answer") << result(listed) << result(J::Object{{"hasUnread", true}}) << listed << true;
        // The two requests are judged separately: the failed list leaves "old" in place while the
        // status reply still turns the planted mark from true to false.
        QTest::newRow("list fails, status answers") << failing << result(J::Object{{"hasUnread", false}}) << old << false;
        QTest::newRow("status fails: the mark stays") << result(listed) << failing << listed << true;
        // A reply of the wrong type is not treated as a failure. An object instead of a list
        // empties the items rather than keeping "old", and the number 1 is not read as true, so
        // the mark goes off.
        QTest::newRow("a list that is none, a mark that is 1")
            << result(J::Object{{"a", 1}}) << result(J::Object{{"hasUnread", 1}}) << J::Array() << false;
    }

    void refresh()
    {
        QFETCH(J, list);
        QFETCH(J, status);
        QFETCH(J::Array, items);
        QFETCH(bool, unread);
        AppModel &model = start({{"mistakes.list", list}, {"mistakes.status", status}});
        // Planted after loading, so that the loaded state cannot overwrite it. The mark starts as
        // true, which is why only an expected false proves that a reply was applied.
        model.setMistakeItems({J::Object{{"word", "old"}}});
        model.setMistakeHasUnread(true);
        bool done = false;
        model.refreshMistakeBook([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        QCOMPARE(model.mistakeItems(), items);
        QCOMPARE(model.mistakeHasUnread(), unread);
    }

    void viewingClearsTheMarkBeforeTheEngineAnswers()
    {
        // The request is scripted to fail, so nothing the engine says can be the cause of a
        // cleared mark.
        AppModel &model = start({{"mistakes.markViewed", failing}});
        model.setMistakeHasUnread(true);
        bool done = false;
        model.markMistakeBookViewed([&] { done = true; });
        // No event loop runs between the call and this check, so the mark has to be cleared inside
        // markMistakeBookViewed() itself.
        QVERIFY(!model.mistakeHasUnread());
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        // The failure has arrived by now, and it must not bring the mark back.
        QVERIFY(!model.mistakeHasUnread());
        QCOMPARE(h->received("mistakes.markViewed").size(), 1);
    }

    void wrongAnswers_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("wrongInput");
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<J>("params");
        QTest::addColumn<bool>("hasResult");
        const J recorded = result(J::Object{{"weight", 3}});
        // The word, the wrong input and both context texts lose their surrounding blanks: " s " is
        // sent as "s" and "t\n" as "t". The reason is the exception and keeps its leading space.
        QTest::newRow("everything given, trimmed")
            << " apple\n" << " aple " << recorded
            << J(J::Object{{"word", "apple"}, {"reason", " 例句填空"}, {"wrongInput", "aple"}, {"contextSentence", "s"},
                           {"contextTranslation", "t"}, {"contextItemId", "7"}})
            << true;
        // " \t" trims to nothing, and then the key is absent from the request instead of holding
        // an empty text.
        QTest::newRow("blank wrong input left out")
            << "apple" << " \t" << recorded
            << J(J::Object{{"word", "apple"}, {"reason", " 例句填空"}, {"contextSentence", "s"}, {"contextTranslation", "t"},
                           {"contextItemId", "7"}})
            << true;
        QTest::newRow("failed: no result, still reloaded")
            << "apple" << "x" << failing
            << J(J::Object{{"word", "apple"}, {"reason", " 例句填空"}, {"wrongInput", "x"}, {"contextSentence", "s"},
                           {"contextTranslation", "t"}, {"contextItemId", "7"}})
            << false;
        // Null parameters mark the row in which no request may go out. The callback still has to
        // run, without a result, or the test would time out.
        QTest::newRow("blank word: nothing sent") << " " << "x" << recorded << J() << false;
    }

    void wrongAnswers()
    {
        QFETCH(QString, word);
        QFETCH(QString, wrongInput);
        QFETCH(J, behaviour);
        QFETCH(J, params);
        QFETCH(bool, hasResult);
        AppModel &model = start({{"mistakes.recordWrong", behaviour}});
        // Taken after start(), so list requests made while loading are not counted as reloads.
        const int before = reloads();
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // a reply. A failure therefore gives a set outcome with an empty value inside, which a
        // single optional could not tell from waiting.
        std::optional<std::optional<J>> outcome;
        model.recordMistakeWrong(word, " 例句填空", wrongInput, " s ", "t\n", "7",
                                 [&](const std::optional<J> &reply, const std::optional<CoreFailure> &) { outcome = reply; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome, 20'000);
        // Gives requests that follow the callback time to reach the engine; otherwise a late or
        // second reload would escape the counts below.
        QVERIFY(h->settle());
        QCOMPARE(outcome->has_value(), hasResult);
        // Has to return early: with no request received there is no first() to look at.
        if (params.isNull()) {
            QVERIFY(h->received("mistakes.recordWrong").isEmpty());
            QCOMPARE(reloads(), before);
            return;
        }
        QCOMPARE(h->received("mistakes.recordWrong").first()["params"], params);
        // One reload is expected for the failed row too, unlike rightAnswers(), where a failure
        // reloads nothing.
        QCOMPARE(reloads(), before + 1);
    }

    void rightAnswers_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<bool>("reloaded");
        QTest::addColumn<bool>("hasResult");
        // Only a wasInBook that is the boolean true causes a reload, as only then can the book
        // have changed.
        QTest::newRow("was in the book") << "sentence" << result(J::Object{{"wasInBook", true}, {"removed", true}}) << true
                                         << true;
        QTest::newRow("was not") << "sentence" << result(J::Object{{"wasInBook", false}}) << false << true;
        // The text "true" is not converted, so the list is not reloaded, yet the reply still
        // reaches the caller as it came.
        QTest::newRow("the mark is a text") << "sentence" << result(J::Object{{"wasInBook", "true"}}) << false << true;
        // A blank category does not hold the request back; it only drops the key. The empty reply
        // has no wasInBook, hence no reload.
        QTest::newRow("no category") << " " << result(J::Object()) << false << true;
        QTest::newRow("failed") << "sentence" << failing << false << false;
    }

    void rightAnswers()
    {
        QFETCH(QString, category);
        QFETCH(J, behaviour);
        QFETCH(bool, reloaded);
        QFETCH(bool, hasResult);
        AppModel &model = start({{"mistakes.recordRight", behaviour}});
        const int before = reloads();
        std::optional<std::optional<J>> outcome;
        model.recordMistakeRight(" apple ", category,
                                 [&](const std::optional<J> &reply, const std::optional<CoreFailure> &) { outcome = reply; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome, 20'000);
        QVERIFY(h->settle());
        QCOMPARE(outcome->has_value(), hasResult);
        // The reply must be handed on unchanged. The double dereference needs both optionals set,
        // so it is done only in rows that expect a result.
        if (hasResult)
            QCOMPARE(**outcome, behaviour["result"]);
        // Built the way the model should build it: " apple " is sent trimmed, and the category key
        // appears only if something is left after trimming.
        J::Object params{{"word", "apple"}};
        if (!category.trimmed().isEmpty())
            params.insert("category", category);
        QCOMPARE(h->received("mistakes.recordRight").first()["params"], J(params));
        QCOMPARE(reloads(), before + (reloaded ? 1 : 0));
    }

    void removing_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<QString>("status");
        // The status quotes the trimmed word, although removing() passes " apple\n".
        QTest::newRow("removed") << result(J::Object{{"success", true}}) << "已将「apple」移出错题本。";
        // A refusal is not reported as a removal.
        QTest::newRow("refused") << failing << "未能将「apple」移出错题本：存储失败";
    }

    void removing()
    {
        QFETCH(J, behaviour);
        QFETCH(QString, status);
        AppModel &model = start({{"mistakes.remove", behaviour}});
        const int before = reloads();
        bool done = false;
        // The callback carries no result, so the status text is the only sign of how the removal
        // ended.
        model.removeMistake(" apple\n", "spelling", [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        QCOMPARE(h->received("mistakes.remove").first()["params"], J(J::Object{{"word", "apple"}, {"category", "spelling"}}));
        // Both rows reload once, so the list shown matches the engine even after a refusal.
        QCOMPARE(reloads(), before + 1);
        QCOMPARE(model.status(), status);
    }

    void sampling_data()
    {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<J>("params");
        QTest::addColumn<QStringList>("words");
        // Of the five entries only "apple" and " pear " survive: the number, the empty text and
        // the null are dropped, and the blanks around pear are kept.
        const J mixed = result(J::Array{"apple", 3, "", " pear ", J()});
        QTest::newRow("everything given; only words come back")
            << QStringList({"apple", "Pear"}) << qint64(5) << mixed
            << J(J::Object{{"words", J::Array{"apple", "Pear"}}, {"limit", 5}, {"category", "spelling"}})
            << QStringList({"apple", " pear "});
        // An empty filter and a limit of 0 both mean no restriction, and each is expressed by
        // leaving its key out.
        QTest::newRow("no filter, limit 0") << QStringList() << qint64(0) << mixed
                                            << J(J::Object{{"category", "spelling"}}) << QStringList({"apple", " pear "});
        // A negative limit is left out like 0, and an object in place of the list yields no words.
        QTest::newRow("negative limit") << QStringList() << qint64(-1) << result(J::Object())
                                        << J(J::Object{{"category", "spelling"}}) << QStringList();
        QTest::newRow("failed") << QStringList() << qint64(0) << failing << J(J::Object{{"category", "spelling"}})
                                << QStringList();
    }

    void sampling()
    {
        QFETCH(QStringList, filter);
        QFETCH(qint64, limit);
        QFETCH(J, behaviour);
        QFETCH(J, params);
        QFETCH(QStringList, words);
        AppModel &model = start({{"mistakes.sample", behaviour}});
        // Optional, so that an empty list as the answer differs from no answer yet; the last two
        // rows depend on it.
        std::optional<QStringList> sampled;
        model.sampleMistakeWords(filter, limit, "spelling", [&](const QStringList &list) { sampled = list; });
        QTRY_VERIFY_WITH_TIMEOUT(sampled, 20'000);
        QCOMPARE(*sampled, words);
        QCOMPARE(h->received("mistakes.sample").first()["params"], params);
    }

    void sentenceRounds_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<J>("params");
        QTest::addColumn<int>("questions");
        const J round = result(J::Array{J::Object{{"itemId", "1"}}});
        QTest::newRow("some words") << QStringList({"apple"}) << round << J(J::Object{{"words", J::Array{"apple"}}}) << 1;
        // Without words the parameters are an empty object, neither null nor an object with an
        // empty "words" list.
        QTest::newRow("the whole book") << QStringList() << round << J(J::Object()) << 1;
        // A failure reaches the caller as a round of no questions, since the callback has no place
        // for an error.
        QTest::newRow("failed") << QStringList() << failing << J(J::Object()) << 0;
    }

    void sentenceRounds()
    {
        QFETCH(QStringList, words);
        QFETCH(J, behaviour);
        QFETCH(J, params);
        QFETCH(int, questions);
        AppModel &model = start({{"mistakes.buildSentenceQuiz", behaviour}});
        std::optional<J::Array> built;
        model.buildSentenceMistakeQuiz(words, [&](const J::Array &round) { built = round; });
        QTRY_VERIFY_WITH_TIMEOUT(built, 20'000);
        QCOMPARE(built->size(), questions);
        QCOMPARE(h->received("mistakes.buildSentenceQuiz").first()["params"], params);
    }
};

QTEST_GUILESS_MAIN(TestMistakes)
#include "tst_mistakes.moc"
