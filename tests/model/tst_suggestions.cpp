// Search suggestions (the 120 ms debounce, stale replies, cancellation) and
// the Chinese reverse lookup with its paging.

#include "modelharness.h"

#include "base/preferences.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Builds the scripted answer to "dictionary.reverse". The total is a J and not a number, so the
// data rows can also pass 12.9 or the text "42" and check how the model reads it.
J reverseReply(J::Array items, J total)
{
    return J::Object{{"result", J::Object{{"items", std::move(items)}, {"total", std::move(total)}}}};
}

// Held as a J because the data rows nest it in replies, so callers unwrap it with arrayValue().
// The two rows are independent of the total sent beside them: a total of 42 or 500 still comes
// with two rows.
const J twoRows = J::Array{J::Object{{"id", "1"}, {"word", "apple"}, {"kind", "word"}, {"displayMeaning", "苹果"}},
                           J::Object{{"id", "2"}, {"word", "pome"}, {"kind", "word"}, {"displayMeaning", "梨果"}}};

} // namespace

// Each test builds its own harness through start(), scripts the engine's answers by method name,
// drives the model and then checks both the model's state and the requests the engine received.
// Debounce time moves when a test advances h->scheduler, which makes a limit such as 119 against
// 120 ms exact, while replies travel in real time and have to be waited for.
class TestSuggestions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // The scripts are set before the engine is brought up, so no early request can miss its
    // answer. With ready false the harness stops after create(), which gives the model whose
    // engine is not ready. The reference is obtained from h, so do not use it after h is reset or
    // replaced.
    AppModel &start(J::Object scripts, bool ready = true)
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        return ready ? h->ready() : h->create();
    }

    // Stands for one keystroke: the field changes, then suggestions are asked for. Calling
    // setSearch() alone changes the text without asking, which the stale reply test relies on.
    void type(AppModel &model, const QString &text)
    {
        model.setSearch(text);
        model.suggest();
    }

private slots:
    // Qt Test runs this after each test function and each data row, also when a check failed and
    // returned early, so no harness leaks into the next case.
    void cleanup() { h.reset(); }

    void typingWithinTheDelaySendsOneRequest()
    {
        // The third element is not text. It keeps its place in the list and is expected to come
        // out as an empty string.
        AppModel &model = start({{"dictionary.suggest", J::Object{{"result", J::Array{"apple", "apply", false}}}}});
        type(model, "a");
        h->scheduler.advance(50ms);
        type(model, "ap");
        h->scheduler.advance(50ms);
        type(model, " app ");
        // Keystrokes fall at 0, 50 and 100 ms, and this moves the clock to 219 ms. A delay counted
        // from the first keystroke would have fired at 120 ms; one restarted by each keystroke is
        // due at 220 ms.
        h->scheduler.advance(119ms);
        // A request sent too early needs time to reach the engine, otherwise the empty check below
        // would pass without proving anything.
        QVERIFY(h->settle());
        QVERIFY(h->received("dictionary.suggest").isEmpty());

        h->scheduler.advance(1ms);
        QVERIFY(h->waitForRequests("dictionary.suggest"));
        QCOMPARE(h->received("dictionary.suggest").size(), 1);
        QCOMPARE(h->received("dictionary.suggest").first()["params"]["word"].text(), QStringLiteral("app"));
        QTRY_COMPARE_WITH_TIMEOUT(model.suggestions(), QStringList({"apple", "apply", ""}), 20'000);
    }

    void clearedAtOnceWithoutARequest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ready");
        QTest::newRow("empty field") << QString() << true;
        QTest::newRow("white space") << QStringLiteral("  \n") << true;
        // The text alone would justify a request here, so the row shows that readiness is checked
        // as well.
        QTest::newRow("engine not ready") << QStringLiteral("app") << false;
    }

    void clearedAtOnceWithoutARequest()
    {
        QFETCH(QString, text);
        QFETCH(bool, ready);
        AppModel &model = start({}, ready);
        // Seeds an old list, since an empty result would otherwise be indistinguishable from one
        // that was never touched.
        model.setSuggestions({"old"});
        type(model, text);
        // Checked before the clock moves: the list has to be cleared inside suggest() and not when
        // the delay ends.
        QCOMPARE(model.suggestions(), QStringList());
        h->scheduler.advance(1s);
        QVERIFY(h->settle());
        QVERIFY(h->received("dictionary.suggest").isEmpty());
    }

    void replyForAnOlderTextIsIgnored()
    {
        AppModel &model = start({{"dictionary.suggest", J::Object{{"result", J::strings({"apple"})}}}});
        type(model, "app");
        h->scheduler.advance(120ms);
        // Return pressed: the lookup writes the field without asking again.
        model.setSearch("apple pie");
        // The request for "app" did go out. Settling lets its reply arrive, so the empty list
        // means the reply was dropped because the field now reads "apple pie".
        QVERIFY(h->waitForRequests("dictionary.suggest"));
        QVERIFY(h->settle());
        QCOMPARE(model.suggestions(), QStringList());
    }

    void aKeystrokeCancelsTheRequestInFlight()
    {
        // A silent script gives no reply, which keeps the first request in flight until the next
        // keystroke.
        AppModel &model = start({{"dictionary.suggest", J::Object{{"silent", true}}}});
        type(model, "ap");
        h->scheduler.advance(120ms);
        QVERIFY(h->waitForRequests("dictionary.suggest"));
        type(model, "app");
        // The scheduler is not advanced after the second keystroke, so the cancel must come from
        // the keystroke itself and not from the next debounced request.
        QVERIFY(h->waitForRequests("cancel"));
        QCOMPARE(h->received("cancel").first()["params"]["id"].text(), h->received("dictionary.suggest").first().idText());
    }

    void chineseLookup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<J>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("hint");
        // The hint counts the total, 42, and not the two rows delivered.
        QTest::newRow("matches") << QStringLiteral("苹果") << reverseReply(twoRows.arrayValue(), 42) << 2
                                 << QStringLiteral("共 42 个相关词。点击一行查看释义。");
        // A single Han character is enough to choose the reverse lookup. The fractional total 12.9
        // is cut to 12, not rounded to 13.
        QTest::newRow("English word with one Han character")
            << QStringLiteral(" apple 果 ") << reverseReply(twoRows.arrayValue(), 12.9) << 2
            << QStringLiteral("共 12 个相关词。点击一行查看释义。");
        QTest::newRow("no match") << QStringLiteral("啊啊啊") << reverseReply({}, 0) << 0
                                  << QStringLiteral("未找到相关词。请缩短查询内容。");
        // The text "42" is not converted to a number. The hint falls back to the one for no match,
        // yet the two rows are still shown.
        QTest::newRow("total that is not a number")
            << QStringLiteral("苹果") << reverseReply(twoRows.arrayValue(), "42") << 2
            << QStringLiteral("未找到相关词。请缩短查询内容。");
    }

    void chineseLookup()
    {
        QFETCH(QString, text);
        QFETCH(J, reply);
        QFETCH(int, rows);
        QFETCH(QString, hint);
        AppModel &model = start({{"dictionary.reverse", reply}});
        // Recall mode is started first so that the later checks have something to see ended.
        model.preferences().setRecallModeEnabled(true);
        model.startRecallMode();

        model.lookup(text, true, false, false, false);
        // These checks run before any reply is processed: page, query, waiting hint and limit are
        // set within lookup() itself.
        QCOMPARE(model.page(), ViewLocation::Page::chinese);
        QCOMPARE(model.chineseQuery(), text.trimmed());
        QCOMPARE(model.chineseHint(), QStringLiteral("正在查找相关词…"));
        QCOMPARE(model.chineseLimit(), 160);
        QVERIFY(!model.recallMode());

        QVERIFY(h->settle());
        QCOMPARE(model.chineseResults().size(), rows);
        QCOMPARE(model.chineseHint(), hint);
        QCOMPARE(model.status(), QStringLiteral("查词完成。"));
        const J request = h->received("dictionary.reverse").first()["params"];
        // Compares the whole parameter object, so an additional field would fail as well as a
        // wrong one.
        QCOMPARE(request, J(J::Object{{"query", text.trimmed()}, {"limit", 160}}));
        QCOMPARE(model.navigation().size(), 1);
        QCOMPARE(model.navigation().first().page, ViewLocation::Page::chinese);

        // Nothing of the English branch: no history, recall or follow-ups.
        QVERIFY(h->settle());
        QVERIFY(model.history().isEmpty());
        QVERIFY(!model.recallMode());
        for (const char *method : {"dictionary.lookup", "dictionary.related", "examples", "dictionary.online"})
            QVERIFY2(h->received(method).isEmpty(), method);
    }

    // Differs from the main case in the second argument of lookup(): with false the rows still
    // arrive, but no entry goes on the navigation stack.
    void chineseLookupWithoutNavigationPushesNothing()
    {
        AppModel &model = start({{"dictionary.reverse", reverseReply(twoRows.arrayValue(), 2)}});
        model.lookup("苹果", false, false, false, false);
        QVERIFY(h->settle());
        QCOMPARE(model.chineseResults().size(), 2);
        QVERIFY(model.navigation().isEmpty());
    }

    void chineseFailure()
    {
        AppModel &model = start({{"dictionary.reverse",
                                  J::Object{{"error", J::Object{{"code", "busy"}, {"message", "词库正忙。"}}}}}});
        model.lookup("苹果", true, false, false, false);
        QVERIFY(h->settle());
        // The hint gets a fixed text, while the engine's own message goes to the status.
        QCOMPARE(model.chineseHint(), QStringLiteral("查词失败，请重试。"));
        QCOMPARE(model.status(), QStringLiteral("词库正忙。"));
        QVERIFY(model.notice());
        QVERIFY(model.navigation().isEmpty());
    }

    void moreResultsGrowByOnePage()
    {
        // A total of 500 stays above the largest limit reached here, 480, so there is still more
        // to fetch in both rounds.
        AppModel &model = start({{"dictionary.reverse", reverseReply(twoRows.arrayValue(), 500)}});
        model.lookup("苹果", true, false, false, false);
        QVERIFY(h->settle());
        model.setChineseHint("kept");

        for (int round = 0; round < 2; ++round) {
            bool done = false;
            // Each round waits for its callback, because the next limit is built on the one the
            // finished round left behind.
            model.moreChinese([&] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        }
        QList<qint64> limits;
        for (const J &request : h->received("dictionary.reverse"))
            limits.append(request["params"]["limit"].intValue());
        // The first limit comes from the lookup, then each round adds 160. The request carries a
        // growing limit and no offset, so a reply covers the list from its start.
        QCOMPARE(limits, QList<qint64>({160, 320, 480}));
        QCOMPARE(model.chineseLimit(), 480);
        // The rows are replaced, never appended.
        QCOMPARE(model.chineseResults().size(), 2);
        QCOMPARE(model.chineseHint(), QStringLiteral("kept"));
        QCOMPARE(model.chineseTotal(), 500);
    }

    void moreResultsAfterOpeningAWordAreDropped()
    {
        AppModel &model = start({{"dictionary.reverse", reverseReply(twoRows.arrayValue(), 500)},
                                 {"dictionary.lookup", J::Object{{"result", J::Object{{"word", "$params.word"}}}}}});
        model.lookup("苹果", true, false, false, false);
        QVERIFY(h->settle());

        bool done = false;
        model.moreChinese([&] { done = true; });
        model.lookup("apple", true, false, false, false);
        // The callback must run even though the reply is dropped. The limit staying at 160 shows
        // that it grows with an accepted reply, not when the request is sent.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);
        QCOMPARE(model.chineseLimit(), 160);
        QCOMPARE(model.page(), ViewLocation::Page::word);
    }
};

// The guiless main creates a QCoreApplication, which provides the event loop without a display.
// The moc include after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSuggestions)
#include "tst_suggestions.moc"
