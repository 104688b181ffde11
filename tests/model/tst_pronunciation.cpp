// Speech: which request each operation sends, one utterance at a time, what
// is dropped when the page moves on, and every way playing can fail.

#include "modelharness.h"

#include <QTest>

namespace {

// "RIFF" in Base64.
const QString audio = QStringLiteral("UklGRg==");
// The single text for every failure; even an engine error with a message of its own is shown this
// way.
const QString unavailable = QStringLiteral("在线语音暂不可用，请稍后重试。");

// Takes any value, not just a text, so that the failure rows can send a number such as 42 as the
// audio.
J audioReply(const J &value)
{
    return J::Object{{"result", J::Object{{"audio", value}}}};
}

// One value for each public way to start speech. Only say() turns them into calls, so a new value
// needs a case there and a data row.
enum class Utterance { british, american, sentence, example, anyWord };

} // namespace

// Lets the enum be used as a test data column. The macro has to stand outside any namespace and
// after the type.
Q_DECLARE_METATYPE(Utterance)

class TestPronunciation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // A model showing "apple" with one exam sentence.
    AppModel &showApple(J::Object scripts)
    {
        // Scripts the lookup and a single exam sentence, so example index 0 exists and index 1 is
        // out of range. The speech replies come from the caller.
        h = std::make_unique<ModelHarness>();
        h->scriptResult("dictionary.lookup", J::Object{{"word", "$params.word"}, {"entry", J::Object{{"translation", "n. 苹果"}}}});
        h->scriptResult("examples", J::Object{{"items", J::Array{J::Object{{"english", "I eat apples."}}}}, {"receivedCount", 1}});
        h->script(scripts);
        AppModel &model = h->ready();
        model.lookup("apple", true, false, false, false);
        // The check macros leave the function with a plain return, which a function returning a
        // reference cannot do, hence the lambda. A failed check ends only the lambda: the test is
        // marked as failed, but showApple() still returns the model.
        [&] {
            QVERIFY(h->settle());
            QTRY_COMPARE_WITH_TIMEOUT(model.examples().size(), 1, 20'000);
        }();
        return model;
    }

    // The first two speak the word on the page and the example goes by its index. The spaces
    // around the sentence and around " pear " are deliberate: the data rows expect them to be gone
    // from the request.
    static void say(AppModel &model, Utterance utterance)
    {
        switch (utterance) {
        case Utterance::british: model.speak(EnglishAccent::british); break;
        case Utterance::american: model.speak(EnglishAccent::american); break;
        case Utterance::sentence: model.speakSentence("  Apples are red. "); break;
        case Utterance::example: model.speakExample(0); break;
        case Utterance::anyWord: model.speakWord(" pear ", EnglishAccent::british); break;
        }
    }

private slots:
    void cleanup() { h.reset(); }

    // The loading text depends on the kind of speech, word or sentence, while the playing text
    // also names the accent for words.
    void eachUtteranceAsksAndPlays_data()
    {
        QTest::addColumn<Utterance>("utterance");
        QTest::addColumn<QString>("method");
        QTest::addColumn<J>("params");
        QTest::addColumn<QString>("loading");
        QTest::addColumn<QString>("playing");
        const QString word = QStringLiteral("正在加载发音…");
        const QString sentence = QStringLiteral("正在加载例句语音…");
        QTest::newRow("British word") << Utterance::british << "pronunciation"
                                      << J(J::Object{{"word", "apple"}, {"accent", "en-GB"}}) << word
                                      << QStringLiteral("正在播放英音。");
        QTest::newRow("American word") << Utterance::american << "pronunciation"
                                       << J(J::Object{{"word", "apple"}, {"accent", "en-US"}}) << word
                                       << QStringLiteral("正在播放美音。");
        QTest::newRow("any word, trimmed") << Utterance::anyWord << "pronunciation"
                                           << J(J::Object{{"word", "pear"}, {"accent", "en-GB"}}) << word
                                           << QStringLiteral("正在播放英音。");
        QTest::newRow("sentence, trimmed") << Utterance::sentence << "examples.pronunciation"
                                           << J(J::Object{{"text", "Apples are red."}}) << sentence
                                           << QStringLiteral("正在播放例句。");
        QTest::newRow("exam sentence") << Utterance::example << "examples.pronunciation"
                                       << J(J::Object{{"text", "I eat apples."}}) << sentence
                                       << QStringLiteral("正在播放例句。");
    }

    void eachUtteranceAsksAndPlays()
    {
        QFETCH(Utterance, utterance);
        QFETCH(QString, method);
        QFETCH(J, params);
        QFETCH(QString, loading);
        QFETCH(QString, playing);
        AppModel &model = showApple({{"pronunciation", audioReply(audio)}, {"examples.pronunciation", audioReply(audio)}});
        say(model, utterance);
        // Read before the event loop runs again, so the loading text and the example index must be
        // set by the call itself, not by the reply.
        QCOMPARE(model.status(), loading);
        QCOMPARE(model.loadingExampleIndex(), utterance == Utterance::example ? std::optional(0) : std::nullopt);

        QTRY_COMPARE_WITH_TIMEOUT(model.status(), playing, 20'000);
        QCOMPARE(h->received(method).size(), 1);
        QCOMPARE(h->received(method).first()["params"], params);
        // The player gets the four decoded bytes, not the Base64 text, and gets them once.
        QCOMPARE(h->audio.played, QList<QByteArray>({"RIFF"}));
        QCOMPARE(model.loadingExampleIndex(), std::nullopt);
        QVERIFY(!model.notice());
    }

    // Covers a reply without usable audio, an engine error and a player that will not start.
    void failuresShowOneText_data()
    {
        QTest::addColumn<J>("reply");
        QTest::addColumn<bool>("accept");
        QTest::newRow("empty audio") << audioReply("") << true;
        QTest::newRow("no audio") << J(J::Object{{"result", J::Object()}}) << true;
        QTest::newRow("audio not a text") << audioReply(42) << true;
        // This row and the next two need strict decoding: Qt's default Base64 decoding skips
        // invalid characters and accepts missing padding, so it would still produce bytes to play.
        QTest::newRow("not Base64") << audioReply("UklG Rg==") << true;
        QTest::newRow("Base64 without padding") << audioReply("UklGRg") << true;
        QTest::newRow("Base64 with a line break") << audioReply("UklG\nRg==") << true;
        QTest::newRow("engine error")
            << J(J::Object{{"error", J::Object{{"code", "speech"}, {"message", "语音合成失败。"}}}}) << true;
        // The audio itself is valid here; only the player turns it down.
        QTest::newRow("player refuses") << audioReply(audio) << false;
    }

    // Sets up its own harness without a lookup, since speakWord() needs no word on the page.
    void failuresShowOneText()
    {
        QFETCH(J, reply);
        QFETCH(bool, accept);
        h = std::make_unique<ModelHarness>();
        h->script("pronunciation", reply);
        AppModel &model = h->ready();
        h->audio.accept = accept;
        // A hover-card word plays whatever page shows.
        model.setPage(ViewLocation::Page::chinese);
        model.speakWord("apple", EnglishAccent::american);
        QTRY_COMPARE_WITH_TIMEOUT(model.status(), unavailable, 20'000);
        // A speech failure stays in the status line and does not raise a notice.
        QVERIFY(!model.notice());
    }

    void aSecondClickCancelsTheFirst()
    {
        AppModel &model = showApple({{"pronunciation", J::Object{{"result", J::Object{{"audio", audio}}}, {"hold", 2}}}});
        // Records each status on the way, because a failure text shown for a moment would be
        // overwritten by the playing text and missed by the check at the end.
        QStringList statuses;
        connect(&model, &AppModel::statusChanged, this, [&] { statuses.append(model.status()); });
        model.speak(EnglishAccent::american);
        model.speak(EnglishAccent::american);
        QTRY_COMPARE_WITH_TIMEOUT(model.status(), QStringLiteral("正在播放美音。"), 20'000);
        // Gives a late reply to the first click time to arrive, so that the count of played
        // utterances would show it.
        QVERIFY(h->settle());
        QCOMPARE(h->audio.played.size(), 1);
        QVERIFY(!statuses.contains(unavailable));
        // The cancel must name the first request; with the id of the second, the wrong utterance
        // would be stopped.
        QCOMPARE(h->received("cancel").first()["params"]["id"].text(), h->received("pronunciation").first().idText());
    }

    void wordPageSpeechIsDroppedOnceThePageMoves()
    {
        AppModel &model = showApple({{"examples.pronunciation", audioReply(audio)}});
        // Leaving the word page without a request that stops the speech.
        model.speakSentence("Apples are red.");
        // Changes only the page, so the speech request stays open and its reply does arrive; it is
        // dropped because the word page is gone. The loading text stays, and no failure is shown.
        model.setPage(ViewLocation::Page::translation);
        QVERIFY(h->waitForRequests("examples.pronunciation"));
        QVERIFY(h->settle());
        QVERIFY(h->audio.played.isEmpty());
        QCOMPARE(model.status(), QStringLiteral("正在加载例句语音…"));
    }

    // The speech is still unanswered when the new lookup starts. The lookup clears the example
    // index at once and cancels the request, and the final status is its own, not one left by the
    // speech.
    void aLookupStopsTheSpeech()
    {
        AppModel &model = showApple({{"examples.pronunciation", J::Object{{"silent", true}}}});
        model.speakExample(0);
        QVERIFY(h->waitForRequests("examples.pronunciation"));
        model.lookup("pear", true, false, false, false);
        QCOMPARE(model.loadingExampleIndex(), std::nullopt);
        QVERIFY(h->waitForRequests("cancel"));
        QVERIFY(h->settle());
        QCOMPARE(model.status(), QStringLiteral("查词完成。"));
        QVERIFY(h->audio.played.isEmpty());
    }

    void theSameExampleAgainDoesNothing()
    {
        AppModel &model = showApple({{"examples.pronunciation", J::Object{{"silent", true}}}});
        model.speakExample(0);
        // Ignored while the same example is loading, unlike a second speak() for a word, which
        // cancels the first request and starts again.
        model.speakExample(0);
        model.speakExample(1); // out of range
        QVERIFY(h->settle());
        QCOMPARE(h->received("examples.pronunciation").size(), 1);
        // Shows that the repeated call did not cancel and resend, which would also have ended in a
        // single utterance.
        QVERIFY(h->received("cancel").isEmpty());
    }

    void playerFailureAfterTheStart()
    {
        AppModel &model = showApple({{"pronunciation", audioReply(audio)}});
        model.speak(EnglishAccent::british);
        QTRY_COMPARE_WITH_TIMEOUT(model.status(), QStringLiteral("正在播放英音。"), 20'000);
        // The failure signal is raised by hand after playing has begun, and the status must change
        // right within the emit.
        emit h->audio.failed();
        QCOMPARE(model.status(), unavailable);

        // A stopped utterance is no longer anyone's concern.
        model.speak(EnglishAccent::british);
        QTRY_COMPARE_WITH_TIMEOUT(model.status(), QStringLiteral("正在播放英音。"), 20'000);
        // The player may have been stopped before this point, so only the difference made by
        // stopPronunciation() is checked.
        const int stops = h->audio.stops;
        model.stopPronunciation();
        QCOMPARE(h->audio.stops, stops + 1);
        // After a stop the same signal must not touch the status, which keeps the last playing
        // text.
        emit h->audio.failed();
        QCOMPARE(model.status(), QStringLiteral("正在播放英音。"));
    }
};

QTEST_GUILESS_MAIN(TestPronunciation)
#include "tst_pronunciation.moc"
