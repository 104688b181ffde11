// "hover.pick": which recognised word the pointer rests on.

#include "core/hover/hoverpick.h"
#include "core/methodtable.h"

#include <QTest>

// Runs the hover.pick handler straight out of a MethodTable and checks the word and box it answers
// with. candidate() and params() build the JSON that goes in, and call() registers the hover
// methods, finds the handler and turns its reply back into a J. The pointer cases expect either an
// object for the chosen word or null, while badly formed parameters must end in a MethodError. J
// is made a metatype because the data-driven tests carry whole J values in their columns.
Q_DECLARE_METATYPE(J)

namespace {

J candidate(const QString &word, double confidence, QRectF box)
{
    return J(J::Object{{"word", word},
                       {"confidence", confidence},
                       {"method", "Vision"},
                       {"bounds", J::Object{{"x", box.x()}, {"y", box.y()}, {"width", box.width()}, {"height", box.height()}}}});
}

J call(const J &params)
{
    // A new table for each call, so nothing registered for one row reaches the next.
    MethodTable table;
    registerHoverMethods(table);
    return table.find(QStringLiteral("hover.pick"))->handler(params, CallContext{}).toJ();
}

J params(QPointF point, J::Array candidates)
{
    return J(J::Object{{"point", J::Object{{"x", point.x()}, {"y", point.y()}}}, {"candidates", J(std::move(candidates))}});
}

} // namespace

class HoverPickTest : public QObject
{
    Q_OBJECT

private slots:
    void picks_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<J>("candidates");
        QTest::addColumn<QString>("word");
        // The boxes span x 100 to 140 and 146 to 190, both y 100 to 116, which leaves a gap 6 wide
        // between them.
        const J line(J::Array{candidate("hello", 90, QRectF(100, 100, 40, 16)), candidate("world", 95, QRectF(146, 100, 44, 16))});
        QTest::newRow("inside the first") << QPointF(120, 108) << line << QStringLiteral("hello");
        QTest::newRow("inside the second") << QPointF(150, 108) << line << QStringLiteral("world");
        // x 144 is 4 past the first box's right edge at 140 but only 2 short of the second's left
        // edge at 146.
        QTest::newRow("in the gap, nearer the second") << QPointF(144, 108) << line << QStringLiteral("world");
        // y 120 is 4 below the boxes' bottom edge at 116.
        QTest::newRow("just below, within reach") << QPointF(120, 120) << line << QStringLiteral("hello");
        QTest::newRow("far from every word") << QPointF(400, 400) << line << QString();
        QTest::newRow("no candidates") << QPointF(120, 108) << J(J::Array{}) << QString();
        // Both boxes contain the pointer, so only their text can rule them out.
        QTest::newRow("non-words take no part")
            << QPointF(120, 108)
            << J(J::Array{candidate("你好", 99, QRectF(100, 100, 40, 16)), candidate("two words", 99, QRectF(100, 100, 40, 16))})
            << QString();
        // The usable candidate comes last, so the two bad ones must be passed over without ending
        // the search.
        QTest::newRow("malformed candidates are skipped")
            << QPointF(120, 108)
            << J(J::Array{J("text"), J(J::Object{{"word", "x"}}), candidate("hello", 90, QRectF(100, 100, 40, 16))})
            << QStringLiteral("hello");
    }
    void picks()
    {
        QFETCH(QPointF, point);
        QFETCH(J, candidates);
        QFETCH(QString, word);
        const J reply = call(params(point, candidates.arrayValue()));
        // An empty expected word stands for a null reply, not for an object with an empty word.
        if (word.isEmpty()) {
            QVERIFY(reply.isNull());
            return;
        }
        QCOMPARE(reply["word"].text(), word);
        QVERIFY(reply["bounds"]["width"].doubleValue() > 0);
    }

    void theChosenBoxComesBack()
    {
        // The half in 100.5 would be lost if the box were rounded to whole pixels on the way.
        const J reply = call(params(QPointF(120, 108), {candidate("hello", 90, QRectF(100.5, 100, 40, 16))}));
        QCOMPARE(reply["bounds"]["x"].doubleValue(), 100.5);
        QCOMPARE(reply["bounds"]["height"].doubleValue(), 16.0);
    }

    void badParamsAreErrors_data()
    {
        QTest::addColumn<J>("params");
        QTest::newRow("no point") << J(J::Object{{"candidates", J::Array{}}});
        QTest::newRow("point without y") << J(J::Object{{"point", J::Object{{"x", 1}}}, {"candidates", J::Array{}}});
        QTest::newRow("candidates not a list") << J(J::Object{{"point", J::Object{{"x", 1}, {"y", 1}}}, {"candidates", "a"}});
    }
    void badParamsAreErrors()
    {
        QFETCH(J, params);
        try {
            call(params);
            QFAIL("no error");
        } catch (const MethodError &error) {
            QCOMPARE(error.code(), QStringLiteral("invalid_params"));
        }
    }
};

QTEST_MAIN(HoverPickTest)
#include "tst_hoverpick.moc"
