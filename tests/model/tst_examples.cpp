// Exam example sentences: paging by the engine's received counts, stale
// replies after a paper switch, reply shapes and failures.

#include "modelharness.h"

#include <QTest>

namespace {

// $params.word is filled in from the request, so the reply names the word that was looked up.
const J lookupReply =
    J::Object{{"result", J::Object{{"word", "$params.word"}, {"entry", J::Object{{"translation", "n. 释义"}}}}}};

} // namespace

class TestExamples : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // A model showing "apple", its first page of sentences applied.
    AppModel &showApple(const J &examples, J::Object more = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script("dictionary.lookup", lookupReply);
        h->script("examples", examples);
        h->script(more);
        AppModel &model = h->ready();
        model.lookup("apple", true, false, false, false);
        // QVERIFY leaves its function with a plain return, which does not compile in one that
        // returns a reference; the lambda gives it a void function. A failed check is recorded,
        // but showApple() itself carries on.
        [&] {
            QVERIFY(h->settle());
            // Waits for the request to arrive, not for its reply to be applied, which is why the
            // tests go on to poll the model.
            QVERIFY(h->waitForRequests("examples"));
        }();
        return model;
    }

    // Turns the callback into a result: true once loadExamples() has reported its end, false if
    // that takes over 20 s.
    static bool load(AppModel &model, bool reset)
    {
        bool done = false;
        model.loadExamples(reset, [&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, 20'000);
    }

private slots:
    void cleanup() { h.reset(); }

    void pagesStartWhereTheEngineStopped()
    {
        // Each page shows 2 sentences but counts 3 as received. The next page must start after the
        // received ones: the requests go out at 0, 3 and 6 and the offset ends at 9, with 6
        // sentences listed. Counting the listed ones would ask for 2 and 4 and repeat some.
        AppModel &model = showApple(J::Object{{"result", J::Object{{"items", J::Array{J::Object{{"english", "A."}}, J::Object{{"english", "B."}}}},
                                                                   {"total", 10},
                                                                   {"receivedCount", 3}}}});
        // The first page must be in before the next is asked for, since its count decides where
        // that one starts.
        QTRY_COMPARE_WITH_TIMEOUT(model.exampleOffset(), 3, 20'000);
        QVERIFY(load(model, false));
        QVERIFY(load(model, false));

        QList<qint64> offsets;
        for (const J &request : h->received("examples")) {
            offsets.append(request["params"]["offset"].intValue());
            QCOMPARE(request["params"]["word"].text(), QStringLiteral("apple"));
            QCOMPARE(request["params"]["paperType"].text(), QStringLiteral("ALL"));
        }
        QCOMPARE(offsets, QList<qint64>({0, 3, 6}));
        QCOMPARE(model.exampleOffset(), 9);
        QCOMPARE(model.examples().size(), 6);
        QCOMPARE(model.exampleTotal(), 10);
        QVERIFY(!model.examplesLoading());
    }

    // Missing or ill-typed fields fall back to zero or an empty list, each on its own: a bad
    // "items" does not cost the total of 4. Fractions are cut, 7.9 to 7 and 2.5 to 2.
    void replyShapes_data()
    {
        QTest::addColumn<J>("reply");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("offset");
        QTest::newRow("without total")
            << J(J::Object{{"items", J::Array{J::Object{{"english", "A."}}}}, {"receivedCount", 1}}) << 1 << 0 << 1;
        QTest::newRow("fractions dropped")
            << J(J::Object{{"items", J::Array()}, {"total", 7.9}, {"receivedCount", 2.5}}) << 0 << 7 << 2;
        QTest::newRow("items not a list") << J(J::Object{{"items", "A."}, {"total", 4}}) << 0 << 4 << 0;
        QTest::newRow("not an object") << J(J::Array{1, 2}) << 0 << 0 << 0;
    }

    void replyShapes()
    {
        QFETCH(J, reply);
        QFETCH(int, items);
        QFETCH(int, total);
        QFETCH(int, offset);
        AppModel &model = showApple(J::Object{{"result", reply}});
        QTRY_VERIFY_WITH_TIMEOUT(!model.examplesLoading(), 20'000);
        QCOMPARE(model.examples().size(), items);
        QCOMPARE(model.exampleTotal(), total);
        QCOMPARE(model.exampleOffset(), offset);
        // An odd shape counts as an empty page and not as a failure, so no error text appears.
        QCOMPARE(model.examplesError(), QString());
    }

    void switchingThePaperDropsTheOldReply()
    {
        // The engine answers the first request only once the second came.
        AppModel &model = showApple(J::Object{{"result", J::Object{{"items", J::Array{J::Object{{"paper", "$params.paperType"}}}},
                                                                   {"receivedCount", 1}}},
                                              {"hold", 2}});
        // Changed while the request for "ALL" is still unanswered. Each reply echoes its paper, so
        // the one sentence left shows which request it came from; an offset of 1 and not 2 shows
        // that the old page was not counted either.
        model.setExamplePaper("CET4");
        QVERIFY(load(model, true));
        QCOMPARE(model.examples().size(), 1);
        QCOMPARE(model.examples().first()["paper"].text(), QStringLiteral("CET4"));
        QCOMPARE(model.exampleOffset(), 1);
        QVERIFY(!model.examplesLoading());
    }

    void withoutAWordNothingLoads()
    {
        h = std::make_unique<ModelHarness>();
        AppModel &model = h->ready();
        bool done = false;
        model.loadExamples(true, [&] { done = true; });
        // No waiting here: without a word the callback runs before loadExamples() returns, so a
        // caller that waits for it is not stuck.
        QVERIFY(done);
        QVERIFY(!model.examplesLoading());
        QVERIFY(h->settle());
        QVERIFY(h->received("examples").isEmpty());
    }

    void failureStaysInTheSection()
    {
        AppModel &model = showApple(J::Object{{"error", J::Object{{"code", "offline"}, {"message", "例句暂时无法加载。"}}}});
        QTRY_VERIFY_WITH_TIMEOUT(!model.examplesLoading(), 20'000);
        QCOMPARE(model.examplesError(), QStringLiteral("例句暂时无法加载。"));
        // Still the line from the finished lookup: the error is kept in examplesError() and must
        // not overwrite it or raise a notice.
        QCOMPARE(model.status(), QStringLiteral("查词完成。"));
        QVERIFY(!model.notice());
    }

    void resetStopsExampleSpeech()
    {
        // The speech request is left without an answer, so it is still loading when the sentences
        // are reset.
        AppModel &model = showApple(J::Object{{"result", J::Object{{"items", J::Array{J::Object{{"english", "I eat apples."}}}}}}},
                                    {{"examples.pronunciation", J::Object{{"silent", true}}}});
        QTRY_COMPARE_WITH_TIMEOUT(model.examples().size(), 1, 20'000);
        model.speakExample(0);
        QCOMPARE(model.loadingExampleIndex(), std::optional(0));
        QCOMPARE(model.status(), QStringLiteral("正在加载例句语音…"));
        QVERIFY(h->waitForRequests("examples.pronunciation"));

        model.setExamplePaper("CET6");
        // The reset replaces the list, so the index 0 of the loading sentence would no longer
        // point at the same one. The speech is therefore given up and its index cleared at once.
        model.loadExamples(true);
        QCOMPARE(model.status(), QStringLiteral("已取消例句朗读"));
        QCOMPARE(model.loadingExampleIndex(), std::nullopt);
        QVERIFY(h->waitForRequests("cancel"));
        // The cancel must name the speech request by its id, as other requests may be running,
        // such as the new page of sentences.
        QCOMPARE(h->received("cancel").first()["params"]["id"].text(),
                 h->received("examples.pronunciation").first().idText());
    }
};

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
