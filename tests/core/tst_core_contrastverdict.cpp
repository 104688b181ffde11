/*
 * Pins the Chinese sentence that tells two synonyms apart, at two levels. The table-driven half
 * hands pairs of usage notes straight to WordContrast::verdict and compares the exact wording. The
 * other half asks the engine's "dictionary.contrast" over the fixture resources and checks that
 * each item's "verdict" is empty or differs from both notes in that item.
 */
#include "core/morphemes/contrast.h"
#include "coretestsupport.h"

#include <QTest>

// The synonym card's verdict says how two words differ; it never repeats
// the usage notes the card shows beneath it.
class ContrastVerdictTest : public QObject
{
    Q_OBJECT

private slots:
    // The test names the words "a" and "b", so 「a」 in a verdict speaks of targetNote and 「b」 of
    // candidateNote. An empty verdict means the notes give nothing to tell the words apart by.
    void verdicts_data()
    {
        QTest::addColumn<QString>("targetNote");
        QTest::addColumn<QString>("candidateNote");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("register apart") << "书面用词，指撤销立法机关通过的协议。" << "普通用词，指取消计划。"
                                        << "「a」偏正式，「b」最通用。";
        QTest::newRow("force in the second clause") << "语气较强，强调心情上的欣喜。" << "最普通用词，语气较弱，表示礼貌。"
                                                    << "「a」语气较强，「b」最通用、语气较弱。";
        // 非正式 contains 正式, so a plain search for 正式 would call both words formal.
        QTest::newRow("informal is not formal") << "非正式用词，多指…" << "正式用词，多用于…" << "「a」非正式，「b」偏正式。";
        QTest::newRow("one side tells") << "指把一个整体分成几个部分。" << "口语用词，多指…" << "「b」偏口语。";
        QTest::newRow("colouring anywhere") << "指用暴力迫使，多含贬义。" << "指在法律的驱使下被迫而为。" << "「a」含贬义。";
        QTest::newRow("nothing told") << "指把两个人或物分开。" << "特指婚姻的合法解体。" << "";
        // Both notes open with 普通用词; a trait the words share is no difference.
        QTest::newRow("alike") << "普通用词，指…" << "普通用词，泛指…" << "";
        QTest::newRow("a bare gloss") << "vt. 删除" << "vt. 删除" << "";
        // 语气较强 counts in a first or second clause, as above, but here it stands in the third.
        QTest::newRow("a third clause is description") << "指人，多指男性，语气较强" << "指物" << "";
    }

    void verdicts()
    {
        QFETCH(QString, targetNote);
        QFETCH(QString, candidateNote);
        QFETCH(QString, verdict);
        QCOMPARE(WordContrast::verdict("a", targetNote, "b", candidateNote), verdict);
    }

    // Over a real synonym group: each card's verdict is its own sentence,
    // or none, and the usage notes stay where they were.
    void reportVerdictsAreNotTheNotes()
    {
        CoreEngine engine{CoreEngine::resourcesIn(fixtureResources())};
        J::Object params{{"word", "abandon"}, {"mode", "synonyms"}};
        const J report = engine.call("dictionary.contrast", J(params))["result"];
        const J::Array items = report["items"].arrayValue();
        QVERIFY(items.size() >= 2);
        // Empty verdicts pass inside the loop, so without this count a report with no verdict at
        // all would pass too.
        int told = 0;
        for (const J &item : items) {
            const QString verdict = item["verdict"].text();
            QVERIFY2(verdict.isEmpty()
                         || (verdict != item["candidateUsageNote"].text() && verdict != item["targetUsageNote"].text()),
                     qPrintable(item["word"].text()));
            QVERIFY(item["targetUsageNote"].text().startsWith(QStringLiteral("强调永远或完全放弃")));
            told += verdict.isEmpty() ? 0 : 1;
            if (item["word"].text() == QLatin1String("leave")) {
                QCOMPARE(verdict, QStringLiteral("「leave」最通用。"));
                QVERIFY(item["candidateUsageNote"].text().startsWith(QStringLiteral("普通用词，指舍弃")));
            }
        }
        QVERIFY(told >= 1);
    }
};

QTEST_GUILESS_MAIN(ContrastVerdictTest)
#include "tst_core_contrastverdict.moc"
