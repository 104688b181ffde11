// The cleaning of a query before lookup: invisible and control characters
// from web pages go, full-width forms fold, Chinese keeps its own forms.

#include "base/querytext.h"

#include <QTest>

class TestQueryText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this table with cleansTheQuery by name and runs that slot once per row.
    void cleansTheQuery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::newRow("plain word") << "apple" << "apple";
        QTest::newRow("spaces around") << "  apple \n" << "apple";
        QTest::newRow("zero-width space") << "\u200bapple" << "apple";
        QTest::newRow("zero-width joiners inside") << "ap\u200cp\u200dle\u2060" << "apple";
        QTest::newRow("soft hyphen") << "ap\u00adple" << "apple";
        QTest::newRow("byte-order mark") << "\ufeffapple" << "apple";
        QTest::newRow("direction marks") << "\u200eapple\u200f" << "apple";
        QTest::newRow("control characters") << "app\u0007le\u0000" << "apple";
        // A tab between words becomes a space; dropping it like other control characters would
        // give "icecream".
        QTest::newRow("tab inside a phrase") << "ice\tcream" << "ice cream";
        QTest::newRow("full-width letters") << "ａｐｐｌｅ" << "apple";
        // Folding changes only the width: the capitals stay capitals.
        QTest::newRow("full-width capitals and digits") << "ＭＰ３" << "MP3";
        QTest::newRow("full-width punctuation") << "ｏ＇ｃｌｏｃｋ" << "o'clock";
        // U+3000 folds to a plain space between the words, while the one at the end is trimmed
        // away.
        QTest::newRow("ideographic space") << "ｂｉｇ　ａｐｐｌｅ　" << "big apple";
        QTest::newRow("no-break space") << "big\u00a0apple" << "big apple";
        QTest::newRow("accents kept") << "café" << "café";
        QTest::newRow("Chinese unchanged") << "苹果" << "苹果";
        QTest::newRow("Chinese keeps full-width punctuation") << "你好，世界！" << "你好，世界！";
        // One Chinese character anywhere turns folding off for the whole text, so the Latin
        // letters stay wide too.
        QTest::newRow("Chinese with English keeps full width") << "ａｐｐｌｅ 苹果" << "ａｐｐｌｅ 苹果";
        // The exemption for Chinese covers folding only; invisible characters still go.
        QTest::newRow("Chinese loses invisible characters") << "\u200b苹\u00ad果\ufeff" << "苹果";
        QTest::newRow("nothing but invisible characters") << "\u200b\u00ad\ufeff" << "";
    }
    void cleansTheQuery()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        // QCOMPARE leaves the slot on a mismatch, so the second pass runs only once the first
        // result is right.
        QCOMPARE(normalizedQuery(text), query);
        // Cleaning twice changes nothing more.
        QCOMPARE(normalizedQuery(query), query);
    }
};

QTEST_GUILESS_MAIN(TestQueryText)
#include "tst_querytext.moc"
