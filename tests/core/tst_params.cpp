/*
 * Checks the functions that read typed parameters out of a request's JSON. Each row pairs a reader
 * with a JSON object and either the value it must return or the message it must fail with. A
 * reader is a small function that fixes the parameter name, limits and default and wraps the
 * result in a J, so one test body can serve all the types.
 */
#include "core/params.h"
#include "coretestsupport.h"

#include <QTest>

#include <functional>

namespace {

using Reader = std::function<J(const J &params)>;

} // namespace

// Lets QtTest store a Reader in a table column. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Reader)

class ParamsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every reader, with what it returns or the message it fails with.
    void readers_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<J>("expected");
        QTest::addColumn<QString>("error");

        // Declared as Reader and not auto: every lambda has a type of its own, which would not
        // match the column type.
        const Reader string = [](const J &p) { return J(requireString(p, "word")); };
        const Reader shortString = [](const J &p) { return J(requireString(p, "word", 3)); };
        const Reader nonEmpty = [](const J &p) { return J(requireNonEmptyString(p, "word")); };
        const Reader optional = [](const J &p) {
            const auto value = optionalString(p, "token");
            return value ? J(*value) : J("<none>");
        };
        const Reader integer = [](const J &p) { return J(requireInt(p, "limit", 1, 500)); };
        const Reader optionalInteger = [](const J &p) { return J(optionalInt(p, "offset", 7, 0, 1000)); };
        const Reader flag = [](const J &p) { return J(optionalBool(p, "all", true)); };

        QTest::newRow("string") << string << QByteArray(R"({"word":"apple"})") << J("apple") << QString();
        QTest::newRow("string empty allowed") << string << QByteArray(R"({"word":""})") << J("") << QString();
        QTest::newRow("string missing") << string << QByteArray("{}") << J() << "参数“word”缺失或不是文本。";
        // For a required parameter null is as bad as absent, while the optional reader below takes
        // null as not given.
        QTest::newRow("string null") << string << QByteArray(R"({"word":null})") << J() << "参数“word”缺失或不是文本。";
        QTest::newRow("string number") << string << QByteArray(R"({"word":1})") << J() << "参数“word”缺失或不是文本。";
        // The cap is inclusive: three characters pass with a limit of 3, four fail.
        QTest::newRow("string at cap") << shortString << QByteArray(R"({"word":"abc"})") << J("abc") << QString();
        QTest::newRow("string over cap") << shortString << QByteArray(R"({"word":"abcd"})") << J()
                                         << "参数“word”过长（最多 3 个字符）。";
        // In the raw string \t is still two characters; the JSON decoder turns it into a tab, so
        // the value is a space and a tab.
        QTest::newRow("non-empty blank") << nonEmpty << QByteArray(R"({"word":" \t"})") << J() << "参数“word”不能为空。";
        // Blanks matter only for the emptiness check: the value comes back untrimmed.
        QTest::newRow("non-empty") << nonEmpty << QByteArray(R"({"word":" a "})") << J(" a ") << QString();

        QTest::newRow("optional missing") << optional << QByteArray("{}") << J("<none>") << QString();
        QTest::newRow("optional null") << optional << QByteArray(R"({"token":null})") << J("<none>") << QString();
        QTest::newRow("optional string") << optional << QByteArray(R"({"token":"t"})") << J("t") << QString();
        QTest::newRow("optional bool") << optional << QByteArray(R"({"token":false})") << J() << "参数“token”不是文本。";

        QTest::newRow("int") << integer << QByteArray(R"({"limit":160})") << J(160) << QString();
        // A number written with a fraction part is accepted when that part is zero.
        QTest::newRow("int whole double") << integer << QByteArray(R"({"limit":2.0})") << J(2) << QString();
        QTest::newRow("int bounds low") << integer << QByteArray(R"({"limit":1})") << J(1) << QString();
        QTest::newRow("int bounds high") << integer << QByteArray(R"({"limit":500})") << J(500) << QString();
        QTest::newRow("int below") << integer << QByteArray(R"({"limit":0})") << J() << "参数“limit”须在 1 到 500 之间。";
        QTest::newRow("int above") << integer << QByteArray(R"({"limit":501})") << J() << "参数“limit”须在 1 到 500 之间。";
        // Whole, but far too large for an integer, so it fails with the type message and not with
        // the range message that 501 gets.
        QTest::newRow("int huge") << integer << QByteArray(R"({"limit":1e300})") << J() << "参数“limit”缺失或不是整数。";
        QTest::newRow("int fraction") << integer << QByteArray(R"({"limit":2.5})") << J() << "参数“limit”缺失或不是整数。";
        QTest::newRow("int text") << integer << QByteArray(R"({"limit":"5"})") << J() << "参数“limit”缺失或不是整数。";
        QTest::newRow("int missing") << integer << QByteArray("{}") << J() << "参数“limit”缺失或不是整数。";

        QTest::newRow("optional int missing") << optionalInteger << QByteArray("{}") << J(7) << QString();
        QTest::newRow("optional int given") << optionalInteger << QByteArray(R"({"offset":20})") << J(20) << QString();
        // A value of the wrong type is an error; the default of 7 replaces only a missing one.
        QTest::newRow("optional int text") << optionalInteger << QByteArray(R"({"offset":"20"})") << J()
                                           << "参数“offset”不是整数。";
        QTest::newRow("optional int negative") << optionalInteger << QByteArray(R"({"offset":-1})") << J()
                                               << "参数“offset”须在 0 到 1000 之间。";

        QTest::newRow("bool missing") << flag << QByteArray("{}") << J(true) << QString();
        // The default is true, so only a value really read from the JSON can give false here.
        QTest::newRow("bool given") << flag << QByteArray(R"({"all":false})") << J(false) << QString();
        QTest::newRow("bool number") << flag << QByteArray(R"({"all":0})") << J() << "参数“all”不是真假值。";
    }

    void readers()
    {
        QFETCH(Reader, reader);
        QFETCH(QByteArray, json);
        QFETCH(J, expected);
        QFETCH(QString, error);

        try {
            // Both kinds of mismatch are caught. If a value comes back where an error was
            // expected, the next check fails; if a MethodError is thrown where none was expected,
            // its message is compared with an empty text and fails.
            const J value = reader(decodeOrNull(json.constData()));
            QVERIFY2(error.isEmpty(), "expected an error");
            QCOMPARE(value, expected);
        } catch (const MethodError &failure) {
            QCOMPARE(failure.message(), error);
            // The message differs from row to row, but the code is the same for every failing
            // reader.
            QCOMPARE(failure.code(), QStringLiteral("invalid_params"));
        }
    }
};

QTEST_GUILESS_MAIN(ParamsTest)
#include "tst_params.moc"
