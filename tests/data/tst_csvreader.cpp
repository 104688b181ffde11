/*
 * Runs CSV texts through the reader and compares both the accepted records and the lines on which
 * skipped rows began, then checks the UTF-8 test on its own. Each case is a data row that the test
 * function of the same name fetches. The header is read first, as it sets the width that later
 * rows must match; a malformed row is noted and reading goes on to the end.
 */
#include "csvreader.h"

#include <QTest>

using Records = QList<QStringList>;

class TestCsvReader : public QObject
{
    Q_OBJECT

private slots:
    void records_data();
    void records();
    void cleanUtf8_data();
    void cleanUtf8();
};

void TestCsvReader::records_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Records>("expected");
    // Lines on which the skipped rows began.
    QTest::addColumn<QList<int>>("malformedLines");

    QTest::newRow("plain, no final line end")
        << QByteArray("w,t\n1,2\n3,4") << Records{{"1", "2"}, {"3", "4"}} << QList<int>{};
    QTest::newRow("CR LF")
        << QByteArray("w,t\r\n1,2\r\n3,4\r\n") << Records{{"1", "2"}, {"3", "4"}} << QList<int>{};
    QTest::newRow("quoted commas")
        << QByteArray("w,t\n\"x,y\",\"a, b, c\"\n") << Records{{"x,y", "a, b, c"}} << QList<int>{};
    // The second field is six quotes: the outer pair encloses two doubled ones, which leaves two
    // quote characters.
    QTest::newRow("doubled quotes")
        << QByteArray("w,t\n\"say \"\"hi\"\"\",\"\"\"\"\"\"\n")
        << Records{{"say \"hi\"", "\"\""}} << QList<int>{};
    QTest::newRow("line breaks inside quotes")
        << QByteArray("w,t\n\"one\ntwo\",\"a\r\nb\"\n3,4\n") << Records{{"one\ntwo", "a\r\nb"}, {"3", "4"}}
        << QList<int>{};
    QTest::newRow("written backslash n is plain text")
        << QByteArray("w,t\nx,n. a\\nv. b\n") << Records{{"x", "n. a\\nv. b"}} << QList<int>{};
    // Three columns need two commas, so ",," is three empty fields and the comma after x opens a
    // last empty one. A quoted empty field reads the same as a bare one.
    QTest::newRow("empty fields and trailing comma")
        << QByteArray("w,t,u\n,,\n\"\",x,\n") << Records{{"", "", ""}, {"", "x", ""}} << QList<int>{};
    QTest::newRow("blank lines are no records")
        << QByteArray("w,t\n\n1,2\r\n\r\n3,4\n\n") << Records{{"1", "2"}, {"3", "4"}} << QList<int>{};
    QTest::newRow("byte order mark")
        << QByteArray("\xEF\xBB\xBFw,t\n1,2\n") << Records{{"1", "2"}} << QList<int>{};

    QTest::newRow("too many fields")
        << QByteArray("w,t\n1,2,3\n4,5\n") << Records{{"4", "5"}} << QList<int>{2};
    QTest::newRow("too few fields, last line")
        << QByteArray("w,t\n1,2\n3") << Records{{"1", "2"}} << QList<int>{3};
    QTest::newRow("text after a closing quote")
        << QByteArray("w,t\n\"x\"y,2\n4,5\n") << Records{{"4", "5"}} << QList<int>{2};
    QTest::newRow("quote never closed")
        << QByteArray("w,t\n\"open,2\n4,5\n6,7\n") << Records{{"4", "5"}, {"6", "7"}} << QList<int>{2};
    // The stray quote pairs up with one two lines down; every row after
    // the bad one still reads with its own columns.
    QTest::newRow("stray quote closed by a later row")
        << QByteArray("w,t\n1,\"oops\n4,5\n6,\"7\"\n8,9\n") << Records{{"4", "5"}, {"6", "7"}, {"8", "9"}}
        << QList<int>{2};
    // The byte 0xFF occurs nowhere in UTF-8; it costs its own row, not the whole file.
    QTest::newRow("not UTF-8")
        << QByteArray("w,t\n\xFF,2\n3,4\n") << Records{{"3", "4"}} << QList<int>{2};
    QTest::newRow("line numbers count breaks inside quotes")
        << QByteArray("w,t\n\"a\nb\",1\n2,3,4\n5,6\n") << Records{{"a\nb", "1"}, {"5", "6"}} << QList<int>{4};
}

void TestCsvReader::records()
{
    QFETCH(QByteArray, text);
    QFETCH(Records, expected);
    QFETCH(QList<int>, malformedLines);

    // The view points into `text`, which must stay unchanged while the reader is in use.
    CsvReader reader(std::string_view(text.constData(), std::size_t(text.size())));
    std::vector<std::string> fields;
    QCOMPARE(reader.readHeader(fields), CsvReader::Result::Record);
    QCOMPARE(reader.width(), std::size_t(fields.size()));

    Records records;
    QList<int> malformed;
    // A reader that never came to End would hang the test; the guard stops after 100 results, far
    // more than any row here needs.
    for (int guard = 0; guard < 100; ++guard) {
        const CsvReader::Result result = reader.next(fields);
        if (result == CsvReader::Result::End)
            break;
        if (result == CsvReader::Result::Malformed) {
            // line() is asked right after the Malformed result, before next() moves on, and must
            // name the line where the bad row began.
            malformed.append(int(reader.line()));
            continue;
        }
        QStringList record;
        for (const std::string &field : fields)
            record.append(QString::fromStdString(field));
        records.append(record);
    }
    QCOMPARE(records, expected);
    QCOMPARE(malformed, malformedLines);
    // End has to be lasting: asking again after it gives End once more.
    QCOMPARE(reader.next(fields), CsvReader::Result::End);
}

void TestCsvReader::cleanUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("clean");

    QTest::newRow("ASCII") << QByteArray("look up") << true;
    QTest::newRow("IPA and Han") << QByteArray("ðə 苹果") << true;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x93\x96") << true;
    // The length is given because the constructor would otherwise stop at the NUL and test just
    // "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << false;
    // Two bytes for U+002F, the slash, which has to be written as one.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
    // Would decode to U+D800, a UTF-16 surrogate and no character.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    // Would decode to U+110000, one past the highest code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    // 0xE8 announces three bytes, but two are there.
    QTest::newRow("cut short") << QByteArray("\xE8\x8B") << false;
    QTest::newRow("stray continuation") << QByteArray("a\x80") << false;
}

void TestCsvReader::cleanUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, clean);
    QCOMPARE(isCleanUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))), clean);
}

QTEST_APPLESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
