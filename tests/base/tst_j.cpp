/*
 * Exercises J as a strict JSON codec and value type: what text decodes, which bytes a value
 * encodes to, what the readers return for the wrong kind, and when two values are equal. Tables of
 * fixed cases pin the grammar, UTF-8, number and nesting rules, usually by decoding and then
 * comparing the encoded bytes. Loops then move awkward bytes through every nearby offset and build
 * very long, wide or deep input. The last two tests feed seeded random values from Generator,
 * whole or with one byte altered, to both J and the Qt-based qtDecode and qtEncode, and require
 * the two to agree. The tests share no state, so each can run alone.
 */
#include "base/j.h"
#include "qtjsonreference.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The data tables hold J values in their columns, and those pass through Qt's metatype system. The
// declaration has to stand outside the unnamed namespace and before the first addColumn<J>.
Q_DECLARE_METATYPE(J)

namespace {

// Draws random J values from a seeded generator, so a failing iteration comes back on the next run
// of the same build. Adding, removing or reordering a draw changes every value after it.
class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    // Kinds 4 and 5 are the containers, and they can be drawn only while depth is above zero. At
    // depth 0 the bound is 4, which leaves scalars alone and ends the recursion; value(4) thus
    // nests at most four containers, far below the limit of 512.
    J value(int depth)
    {
        const int kind = int(m_random.bounded(depth > 0 ? 6 : 4));
        switch (kind) {
        case 0:
            // Null takes half of this case, and true and false a quarter each.
            return m_random.bounded(2) ? J() : J(bool(m_random.bounded(2)));
        case 1:
            return number();
        case 2:
        case 3:
            return J(text());
        case 4: {
            J::Array items;
            // The count is drawn once, from 0 to 4, so empty arrays turn up as well.
            for (int i = int(m_random.bounded(5)); i > 0; --i)
                items.append(value(depth - 1));
            return J(std::move(items));
        }
        default: {
            J::Object members;
            // Names are random too and may be empty or repeat, so an object can end up with fewer
            // members than were drawn.
            for (int i = int(m_random.bounded(5)); i > 0; --i)
                members.insert(text(), value(depth - 1));
            return J(std::move(members));
        }
        }
    }

private:
    // Yields finite numbers only, because the callers require every generated value to encode. The
    // four cases are equally likely: small integers, large whole numbers, short decimals and
    // arbitrary bit patterns.
    J number()
    {
        switch (m_random.bounded(4)) {
        case 0:
            // 0 to 2000 shifted down by 1000 gives -1000 to 1000.
            return J(qint64(m_random.bounded(2001)) - 1000);
        case 1:
            // The shift leaves 54 bits, one more than a double's precision, so the values reach
            // both sides of 2^53, where whole numbers begin to be rounded.
            return J(double(qint64(m_random.generate64() >> 10)) * (m_random.bounded(2) ? 1 : -1));
        case 2:
            // 0 to 99999 divided by 1000 gives 0 to 99.999, with at most three decimals before
            // rounding to a double.
            return J(double(m_random.bounded(100000)) / 1000.0);
        default: {
            // Any finite double, from its bits.
            for (;;) {
                const quint64 bits = m_random.generate64();
                double number;
                // Copying the bytes is the defined way to view them as a double; reading through a
                // cast pointer would break the aliasing rules.
                std::memcpy(&number, &bits, sizeof number);
                // Only patterns whose exponent bits are all ones are infinity or NaN, 1 in 2048,
                // so a second draw is rare.
                if (std::isfinite(number))
                    return J(number);
            }
        }
        }
    }

    // Builds 0 to 11 characters. None is a lone surrogate: that would be written as U+FFFD and not
    // read back equal, failing the round trips.
    QString text()
    {
        // Mixes characters that must be escaped with ones that take two, three and four bytes in
        // UTF-8. Keep surrogate code points out of this list.
        static const char32_t samples[] = {U'a', U'Z', U'0', U' ', U'"', U'\\', U'/', U'\n', U'\t', 0x01, 0x1f, 0x7f,
                                           0xe9, 0x2028, 0x2029, 0x5947, 0x8587, 0xfeff, 0xfffd, 0x1f600, 0x10ffff};
        QString text;
        for (int i = int(m_random.bounded(12)); i > 0; --i) {
            // Two times in three the character is printable ASCII, 0x20 to 0x7e; otherwise it is
            // one of the samples.
            const char32_t c = m_random.bounded(3) ? char32_t(0x20 + m_random.bounded(0x5f))
                                                    : samples[m_random.bounded(int(std::size(samples)))];
            // A code point above 0xffff becomes two UTF-16 units here, so the string can be longer
            // than the number of characters drawn.
            text += QString::fromUcs4(&c, 1);
        }
        return text;
    }

    QRandomGenerator m_random;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is no test
// itself: it fills the table for the slot of the same name without the suffix, which then runs
// once per row.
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
    void encodeForms_data();
    void encodeForms();
    void nestingLimit();
    void encodeNestingLimit();
    void decodeErrors_data();
    void decodeErrors();
    void valueLimit();
    void canonicallyEquivalentKeys();
    void stringsAtEveryOffset_data();
    void stringsAtEveryOffset();
    void longMixedString();
    void agreesWithQtOnGeneratedValues();
    void acceptsWhatQtAccepts();
};

// Each row gives a text, whether it decodes, the kind of the result and the exact bytes it must
// encode back to. That last column also pins the normal form: no white space, members in name
// order, numbers rewritten.
void JTest::decode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("reencoded");

    // The values must be streamed in the order of the columns above. The kind travels as an int,
    // so the column needs no metatype for the enum.
    const auto ok = [](const char *name, const QByteArray &text, J::Kind kind, const QByteArray &reencoded) {
        QTest::newRow(name) << text << true << int(kind) << reencoded;
    };
    // The -1 and the empty bytes only fill the columns; decode() returns before looking at them.
    const auto fails = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << false << -1 << QByteArray();
    };
    ok("true is a bool", "true", J::Kind::Bool, "true");
    ok("false is a bool", " false ", J::Kind::Bool, "false");
    ok("1 is a number", "1", J::Kind::Number, "1");
    ok("0 is a number", "0", J::Kind::Number, "0");
    ok("a digit in quotes stays a string", "\"1\"", J::Kind::String, "\"1\"");
    ok("null", "null", J::Kind::Null, "null");
    ok("fraction", "-2.5e1", J::Kind::Number, "-25");
    ok("array", "[1, \"a\", null]", J::Kind::Array, "[1,\"a\",null]");
    ok("object", "{\"a\": {\"b\": [true]}}", J::Kind::Object, "{\"a\":{\"b\":[true]}}");
    ok("non-ASCII text", "\"\xe5\xa5\x8e\"", J::Kind::String, "\"\xe5\xa5\x8e\"");
    fails("empty input", "");
    fails("white space only", "  ");
    fails("invalid UTF-8 in a string", QByteArray("\"a\xff\"", 4));
    fails("trailing garbage", "1 2");
    fails("second value after the first", "1],[2");
    fails("trailing comma", "[1,]");
    fails("bare word", "nul");
    fails("number too large for a double", "1e400");
    fails("unterminated object", "{\"a\":");

    // The grammar, strictly.
    ok("white space around", "\t\r\n 1 \n", J::Kind::Number, "1");
    ok("minus zero", "-0", J::Kind::Number, "-0");
    ok("exponent with sign", "1E+2", J::Kind::Number, "100");
    // Repeating a name replaces the value and adds no second member: a is 2 and appears once.
    ok("duplicate keys: the last wins", R"({"a":1,"b":0,"a":2})", J::Kind::Object, R"({"a":2,"b":0})");
    ok("duplicate keys in a row", R"({"a":1,"a":2})", J::Kind::Object, R"({"a":2})");
    // Both names have the same length and the same ends and differ only in their second letter, so
    // a comparison that skipped the middle would merge them. The second object arrives in reverse
    // and comes out sorted by name.
    ok("names alike at the ends and in the middle", R"([{"abcde":1,"axcde":2},{"axcde":3,"abcde":4}])",
       J::Kind::Array, R"([{"abcde":1,"axcde":2},{"abcde":4,"axcde":3}])");
    ok("empty containers", R"([{},[],""])", J::Kind::Array, R"([{},[],""])");
    fails("leading zero", "01");
    fails("leading zero after minus", "[-01]");
    fails("plus sign", "+1");
    fails("fraction without digits", "1.");
    fails("fraction without integer", ".5");
    fails("exponent without digits", "1e");
    fails("NaN", "NaN");
    fails("Infinity", "[-Infinity]");
    fails("comment", "/* a */ 1");
    fails("trailing comma in an object", R"({"a":1,})");
    fails("single quotes", "'a'");
    fails("unquoted key", "{a:1}");
    fails("missing colon", R"({"a" 1})");
    fails("missing comma", "[1 2]");
    // JSON counts only space, tab, line feed and carriage return as white space, so a test like
    // isspace() would accept too much.
    fails("form feed is not white space", "\f1");
    fails("raw tab in a string", "\"a\tb\"");
    fails("raw line feed in a string", "\"a\nb\"");
    fails("unterminated string", "\"abc");
    fails("unknown escape", R"("\x41")");
    fails("short unicode escape", R"("\u12")");

    // UTF-8, strictly: every malformed or non-shortest form fails.
    ok("four-byte character", "\"\xf0\x9f\x98\x80\"", J::Kind::String, "\"\xf0\x9f\x98\x80\"");
    ok("highest code point", "\"\xf4\x8f\xbf\xbf\"", J::Kind::String, "\"\xf4\x8f\xbf\xbf\"");
    // C0 AF carries the bits of 0x2F, a slash that fits in one byte. Accepting the longer form
    // would give one character several spellings.
    fails("overlong slash", "\"\xc0\xaf\"");
    fails("overlong three-byte form", "\"\xe0\x80\xaf\"");
    fails("overlong four-byte form", "\"\xf0\x80\x80\xaf\"");
    // ED A0 80 works out to U+D800, which UTF-8 may not encode.
    fails("encoded surrogate", "\"\xed\xa0\x80\"");
    // F4 90 80 80 works out to 0x110000, one past the highest code point, which the F4 8F BF BF
    // row accepts.
    fails("beyond U+10FFFF", "\"\xf4\x90\x80\x80\"");
    fails("lead byte F5", "\"\xf5\x80\x80\x80\"");
    fails("stray continuation byte", "\"\x80\"");
    fails("truncated sequence", "\"\xe5\xa5\"");
    // Checks that bytes are still validated once a string has contained an escape.
    fails("invalid UTF-8 after an escape", "\"\\n\xff\"");
    fails("invalid UTF-8 in a key", "{\"\xc3\":1}");

    // Escapes: pairs join; a lone surrogate is no character and reads as
    // U+FFFD (Qt would keep it, and could not write it back as UTF-8).
    ok("escaped e acute", R"("\u00e9")", J::Kind::String, "\"\xc3\xa9\"");
    ok("escaped surrogate pair", R"("\ud83d\uDE00")", J::Kind::String, "\"\xf0\x9f\x98\x80\"");
    // The expected literal is split because a hex escape takes every hex digit that follows:
    // joined, \xbd and b would read as the single escape \xbdb.
    ok("lone high surrogate", R"("a\ud83db")", J::Kind::String, "\"a\xef\xbf\xbd" "b\"");
    ok("lone low surrogate", R"("\ude00")", J::Kind::String, "\"\xef\xbf\xbd\"");
    // Only the surrogate is replaced. The escape after it must still be read in its own right, not
    // swallowed as the missing half of a pair.
    ok("high surrogate before another escape", R"("\ud83d\n")", J::Kind::String, "\"\xef\xbf\xbd\\n\"");
    // An escaped NUL is an ordinary character and does not end the string. The slash comes back
    // without its backslash, since encoding does not escape it.
    ok("escaped NUL and slash", R"("\u0000\/")", J::Kind::String, R"("\u0000/")");
    ok("every short escape", R"("\"\\\b\f\n\r\t")", J::Kind::String, R"("\"\\\b\f\n\r\t")");

    // Numbers: beyond a double fails; below its smallest step is zero.
    fails("negative number too large", "-1e400");
    // The exponent 300 is in range by itself; with ten digits in front the value is about
    // 1.23e309, over the limit of about 1.8e308.
    fails("long mantissa too large", "[1234567890e300]");
    // Fifteen digits times 10^294 make 1.79769313486231e308, just below the largest double, so
    // this must not be refused as too large.
    ok("largest double's neighbourhood", "179769313486231e294", J::Kind::Number, "1.79769313486231e+308");
    ok("number too small for a double", "1e-400", J::Kind::Number, "0");
    // The value is -1e-326, below the smallest step of about 5e-324. It rounds to zero but keeps
    // its sign.
    ok("fraction too small for a double", "-0.000001e-320", J::Kind::Number, "-0");
    ok("smallest subnormal", "5e-324", J::Kind::Number, "5e-324");
    // 2^53 + 1 lies halfway between two doubles, 9007199254740992 and 9007199254740994, and the
    // tie goes to the one with the even mantissa.
    ok("2^53 + 1 loses precision", "9007199254740993", J::Kind::Number, "9007199254740992");
    ok("thirty digits", "123456789012345678901234567890", J::Kind::Number, "1.2345678901234568e+29");
    ok("fifteen digits exactly", "-999999999999999", J::Kind::Number, "-999999999999999");
    ok("decimal fraction", "0.1", J::Kind::Number, "0.1");
}

void JTest::decode()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, decodes);
    QFETCH(int, kind);
    QFETCH(QByteArray, reencoded);

    QString error;
    const std::optional<J> value = J::decode(text, &error);
    QCOMPARE(value.has_value(), decodes);
    // A refused text must also explain itself, so an empty error message fails the row.
    if (!decodes) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(int(value->kind()), kind);
    QCOMPARE(value->encode().value_or("<none>"), reencoded);
}

// Conversion truncates toward zero, clamps what lies outside the range of qint64 and gives 0 for
// NaN and for every kind but numbers.
void JTest::intValue_data()
{
    QTest::addColumn<J>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("2.99 truncates") << J(2.99) << qint64(2);
    QTest::newRow("-3.9 truncates toward zero") << J(-3.9) << qint64(-3);
    QTest::newRow("-0.5 is 0") << J(-0.5) << qint64(0);
    QTest::newRow("string of digits") << J("12") << qint64(0);
    QTest::newRow("true") << J(true) << qint64(0);
    QTest::newRow("null") << J() << qint64(0);
    QTest::newRow("2^53") << J(9007199254740992.0) << qint64(9007199254740992);
    QTest::newRow("1e300 clamps") << J(1e300) << std::numeric_limits<qint64>::max();
    QTest::newRow("-1e300 clamps") << J(-1e300) << std::numeric_limits<qint64>::min();
    // The largest qint64, 2^63 - 1, has no exact double; the nearest is 2^63, already out of
    // range. Converting that directly is undefined in C++, so the clamp has to catch this very
    // value.
    QTest::newRow("2^63 clamps") << J(9223372036854775808.0) << std::numeric_limits<qint64>::max();
    QTest::newRow("-2^63 is exact") << J(-9223372036854775808.0) << std::numeric_limits<qint64>::min();
    QTest::newRow("NaN") << J(std::nan("")) << qint64(0);
    QTest::newRow("infinity") << J(std::numeric_limits<double>::infinity()) << std::numeric_limits<qint64>::max();
}

void JTest::intValue()
{
    QFETCH(J, value);
    QFETCH(qint64, expected);
    QCOMPARE(value.intValue(), expected);
}

// A reader asked for a kind the value does not have returns the empty value of its type and
// converts nothing: a number has no text, and the string "5" is not the number 5.
void JTest::readersAreTotal()
{
    QCOMPARE(J(1).boolValue(), false);
    QCOMPARE(J(5).text(), QString());
    QCOMPARE(J("5").doubleValue(), 0.0);
    QCOMPARE(J(J::Object{{"a", J(1)}}).arrayValue().size(), 0);
    QCOMPARE(J(J::Array{J(1)}).objectValue().size(), 0);
    QCOMPARE(J::strings({}).kind(), J::Kind::Array);
    QCOMPARE(J::strings({}).arrayValue().size(), 0);
    QCOMPARE(J::strings({"a", "b"}), J(J::Array{J("a"), J("b")}));
    QCOMPARE(J::strings({"a", "b"}).texts(), QStringList({"a", "b"}));
    // texts() keeps one entry per item, empty where the item is no string, so positions still
    // match the array.
    QCOMPARE(J(J::Array{J("a"), J(1), J()}).texts(), QStringList({"a", "", ""}));
    QCOMPARE(J("a").texts(), QStringList());

    // idText() reads the member "id" only when it is a string; the number 42 gives an empty text.
    QCOMPARE(J(J::Object{{"id", J(42)}}).idText(), QString());
    QCOMPARE(J(J::Object{{"id", J("42")}}).idText(), QStringLiteral("42"));
    QCOMPARE(J(J::Array{J("word")}).wordText(), QString());
    QCOMPARE(J(J::Object{{"word", J("apple")}}).wordText(), QStringLiteral("apple"));
}

void JTest::keyedAccess()
{
    const J reply = J(J::Object{{"error", J(J::Object{{"code", J("timeout")}})}, {"gone", J()}});
    QCOMPARE(reply["error"]["code"].text(), QStringLiteral("timeout"));
    // A name that is not found yields a null value, which can be indexed again, so a chain of
    // lookups needs no checks on the way.
    QVERIFY(reply["result"]["code"].isNull());
    QVERIFY(reply["missing"].isNull());
    QVERIFY(reply["gone"].isNull());
    // Indexing gives null both for a member that holds null and for one that is absent; only
    // contains() tells them apart.
    QVERIFY(reply.contains(u"gone"));
    QVERIFY(!reply.contains(u"missing"));
    QVERIFY(J(J::Array{J(1)})["a"].isNull());
    QVERIFY(J("text")["a"].isNull());
    QVERIFY(J()["a"].isNull());
    QCOMPARE(J(J::Object{{"total", J("7")}})["total"].intValue(), qint64(0));
    // Names read by literal: non-ASCII and long ones too.
    QCOMPARE(J(J::Object{{QStringLiteral("释义"), J(1)}})["释义"].intValue(), qint64(1));
    const QByteArray longName(100, 'n');
    QCOMPARE(J(J::Object{{QString::fromLatin1(longName), J(2)}})[longName.constData()].intValue(), qint64(2));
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
    // One side holds a single accented letter, the other a plain e followed by a combining accent.
    // They count as the same text although their code units differ.
    QTest::newRow("canonically equivalent text") << J(QStringLiteral("caf\u00e9")) << J(QStringLiteral("cafe\u0301")) << true;
    QTest::newRow("different text") << J("a") << J("A") << false;
    QTest::newRow("[1,2] and [2,1]") << J(J::Array{J(1), J(2)}) << J(J::Array{J(2), J(1)}) << false;
    QTest::newRow("[1] and [1,1]") << J(J::Array{J(1)}) << J(J::Array{J(1), J(1)}) << false;
    QTest::newRow("member order") << *J::decode(R"({"a":1,"b":[true]})") << *J::decode(R"({"b":[true],"a":1})") << true;
    // A member holding null still counts as a member, so the two objects differ.
    QTest::newRow("extra member") << *J::decode(R"({"a":1})") << *J::decode(R"({"a":1,"b":null})") << false;
    QTest::newRow("nested numbers") << *J::decode(R"({"a":[1]})") << *J::decode(R"({"a":[1.0]})") << true;
}

void JTest::equality()
{
    QFETCH(J, a);
    QFETCH(J, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // Asked both ways round, so that equality cannot depend on which side is on the left.
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void JTest::encode()
{
    QCOMPARE(J(160).encode().value_or("<none>"), QByteArray("160"));
    QCOMPARE(J(160.0).encode().value_or("<none>"), QByteArray("160"));

    const J text(QStringLiteral("line one\nline two"));
    const QByteArray encoded = text.encode().value_or("<none>");
    QVERIFY(!encoded.contains('\n'));
    // A failed decode turns into null here, which cannot equal the text and so fails the
    // comparison.
    QCOMPARE(J::decode(encoded).value_or(J()), text);

    // A whole request: compact, no line break, reads back equal.
    const J request = J(J::Object{{"id", J("A")}, {"params", J(J::Object{{"limit", J(160)}, {"word", J("a\nb")}})}});
    const QByteArray line = request.encode().value_or("<none>");
    QVERIFY(!line.contains('\n'));
    // This holds only because no name or string in the request contains a space.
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
    // One number that JSON cannot express makes the whole value refuse to encode, wherever it
    // sits; it is neither dropped nor written as null.
    QTest::newRow("minus infinity in an array") << J(J::Array{J(1), J(-inf)});
    QTest::newRow("NaN deep in an object") << J(J::Object{{"a", J(J::Array{J(J::Object{{"b", J(nan)}})})}});
}

void JTest::nonFiniteNumbersDoNotEncode()
{
    QFETCH(J, value);
    QVERIFY(!value.encode().has_value());
}

void JTest::encodeForms_data()
{
    QTest::addColumn<J>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("-160.0") << J(-160.0) << QByteArray("-160");
    QTest::newRow("minus zero") << J(-0.0) << QByteArray("-0");
    QTest::newRow("minus zero in an array") << J(J::Array{J(-0.0), J(0.0)}) << QByteArray("[-0,0]");
    QTest::newRow("half") << J(0.5) << QByteArray("0.5");
    QTest::newRow("2^53 - 1") << J(9007199254740991.0) << QByteArray("9007199254740991");
    // Beyond 2^53 neighbouring doubles are 2 apart, and this one is exact. It is still written as
    // plain digits, while 1e21 below takes an exponent.
    QTest::newRow("2^53 + 2") << J(9007199254740994.0) << QByteArray("9007199254740994");
    QTest::newRow("1e21") << J(1e21) << QByteArray("1e+21");
    QTest::newRow("1e-7") << J(1e-7) << QByteArray("1e-07");
    QTest::newRow("largest double") << J(std::numeric_limits<double>::max()) << QByteArray("1.7976931348623157e+308");
    QTest::newRow("quote, backslash, controls")
        << J(QStringLiteral("\"\\\b\f\n\r\t\x01\x1f\x7f")) << QByteArray(R"("\"\\\b\f\n\r\t\u0001\u001f)" "\x7f\"");
    // JSON allows these two characters unescaped, but the encoder escapes them, unlike the other
    // non-ASCII text in the rows below.
    QTest::newRow("line and paragraph separators") << J(QStringLiteral("a\u2028b\u2029")) << QByteArray(R"("a\u2028b\u2029")");
    QTest::newRow("CJK and astral") << J(QStringLiteral("奎\U0001F600")) << QByteArray("\"\xe5\xa5\x8e\xf0\x9f\x98\x80\"");
    QTest::newRow("lone surrogate") << J(QString(QChar(0xd800)) + u'x') << QByteArray("\"\xef\xbf\xbdx\"");
    QTest::newRow("object keys escaped") << J(J::Object{{QStringLiteral("a\nb"), J(1)}}) << QByteArray(R"({"a\nb":1})");
    // Each character grows to six bytes, so 300 characters become 1800 bytes plus the quotes;
    // output room guessed from the input's length would not do.
    QTest::newRow("long text of escapes")
        << J(QString(300, QChar(0x01))) << QByteArray("\"") + QByteArray("\\u0001").repeated(300) + QByteArray("\"");
}

void JTest::encodeForms()
{
    QFETCH(J, value);
    QFETCH(QByteArray, expected);
    const QByteArray encoded = value.encode().value_or("<none>");
    QCOMPARE(encoded, expected);
    // The cast matters where char is signed: a UTF-8 byte such as 0xe5 would be negative and fail
    // the comparison.
    for (const char c : encoded)
        QVERIFY2(uchar(c) >= 0x20, "a raw control character or line break in the text");
}

void JTest::nestingLimit()
{
    // nested(3) is "[[[]]]": well formed at every depth, so only the limit can refuse it.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    QVERIFY(J::decode(nested(512)).has_value());
    QVERIFY(!J::decode(nested(513)).has_value());
    QString error;
    // Far deeper than any stack would take by recursion.
    QVERIFY(!J::decode(QByteArray(1'000'000, '['), &error).has_value());
    QVERIFY(!error.isEmpty());
    QByteArray objects;
    // Objects count toward the same limit as arrays. The text is properly closed 513 times, so
    // depth is the only reason to refuse it.
    for (int i = 0; i < 513; ++i)
        objects += R"({"a":)";
    objects += "1" + QByteArray(513, '}');
    QVERIFY(!J::decode(objects).has_value());
}

// Encoding refuses what decoding would refuse, and fails rather than
// overflowing the stack however deep a value was built.
void JTest::encodeNestingLimit()
{
    // Wraps the number 1 in the given number of arrays. The number adds no level, which is why 512
    // arrays around it still encode.
    const auto arrays = [](int depth) {
        J value(1);
        for (int i = 0; i < depth; ++i)
            value = J(J::Array{value});
        return value;
    };
    const auto objects = [](int depth) {
        J value(1);
        for (int i = 0; i < depth; ++i)
            value = J(J::Object{{"a", value}});
        return value;
    };
    const std::optional<QByteArray> deepest = arrays(512).encode();
    QVERIFY(deepest.has_value());
    QCOMPARE(J::decode(*deepest).value_or(J()), arrays(512));
    QVERIFY(objects(512).encode().has_value());
    QVERIFY(!arrays(513).encode().has_value());
    QVERIFY(!objects(513).encode().has_value());
    QVERIFY(!J(J::Object{{"params", objects(601)}}).encode().has_value());
    // The value is built, refused and destroyed within this statement, so its destruction also has
    // to cope with 200,001 levels.
    QVERIFY(!arrays(200'001).encode().has_value());
}

void JTest::decodeErrors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qsizetype>("offset");

    using Kind = J::DecodeError::Kind;
    // Offsets count bytes from zero. The object takes bytes 0 to 9 and the space is byte 10, so
    // the error points at the x, byte 11.
    QTest::newRow("text after the value") << QByteArray(R"({"id":"a"} x)") << int(Kind::Syntax) << qsizetype(11);
    // When the text ends too early, the offset is its length, here 6.
    QTest::newRow("unterminated") << QByteArray(R"({"id":)") << int(Kind::Syntax) << qsizetype(6);
    QTest::newRow("invalid UTF-8") << QByteArray("[\"ab\xff\"]") << int(Kind::InvalidUtf8) << qsizetype(4);
    // The 513th bracket, at offset 512, is the first one over the limit.
    QTest::newRow("nested too deep") << QByteArray(513, '[') + QByteArray(513, ']') << int(Kind::TooDeep)
                                     << qsizetype(512);
    // With the limit of 1000 used below, the array is the first value and the nth zero stands at
    // offset 2n - 1. The 1000th zero is value 1001, at offset 1999.
    QTest::newRow("too many values") << "[" + QByteArray("0,").repeated(1000) + "0]" << int(Kind::TooManyValues)
                                     << qsizetype(1999);
}

void JTest::decodeErrors()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(qsizetype, offset);

    J::DecodeError error;
    // The limit of 1000 values is low enough for the last row and high enough that the nesting row
    // meets the depth limit first.
    QVERIFY(!J::decode(text, error, 1000).has_value());
    QCOMPARE(int(error.kind), kind);
    QCOMPARE(error.offset, offset);
    QVERIFY(error.message().endsWith(QStringLiteral("at offset %1").arg(offset)));
}

// Every scalar, array and object counts once, nested or not.
void JTest::valueLimit()
{
    J::DecodeError error;
    // The six are the outer object, the array, 1, the inner object, null and "d". Member names do
    // not count.
    const QByteArray text = R"({"a":[1,{"b":null}],"c":"d"})"; // 6 values
    QVERIFY(J::decode(text, error, 6).has_value());
    QVERIFY(!J::decode(text, error, 5).has_value());
    QCOMPARE(error.kind, J::DecodeError::Kind::TooManyValues);
    QVERIFY(J::decode("[]", error, 1).has_value());
    QVERIFY(!J::decode("1", error, 0).has_value());

    // Wide rather than deep: refused long before the end of the text.
    QByteArray wide = "[";
    // Every item adds two values, the array and its zero. The 1001st value is therefore the zero
    // of the 500th item, at offset 1998, which gives the bound of 2000 below.
    for (int i = 0; i < 100'000; ++i)
        wide += "[0],";
    wide += "[0]]";
    QVERIFY(J::decode(wide).has_value());
    QVERIFY(!J::decode(wide, error, 1000).has_value());
    QCOMPARE(error.kind, J::DecodeError::Kind::TooManyValues);
    QVERIFY(error.offset < 2000);
}

// Canonically equivalent strings are equal, so keys that are must name one
// member: keyed access, comparison and decoding agree.
void JTest::canonicallyEquivalentKeys()
{
    const QString composedName = QStringLiteral("caf\u00e9");
    const QString decomposedName = QStringLiteral("cafe\u0301");
    const J composed(J::Object{{composedName, J(1)}});
    const J decomposed(J::Object{{decomposedName, J(1)}});

    QCOMPARE(composed, decomposed);
    for (const J &value : {composed, decomposed}) {
        QCOMPARE(value[composedName].intValue(), qint64(1));
        QCOMPARE(value[decomposedName].intValue(), qint64(1));
        QVERIFY(value.contains(composedName));
        QVERIFY(value.contains(decomposedName));
        // Whichever spelling went in, the stored name is the composed one, and that is also what
        // gets encoded.
        QCOMPARE(value.objectValue().keys(), QStringList{composedName});
        QCOMPARE(value.encode().value_or("<none>"), QByteArray("{\"caf\xc3\xa9\":1}"));
    }
    // A singleton decomposition: the Kelvin sign is the letter K.
    QCOMPARE(J(J::Object{{QStringLiteral("\u212a"), J(2)}})["K"].intValue(), qint64(2));
    // Only equivalent spellings are merged; a letter without its accent remains a different name.
    QVERIFY(J(J::Object{{composedName, J(1)}}) != J(J::Object{{QStringLiteral("cafe"), J(1)}}));

    // As for any repeated name, the later member wins.
    const std::optional<J> decoded = J::decode("{\"cafe\xcc\x81\":1,\"caf\\u00e9\":2,\"x\":3}");
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->objectValue().size(), 2);
    QCOMPARE((*decoded)[decomposedName].intValue(), qint64(2));
    // The same pair the other way round, so it is the order in the text that decides and not the
    // spelling.
    const std::optional<J> reversed = J::decode("{\"caf\\u00e9\":2,\"cafe\xcc\x81\":1}");
    QCOMPARE((*reversed)[composedName].intValue(), qint64(1));
}

// Plain text runs are scanned many bytes at a time: whatever ends a run must
// be found at any offset from the string's start and from the text's end.
void JTest::stringsAtEveryOffset_data()
{
    QTest::addColumn<QByteArray>("special");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("expected");

    const auto ok = [](const char *name, const QByteArray &special, const QString &expected) {
        QTest::newRow(name) << special << true << expected;
    };
    const auto fails = [](const char *name, const QByteArray &special) {
        QTest::newRow(name) << special << false << QString();
    };
    ok("plain only", "", QString());
    ok("DEL is plain", "\x7f", QStringLiteral("\x7f"));
    ok("short escape", "\\n", QStringLiteral("\n"));
    ok("escaped quote", "\\\"", QStringLiteral("\""));
    ok("unicode escape", "\\u00e9", QStringLiteral("\u00e9"));
    ok("escaped surrogate pair", "\\ud83d\\ude00", QString::fromUtf8("\xf0\x9f\x98\x80"));
    ok("two-byte character", "\xc3\xa9", QStringLiteral("\u00e9"));
    ok("three-byte characters", "\xe5\xa5\x8e\xe8\x96\x87", QStringLiteral("\u594e\u8587"));
    ok("four-byte character", "\xf0\x9f\x98\x80", QString::fromUtf8("\xf0\x9f\x98\x80"));
    fails("control byte", "\x1f");
    // Built by count because a string literal would end at the NUL and give an empty array.
    fails("NUL byte", QByteArray(1, '\0'));
    fails("truncated sequence", "\xe5\xa5");
    fails("overlong form", "\xc0\xaf");
    fails("stray continuation byte", "\x80");
    fails("encoded surrogate", "\xed\xa0\x80");
}

void JTest::stringsAtEveryOffset()
{
    QFETCH(QByteArray, special);
    QFETCH(bool, decodes);
    QFETCH(QString, expected);

    // The lengths before and after run past 8, 16 and 32 bytes, with neighbours on either side, so
    // the special bytes fall at the start, at the end and across the edge of blocks of those
    // sizes.
    for (int before = 0; before <= 40; ++before) {
        for (int after : {0, 1, 7, 8, 9, 15, 16, 17, 33}) {
            const QByteArray content = QByteArray(before, 'a') + special + QByteArray(after, 'b');
            const QString text = QString(before, u'a') + expected + QString(after, u'b');
            const QByteArray asValue = "[\"" + content + "\"]";
            // The same content is tried as a member name as well, since names have to obey the
            // same rules as string values.
            const QByteArray asName = "{\"" + content + "\":1}";
            const std::optional<J> value = J::decode(asValue);
            const std::optional<J> name = J::decode(asName);
            QVERIFY2(value.has_value() == decodes, asValue.constData());
            QVERIFY2(name.has_value() == decodes, asName.constData());
            if (!decodes)
                continue;
            QCOMPARE(value->arrayValue().value(0).text(), text);
            // Names are stored composed, so this comparison relies on the table's expected texts
            // using composed letters.
            QCOMPARE(name->objectValue().firstKey(), text);
        }
    }
}

// Longer than a string's room on the stack, with every kind of piece.
void JTest::longMixedString()
{
    QByteArray line = "\"";
    QString expected;
    // Each round adds 21 bytes of JSON that decode to 11 UTF-16 units, the four-byte character
    // taking two. The whole is 63,002 bytes for 33,000 units, with switches between plain runs,
    // escapes and multi-byte characters throughout.
    for (int i = 0; i < 3000; ++i) {
        line += "word \\n\xe5\xa5\x8e\xf0\x9f\x98\x80\\u00e9 ";
        expected += QString::fromUtf8("word \n\xe5\xa5\x8e\xf0\x9f\x98\x80\xc3\xa9 ");
    }
    line += "\"";
    const std::optional<J> value = J::decode(line);
    QVERIFY(value.has_value());
    QCOMPARE(value->text(), expected);
}

// Generated values: what the codec writes, Qt reads as the same value, and
// what Qt writes, the codec reads as the same value.
void JTest::agreesWithQtOnGeneratedValues()
{
    Generator generator(20240601);
    for (int i = 0; i < 3000; ++i) {
        const J value = generator.value(4);
        const std::optional<QByteArray> ours = value.encode();
        QVERIFY(ours.has_value());
        QVERIFY2(!ours->contains('\n'), ours->constData());
        const std::optional<J> back = J::decode(*ours);
        QVERIFY2(back && *back == value, ours->constData());
        const std::optional<J> readByQt = qtDecode(*ours);
        QVERIFY2(readByQt && *readByQt == value, ours->constData());
        // If Qt's side fails to encode, the text is empty; decoding refuses that, so the failure
        // is reported two lines below.
        const QByteArray theirs = qtEncode(value).value_or(QByteArray());
        const std::optional<J> readByUs = J::decode(theirs);
        QVERIFY2(readByUs && *readByUs == value, theirs.constData());
    }
}

// Texts near valid ones (one byte changed, dropped or doubled): what the
// codec accepts, Qt accepts as the same value, and what Qt accepts, the codec
// accepts too, but for the forms where Qt is more lenient than the standard.
void JTest::acceptsWhatQtAccepts()
{
    static const char alphabet[] = "[]{}\",:.-+0123456789eEtrufalsn \\/u\n\t\x01\x80\xc3\xa9\xed\xf0";
    // Qt takes an unknown escape as the character itself, a raw control
    // character as it stands, and numbers like ".5" and "5."; and it refuses
    // a number too small for a double, which the codec reads as zero.
    static const QStringList laxInQt = {QStringLiteral("invalid escape"), QStringLiteral("unescaped control"),
                                       QStringLiteral("number without")};
    // Matches an exponent of at least three digits after the minus, such as e-400, anywhere in the
    // text.
    static const QRegularExpression tiny(QStringLiteral("e-[0-9]{3,}"));
    Generator generator(7);
    QRandomGenerator random(11);
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        // Generated values are finite and at most three containers deep, so encoding succeeds and
        // gives at least one byte. The random position is therefore always valid.
        QByteArray text = *generator.value(3).encode();
        const qsizetype at = qsizetype(random.bounded(int(text.size())));
        switch (random.bounded(3)) {
        case 0:
            // Subtracting 1 leaves out the literal's closing NUL. The byte drawn may equal the old
            // one, in which case the text stays valid.
            text[at] = alphabet[random.bounded(int(sizeof alphabet - 1))];
            break;
        case 1:
            text.remove(at, 1);
            break;
        default:
            text.insert(at, text[at]);
            break;
        }
        QString error;
        const std::optional<J> ours = J::decode(text, &error);
        const std::optional<J> theirs = qtDecode(text);
        // The altered text may hold control bytes or broken UTF-8; percent encoding keeps the
        // failure message readable.
        const QByteArray shown = text.toPercentEncoding();
        // If both accept, the values must match; if only one does, the difference must be one of
        // the known ones. A text that both refuse needs no check.
        if (ours && theirs) {
            QVERIFY2(*ours == *theirs, shown.constData());
            ++accepted;
        } else if (ours) {
            QVERIFY2(tiny.match(QString::fromUtf8(text)).hasMatch(), shown.constData());
        } else if (theirs) {
            const bool lax = std::any_of(laxInQt.begin(), laxInQt.end(),
                                         [&](const QString &reason) { return error.startsWith(reason); });
            QVERIFY2(lax, qPrintable(error + u' ' + QString::fromLatin1(shown)));
        }
    }
    // The mutations must exercise both sides.
    QVERIFY(accepted > 100);
}

// Supplies a main() that needs no display. The include after it brings in the meta-object code for
// JTest, which is required because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(JTest)
#include "tst_j.moc"
