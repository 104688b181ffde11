// JsonText writes the same text J's encoder would for the same value, and
// always valid JSON, whatever bytes it is handed.

#include "base/j.h"
#include "base/jsontext.h"

#include <QTest>

#include <cmath>
#include <limits>

// Most expected strings come from J at run time, so these tests hold the two writers together;
// only the structure and not-finite tests pin literal text. Qt Test runs a slot once per row of
// the slot with the same name plus _data.
class JsonTextTest : public QObject
{
    Q_OBJECT

private slots:
    void stringsMatchJsEncoder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("apple pie");
        QTest::newRow("quotes and backslashes") << QStringLiteral(R"(say "hi" \ n)");
        QTest::newRow("ECDICT line break") << QStringLiteral("n. 苹果\\nv. 吃");
        // The letter after \x01 must not be a hex digit: a hex escape takes in every hex digit
        // that follows, and g ends it.
        QTest::newRow("control characters") << QString::fromUtf8("a\nb\tc\rd\be\ff\x01g\x1f");
        QTest::newRow("line and paragraph separators") << QString::fromUtf8("x\u2028y\u2029z");
        QTest::newRow("Chinese and IPA") << QString::fromUtf8("ˈæpl 苹果，家伙");
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("😀 𠀋");
        QTest::newRow("DEL and NBSP") << QString::fromUtf8("\x7f\u00a0");
    }
    void stringsMatchJsEncoder()
    {
        QFETCH(QString, text);
        JsonText fromUtf8;
        // Both overloads are checked against the same expected text: UTF-8 bytes here, UTF-16 text
        // below.
        fromUtf8.string(text.toUtf8());
        QCOMPARE(fromUtf8.take(), *J(text).encode());
        JsonText fromText;
        fromText.string(text);
        QCOMPARE(fromText.take(), *J(text).encode());
    }

    // Text is written by J's own UTF-16 writer, so even a lone surrogate
    // comes out as J writes it.
    void loneSurrogatesMatchJsEncoder()
    {
        // The x keeps the two halves apart; side by side they would form one valid pair.
        const QString text = QString(QChar(0xD800)) + u'x' + QChar(0xDC00);
        JsonText out;
        out.string(text);
        QCOMPARE(out.take(), *J(text).encode());
    }

    // Whatever the position of a character that needs care inside a long
    // plain run, it is written as J writes it.
    void specialCharactersAtEveryOffset()
    {
        for (const QString &special : {QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\n"),
                                      QString(QChar(0x1f)), QStringLiteral("é"), QStringLiteral("苹"),
                                      QString(QChar(0x7f)), QString(QChar(0x2028))}) {
            // Offset 3, for example, gives aaa, the special character, then twenty z, so plain
            // text also follows it each time.
            for (int offset = 0; offset < 20; ++offset) {
                const QString text = QString(offset, QLatin1Char('a')) + special + QString(20, QLatin1Char('z'));
                JsonText out;
                out.string(text.toUtf8());
                QCOMPARE(out.take(), *J(text).encode());
            }
        }
    }

    // Bytes that are not UTF-8 become U+FFFD one byte at a time; the
    // valid text around them is kept.
    void invalidUtf8IsReplaced_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("decoded");
        const QString bad(QChar(0xFFFD));
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << "a" + bad + "z";
        // E8 opens a three-byte sequence and 8B continues it, but the third byte is missing: two
        // bytes, two replacements.
        QTest::newRow("truncated at the end") << QByteArray("a\xE8\x8B") << "a" + bad + bad;
        // Decoded loosely, these two bytes would give 0x2F, a slash that must be written in one
        // byte.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << bad + bad;
        // The bytes would decode to U+D800, which UTF-8 may not carry.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << bad + bad + bad;
        // The four bytes work out to U+110000, one past the last code point; the ! after them
        // survives.
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80!") << bad + bad + bad + bad + "!";
        // The literal is split because a, b and c are hex digits and would otherwise join the \xE8
        // escape.
        QTest::newRow("lead byte then ASCII") << QByteArray("\xE8" "abc") << bad + "abc";
    }
    void invalidUtf8IsReplaced()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, decoded);
        JsonText out;
        out.string(bytes);
        // Decoding the output shows that it is valid JSON as well as what text it holds.
        const std::optional<J> value = J::decode(out.take());
        QVERIFY(value.has_value());
        QCOMPARE(value->text(), decoded);
    }

    void structureGetsItsCommas()
    {
        JsonText out;
        out.beginObject();
        out.key("a").beginArray().endArray();
        out.key("b").beginArray().string(QByteArrayView("x")).beginObject().endObject().number(-12).null().boolean(true).boolean(false).endArray();
        // numberText writes the number as a quoted string, so 7 becomes "7", unlike number above.
        out.key("c").numberText(7);
        out.key("d").beginObject().key("e").null().endObject();
        out.endObject();
        QCOMPARE(out.take(), QByteArray(R"({"a":[],"b":["x",{},-12,null,true,false],"c":"7","d":{"e":null}})"));
    }

    void numbersMatchJsEncoder_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << 800000000.0;
        QTest::newRow("fraction") << 787654321.125;
        QTest::newRow("shortest form") << 0.1;
        QTest::newRow("negative zero") << -0.0;
        QTest::newRow("beyond 2^53") << 1e300;
        QTest::newRow("tiny") << -5e-324;
    }
    void numbersMatchJsEncoder()
    {
        QFETCH(double, value);
        JsonText out;
        // raw adds J's finished text as an element of its own, so it needs the same comma as real.
        out.beginArray().real(value).raw(*J(value).encode()).endArray();
        const QByteArray encoded = *J(value).encode();
        QCOMPARE(out.take(), '[' + encoded + ',' + encoded + ']');
    }

    void notFiniteIsZero()
    {
        JsonText out;
        // JSON has no notation for infinity or NaN, so real writes 0 for both and the array stays
        // valid.
        out.beginArray().real(std::numeric_limits<double>::infinity()).real(std::nan("")).endArray();
        QCOMPARE(out.take(), QByteArray("[0,0]"));
    }
};

QTEST_GUILESS_MAIN(JsonTextTest)
#include "tst_jsontext.moc"
