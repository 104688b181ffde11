// The cloze quiz on screen: the sentence with its gap, the keyboard (number
// and letter keys by position, Return and Space only after an answer), the
// option buttons' names and states, and the transcript's buttons.

#include "modelharness.h"
#include "study/sentences/clozequestioncard.h"
#include "study/sentences/contextquizview.h"

#include <QAbstractButton>
#include <QTest>

namespace {

// Labels run from A upwards and A is the right one. Passing fewer than four options lets a test
// press a key that has no option behind it.
J question(const QString &itemId, int options = 4)
{
    J::Array list;
    for (int i = 0; i < options; ++i) {
        const QString label = QString(QChar('A' + i));
        J::Object o{{"label", label}, {"displayText", "w" + label}};
        if (i == 0)
            o.insert("isCorrect", true);
        list.append(o);
    }
    return J::Object{{"itemId", itemId},
                     {"answerBaseWord", "apple"},
                     {"answerDisplay", "apples"},
                     {"blankedSentence", "I like ______ ."},
                     {"options", list}};
}

// Lists what a screen reader would announce: the accessible name, or the button's text where none
// is set. Hidden buttons are skipped, so the view has to be shown before this is called.
QStringList buttonNames(const QWidget &root)
{
    QStringList names;
    for (const QAbstractButton *button : root.findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            names.append(button->accessibleName().isEmpty() ? button->text() : button->accessibleName());
    }
    return names;
}

} // namespace

// Test data columns are stored in QVariant, which has to know the type. The macro must stand
// outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(QList<ClozeSentenceRun>)

class TestContextQuizView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // Builds a quiz that isn't kept, whose rebuild finds nothing and whose exit does nothing, as
    // these tests stay within one round. The window is activated and waited for because the
    // keyboard tests depend on focus.
    std::unique_ptr<ContextQuizView> show(const J::Array &questions)
    {
        h = std::make_unique<ModelHarness>();
        h->ready();
        auto view = std::make_unique<ContextQuizView>(
            h->model(), questions, std::nullopt, false,
            [](const QStringList &, ClozeQuizSession::QuestionsDone done) { done({}); }, ClozeQuizSession::RebuildAll(),
            [] {});
        view->resize(780, 690);
        view->show();
        view->activateWindow();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(view.get());
        return view;
    }

private slots:
    void cleanup() { h.reset(); }

    void sentenceRuns_data()
    {
        QTest::addColumn<QString>("blanked");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QList<ClozeSentenceRun>>("runs");
        // An open gap keeps its marker, padded with two spaces on each side; an answered one shows
        // the word with a single space on each side. The sentence's own spaces stay in the
        // neighbouring runs.
        const ClozeSentenceRun blankGap{"  ______  ", true};
        const ClozeSentenceRun answerGap{" ran ", true};
        QTest::newRow("between spaces") << "I ______ home." << false
                                        << QList<ClozeSentenceRun>{{"I ", false}, blankGap, {" home.", false}};
        QTest::newRow("answered") << "I ______ home." << true
                                  << QList<ClozeSentenceRun>{{"I ", false}, answerGap, {" home.", false}};
        // A gap at either end of the sentence must not leave an empty run beside it.
        QTest::newRow("two gaps, one at the start") << "______ and ______" << true
                                                    << QList<ClozeSentenceRun>{answerGap, {" and ", false}, answerGap};
        QTest::newRow("no marker") << "Whole." << true << QList<ClozeSentenceRun>{{"Whole.", false}};
        QTest::newRow("empty") << "" << false << QList<ClozeSentenceRun>{};
    }

    void sentenceRuns()
    {
        QFETCH(QString, blanked);
        QFETCH(bool, answered);
        QFETCH(QList<ClozeSentenceRun>, runs);
        // The answer is passed in every row, so the unanswered ones also check that it isn't given
        // away early.
        QCOMPARE(clozeSentenceRuns(blanked, answered, "ran"), runs);
    }

    void keyboardRound()
    {
        // The second question has only three options, for the check with the D key below.
        auto view = show({question("1"), question("2", 3)});
        QAbstractButton *next = view->nextButton();
        QVERIFY(!next->isEnabled());
        QVERIFY(buttonNames(*view).contains("A. wA"));

        // Return and Space do nothing before an answer.
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTest::keyClick(view.get(), Qt::Key_Space);
        QVERIFY(!view->session().answered());

        QTest::keyClick(view.get(), Qt::Key_2);
        QCOMPARE(view->session().selectedLabel(), std::optional<QString>("B"));
        QTest::keyClick(view.get(), Qt::Key_1); // a second choice is ignored
        QCOMPARE(view->session().wrongCount(), 1);
        const QStringList names = buttonNames(*view);
        // After the answer the names tell by words what the buttons' look tells by sight: A was
        // right, B was chosen.
        QVERIFY2(names.contains("A. wA，正确答案") && names.contains("B. wB，你的选择"), qPrintable(names.join('|')));
        QVERIFY(next->isEnabled());
        QCOMPARE(next->text(), QStringLiteral("下一题 →"));

        QTest::keyClick(view.get(), Qt::Key_Space);
        QCOMPARE(view->session().currentIndex(), 1);
        // Three options: no key for a fourth.
        QTest::keyClick(view.get(), Qt::Key_D);
        QVERIFY(!view->session().answered());
        QTest::keyClick(view.get(), Qt::Key_A);
        QCOMPARE(view->session().correctCount(), 1);
        QCOMPARE(view->nextButton()->text(), QStringLiteral("查看成绩单 →"));
        QTest::keyClick(view.get(), Qt::Key_Return);
        QVERIFY(view->session().inSummary());
        // The number in brackets counts the wrong answers: the first question was missed, the
        // second was right.
        QVERIFY(buttonNames(*view).contains("重练错题 (1)"));
        QVERIFY(buttonNames(*view).contains("返回例句列表"));
    }

    void tabGoesTopToBottom()
    {
        auto view = show({question("1")});
        // Showing the view has to put the focus on the first option by itself; the test never sets
        // it.
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        QCOMPARE(first->accessibleName(), QStringLiteral("A. wA"));
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("B. wB"));
        // Here Return goes to the focused option and chooses it, whereas in keyboardRound() it is
        // sent to the view itself and does nothing before an answer.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(view->session().selectedLabel(), std::optional<QString>("B"));
        // The answer hands the keyboard to the next button.
        QCOMPARE(QApplication::focusWidget(), view->nextButton());
    }
};

// Widgets and keyboard focus need a full QApplication, which this macro creates.
QTEST_MAIN(TestContextQuizView)
#include "tst_contextquizview.moc"
