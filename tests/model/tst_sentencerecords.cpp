// How the sentence, cloze and mistake records are read: where a sentence
// lives, mistake tiers and books, and saving and resuming a cloze round.

#include "model/sentencerecords.h"

#include <QTest>

namespace {

// Checks the functions that interpret sentence, mistake and cloze records, without a model or an
// engine. The records are J values built in place, and option() and question() supply the shapes
// used by the cloze cases. Most tests pair a data table with a short body that passes the row to
// the function and compares a label or a flag. The last test covers both directions: it writes
// answers and mistake kinds to JSON, then resumes a session that mixes usable entries with ones
// that must be dropped.
J option(const QString &label, J::Object more = {})
{
    more.insert("label", label);
    return J(std::move(more));
}

// The options are taken by value and moved into the record. An empty itemId is allowed here and is
// used below to show that such a question cannot be looked up.
J question(const QString &itemId, J::Array options)
{
    return J(J::Object{{"itemId", itemId}, {"options", std::move(options)}});
}

} // namespace

class TestSentenceRecords : public QObject
{
    Q_OBJECT

private slots:
    void sentenceOrigin_data()
    {
        QTest::addColumn<J>("item");
        QTest::addColumn<QString>("badge");
        QTest::newRow("cloud") << J(J::Object{{"origin", "cloud"}, {"cloudId", "c1"}}) << "云端";
        QTest::newRow("capital C is not the cloud") << J(J::Object{{"origin", "Cloud"}, {"cloudId", "c1"}}) << "待同步";
        // A cloud id makes a sentence that is not marked as cloud one that waits for syncing. The
        // origin is compared with its case, so "Cloud" lands here too, while "cloud" without a
        // usable id falls back to local.
        QTest::newRow("local with a cloud id") << J(J::Object{{"origin", "local"}, {"cloudId", "c1"}}) << "待同步";
        QTest::newRow("cloud without a cloud id") << J(J::Object{{"origin", "cloud"}, {"cloudId", ""}}) << "本地";
        QTest::newRow("cloud id not a text") << J(J::Object{{"origin", "cloud"}, {"cloudId", 5}}) << "本地";
        QTest::newRow("not an object") << J("cloud") << "本地";
    }

    void sentenceOrigin()
    {
        QFETCH(J, item);
        QFETCH(QString, badge);
        // The leading :: reaches the free function; without it the name would find this test
        // method, which takes no argument.
        QCOMPARE(sentenceOriginBadge(::sentenceOrigin(item)), badge);
    }

    void reviewCountReadsWholeNumbers()
    {
        // Fractions are cut, not rounded: 0.9 gives 0 and 2.7 gives 2. A number written as text is
        // not parsed, and null counts as 0.
        QCOMPARE(sentenceReviewCount(J(J::Object{{"reviewCount", 0.9}})), 0);
        QCOMPARE(sentenceReviewCount(J(J::Object{{"reviewCount", "3"}})), 0);
        QCOMPARE(sentenceReviewCount(J(J::Object{{"reviewCount", J()}})), 0);
        QCOMPARE(sentenceReviewCount(J(J::Object{{"reviewCount", 2.7}})), 2);
    }

    void mistakeTiers_data()
    {
        QTest::addColumn<J>("weight");
        QTest::addColumn<QString>("label");
        QTest::newRow("8") << J(8) << "重点易错";
        QTest::newRow("6") << J(6) << "重点易错";
        // The tiers begin at 6 and at 3. The weight is cut to a whole number first, so 5.9 becomes
        // 5 and stays below the upper tier.
        QTest::newRow("5.9 reads as 5") << J(5.9) << "待巩固";
        QTest::newRow("3") << J(3) << "待巩固";
        QTest::newRow("2") << J(2) << "快掌握";
        QTest::newRow("negative") << J(-4) << "快掌握";
        QTest::newRow("a text") << J("8") << "快掌握";
    }

    void mistakeTiers()
    {
        QFETCH(J, weight);
        QFETCH(QString, label);
        // The weight goes through a record and intValue(), so the table also covers how the field
        // is read: the text "8" ends in the lowest tier, not the highest.
        QCOMPARE(mistakeTierLabel(mistakeTier(J(J::Object{{"weight", weight}})["weight"].intValue())), label);
    }

    void mistakeBooks_data()
    {
        QTest::addColumn<J>("item");
        QTest::addColumn<bool>("spelling");
        QTest::addColumn<bool>("sentence");
        // A category decides alone and its case is ignored: the reason here speaks of a sentence,
        // yet the record is no sentence mistake.
        QTest::newRow("category in capitals") << J(J::Object{{"category", "SPELLING"}, {"lastReason", "例句填空"}}) << true << false;
        QTest::newRow("sentence category") << J(J::Object{{"category", "sentence"}}) << false << true;
        QTest::newRow("unknown category") << J(J::Object{{"category", "other"}, {"lastReason", "拼写错误"}}) << false << false;
        QTest::newRow("no category, cloze reason") << J(J::Object{{"lastReason", "例句填空"}}) << false << true;
        QTest::newRow("no category, spelling reason") << J(J::Object{{"lastReason", "拼写错误"}}) << true << false;
        // The two books do not exclude each other. Without a category the reason is consulted, and
        // one that names both a sentence and spelling puts the record in both.
        QTest::newRow("no category, both reasons") << J(J::Object{{"lastReason", "例句拼写"}}) << true << true;
        QTest::newRow("neither") << J(J::Object{{"word", "apple"}}) << false << false;
    }

    void mistakeBooks()
    {
        QFETCH(J, item);
        QFETCH(bool, spelling);
        QFETCH(bool, sentence);
        QCOMPARE(isSpellingMistake(item), spelling);
        QCOMPARE(isSentenceMistake(item), sentence);
    }

    void resumableSessions_data()
    {
        QTest::addColumn<J>("session");
        QTest::addColumn<bool>("resumable");
        const J::Array two{question("a", {}), question("b", {})};
        QTest::newRow("middle") << J(J::Object{{"questions", two}, {"currentIndex", 1}}) << true;
        QTest::newRow("no index reads as 0") << J(J::Object{{"questions", two}}) << true;
        QTest::newRow("negative index") << J(J::Object{{"questions", two}, {"currentIndex", -1}}) << true;
        // With two questions the last usable index is 1. An index equal to the count means the
        // round is over, so there is nothing to resume.
        QTest::newRow("index at the end") << J(J::Object{{"questions", two}, {"currentIndex", 2}}) << false;
        QTest::newRow("no questions") << J(J::Object{{"questions", J::Array()}, {"currentIndex", 0}}) << false;
        QTest::newRow("questions not a list") << J(J::Object{{"questions", "x"}}) << false;
        QTest::newRow("not an object") << J(J::Array{two}) << false;
    }

    void resumableSessions()
    {
        QFETCH(J, session);
        QFETCH(bool, resumable);
        QCOMPARE(isResumableQuizSession(session), resumable);
    }

    void aSavedRoundReadsBackAsItWasWritten()
    {
        const J a1 = option("A", {{"displayText", "first"}});
        const J b1 = option("b");
        const J q1 = question("Item1", {a1, b1});
        const J q2 = question("item2", {option("A")});
        // Has the id of q1 in another case, with its option labels in the other case as well, so
        // the lookups below show which of the two questions is found and that labels are matched
        // without case.
        const J q1again = question("ITEM1", {option("a", {{"displayText", "later"}}), option("B")});
        const J noId = question("", {option("A")});
        const MistakeKinds kinds{{"近义词", 2}, {"", 1}, {"形近词", 0}};
        // The second answer has an option its question does not offer, and the third has neither
        // an id nor a label. Writing does not check answers against the questions; missing texts
        // become empty ones.
        const QList<ClozeAnswer> written{{q1, a1}, {q2, option("Z")}, {noId, J()}};
        QCOMPARE(quizWrongRecordsJson(written),
                 J::Array({J::Object{{"itemId", "Item1"}, {"chosenLabel", "A"}},
                           J::Object{{"itemId", "item2"}, {"chosenLabel", "Z"}},
                           J::Object{{"itemId", ""}, {"chosenLabel", ""}}}));
        // A kind counted 0 is left out, while the empty name is kept as a kind of its own.
        QCOMPARE(quizMistakeKindsJson(kinds), J::Object({{"近义词", 2}, {"", 1}}));

        const J session = J::Object{
            {"questions", J::Array{q1, q2, q1again, noId}},
            {"currentIndex", -2},
            {"correctCount", -1},
            {"wrongCount", 2.8},
            {"wrongRecords",
             J::Array{J::Object{{"itemId", "item1"}, {"chosenLabel", "A"}}, // the last question of the id, case ignored
                      J::Object{{"itemId", "item2"}, {"chosenLabel", "Z"}}, // no such option
                      J::Object{{"itemId", "gone"}, {"chosenLabel", "A"}},  // no such question
                      J::Object{{"itemId", ""}, {"chosenLabel", "A"}},      // an empty id finds nothing
                      J::Object{{"itemId", "ITEM1"}, {"chosenLabel", "b"}}, "not a record"}},
            {"mistakeKinds", J::Object{{"近义词", 2.5}, {"", 1}, {"形近词", 0.9}, {"派生词", "3"}}}};
        // Negative numbers are raised to 0 and 2.8 is cut to 2. Of the six wrong records two
        // survive, since a record needs a question with its id and an option with its label.
        const ResumedQuiz resumed = resumeQuizSession(session);
        QCOMPARE(resumed.currentIndex, 0);
        QCOMPARE(resumed.correctCount, 0);
        QCOMPARE(resumed.wrongCount, 2);
        QCOMPARE(resumed.questions.size(), 4);
        QCOMPARE(resumed.wrongRecords,
                 QList<ClozeAnswer>({{q1again, q1again["options"].arrayValue()[0]},
                                     {q1again, q1again["options"].arrayValue()[1]}}));
        // Counts are cut before the zero check: 2.5 stays as 2, 0.9 becomes 0 and is dropped, and
        // the text "3" is dropped as well.
        QCOMPARE(resumed.mistakeKinds, MistakeKinds({{"近义词", 2}, {"", 1}}));
    }
};

QTEST_GUILESS_MAIN(TestSentenceRecords)
#include "tst_sentencerecords.moc"
