/*
 * Drives a FlashcardSession without its view against a scripted engine, and checks what it does to
 * the queue, the saved progress and the mistake reports. Two clocks run side by side: turns,
 * swipes and the wait before an automatic turn are timers on the harness scheduler and fire only
 * when a test calls advance(), while engine replies come through the real event loop and are
 * awaited with loaded() or the QTRY macros. Confusing the two makes a check fail or pass too
 * early. The tests build a Rig, call the session as a view would, then read its state and the
 * Rig's counters.
 */
#include "study/cards/flashcardsession.h"
#include "modelharness.h"

#include "engine/corebridge.h"

#include <QtTest>

using namespace std::chrono_literals;
using Answer = FlashcardPractice::Answer;

namespace {

// The returned function keeps a reference to the model, so the session that holds it must be gone
// before the model is.
FlashcardSession::Request through(AppModel &model)
{
    return [&model](const QString &method, J::Object params, quint64 timeout, CoreBridge::Reply done,
                    CancelToken cancel) { model.core().request(method, std::move(params), timeout, std::move(done), cancel); };
}

// Splits on commas and skips empty parts, so "" gives an empty list and not one empty word.
QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// One session over the fake engine, recording what it hands out.
struct Rig
{
    // The order matters: the engine is scripted and the random source fixed before start(), so
    // whatever is requested or drawn from then on meets them. The adjust function sees the default
    // options and can override them, but only before the session is built from them.
    explicit Rig(const QStringList &list, std::function<void(FlashcardSession::Options &)> adjust = {},
                 const J::Object &scripts = {})
    {
        h.script(scripts);
        AppModel &model = h.ready();
        FlashcardSession::Options options;
        options.persistsProgress = true;
        // The callbacks capture this Rig, so it must stay where it was constructed. Returning true
        // tells the session that the snapshot was saved.
        options.onSaveProgress = [this](const FlashcardProgressSnapshot &snapshot) {
            saves.append(snapshot);
            return true;
        };
        options.onClearProgress = [this] { ++clears; };
        options.close = [this] { ++closes; };
        options.onMistakeChanged = [this] { ++mistakeChanges; };
        if (adjust)
            adjust(options);
        session = std::make_unique<FlashcardSession>(through(model), h.scheduler, list, options);
        // A constant draw makes the order of the two drill options repeatable.
        session->random = [] { return 0.9; };
        session->start();
    }
    // Waits until the current card's lookup has been applied.
    bool loaded() { return QTest::qWaitFor([this] { return session->cardData().has_value(); }, 20'000); }
    int sent(const QString &method) const { return int(h.received(method).size()); }
    // value() yields a default element when nothing was received, so a missing request shows as a
    // failed comparison and not as an abort.
    J lastParams(const QString &method) const { return h.received(method).value(h.received(method).size() - 1)["params"]; }
    void type(const QString &text) { session->setTypedSpelling(text); }

    // The harness is declared before the session, so the session is destroyed first, while the
    // model and the scheduler it uses still exist.
    ModelHarness h;
    std::unique_ptr<FlashcardSession> session;
    QList<FlashcardProgressSnapshot> saves;
    int clears = 0;
    int closes = 0;
    int mistakeChanges = 0;
};

void spellingOn(FlashcardSession::Options &options)
{
    options.startInSpellingMode = true;
    options.trackMistakes = true;
}

} // namespace

class TestFlashcardSession : public QObject
{
    Q_OBJECT
private slots:
    void turnsRatesAndSaves()
    {
        Rig rig(words("apple,pear,plum"));
        FlashcardSession &s = *rig.session;
        QVERIFY(rig.loaded());

        s.answer(Answer::known); // the front is up: nothing
        QCOMPARE(s.practice().queue.size(), 3);
        // The card counts as revealed as soon as the turn starts; flipping() stays true until the
        // turn's 270 ms are over, and blocks further turns and ratings meanwhile.
        s.flip();
        QVERIFY(s.revealed() && s.flipping());
        s.flip();
        s.answer(Answer::known); // a turn runs: both ignored
        QVERIFY(s.revealed() && s.flipping());
        rig.h.scheduler.advance(270ms);
        QVERIFY(!s.flipping());

        // A rating does not touch the queue yet. It starts the swipe, to the left for forgotten,
        // and a known card goes the same 110 to the right.
        s.answer(Answer::forgotten);
        QVERIFY(s.swiping());
        QCOMPARE(s.swipeOffset(), -110.0);
        QCOMPARE(s.swipeAngle(), -5.5);
        // This second rating comes during the swipe and is dropped. Had it counted, apple would
        // have left the queue instead of going to its end.
        s.answer(Answer::known);
        // The swipe takes 170 ms. Stopping one millisecond short proves that the word, the queue
        // and the save all wait for its end.
        rig.h.scheduler.advance(169ms);
        QCOMPARE(s.currentWord(), QStringLiteral("apple")); // applied only at the end of the swipe
        QVERIFY(rig.saves.isEmpty());
        rig.h.scheduler.advance(1ms);
        QCOMPARE(s.practice().queue, words("pear,plum,apple"));
        QVERIFY(!s.revealed() && !s.swiping());
        // Offset and opacity are back at rest at once, so the next card does not start out
        // displaced or faded.
        QCOMPARE(s.swipeOffset(), 0.0);
        QCOMPARE(s.swipeOpacity(), 1.0);
        QCOMPARE(rig.saves.size(), 1);
        QCOMPARE(rig.saves.last().queue, words("pear,plum,apple"));
        // The session stamps the time of saving itself; the practice tests build their snapshots
        // without one.
        QVERIFY(rig.saves.last().updatedAt.has_value());
    }

    void leavingDropsAPendingRating()
    {
        Rig rig(words("apple,pear"));
        FlashcardSession &s = *rig.session;
        s.flip();
        rig.h.scheduler.advance(270ms);
        s.answer(Answer::known);
        QCOMPARE(s.swipeOffset(), 110.0);
        // Stopping in mid-swipe cancels the timer that would apply the rating. The full second
        // afterwards is far beyond 170 ms, so a timer left alive would show as a shorter queue or
        // a save.
        s.stop();
        rig.h.scheduler.advance(1s);
        QCOMPARE(s.practice().queue.size(), 2);
        QVERIFY(rig.saves.isEmpty());
    }

    void reducedMotionAppliesAtOnce()
    {
        // The clock is never advanced here: with reduced motion a turn and a rating both finish
        // inside the call, and saving still happens once.
        Rig rig(words("apple,pear"));
        FlashcardSession &s = *rig.session;
        s.setReduceMotion(true);
        s.flip();
        QVERIFY(s.revealed() && !s.flipping());
        s.answer(Answer::known);
        QVERIFY(!s.swiping());
        QCOMPARE(s.practice().queue, words("pear"));
        QCOMPARE(rig.saves.size(), 1);
    }

    void groupAndListEnds()
    {
        Rig rig(words("apple"));
        FlashcardSession &s = *rig.session;
        s.setReduceMotion(true);
        s.flip();
        s.answer(Answer::known);
        // The only word is known, so no card is left, but the list can still be started again.
        QVERIFY(!s.currentWord());
        QVERIFY(s.canReset());
        s.nextGroup(); // nothing left: "完成" closes
        // The close request comes through the event loop, so it is awaited. The session itself
        // stays usable, and the reset below brings apple back.
        QTRY_COMPARE(rig.closes, 1);
        // The argument decides whether confirmReset is asked. Here it is not, and the stored
        // progress is cleared once.
        s.resetProgress(false);
        QCOMPARE(s.currentWord(), QStringLiteral("apple"));
        QCOMPARE(rig.clears, 1);

        Rig empty(QStringList{});
        QCOMPARE(empty.session->progressLineText(), QStringLiteral("第 0 / 0 组 · 剩余 0 / 0 词 · 已掌握 0 / 0"));
        QVERIFY(empty.session->canReset());
    }

    void resetAsksAndKeepsUnsavedSessionsOut()
    {
        // The Rig still supplies the save and clear callbacks. With persistsProgress off the
        // session must call neither, even though it rates and resets as usual.
        Rig rig(words("apple,pear"), [](FlashcardSession::Options &options) { options.persistsProgress = false; });
        FlashcardSession &s = *rig.session;
        s.setReduceMotion(true);
        s.flip();
        s.answer(Answer::vague);
        int asked = 0;
        // The first question is answered with no and the second with yes, as asked goes from 1 to
        // 2. The declined reset must leave the rated order alone.
        s.confirmReset = [&asked] { return ++asked > 1; };
        s.resetProgress(true); // declined
        QCOMPARE(s.practice().queue, words("pear,apple"));
        s.resetProgress(true);
        QCOMPARE(s.practice().queue, words("apple,pear"));
        QVERIFY(rig.saves.isEmpty());
        QCOMPARE(rig.clears, 0);
    }

    void progressSurvivesARestart()
    {
        // Twelve words make a first group of ten. Of the first three cards w2 is forgotten and the
        // others are known, so w4 to w10 and then w2 remain: eight cards in an order the plain
        // list would not give.
        QStringList list;
        for (int i = 1; i <= 12; ++i)
            list.append(QStringLiteral("w%1").arg(i));
        Rig rig(list);
        AppModel &model = rig.h.model();
        FlashcardSession &s = *rig.session;
        s.setReduceMotion(true);
        for (int i = 0; i < 3; ++i) {
            s.flip();
            s.answer(i == 1 ? Answer::forgotten : Answer::known);
        }
        // The Rig only records snapshots, so the last one is handed to the model here. It then
        // goes through the model's profile storage and back under the same key.
        model.saveFlashcardProgress(rig.saves.last(), std::nullopt);
        model.flushProfileWrites();

        FlashcardSession::Options options;
        options.persistsProgress = true;
        options.savedProgress = model.loadFlashcardProgress(std::nullopt);
        // This session is never started: the constructor alone restores the practice.
        FlashcardSession again(through(model), rig.h.scheduler, list, options);
        QVERIFY(again.practice().restored);
        QCOMPARE(again.practice().queue, s.practice().queue);
        QCOMPARE(again.progressLineText(), s.progressLineText());
    }

    void cardDataFollowsTheCurrentWord()
    {
        // The scripted reply echoes the requested word as its phonetic, so the card's data shows
        // which word it was fetched for. Pear's context item has an empty id on purpose.
        Rig rig(words("apple,pear"),
                [](FlashcardSession::Options &options) {
                    options.contextItemsByWord = {{"apple", J::Object{{"id", "s1"}}}, {"pear", J::Object{{"id", ""}}}};
                },
                {{"dictionary.lookup", J::Object{{"result", J::Object{{"entry", J::Object{{"phonetic", "$params.word"}}}}}}}});
        FlashcardSession &s = *rig.session;
        QStringList reviewed;
        // The session reads the callback when it has something to report, so setting it after
        // start() still takes effect for both cards.
        const_cast<FlashcardSession::Options &>(s.options()).onContextReviewed = [&reviewed](const QString &id) {
            reviewed.append(id);
        };
        QVERIFY(rig.loaded());
        QCOMPARE((*s.cardData())["entry"]["phonetic"].text(), QStringLiteral("apple"));
        s.setReduceMotion(true);
        s.flip();
        s.answer(Answer::known);
        // Old data has to go as soon as the word changes, or pear would be shown with apple's
        // entry until its own reply came.
        QVERIFY(!s.cardData()); // pear's lookup has not answered yet
        QVERIFY(rig.loaded());
        QCOMPARE((*s.cardData())["entry"]["phonetic"].text(), QStringLiteral("pear"));
        s.flip();
        s.answer(Answer::vague); // pear again: its data stays, no new lookup
        QCOMPARE(rig.sent(QStringLiteral("dictionary.lookup")), 2);
        QVERIFY(s.cardData().has_value());
        // Apple's item is reported once. Pear was rated too, but an empty id names no item and is
        // not reported.
        QCOMPARE(reviewed, QStringList{QStringLiteral("s1")});
    }

    void speaksOnTurningToTheBack()
    {
        QList<std::pair<QString, EnglishAccent>> spoken;
        Rig rig(words("apple"), [&spoken](FlashcardSession::Options &options) {
            options.onSpeak = [&spoken](const QString &word, EnglishAccent accent) { spoken.append({word, accent}); };
        });
        FlashcardSession &s = *rig.session;
        s.setReduceMotion(true);
        // Two turns end on the front again. Together with speakCurrent() they speak once, in the
        // American accent.
        s.flip();
        s.flip();
        s.speakCurrent();
        QCOMPARE(spoken.size(), 1);
        QCOMPARE(spoken.last().second, EnglishAccent(EnglishAccent::american));
        // The setting takes a language tag and chooses the accent as well: the next turn to the
        // back adds one British reading.
        s.setAutoSpeak(QStringLiteral("en-GB"));
        s.flip();
        QCOMPARE(spoken.size(), 2);
        QCOMPARE(spoken.last().second, EnglishAccent(EnglishAccent::british));
    }

    void typingTheWordTurnsTheCard()
    {
        Rig rig(words("apple,pear"), spellingOn);
        FlashcardSession &s = *rig.session;
        QVERIFY(rig.loaded());
        // Case and outer blanks do not count, so this is already right. The card does not turn at
        // once; a 140 ms wait starts first.
        rig.type(QStringLiteral("Apple "));
        QCOMPARE(s.spellingClue(), QStringLiteral("✓ 拼写正确，自动翻面…"));
        QCOMPARE(s.spellingClueTone(), QStringLiteral("success"));
        rig.h.scheduler.advance(100ms);
        rig.type(QStringLiteral("Apple x")); // a keystroke within the wait cancels the turn
        QCOMPARE(s.spellingClueTone(), QStringLiteral("info"));
        // If the change had not cancelled the pending turn, it would fire 40 ms into this second
        // and reveal the card with a wrong word typed.
        rig.h.scheduler.advance(1s);
        QVERIFY(!s.revealed());
        rig.type(QStringLiteral("apple"));
        rig.h.scheduler.advance(140ms);
        // A clean success is reported, then the card turns.
        QTRY_VERIFY(s.revealed());
        // The two reports go to different methods, and each is sent once for the word, although it
        // was typed correctly twice.
        QCOMPARE(rig.sent(QStringLiteral("spelling.recordSuccess")), 1);
        QCOMPARE(rig.sent(QStringLiteral("mistakes.recordRight")), 1);
        QCOMPARE(rig.lastParams(QStringLiteral("mistakes.recordRight"))["category"].text(), QStringLiteral("spelling"));
    }

    void wrongSubmitsGiveHintsAndOneReport()
    {
        // The script returns a fractional weight and the context has a blank translation, to see
        // how the session treats both.
        Rig rig(words("apple"),
                [](FlashcardSession::Options &options) {
                    spellingOn(options);
                    options.contextItemsByWord = {
                        {"apple", J::Object{{"sentence", "An apple a day."}, {"translation", " "}}}};
                },
                {{"mistakes.recordWrong", J::Object{{"result", J::Object{{"weight", 4.7}}}}}});
        FlashcardSession &s = *rig.session;
        QVERIFY(rig.loaded());
        // Blank input and input without a Latin letter each get their own notice, and neither
        // counts as a mistake: the single report sent by this test carries "aple".
        rig.type(QStringLiteral("   "));
        s.submitSpelling();
        QCOMPARE(s.spellingClue(), QStringLiteral("请先输入单词拼写后再核对"));
        rig.type(QStringLiteral("苹果"));
        s.submitSpelling();
        QCOMPARE(s.spellingClue(), QStringLiteral("请输入英文字母后再核对拼写"));

        // The comparison and the report use the trimmed text, but the field keeps what was typed,
        // blanks included, so the learner's input does not change under the cursor.
        rig.type(QStringLiteral(" aple "));
        s.submitSpelling();
        QCOMPARE(s.spellingClue(), QStringLiteral("前 2 位正确，第 3 位有误 · 提示：app__（共 5 字母） · 已记入拼写错题"));
        QCOMPARE(s.spellingClueTone(), QStringLiteral("warn"));
        QCOMPARE(s.typedSpelling(), QStringLiteral(" aple "));
        QTRY_COMPARE(s.mistakeNotice(), QStringLiteral("已记入拼写错题"));
        // The engine's 4.7 is cut to the whole number 4, not rounded to 5.
        QCOMPARE(s.currentMistakeWeight(), qint64(4));
        QCOMPARE(rig.mistakeChanges, 1);
        const J wrong = rig.lastParams(QStringLiteral("mistakes.recordWrong"));
        QCOMPARE(wrong["wrongInput"].text(), QStringLiteral("aple"));
        QCOMPARE(wrong["contextSentence"].text(), QStringLiteral("An apple a day."));
        // A blank translation is left out of the request altogether, not sent as an empty text.
        // The category is absent too, unlike in recordRight.
        QVERIFY(!wrong.contains(u"contextTranslation"));
        QVERIFY(!wrong.contains(u"category"));
        QTRY_VERIFY(s.progressLineText().endsWith(QStringLiteral("待巩固 · 已记入拼写错题")));

        // "ap" is a right beginning, so the tone is milder. Two right letters alone would show
        // three, but the last hint already showed three; the session keeps that level, so the mask
        // goes on to four.
        rig.type(QStringLiteral("ap"));
        s.submitSpelling();
        QCOMPARE(s.spellingHintLevel(), 4); // one letter more than the last hint
        QTRY_COMPARE(s.spellingClue(), QStringLiteral("前 2 位全对，还差 3 个字母 · 提示：appl_ · 已记下易错点"));
        QCOMPARE(s.spellingClueTone(), QStringLiteral("info"));

        // Right at last, after mistakes: no success and no second report.
        rig.type(QStringLiteral("APPLE"));
        // A submitted right word turns the card inside the call, with no wait on the scheduler as
        // after typing.
        s.submitSpelling();
        QVERIFY(s.revealed());
        QCOMPARE(s.spellingFeedback(), QStringLiteral("✓ 拼写正确"));
        // That something was not sent cannot be polled for. The pause gives a stray request time
        // to arrive before the counts are read.
        QTest::qWait(100);
        QCOMPARE(rig.sent(QStringLiteral("spelling.recordSuccess")), 0);
        QCOMPARE(rig.sent(QStringLiteral("mistakes.recordRight")), 0);
        QCOMPARE(rig.sent(QStringLiteral("mistakes.recordWrong")), 1);
    }

    void letterHintsAndTheAnswer()
    {
        Rig rig(words("go,self-made"), spellingOn);
        FlashcardSession &s = *rig.session;
        // Two requests on a two-letter word still show one letter: the level is held at 1, one
        // less than the length.
        s.showLetterHint();
        s.showLetterHint();
        QCOMPARE(s.spellingClue(), QStringLiteral("提示：g_（共 2 字母）"));
        QCOMPARE(s.spellingHintLevel(), 1);
        // Looking at the answer marks the card as not cleanly solved, but no wrong spelling was
        // typed, so none is reported.
        s.revealAnswer();
        QVERIFY(s.revealed() && s.hadMistakeOnCurrentWord());
        QTest::qWait(50);
        QCOMPARE(rig.sent(QStringLiteral("mistakes.recordWrong")), 0);
    }

    void microDrill()
    {
        const J drill = J::Object{{"correctOption", "receive"}, {"wrongOption", "recieve"},
                                  {"explanation", "ei 在 c 后"}, {"mistakeCount", 2.7}};
        J::Object scripts;
        scripts.insert(QStringLiteral("spelling.getDrill"), J::Object{{"result", drill}});
        // The reply says the word was not in the mistake book, which is what the last two checks
        // of this test depend on.
        scripts.insert(QStringLiteral("mistakes.recordRight"), J::Object{{"result", J::Object{{"wasInBook", false}}}});
        Rig rig(words("receive"), spellingOn, scripts);
        FlashcardSession &s = *rig.session;
        QVERIFY(rig.loaded());
        QVERIFY(s.microDrillPending());
        QCOMPARE(s.microChoices(), words("receive,recieve")); // the drawn order
        // A wrong pick ends the drill just as a right one would; the learner goes on to type the
        // word, with the card now marked as mistaken. The feedback joins a fixed text with the
        // drill's explanation.
        s.pickMicroOption(QStringLiteral("recieve"));
        QVERIFY(!s.microDrillPending());
        QVERIFY(s.hadMistakeOnCurrentWord());
        QCOMPARE(s.microDrillFeedback(), QStringLiteral("✗ 差点又写错！ei 在 c 后 — 记住它，再完整默写一遍："));
        // Without this switch the mistake flag would suppress the success reports checked below.
        // Spelling mode also brings the drill back, which is awaited because it may depend on an
        // engine reply.
        s.setSpellingMode(false);
        s.setSpellingMode(true); // a mode switch clears the card's mistake flag
        QTRY_VERIFY(s.microDrillPending());
        rig.type(QStringLiteral("receive"));
        rig.h.scheduler.advance(140ms);
        QTRY_VERIFY(s.revealed());
        QCOMPARE(rig.sent(QStringLiteral("mistakes.recordRight")), 1);
        // The notice and the counter could change only after the reply, so the test gives it time
        // before it checks that they did not.
        QTest::qWait(50);
        QCOMPARE(s.mistakeNotice(), QString()); // not in the book: nothing to say
        QCOMPARE(rig.mistakeChanges, 0);
    }
};

QTEST_MAIN(TestFlashcardSession)
#include "tst_flashcardsession.moc"
