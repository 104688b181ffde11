// The translation page: translate and its key words, cancellation by a newer
// run or a lookup, picking and saving a word with its sentence, and the
// classification of outside text.

#include "modelharness.h"

#include <QTest>

namespace {

// The placeholder is filled with the word of the request, so one script answers lookups of
// "there", "world" and "apple" alike.
const J lookupReply =
    J::Object{{"result", J::Object{{"word", "$params.word"}, {"entry", J::Object{{"translation", "n. 释义"}}}}}};
const J keyWords = J::Object{{"result", J::Array{J::Object{{"word", "hello"}, {"meaning", "你好"}}}}};

} // namespace

// The tests run translations against scripted engine replies and follow what comes after them: key
// words, a picked word, a saved sentence or a newer run. Operations report their end through a
// Done callback, which also runs when they fail, are refused or are dropped. Waiting on it is
// therefore not a sign of success, and the tests check state, status and notice separately.
class TestTranslation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // Scripts the lookup and key word replies shared by the tests, so a test lists what is
    // particular to it. All scripts are in place before the engine becomes ready.
    AppModel &start(J::Object scripts)
    {
        h = std::make_unique<ModelHarness>();
        h->script("dictionary.lookup", lookupReply);
        h->script("translation.extract", keyWords);
        h->script(scripts);
        return h->ready();
    }

    // Turns a callback operation into a blocking one by running the event loop until done is set.
    // It returns false after 20 seconds, so wrap it in QVERIFY; true means finished, not
    // succeeded.
    static bool run(const std::function<void(AppModel::Done)> &operation)
    {
        bool done = false;
        operation([&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, 20'000);
    }

    // Input and direction are set before translate(), which takes them from the model. The page is
    // entered as a user would, so results also reach its navigation entry.
    bool translate(AppModel &model, const QString &input, const QString &direction = QStringLiteral("en|zh-CN"))
    {
        model.setTranslationInput(input);
        model.setTranslationDirection(direction);
        model.enterTranslation();
        return run([&](AppModel::Done done) { model.translate(std::move(done)); });
    }

private slots:
    void cleanup() { h.reset(); }

    void translationAndKeyWords()
    {
        AppModel &model = start({{"translate", J::Object{{"result", J::Object{{"text", "你好，世界"}, {"provider", "测试翻译"}}}}}});
        model.setTranslationInput("Hello world ");
        model.enterTranslation();
        QCOMPARE(model.page(), ViewLocation::Page::translation);
        bool done = false;
        // Calls translate() directly and not through the helper, because the state between the
        // start and the reply is checked too.
        model.translate([&] { done = true; });
        QVERIFY(model.translating());
        // The source is recorded at the start of the run, with its trailing space kept.
        QCOMPARE(model.translationSource(), QStringLiteral("Hello world "));
        QTRY_VERIFY_WITH_TIMEOUT(done, 20'000);

        QVERIFY(!model.translating());
        QCOMPARE(model.translationOutput(), QStringLiteral("你好，世界"));
        QCOMPARE(model.translationProvider(), QStringLiteral("测试翻译"));
        QCOMPARE(model.extractedWords().size(), 1);
        // The direction was never set in this test, so en|zh-CN is the model's default. The text
        // goes out untrimmed.
        QCOMPARE(h->received("translate").first()["params"],
                 J(J::Object{{"text", "Hello world "}, {"direction", "en|zh-CN"}}));
        // Key words are taken from the English side, which is the input in this direction.
        QCOMPARE(h->received("translation.extract").first()["params"], J(J::Object{{"text", "Hello world "}, {"limit", 24}}));
        // The page's stack entry now holds the finished translation.
        QCOMPARE(model.navigation().size(), 1);
        QCOMPARE(model.navigation().first(), (ViewLocation{ViewLocation::Page::translation, "段落翻译", "Hello world ",
                                                           "你好，世界", "en|zh-CN"}));
    }

    void chineseToEnglishUsesTheOutput()
    {
        AppModel &model = start({{"translate", J::Object{{"result", J::Object{{"text", "Hello there."}}}}},
                                 {"contextSentences.extract",
                                  J::Object{{"result", J::Object{{"sentence", "Hello there."}, {"translation", "你好。"}}}}}});
        // With zh-CN|en the English text is the output, so key words come from the translation and
        // not from the input.
        QVERIFY(translate(model, "你好。", "zh-CN|en"));
        QCOMPARE(h->received("translation.extract").first()["params"]["text"].text(), QStringLiteral("Hello there."));

        model.lookupFromTranslation("there");
        QVERIFY(h->waitForRequests("contextSentences.extract"));
        QTRY_COMPARE_WITH_TIMEOUT(model.word(), QStringLiteral("there"), 20'000);
        // The paragraph is the English output and the translation is the Chinese input, the
        // reverse of what the en|zh-CN direction sends.
        QCOMPARE(h->received("contextSentences.extract").first()["params"],
                 J(J::Object{{"word", "there"}, {"matchedForm", "there"}, {"paragraph", "Hello there."}, {"translation", "你好。"}}));
        // Sentence and translation come from the extract reply. The last field is the source
        // label, here the default one because the test sets no other.
        QCOMPARE(model.pendingContext(),
                 std::optional(PendingWordContext{"there", "there", "Hello there.", "你好。", "段落翻译"}));
        QCOMPARE(model.page(), ViewLocation::Page::word);
    }

    // Two ways to end up without a sentence: a reply holding nothing but spaces, and an error.
    void pickedWordIsLookedUpWhateverTheSentence_data()
    {
        QTest::addColumn<J>("extract");
        QTest::newRow("empty sentence") << J(J::Object{{"result", J::Object{{"sentence", "  "}}}});
        QTest::newRow("failure") << J(J::Object{{"error", J::Object{{"code", "x"}, {"message", "未找到。"}}}});
    }

    void pickedWordIsLookedUpWhateverTheSentence()
    {
        QFETCH(J, extract);
        AppModel &model = start({{"translate", J::Object{{"result", J::Object{{"text", "你好"}}}}}, {"contextSentences.extract", extract}});
        QVERIFY(translate(model, "Hello world"));
        model.lookupFromTranslation("world");
        QTRY_COMPARE_WITH_TIMEOUT(model.word(), QStringLiteral("world"), 20'000);
        // The sentence is an optional extra. Without it no context is kept, and even the error
        // reply raises no notice, so the word still opens undisturbed.
        QVERIFY(!model.pendingContext());
        QVERIFY(!model.notice());
    }

    void aNewerLookupWinsOverAPickedWord()
    {
        AppModel &model = start({{"translate", J::Object{{"result", J::Object{{"text", "你好"}}}}},
                                 {"contextSentences.extract", J::Object{{"result", J::Object{{"sentence", "Hello world"}}}}}});
        QVERIFY(translate(model, "Hello world"));
        model.lookupFromTranslation("world");
        // This lookup starts while the picked word still waits for its sentence, so the sentence
        // reply arrives late and must not start a lookup of "world".
        model.lookup("apple", true, false, false, false);
        QVERIFY(h->waitForRequests("contextSentences.extract"));
        // The first pass lets the late sentence reply arrive; the second gives a lookup wrongly
        // started by it time to reach the engine and be counted below.
        QVERIFY(h->settle());
        QVERIFY(h->settle());
        QCOMPARE(model.word(), QStringLiteral("apple"));
        QCOMPARE(h->received("dictionary.lookup").size(), 1);
    }

    void blankInputDoesNothing()
    {
        AppModel &model = start({});
        model.setTranslationInput(" \n ");
        bool done = false;
        model.translate([&] { done = true; });
        // Checked without running the event loop: blank input calls the callback before
        // translate() returns.
        QVERIFY(done);
        QVERIFY(!model.translating());
        // The version stays at 0, so a blank input does not count as a run.
        QCOMPARE(model.translationVersion(), 0);
    }

    void textOverTheLimitIsRefusedBeforeAnyWork_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("sent");
        // The limit is inclusive: 5000 characters are sent and 5001 are refused. The last row, 1
        // << 20, is 1,048,576 characters.
        QTest::newRow("at the limit") << qsizetype(5000) << true;
        QTest::newRow("one over") << qsizetype(5001) << false;
        QTest::newRow("a megabyte") << qsizetype(1 << 20) << false;
    }
    void textOverTheLimitIsRefusedBeforeAnyWork()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, sent);
        AppModel &model = start({{"translate", J::Object{{"result", J::Object{{"text", "译文"}}}}}});
        // A first successful run leaves a source and an output behind, which a refusal of the
        // second text must not touch.
        QVERIFY(translate(model, "Hello"));
        // True for refused texts as well, because the callback runs in either case. The request
        // count tells them apart: two when sent, one when refused.
        QVERIFY(translate(model, QString(length, QLatin1Char('a'))));
        QCOMPARE(h->received("translate").size(), sent ? 2 : 1);
        if (sent) {
            QVERIFY(!model.notice());
            return;
        }
        // The previous translation stays; only the message is new.
        QCOMPARE(model.translationSource(), QStringLiteral("Hello"));
        QCOMPARE(model.translationOutput(), QStringLiteral("译文"));
        QVERIFY(!model.translating());
        QCOMPARE(model.status(), QStringLiteral("文字过长（超过 5000 个字符），请分段翻译。"));
        QCOMPARE(model.notice()->title, QStringLiteral("操作未完成"));
    }

    void aSecondRunDropsTheFirst()
    {
        // The engine answers the first run only once the second came.
        const J echoHeld = J::Object{{"result", J::Object{{"text", "$params.text"}}}, {"hold", 2}};
        AppModel &model = start({{"translate", echoHeld}});
        // No page is entered and no run is awaited, so that the second run starts while the first
        // is still open.
        model.setTranslationInput("one");
        bool first = false;
        model.translate([&] { first = true; });
        model.setTranslationInput("two");
        bool second = false;
        model.translate([&] { second = true; });
        QTRY_VERIFY_WITH_TIMEOUT(first, 20'000);
        // The dropped run's callback comes while the second run is busy. It must not clear the
        // translating flag, which by now belongs to the second run.
        QVERIFY(model.translating());
        QTRY_VERIFY_WITH_TIMEOUT(second, 20'000);
        QVERIFY(!model.translating());
        // Each reply echoes its own request, so "two" proves that the output was not written by
        // the first run.
        QCOMPARE(model.translationOutput(), QStringLiteral("two"));
        // The cancel names the id of the first translate request.
        QCOMPARE(h->received("cancel").first()["params"]["id"].text(), h->received("translate").first().idText());
        // Being replaced by a newer run is not reported as a failure.
        QVERIFY(!model.notice());
    }

    void failureIsReported()
    {
        AppModel &model = start({{"translate", J::Object{{"error", J::Object{{"code", "timeout"}, {"message", "操作超时，请重试。"}}}}}});
        QVERIFY(translate(model, "Hello"));
        QVERIFY(!model.translating());
        QCOMPARE(model.translationOutput(), QString());
        QCOMPARE(model.status(), QStringLiteral("操作超时，请重试。"));
        QCOMPARE(model.notice()->title, QStringLiteral("操作未完成"));
        // Key words are requested after a successful translation, so a failed one sends no extract
        // request.
        QVERIFY(h->received("translation.extract").isEmpty());
    }

    void aLookupFromTheTranslationPageCancelsIt()
    {
        AppModel &model = start({{"translate", J::Object{{"silent", true}}}});
        model.setTranslationInput("Hello");
        model.enterTranslation();
        // The callback may be left out.
        model.translate();
        // The request must have reached the engine first, so that there is something to cancel.
        QVERIFY(h->waitForRequests("translate"));
        model.lookup("apple", true, false, false, false);
        // Holds as soon as lookup() returns, before the cancel has been seen by the engine.
        QVERIFY(!model.translating());
        QVERIFY(h->waitForRequests("cancel"));
        QVERIFY(h->settle());
        QCOMPARE(model.page(), ViewLocation::Page::word);
        QVERIFY(!model.notice());
    }

    void savingASentence()
    {
        AppModel &model = start({{"translate", J::Object{{"result", J::Object{{"text", "你好，世界"}}}}},
                                 {"contextSentences.save", J::Object{{"result", J::Object()}}},
                                 {"contextSentences.list", J::Object{{"result", J::Array{J::Object{{"id", "s1"}}}}}}});
        QVERIFY(translate(model, "Hello world"));
        // Set after the translation, and expected as "source" in the save request below.
        model.setLastTranslationSourceLabel("截图翻译");
        QVERIFY(run([&](AppModel::Done done) { model.saveFromTranslation("world", std::move(done)); }));

        QCOMPARE(model.status(), QStringLiteral("已收藏「world」的例句，可在左侧「我的例句」中查看与自测"));
        // The save reply is an empty object, so this sentence can have come from nowhere but
        // contextSentences.list.
        QCOMPARE(model.contextSentences().size(), 1);
        QCOMPARE(h->received("contextSentences.save").first()["params"],
                 J(J::Object{{"word", "world"},
                             {"matchedForm", "world"},
                             {"paragraph", "Hello world"},
                             {"translation", "你好，世界"},
                             {"source", "截图翻译"}}));
    }

    void aFailedSaveChangesNothing()
    {
        AppModel &model = start({{"translate", J::Object{{"result", J::Object{{"text", "你好"}}}}},
                                 {"contextSentences.save", J::Object{{"error", J::Object{{"code", "x"}, {"message", "保存失败。"}}}}}});
        QVERIFY(translate(model, "Hello"));
        // Status and request count are recorded after the translation, because the test wants no
        // change and not a particular value; the list may have been requested earlier.
        const QString status = model.status();
        const qsizetype lists = h->received("contextSentences.list").size();
        QVERIFY(run([&](AppModel::Done done) { model.saveFromTranslation("hello", std::move(done)); }));
        QCOMPARE(model.status(), status);
        QVERIFY(!model.notice());
        QCOMPARE(h->received("contextSentences.list").size(), lists);
    }

    // The rows cover the three known kinds, then replies that cannot be used. Those leave the word
    // page showing and differ in their status text.
    void classify_data()
    {
        QTest::addColumn<J>("reply");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("status");
        QTest::newRow("word") << J(J::Object{{"result", J::Object{{"kind", "Word"}, {"text", "apple"}}}})
                              << int(ViewLocation::Page::word) << QStringLiteral("查词完成。");
        QTest::newRow("Chinese") << J(J::Object{{"result", J::Object{{"kind", "Chinese"}, {"text", "苹果"}}}})
                                 << int(ViewLocation::Page::chinese) << QStringLiteral("查词完成。");
        // The empty status is not compared: classify() checks the translation fields for this
        // page.
        QTest::newRow("paragraph")
            << J(J::Object{{"result", J::Object{{"kind", "Paragraph"}, {"text", "我们走吧。"}, {"direction", "zh-CN|en"}}}})
            << int(ViewLocation::Page::translation) << QString();
        QTest::newRow("unknown kind") << J(J::Object{{"result", J::Object{{"kind", "Image"}, {"text", "x"}}}})
                                      << int(ViewLocation::Page::word) << QStringLiteral("未识别到可查询的文字。");
        // The result is a plain string and not an object, so there is no kind to read. It is
        // treated like an unknown kind.
        QTest::newRow("no kind") << J(J::Object{{"result", "x"}}) << int(ViewLocation::Page::word)
                                 << QStringLiteral("未识别到可查询的文字。");
        QTest::newRow("failure") << J(J::Object{{"error", J::Object{{"code", "x"}, {"message", "无法识别。"}}}})
                                 << int(ViewLocation::Page::word) << QStringLiteral("无法识别。");
    }

    void classify()
    {
        QFETCH(J, reply);
        QFETCH(int, page);
        QFETCH(QString, status);
        // Scripts the follow-up of each branch, so whichever one the reply selects can run to its
        // end.
        AppModel &model = start({{"text.classify", reply},
                                 {"dictionary.reverse", J::Object{{"result", J::Object{{"items", J::Array()}, {"total", 1}}}}},
                                 {"translate", J::Object{{"result", J::Object{{"text", "Let's go."}}}}}});
        int shown = 0;
        model.showWindow = [&] { ++shown; };
        QVERIFY(run([&](AppModel::Done done) { model.classify("  raw text ", true, "截图翻译", std::move(done)); }));
        // Gives follow-up work time to finish before page and status are read.
        QVERIFY(h->settle());

        // The text is handed over with its outer spaces; the model does not trim it first.
        QCOMPARE(h->received("text.classify").first()["params"]["text"].text(), QStringLiteral("  raw text "));
        QCOMPARE(int(model.page().value()), page);
        const bool failed = reply.contains(u"error");
        // An error must not bring up the window. Otherwise it has to be shown at least once, and
        // showing it again is allowed.
        if (failed)
            QCOMPARE(shown, 0);
        else
            QVERIFY(shown >= 1);
        if (page == ViewLocation::Page::translation) {
            QCOMPARE(model.translationInput(), QStringLiteral("我们走吧。"));
            QCOMPARE(model.translationDirection(), QStringLiteral("zh-CN|en"));
            QCOMPARE(model.translationOutput(), QStringLiteral("Let's go."));
            QCOMPARE(model.lastTranslationSourceLabel(), QStringLiteral("截图翻译"));
        } else {
            QCOMPARE(model.status(), status);
            // The label passed to classify() is taken over for a paragraph. For a word, Chinese
            // text or a failure the default label remains.
            QCOMPARE(model.lastTranslationSourceLabel(), QStringLiteral("段落翻译"));
        }
        // Unrecognised text changes the status alone; a notice is reserved for an error reply.
        QCOMPARE(bool(model.notice()), failed);
    }
};

// Runs with a QCoreApplication, since these tests use the model and its event loop but no widgets.
QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
