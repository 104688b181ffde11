/*
 * Checks, through Qt Test, how JSON text becomes a J, how the readers answer for values of the
 * wrong kind, when two values are equal, and when a value has an encoded form. The tests with a
 * _data twin run once for each row of its table: the twin declares typed columns and QFETCH reads
 * them back by name, so column names and types must agree on both sides. Decoding and encoding are
 * checked against each other by round trips. No state is shared between the tests, so their order
 * does not matter.
 */
#include "model/j.h"

#include <QTest>

#include <cmath>
#include <limits>

// QVariant must know J, because addColumn<J> and QFETCH(J, ...) carry the test values in variants.
Q_DECLARE_METATYPE(J)

class JTest : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void intValue_data();
    void intValue();
    void readersAreTotal();
    void keyedAccess();
    void equality_data();
    void equality();
    void encode();
    void nonFiniteNumbersDoNotEncode_data();
    void nonFiniteNumbersDoNotEncode();
};

void JTest::decode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("reencoded");

    // The kind travels as an int because the column is declared int; decode() casts the actual
    // kind the same way before comparing.
    const auto ok = [](const char *name, const QByteArray &text, J::Kind kind, const QByteArray &reencoded) {
        QTest::newRow(name) << text << true << int(kind) << reencoded;
    };
    // Each row has to fill all the columns, so -1 and the empty array are fillers. decode()
    // returns before it compares them.
    const auto fails = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << false << -1 << QByteArray();
    };
    ok("true is a bool", "true", J::Kind::Bool, "true");
    // White space around the value is accepted on input and absent from the re-encoded text.
    ok("false is a bool", " false ", J::Kind::Bool, "false");
    ok("1 is a number", "1", J::Kind::Number, "1");
    ok("0 is a number", "0", J::Kind::Number, "0");
    ok("a digit in quotes stays a string", "\"1\"", J::Kind::String, "\"1\"");
    ok("null", "null", J::Kind::Null, "null");
    // -2.5e1 is -2.5 times 10, and the whole result is written as -25 with neither exponent nor
    // fraction.
    ok("fraction", "-2.5e1", J::Kind::Number, "-25");
    ok("array", "[1, \"a\", null]", J::Kind::Array, "[1,\"a\",null]");
    ok("object", "{\"a\": {\"b\": [true]}}", J::Kind::Object, "{\"a\":{\"b\":[true]}}");
    ok("non-ASCII text", "\"\xe5\xa5\x8e\"", J::Kind::String, "\"\xe5\xa5\x8e\"");
    fails("empty input", "");
    fails("white space only", "  ");
    // The four bytes are quote, a, 0xff and quote. The byte 0xff never occurs in UTF-8, so the
    // text must be refused rather than repaired with a replacement character.
    fails("invalid UTF-8 in a string", QByteArray("\"a\xff\"", 4));
    fails("trailing garbage", "1 2");
    // Put inside one pair of brackets this reads [1],[2], which is balanced but still two values.
    // The row would catch a decoder that wraps bare values in an array and does not check what
    // comes back.
    fails("second value after the first", "1],[2");
    fails("trailing comma", "[1,]");
    fails("bare word", "nul");
    // The largest double is about 1.8e308, so the number is an error instead of turning into
    // infinity.
    fails("number too large for a double", "1e400");
    fails("unterminated object", "{\"a\":");
}

void JTest::decode()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, decodes);
    QFETCH(int, kind);
    QFETCH(QByteArray, reencoded);

    QString error;
    const std::optional<J> value = J::decode(text, &error);
    // This comparison comes before any use of the value: a failing QCOMPARE leaves the function,
    // so the dereferences below are reached only with a value present.
    QCOMPARE(value.has_value(), decodes);
    if (!decodes) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(int(value->kind()), kind);
    // The fallback text is not valid JSON and matches no row, so a value that fails to encode
    // shows up as a mismatch.
    QCOMPARE(value->encode().value_or("<none>"), reencoded);
}

void JTest::intValue_data()
{
    QTest::addColumn<J>("value");
    QTest::addColumn<qint64>("expected");

    // Fractions are cut toward zero, not rounded or floored: 2.99 gives 2, and the next row turns
    // -3.9 into -3 where flooring would give -4.
    QTest::newRow("2.99 truncates") << J(2.99) << qint64(2);
    QTest::newRow("-3.9 truncates toward zero") << J(-3.9) << qint64(-3);
    QTest::newRow("-0.5 is 0") << J(-0.5) << qint64(0);
    QTest::newRow("string of digits") << J("12") << qint64(0);
    QTest::newRow("true") << J(true) << qint64(0);
    QTest::newRow("null") << J() << qint64(0);
    // Up to 2^53 a double holds all whole numbers exactly, so no digit may be lost here.
    QTest::newRow("2^53") << J(9007199254740992.0) << qint64(9007199254740992);
    QTest::newRow("1e300 clamps") << J(1e300) << std::numeric_limits<qint64>::max();
    QTest::newRow("-1e300 clamps") << J(-1e300) << std::numeric_limits<qint64>::min();
    // 2^63 is one more than the largest qint64, 9223372036854775807. Casting such a double is
    // undefined in C++, so the range has to be tested before the conversion. -2^63 below still
    // fits exactly.
    QTest::newRow("2^63 clamps") << J(9223372036854775808.0) << std::numeric_limits<qint64>::max();
    QTest::newRow("-2^63 is exact") << J(-9223372036854775808.0) << std::numeric_limits<qint64>::min();
    // NaN compares false with both limits, so clamping alone does not catch it; the expected
    // answer is 0.
    QTest::newRow("NaN") << J(std::nan("")) << qint64(0);
    QTest::newRow("infinity") << J(std::numeric_limits<double>::infinity()) << std::numeric_limits<qint64>::max();
}

void JTest::intValue()
{
    QFETCH(J, value);
    QFETCH(qint64, expected);
    QCOMPARE(value.intValue(), expected);
}

// A reader asked for another kind gives its empty value, not a conversion: the number 1 is not
// true, and the string "5" is not 5.0.
void JTest::readersAreTotal()
{
    QCOMPARE(J(1).boolValue(), false);
    QCOMPARE(J(5).text(), QString());
    QCOMPARE(J("5").doubleValue(), 0.0);
    QCOMPARE(J(J::Object{{"a", J(1)}}).arrayValue().size(), 0);
    QCOMPARE(J(J::Array{J(1)}).objectValue().size(), 0);
    // An empty list must still give an array, not null, so the kind is checked as well as the
    // size.
    QCOMPARE(J::strings({}).kind(), J::Kind::Array);
    QCOMPARE(J::strings({}).arrayValue().size(), 0);
    QCOMPARE(J::strings({"a", "b"}), J(J::Array{J("a"), J("b")}));

    // A numeric id is not turned into text; the string "42" on the next line is returned as it
    // stands.
    QCOMPARE(J(J::Object{{"id", J(42)}}).idText(), QString());
    QCOMPARE(J(J::Object{{"id", J("42")}}).idText(), QStringLiteral("42"));
    QCOMPARE(J(J::Array{J("word")}).wordText(), QString());
    QCOMPARE(J(J::Object{{"word", J("apple")}}).wordText(), QStringLiteral("apple"));
}

void JTest::keyedAccess()
{
    const J reply = J(J::Object{{"error", J(J::Object{{"code", J("timeout")}})}, {"gone", J()}});
    QCOMPARE(reply["error"]["code"].text(), QStringLiteral("timeout"));
    // The key "result" is absent, so the first lookup gives null and the second is applied to that
    // null. Chains of keys therefore need no check between the steps.
    QVERIFY(reply["result"]["code"].isNull());
    QVERIFY(reply["missing"].isNull());
    QVERIFY(reply["gone"].isNull());
    // The subscript gives null both for a missing key and for one that holds null; contains() is
    // what tells the two apart.
    QVERIFY(reply.contains(u"gone"));
    QVERIFY(!reply.contains(u"missing"));
    QVERIFY(J(J::Array{J(1)})["a"].isNull());
    QVERIFY(J("text")["a"].isNull());
    QVERIFY(J()["a"].isNull());
    QCOMPARE(J(J::Object{{"total", J("7")}})["total"].intValue(), qint64(0));
}

void JTest::equality_data()
{
    QTest::addColumn<J>("a");
    QTest::addColumn<J>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("1 and 1.0") << J(1) << J(1.0) << true;
    QTest::newRow("1 and true") << J(1) << J(true) << false;
    QTest::newRow("\"1\" and 1") << J("1") << J(1) << false;
    QTest::newRow("null and null") << J() << J(nullptr) << true;
    QTest::newRow("null and false") << J() << J(false) << false;
    // The first text has four code units, ending in U+00E9; the second has five, ending in e and
    // the combining accent U+0301. Comparing the code units alone would call them different.
    QTest::newRow("canonically equivalent text") << J(QStringLiteral("caf\u00e9")) << J(QStringLiteral("cafe\u0301")) << true;
    QTest::newRow("different text") << J("a") << J("A") << false;
    QTest::newRow("[1,2] and [2,1]") << J(J::Array{J(1), J(2)}) << J(J::Array{J(2), J(1)}) << false;
    QTest::newRow("[1] and [1,1]") << J(J::Array{J(1)}) << J(J::Array{J(1), J(1)}) << false;
    QTest::newRow("member order") << *J::decode(R"({"a":1,"b":[true]})") << *J::decode(R"({"b":[true],"a":1})") << true;
    // Reading "b" gives null on both sides, yet the objects differ, because one has the member and
    // the other does not.
    QTest::newRow("extra member") << *J::decode(R"({"a":1})") << *J::decode(R"({"a":1,"b":null})") << false;
    QTest::newRow("nested numbers") << *J::decode(R"({"a":[1]})") << *J::decode(R"({"a":[1.0]})") << true;
}

void JTest::equality()
{
    QFETCH(J, a);
    QFETCH(J, b);
    QFETCH(bool, equal);
    // Both orders are compared so that equality stays symmetric, which matters most for the rows
    // where one object has an extra member.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void JTest::encode()
{
    QCOMPARE(J(160).encode().value_or("<none>"), QByteArray("160"));
    QCOMPARE(J(160.0).encode().value_or("<none>"), QByteArray("160"));

    const J text(QStringLiteral("line one\nline two"));
    const QByteArray encoded = text.encode().value_or("<none>");
    // The line break inside the string must leave as an escape, since a raw one would split the
    // encoded text into two lines.
    QVERIFY(!encoded.contains('\n'));
    // If decoding failed, the fallback would be a null J, which does not equal the text, so the
    // failure is still seen.
    QCOMPARE(J::decode(encoded).value_or(J()), text);

    // A whole request: compact, no line break, reads back equal.
    const J request = J(J::Object{{"id", J("A")}, {"params", J(J::Object{{"limit", J(160)}, {"word", J("a\nb")}})}});
    const QByteArray line = request.encode().value_or("<none>");
    QVERIFY(!line.contains('\n'));
    // None of the strings in the request holds a space, so a space found here could come only from
    // the formatting.
    QVERIFY(!line.contains(' '));
    QVERIFY(line.contains("\"limit\":160"));
    QCOMPARE(J::decode(line).value_or(J()), request);
}

void JTest::nonFiniteNumbersDoNotEncode_data()
{
    QTest::addColumn<J>("value");
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN") << J(nan);
    QTest::newRow("infinity") << J(inf);
    // JSON has no form for infinity or NaN, so one such number inside a container must leave the
    // whole value without an encoding, even when the members before it are fine.
    QTest::newRow("minus infinity in an array") << J(J::Array{J(1), J(-inf)});
    QTest::newRow("NaN deep in an object") << J(J::Object{{"a", J(J::Array{J(J::Object{{"b", J(nan)}})})}});
}

void JTest::nonFiniteNumbersDoNotEncode()
{
    QFETCH(J, value);
    QVERIFY(!value.encode().has_value());
}

QTEST_GUILESS_MAIN(JTest)
#include "tst_j.moc"
