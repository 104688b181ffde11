#include "modelharness.h"
#include "study/morphemes/mnemonicview.h"
#include "study/morphemes/morphemegrouppracticeview.h"
#include "ui/pages/morphemerolepalette.h"

#include <QTest>

using Kind = MorphemeRolePalette::Kind;
Q_DECLARE_METATYPE(Kind)

namespace {

J member(const QString &word, const QString &prompt, J::Array segments = {})
{
    return J(J::Object{{"word", word}, {"promptMeaning", prompt}, {"explanation", word + "的构成"},
                       {"segments", J(std::move(segments))}});
}

J segment(const QString &form, const QString &role, const QString &meaning, bool target = false)
{
    return J(J::Object{{"form", form}, {"role", role}, {"meaning", meaning}, {"isTargetRoot", target}});
}

void keepOrder(J::Array &) {}

} // namespace

class MorphemeViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void rolePicksItsColours_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("verb before noun") << "动词+名词" << Kind::Verb;
        QTest::newRow("noun suffix is a noun's") << "名词后缀" << Kind::Noun;
        QTest::newRow("short form") << "形/名" << Kind::Adjective;
        QTest::newRow("negation") << "否定前缀" << Kind::Negation;
        QTest::newRow("numeral") << "数词前缀" << Kind::Numeral;
        QTest::newRow("bare affix") << "前缀" << Kind::Affix;
        QTest::newRow("affix only when exact") << "前缀 " << Kind::Neutral;
        QTest::newRow("root") << "词根" << Kind::Neutral;
        QTest::newRow("empty") << "" << Kind::Neutral;
    }

    void rolePicksItsColours()
    {
        QFETCH(QString, role);
        QFETCH(Kind, kind);
        QCOMPARE(MorphemeRolePalette::kind(role), kind);
    }

    void affixHint_data()
    {
        QTest::addColumn<J>("member");
        QTest::addColumn<QString>("text");
        QTest::newRow("role and meaning; nothing")
            << member("review", "复习", {segment("re", "前缀", "再"), segment("view", "词根", "看", true), segment("ion", "", "")})
            << "词缀线索：re（前缀：再） ＋ ion";
        QTest::newRow("role only") << member("inspect", "检查", {segment("in", "前缀", ""), segment("spect", "", "", true)})
                                   << "词缀线索：in（前缀）";
        QTest::newRow("no affix") << member("port", "港口", {segment("port", "词根", "拿", true)}) << "构词线索：port的构成";
    }

    void affixHint()
    {
        QFETCH(J, member);
        QFETCH(QString, text);
        QCOMPARE(PracticeQuiz::affixHintText(member), text);
    }

    // A miss costs the first-try point; the right pick reveals and advances.
    void practicePassCountsFirstTries()
    {
        PracticeQuiz quiz;
        quiz.members = {member("inspect", "检查"), member("respect", "尊重")};
        quiz.start(keepOrder);
        QCOMPARE(quiz.select(quiz.members[1]), QString());
        QVERIFY(quiz.feedback.startsWith("✗ respect 表示「尊重」"));
        QCOMPARE(quiz.answeredCount(), 0);
        QCOMPARE(quiz.select(quiz.members[0]), QStringLiteral("inspect"));
        QCOMPARE(quiz.firstTryCorrect, 0);
        QCOMPARE(quiz.answeredCount(), 1);
        QCOMPARE(quiz.select(quiz.members[1]), QString()); // answered: no more picks
        quiz.advance(keepOrder);
        QVERIFY(quiz.wrongPicked.isEmpty());
        QCOMPARE(quiz.select(quiz.members[1]), QStringLiteral("respect"));
        quiz.advance(keepOrder);
        QVERIFY(quiz.finished);
        QCOMPARE(quiz.firstTryCorrect, 1);
        QCOMPARE(quiz.answeredCount(), 2);
        quiz.advance(keepOrder); // a finished pass starts again
        QVERIFY(!quiz.finished);
        QCOMPARE(quiz.currentIndex, 0);
    }

    void editorTexts()
    {
        QCOMPARE(MnemonicView::noteLabel(J(J::Object{{"noteType", "联想"}, {"text", QString(40, QLatin1Char('x'))}})),
                 "联想 · " + QString(35, QLatin1Char('x')));
        // A character outside the basic plane counts once and is never split.
        const QString wide = QString::fromUtf8("😀");
        QCOMPARE(MnemonicView::noteLabel(J(J::Object{{"noteType", "谐音"}, {"text", wide.repeated(36)}})),
                 "谐音 · " + wide.repeated(35));
        QCOMPARE(MnemonicView::withTemplate(" \n", "predict"), "前缀-（含义）＋predict（核心义）→整词理解");
        QCOMPARE(MnemonicView::withTemplate("记住", "predict"), "记住\n前缀-（含义）＋predict（核心义）→整词理解");
        QVERIFY(MnemonicView::canSave(QString(20000, QLatin1Char('a'))));
        QVERIFY(!MnemonicView::canSave(QString(20001, QLatin1Char('a'))));
        QVERIFY(MnemonicView::canSave(wide.repeated(20000)));
        QVERIFY(!MnemonicView::canSave("  \n"));
    }

    void savingSendsTheNoteAndReplacesTheNotes()
    {
        ModelHarness harness;
        harness.scriptResult("notes.save", J(J::Array{J(J::Object{{"id", "A"}, {"text", "新"}})}));
        harness.scriptResult("dictionary.lookup", J(J::Object{{"word", "$params.word"}, {"notes", J(J::Array{})}}));
        AppModel &model = harness.ready();
        model.lookup("predict", true, false, false, false);
        QVERIFY(harness.settle());
        FailureOutcome first;
        model.saveMnemonic("A", "词根词缀", "pre（预先）＋dict（说）→ 预先说出", false, std::nullopt,
                           first.callback());
        QVERIFY(first.wait());
        QCOMPARE(model.notes().size(), 1);
        QCOMPARE(model.status(), QStringLiteral("助记已保存到本地。"));
        const J sent = harness.received("notes.save").last()["params"];
        QCOMPARE(sent["word"].text(), QStringLiteral("predict"));
        QCOMPARE(sent["note"]["origin"].text(), QStringLiteral("local"));
        QCOMPARE(sent["note"]["id"].text(), QStringLiteral("A"));
    }
};

QTEST_MAIN(MorphemeViewsTest)
#include "tst_morphemeviews.moc"
