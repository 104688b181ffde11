// The cloze quiz without its widgets, against the fake engine: resuming a
// saved round, answering once, what each answer records, the feedback from
// the mistake book, the texts of the frame, and the asked.

#include "modelharness.h"
#include "study/sentences/clozequizsession.h"

#include <QTest>

namespace {

// Builds one answer option. The displayed word comes from the label, so "C" gives "c-word", the
// text the mistake record is later expected to carry as wrongInput. The isCorrect and
// distractorKind keys are left out rather than set to false or empty, so the session also has to
// cope with options that lack them.
J option(const QString &label, bool correct, const QString &kind = {})
{
    J::Object o{{"label", label}, {"displayText", label.toLower() + "-word"}};
    if (correct)
        o.insert("isCorrect", true);
    if (!kind.isEmpty())
        o.insert("distractorKind", kind);
    return J(o);
}

// A question with four options, A right.
J question(const QString &itemId, const QString &baseWord = QStringLiteral("apple"))
{
    // Only B names a distractor kind, so a wrong answer with C or D counts under the empty kind. D
    // has no displayText and carries the number 1 where a right option carries true.
    return J::Object{{"itemId", itemId},
                     {"answerBaseWord", baseWord},
                     {"fullSentence", "I ate an apple."},
                     {"translation", "我吃了一个苹果。"},
                     {"options", J::Array{option("A", true), option("B", false, "近义词"), option("C", false),
                                          J::Object{{"label", "D"}, {"isCorrect", 1}}}}};
}

// The item ids are the positions as text: round(3) holds "0", "1" and "2". Tests read off these
// ids which questions a rebuild or a record was about.
J::Array round(int count)
{
    J::Array questions;
    for (int i = 0; i < count; ++i)
        questions.append(question(QString::number(i)));
    return questions;
}

// The rebuilds a session asked for.
struct Rebuilds
{
    // One entry for each call, in order, so a comparison checks both how often a rebuild by ids
    // was asked for and with which ids.
    QList<QStringList> ids;
    int all = 0;
    // Handed back whatever was asked for. Its two questions differ from the three that the rebuild
    // tests start with, which shows that the new round really replaced the old one. A test that
    // empties it imitates a rebuild that finds nothing.
    J::Array reply = round(2);
    int exits = 0;

    // The callback answers at once, calling done before it returns. It captures this, so the
    // Rebuilds object has to outlive every session that was given the callback.
    ClozeQuizSession::Rebuild rebuild()
    {
        return [this](const QStringList &asked, ClozeQuizSession::QuestionsDone done) {
            ids.append(asked);
            done(reply);
        };
    }
    ClozeQuizSession::RebuildAll rebuildAll()
    {
        return [this](ClozeQuizSession::QuestionsDone done) {
            ++all;
            done(reply);
        };
    }
    std::function<void()> exit()
    {
        return [this] { ++exits; };
    }
};

} // namespace

class TestClozeQuizSession : public QObject
{
    Q_OBJECT

private:
    // A fresh harness for each test. It has to stay alive as long as the quiz built on its model;
    // the quiz is a local of the test function and so is gone before cleanup() runs.
    std::unique_ptr<ModelHarness> h;
    Rebuilds asked;

    // Has to run before session(), which takes the model from the harness made here. The scripts
    // map a request name to the reply the fake engine gives, and they are set before the engine is
    // brought up.
    AppModel &start(J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        return h->readyAndLoaded();
    }

    // With withAll false the session gets an empty RebuildAll, the case of a caller that has no
    // way to fetch a fresh full round.
    std::unique_ptr<ClozeQuizSession> session(const J::Array &questions, const std::optional<J> &saved, bool persists,
                                              bool withAll = true)
    {
        return std::make_unique<ClozeQuizSession>(h->model(), questions, saved, persists, asked.rebuild(),
                                                  withAll ? asked.rebuildAll() : ClozeQuizSession::RebuildAll(),
                                                  asked.exit());
    }

private slots:
    // Qt Test calls this before every test function and every data row, so ids and counts from one
    // row never leak into the next.
    void init() { asked = Rebuilds(); }
    // Runs even when a check has failed and returned early from the test, so the harness doesn't
    // linger until the next start().
    void cleanup() { h.reset(); }

    // The saved round has ten questions and the given one three, so the total in the title tells
    // which of them the session took up. Index 3 of ten shows as question 4, and as progress 3 /
    // 10 = 0.3 because the current question is still unanswered.
    void resuming_data()
    {
        QTest::addColumn<J>("saved");
        QTest::addColumn<bool>("persists");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<double>("progress");
        const J::Array ten = round(10);
        const J middle = J::Object{{"questions", ten}, {"currentIndex", 3}, {"correctCount", 2}, {"wrongCount", 1}};
        QTest::newRow("saved at 3 of 10") << middle << true << "第 4 / 10 题 · 例句语境填空" << "答对 2 · 答错 1" << 0.3;
        // Only the index is brought up to 0; the saved round and its two right answers are kept.
        // The missing wrongCount reads as 0.
        QTest::newRow("negative index starts at the first")
            << J(J::Object{{"questions", ten}, {"currentIndex", -2}, {"correctCount", 2}}) << true
            << "第 1 / 10 题 · 例句语境填空" << "答对 2 · 答错 0" << 0.0;
        QTest::newRow("not kept: the given round") << middle << false << "第 1 / 3 题 · 例句语境填空" << "答对 0 · 答错 0"
                                                   << 0.0;
        // Index 10 is one past the last of ten questions (0 to 9), so nothing is left to resume.
        QTest::newRow("over: the given round") << J(J::Object{{"questions", ten}, {"currentIndex", 10}}) << true
                                               << "第 1 / 3 题 · 例句语境填空" << "答对 0 · 答错 0" << 0.0;
        QTest::newRow("nothing at all") << J() << true << "第 1 / 3 题 · 例句语境填空" << "答对 0 · 答错 0" << 0.0;
    }

    void resuming()
    {
        QFETCH(J, saved);
        QFETCH(bool, persists);
        QFETCH(QString, title);
        QFETCH(QString, counts);
        QFETCH(double, progress);
        start();
        // The data column can only hold a J, so a null one stands for no saved round and becomes
        // nullopt here.
        auto quiz = session(round(3), saved.isNull() ? std::nullopt : std::optional(saved), persists);
        QCOMPARE(quiz->title(), title);
        QCOMPARE(quiz->counts(), counts);
        QCOMPARE(quiz->progressRatio(), progress);
        QVERIFY(!quiz->answered());
    }

    // Keys choose by position; the first answer is the only one.
    void aQuestionIsAnsweredOnce()
    {
        start();
        auto quiz = session(round(2), std::nullopt, false);
        QCOMPARE(quiz->footerHint(), QStringLiteral("快捷键：按 1–4 或 A–D 选择答案 （当前为专项自测，不覆盖全部进度）"));
        quiz->goNext(); // nothing before an answer
        QCOMPARE(quiz->currentIndex(), 0);
        quiz->selectAt(1);
        quiz->selectAt(1);
        // The same guard has to hold for select(), which takes an option instead of a position:
        // this right option must not turn the wrong answer into a right one.
        quiz->select(option("A", true));
        QCOMPARE(quiz->selectedLabel(), std::optional<QString>("B"));
        QCOMPARE(quiz->correctCount(), 0);
        QCOMPARE(quiz->wrongCount(), 1);
        QCOMPARE(quiz->wrongRecords().size(), 1);
        QCOMPARE(quiz->mistakeKinds(), MistakeKinds({{"近义词", 1}}));
        // The answered question counts as done even before goNext(): one of two gives 0.5.
        QCOMPARE(quiz->progressRatio(), 0.5);
        QVERIFY(quiz->canReset());
        // An option that says 1 instead of true is wrong, and its kind is the empty one.
        quiz->goNext();
        // Position 3 is D, whose isCorrect is the number 1.
        quiz->selectAt(3);
        QCOMPARE(quiz->wrongCount(), 2);
        QCOMPARE(quiz->mistakeKinds(), MistakeKinds({{"近义词", 1}, {"", 1}}));
        quiz->selectAt(4); // no fifth option
        QCOMPARE(quiz->nextTitle(), QStringLiteral("查看成绩单 →"));
    }

    // Each answer is recorded as it is given: the self-test, the mistake
    // book and the saved round; the round's end clears the saved one.
    void answersAreRecordedAsTheyAreGiven()
    {
        start({{"mistakes.recordWrong", J::Object{{"result", J::Object{{"weight", 2}}}}},
               {"mistakes.recordRight", J::Object{{"result", J::Object{{"wasInBook", false}}}}}});
        J::Array questions = round(2);
        auto quiz = session(questions, std::nullopt, true);
        quiz->selectAt(2);
        QVERIFY(h->waitForRequests("contextQuiz.save"));
        QVERIFY(h->waitForRequests("mistakes.recordWrong"));
        QVERIFY(h->waitForRequests("contextSentences.review"));
        QCOMPARE(h->received("contextSentences.review").first()["params"], J(J::Object{{"id", "0"}}));
        QCOMPARE(h->received("mistakes.recordWrong").first()["params"],
                 J(J::Object{{"word", "apple"}, {"reason", "例句填空"}, {"wrongInput", "c-word"},
                             {"contextSentence", "I ate an apple."}, {"contextTranslation", "我吃了一个苹果。"},
                             {"contextItemId", "0"}}));
        const J saved = h->received("contextQuiz.save").first()["params"];
        // The quiz still shows question 0, but the saved index already points past it, so resuming
        // doesn't ask an answered question again.
        QCOMPARE(saved["currentIndex"].intValue(), 1);
        // A saved wrong record holds just the item id and the chosen label, not the whole
        // question.
        QCOMPARE(saved["wrongRecords"], J(J::Array{J::Object{{"itemId", "0"}, {"chosenLabel", "C"}}}));
        QCOMPARE(saved["mistakeKinds"], J(J::Object{{"", 1}}));
        // The feedback depends on the engine's reply and so appears some time after the answer;
        // the 20 seconds are only an upper limit.
        QTRY_COMPARE_WITH_TIMEOUT(quiz->mistakeFeedback(), QStringLiteral("已记入例句错题，后续抽测将优先巩固"), 20'000);

        quiz->goNext();
        QVERIFY(quiz->mistakeFeedback().isEmpty());
        quiz->selectAt(0);
        QVERIFY(h->waitForRequests("mistakes.recordRight"));
        QCOMPARE(h->received("mistakes.recordRight").first()["params"], J(J::Object{{"word", "apple"}, {"category", "sentence"}}));
        // The last answer clears the saved round rather than saving it.
        QVERIFY(h->waitForRequests("contextQuiz.clear"));
        // Still the one save from the first answer.
        QCOMPARE(h->received("contextQuiz.save").size(), 1);
        quiz->goNext();
        QVERIFY(quiz->inSummary());
        QCOMPARE(quiz->title(), QStringLiteral("本轮例句自测完成"));
        QCOMPARE(quiz->counts(), QStringLiteral("答对 1 / 2 · 正确率 50%"));
        QCOMPARE(quiz->progressRatio(), 1.0);
        // The second clear comes from entering the summary, after the one sent by the last answer.
        QVERIFY(h->waitForRequests("contextQuiz.clear", 2));
    }

    void rightAnswerFeedback_data()
    {
        QTest::addColumn<J>("reply");
        QTest::addColumn<QString>("feedback");
        QTest::newRow("taken out") << J(J::Object{{"wasInBook", true}, {"removed", true}}) << "已熟练掌握，自动移出例句错题 ✓";
        QTest::newRow("still in") << J(J::Object{{"wasInBook", true}, {"removed", false}}) << "例句错题已巩固一次，继续加油！";
        // A word that was never in the mistake book gets no feedback at all, since there is
        // nothing to report about it.
        QTest::newRow("never in") << J(J::Object{{"wasInBook", false}}) << "";
    }

    void rightAnswerFeedback()
    {
        QFETCH(J, reply);
        QFETCH(QString, feedback);
        start({{"mistakes.recordRight", J::Object{{"result", reply}}}});
        auto quiz = session(round(2), std::nullopt, false);
        quiz->selectAt(0);
        QVERIFY(h->waitForRequests("mistakes.recordRight"));
        // In the "never in" row the expected text is empty and would match before the reply had
        // come, so the engine is settled first.
        QVERIFY(h->settle());
        QTRY_COMPARE_WITH_TIMEOUT(quiz->mistakeFeedback(), feedback, 20'000);
        QVERIFY(h->received("contextQuiz.save").isEmpty());
    }

    // An answer that was not stored says so under the answer and in the
    // footer, never "saved"; the store's words name the cause, any other
    // failure is named as an unsaved record.
    void anAnswerNotStoredSaysWhy_data()
    {
        QTest::addColumn<J>("error");
        QTest::addColumn<QString>("told");
        // An error with the code "store" already brings a complete sentence, which is shown
        // unchanged. The other row's message gets the words about the unsaved record put in front.
        QTest::newRow("disk full") << J(J::Object{{"code", "store"}, {"message", "学习记录未能保存：磁盘空间不足。"}})
                                   << "学习记录未能保存：磁盘空间不足。";
        QTest::newRow("engine gone") << J(J::Object{{"code", "worker_exit"}, {"message", "查词服务已退出，请重新打开软件。"}})
                                     << "学习记录未能保存：查词服务已退出，请重新打开软件。";
    }
    void anAnswerNotStoredSaysWhy()
    {
        QFETCH(J, error);
        QFETCH(QString, told);
        const J failing(J::Object{{"error", error}});
        // All three requests that a wrong answer sends fail alike. The feedback is compared again
        // after settling, so a later failure must not replace or double the text.
        start({{"contextSentences.review", failing}, {"mistakes.recordWrong", failing}, {"contextQuiz.save", failing}});
        auto quiz = session(round(3), std::nullopt, true);
        QVERIFY(quiz->footerHint().contains(QStringLiteral("进度自动保存")));
        quiz->selectAt(1);
        QTRY_COMPARE_WITH_TIMEOUT(quiz->mistakeFeedback(), told, 20'000);
        QVERIFY(h->settle());
        QCOMPARE(quiz->mistakeFeedback(), told);
        QCOMPARE(h->model().status(), told);
        QVERIFY2(!quiz->footerHint().contains(QStringLiteral("进度自动保存")), qPrintable(quiz->footerHint()));
        // Drops the closing full stop, as the footer is only required to contain the words before
        // it. The shortened text is used again for the next question.
        told.chop(1);
        QVERIFY2(quiz->footerHint().contains(told), qPrintable(quiz->footerHint()));

        // On the next question the footer still says so.
        quiz->goNext();
        QVERIFY(quiz->mistakeFeedback().isEmpty());
        QVERIFY(quiz->footerHint().contains(told));
    }

    void lateFeedbackStaysWithItsQuestion()
    {
        // The reply is held back until the test releases it, which leaves time to move on to the
        // next question first.
        start({{"mistakes.recordWrong", J::Object{{"result", J::Object{{"weight", 2}}}, {"until", "release"}}}});
        auto quiz = session(round(2), std::nullopt, false);
        quiz->selectAt(1);
        QVERIFY(h->waitForRequests("mistakes.recordWrong"));
        quiz->goNext();
        QVERIFY(h->release("release"));
        // Without settling, the empty feedback would prove nothing, because the late reply might
        // still be on its way.
        QVERIFY(h->settle());
        QVERIFY(quiz->mistakeFeedback().isEmpty());
    }

    // A question without a base word records no mistake; one without an
    // item id counts no self-test.
    void aQuestionWithoutWordOrIdRecordsNothing()
    {
        // Both the id and the base word are empty here, so neither request may go out, yet the
        // answer still counts in the quiz itself.
        start();
        auto quiz = session({question("", "")}, std::nullopt, false);
        quiz->selectAt(1);
        QVERIFY(h->settle());
        QVERIFY(h->received("contextSentences.review").isEmpty());
        QVERIFY(h->received("mistakes.recordWrong").isEmpty());
        QCOMPARE(quiz->wrongCount(), 1);
    }

    void accuracyRoundsHalvesAway()
    {
        start();
        // 2 of 3 is 66.7 and gives 67, 1 of 8 is exactly 12.5 and gives 13, and 4 of 5 is 80
        // without rounding.
        for (const auto &[count, right, percent] : {std::tuple{3, 2, 67}, std::tuple{8, 1, 13}, std::tuple{5, 4, 80}}) {
            auto quiz = session(round(count), std::nullopt, false);
            for (int i = 0; i < count; ++i) {
                // The first questions, as many as should be right, get A and the rest get B.
                quiz->selectAt(i < right ? 0 : 1);
                quiz->goNext();
            }
            QVERIFY(quiz->inSummary());
            QCOMPARE(quiz->accuracyPercent(), percent);
        }
    }

    void rebuilds_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("persists");
        QTest::addColumn<bool>("withAll");
        QTest::addColumn<QList<QStringList>>("ids");
        QTest::addColumn<int>("all");
        QTest::addColumn<bool>("savesAfter");
        QTest::addColumn<bool>("clearsFirst");
        const QStringList roundIds{"0", "1", "2"};
        // Questions 0 and 2 were answered wrongly. The retry round isn't kept even when the
        // session that started it is.
        QTest::newRow("retry the wrong ones") << "retry" << true << true << QList<QStringList>{{"0", "2"}} << 0 << false
                                              << false;
        QTest::newRow("new round over everything") << "again" << true << true << QList<QStringList>{} << 1 << true << false;
        // A round that isn't kept is rebuilt from its own ids, although a full rebuild is on
        // offer.
        QTest::newRow("new round, not kept") << "again" << false << true << QList<QStringList>{roundIds} << 0 << false
                                             << false;
        QTest::newRow("reset, kept") << "reset" << true << true << QList<QStringList>{} << 1 << true << true;
        // Without a full rebuild even a kept round falls back to its own ids, and it is still kept
        // afterwards.
        QTest::newRow("reset, kept, no fresh round") << "reset" << true << false << QList<QStringList>{roundIds} << 0 << true
                                                     << true;
        QTest::newRow("reset, not kept") << "reset" << false << true << QList<QStringList>{roundIds} << 0 << false << false;
    }

    void rebuilds()
    {
        QFETCH(QString, action);
        QFETCH(bool, persists);
        QFETCH(bool, withAll);
        QFETCH(QList<QStringList>, ids);
        QFETCH(int, all);
        QFETCH(bool, savesAfter);
        QFETCH(bool, clearsFirst);
        start();
        auto quiz = session(round(3), std::nullopt, persists, withAll);
        // Position 0 is the right one, so these answers are wrong, right, wrong.
        for (int answer : {1, 0, 2}) {
            quiz->selectAt(answer);
            quiz->goNext();
        }
        QVERIFY(quiz->inSummary());
        QVERIFY(h->settle());
        // Finishing a kept round sends clears of its own. They are counted once the engine has
        // settled, so that only those caused by the action remain in the difference.
        const int clearsBefore = int(h->received("contextQuiz.clear").size());
        if (action == u"retry")
            quiz->retryWrong();
        else if (action == u"again")
            quiz->newRound();
        else
            quiz->resetProgress();
        QTRY_VERIFY_WITH_TIMEOUT(!quiz->inSummary(), 20'000);
        QVERIFY(!quiz->rebuilding());
        QCOMPARE(asked.ids, ids);
        QCOMPARE(asked.all, all);
        QCOMPARE(quiz->activePersist(), savesAfter);
        QCOMPARE(quiz->questions().size(), 2);
        QCOMPARE(quiz->wrongCount(), 0);
        QVERIFY(h->settle());
        // The reset clears before it rebuilds; a kept new round clears after.
        const int clears = int(h->received("contextQuiz.clear").size()) - clearsBefore;
        // A kept reset gives 2, a kept new round 1, and the retry and the rounds that aren't kept
        // 0.
        QCOMPARE(clears, (clearsFirst ? 1 : 0) + (savesAfter ? 1 : 0));
    }

    void anEmptyRebuildLeavesTheQuiz()
    {
        start();
        // Has to be emptied before newRound(), since the callback hands over the reply at the
        // moment it is called.
        asked.reply = {};
        auto quiz = session(round(1), std::nullopt, false);
        quiz->selectAt(0);
        quiz->goNext();
        quiz->newRound();
        QCOMPARE(asked.exits, 1);
        // Leaving is up to the exit callback; the session itself stays on the finished round.
        QVERIFY(quiz->inSummary());
    }

    void anEmptyRoundShowsTheFrameOnly()
    {
        start();
        auto quiz = session({}, std::nullopt, true);
        // The position is the index plus one even when there are no questions, hence 1 of 0.
        QCOMPARE(quiz->title(), QStringLiteral("第 1 / 0 题 · 例句语境填空"));
        QCOMPARE(quiz->nextTitle(), QStringLiteral("查看成绩单 →"));
        quiz->selectAt(0);
        QVERIFY(!quiz->answered());
        QVERIFY(!quiz->canReset());
    }
};

// The session needs an event loop for the engine's replies but no windows, so the test runs
// without a GUI application.
QTEST_GUILESS_MAIN(TestClozeQuizSession)
#include "tst_clozequizsession.moc"
