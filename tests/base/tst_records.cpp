/*
 * Pins down how records and small text values are shown, compared and turned into JSON and back.
 * The table-driven tests pair a data slot with a test slot, which reads the columns of one row by
 * name through QFETCH. JSON is tested from two sides: a value is written and read back to an equal
 * one, and hand-written texts show which shapes fromJson accepts and which give an empty optional.
 * The slots share no state, so each can run alone.
 */
#include "base/nativeshortcut.h"
#include "base/records.h"

#include <QTest>

class RecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void displayIdentity_data();
    void displayIdentity();
    void statusMessage_data();
    void statusMessage();
    void graphemes();
    void referenceDates();
    void savedAccountRoundTrip();
    void savedAccountDecoding_data();
    void savedAccountDecoding();
    void searchRecords();
    void textValues();
    void valueEquality();
    void nativeShortcuts();
};

// The rows fix one rule: after trimming and dropping separators, a number of 7 to 19 digits shows
// its first three characters, four stars and its last four. Whatever does not fit that shape comes
// back exactly as it was given.
void RecordsTest::displayIdentity_data()
{
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("shown");

    QTest::newRow("e-mail in full") << "li.lei+2@example.com" << "li.lei+2@example.com";
    // The part before the @ would be masked as a number on its own, so the address has to be
    // recognised as a whole.
    QTest::newRow("e-mail with digits") << "13812345678@163.com" << "13812345678@163.com";
    QTest::newRow("eleven digits with spaces around") << "  13812345678 \n" << "138****5678";
    // Seven is the lower limit because 3 + 4 characters already use up the number: the stars are
    // put in, but nothing is hidden.
    QTest::newRow("seven digits keep every digit") << "1234567" << "123****4567";
    QTest::newRow("six digits unchanged") << "123456" << "123456";
    QTest::newRow("nineteen digits") << "1234567890123456789" << "123****6789";
    // With row "nineteen digits" this marks the upper limit: 19 digits are masked, 20 are left
    // alone.
    QTest::newRow("twenty digits unchanged") << "12345678901234567890" << "12345678901234567890";
    QTest::newRow("groups joined by hyphens") << "138-1234-5678" << "138****5678";
    // Without spaces this is +8613812345678. The plus takes one of the three leading places, so
    // only "86" follows it before the stars.
    QTest::newRow("country code counts the plus") << "+86 138 1234 5678" << "+86****5678";
    QTest::newRow("parentheses") << "(010) 8765-4321" << "010****4321";
    QTest::newRow("word before the number") << "tel 13812345678" << "tel 13812345678";
    // A plus is accepted only as the first character; here it makes the text something other than
    // a number.
    QTest::newRow("plus inside the number") << "138+12345678" << "138+12345678";
    // Text that arrives already masked is brought to the same form. The length of the old mask is
    // lost: three dots, four bullets or a single ellipsis all become four stars.
    QTest::newRow("masked with dots") << "138...5678" << "138****5678";
    QTest::newRow("masked with bullets") << " 138\u2022\u2022\u2022\u20225678" << "138****5678";
    QTest::newRow("masked with an ellipsis") << "+86\u20265678" << "+86****5678";
    QTest::newRow("masked with middle dots") << "138\u00b7\u00b75678" << "138****5678";
    // An existing mask is rewritten only with exactly four digits behind it, so even the two stars
    // stay two.
    QTest::newRow("masked but five end digits") << "138**56789" << "138**56789";
    // The spaces survive: trimming serves the number check and does not touch text that fails it.
    QTest::newRow("name without digits") << " Li Lei " << " Li Lei ";
    // QChar::isDigit would accept these characters, so the check has to compare with '0' to '9'
    // itself.
    QTest::newRow("full-width digits are not ASCII") << QString::fromUtf8("１３８１２３４５６７８") << QString::fromUtf8("１３８１２３４５６７８");
    QTest::newRow("empty") << "" << "";
}

void RecordsTest::displayIdentity()
{
    QFETCH(QString, identity);
    QFETCH(QString, shown);
    QCOMPARE(SavedAccount::displayIdentity(identity), shown);
}

// The order is fixed: trim the white space first, then take off at most one ideographic full stop.
void RecordsTest::statusMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("spaces before, line break after the full stop") << "  操作超时，请重试。\n" << "操作超时，请重试";
    QTest::newRow("two full stops keep one") << "查词失败。。" << "查词失败。";
    QTest::newRow("no full stop only trims") << "\t已取消例句朗读 " << "已取消例句朗读";
    QTest::newRow("lone full stop") << "。" << "";
    // The space before the full stop stays, which shows that no second trim follows.
    QTest::newRow("not trimmed again after the full stop") << "完成 。" << "完成 ";
    QTest::newRow("ASCII period stays") << "Done." << "Done.";
    QTest::newRow("ideographic space is white space") << "\u3000完成。\u3000" << "完成";
    QTest::newRow("empty") << "" << "";
}

void RecordsTest::statusMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The leading :: is needed because the slot of the same name hides the free function inside
    // this class.
    QCOMPARE(::statusMessage(message), shown);
}

void RecordsTest::graphemes()
{
    const QString combining = QStringLiteral("e\u0301");
    // Three emoji of two UTF-16 units each and two joiners make 8 units that count as one
    // grapheme.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString text = QStringLiteral("a") + combining + family + QStringLiteral("b");
    // The text has 1 + 2 + 8 + 1 = 12 UTF-16 units but 4 graphemes, so a count based on size()
    // would fail.
    QCOMPARE(graphemeCount(text), qsizetype(4));
    QCOMPARE(graphemeCount(QString()), qsizetype(0));
    QCOMPARE(leftGraphemes(text, 2), QStringLiteral("a") + combining);
    QCOMPARE(leftGraphemes(text, 3), QStringLiteral("a") + combining + family);
    QCOMPARE(leftGraphemes(text, 4), text);
    // Asking for more than there is gives the whole text, not an error or padding.
    QCOMPARE(leftGraphemes(text, 40), text);
    QCOMPARE(leftGraphemes(text, 0), QString());
}

void RecordsTest::referenceDates()
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    QCOMPARE(secondsSinceReferenceDate(reference), 0.0);
    // 1970 to 2001 is 11323 days, and 11323 × 86400 = 978307200 seconds; earlier dates are
    // negative.
    QCOMPARE(secondsSinceReferenceDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), -978307200.0);
    QCOMPARE(secondsSinceReferenceDate(reference.addMSecs(1500)), 1.5);
    QCOMPARE(dateFromReferenceSeconds(86400.25).value_or(QDateTime()), reference.addDays(1).addMSecs(250));
    QVERIFY(!dateFromReferenceSeconds(std::numeric_limits<double>::infinity()));
    // The number is finite but far beyond what a date can hold, so a check for infinity alone is
    // not enough.
    QVERIFY(!dateFromReferenceSeconds(1e300));
    // J holds a text here, not a number: digits in quotes are not read as a date.
    QVERIFY(!dateFromJson(J("700000000")));
}

void RecordsTest::savedAccountRoundTrip()
{
    const SavedAccount bare{"u1", "小明", "13812345678", std::nullopt, false, std::nullopt};
    const J bareJson = bare.toJson();
    // An absent optional leaves its member out of the object instead of writing null.
    QVERIFY(!bareJson.contains(u"expiresAt"));
    QVERIFY(!bareJson.contains(u"localCredentialID"));
    // Encoding to bytes and decoding again tests the file form, not just the J value in memory.
    QCOMPARE(SavedAccount::fromJson(*J::decode(*bareJson.encode())), bare);

    const QUuid credential = QUuid::createUuid();
    // The 890 ms have to survive being stored as fractional seconds in a double.
    const SavedAccount full{"u2", "Li", "li@example.com",
                            QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7, 890), Qt::UTC), true, credential};
    const J fullJson = full.toJson();
    QCOMPARE(fullJson["expiresAt"].doubleValue(), secondsSinceReferenceDate(*full.expiresAt));
    const QString uuidText = fullJson["localCredentialID"].text();
    // 32 hex digits and 4 hyphens make 36; the default QUuid::toString would add braces and give
    // 38.
    QCOMPARE(uuidText.size(), 36);
    // QUuid prints lower-case letters, so toJson has to raise them.
    QCOMPARE(uuidText, uuidText.toUpper());
    QCOMPARE(SavedAccount::fromJson(*J::decode(*fullJson.encode())), full);

    QVERIFY(SavedAccount::fromJson(bareJson) != SavedAccount::fromJson(fullJson));
}

void RecordsTest::savedAccountDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");

    // The required texts without the enclosing braces, so that each row can add its own members
    // and close the object.
    const QByteArray base = R"("id":"a","name":"n","identity":"i")";
    QTest::newRow("required only") << "{" + base + R"(,"needsLogin":false})" << true;
    QTest::newRow("missing needsLogin") << "{" + base + "}" << false;
    QTest::newRow("needsLogin as text") << "{" + base + R"(,"needsLogin":"true"})" << false;
    QTest::newRow("numeric id") << QByteArray(R"({"id":1,"name":"n","identity":"i","needsLogin":true})") << false;
    // Reading is wider than writing: null counts as absent, although toJson never produces it.
    QTest::newRow("null optionals") << "{" + base + R"(,"needsLogin":true,"expiresAt":null,"localCredentialID":null})" << true;
    QTest::newRow("expiresAt as text") << "{" + base + R"(,"needsLogin":true,"expiresAt":"2027-01-01"})" << false;
    QTest::newRow("lower-case UUID") << "{" + base + R"(,"needsLogin":true,"localCredentialID":"6f1c2f9e-3b0a-4c5d-9e8f-0a1b2c3d4e5f"})" << true;
    // QUuid itself would parse the braced form, so fromJson has to check the shape of the text
    // first.
    QTest::newRow("UUID in braces") << "{" + base + R"(,"needsLogin":true,"localCredentialID":"{6F1C2F9E-3B0A-4C5D-9E8F-0A1B2C3D4E5F}"})" << false;
    // A bad optional member fails the whole record; it is not quietly dropped.
    QTest::newRow("not a UUID") << "{" + base + R"(,"needsLogin":true,"localCredentialID":"token-1"})" << false;
    QTest::newRow("unknown member ignored") << "{" + base + R"(,"needsLogin":true,"plan":"pro"})" << true;
    QTest::newRow("array") << QByteArray("[]") << false;
}

void RecordsTest::savedAccountDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const std::optional<J> value = J::decode(json);
    // Each row is valid JSON, even the array, so a refusal comes from fromJson and not from the
    // parser.
    QVERIFY(value);
    QCOMPARE(SavedAccount::fromJson(*value).has_value(), decodes);
}

void RecordsTest::searchRecords()
{
    const QDateTime when(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    const SearchRecord upper{"Apple", when, 3};
    const SearchRecord lower{"apple", when.addDays(1), 1};
    // The identity ignores case, and the differing date and count play no part in it.
    QCOMPARE(upper.identity(), lower.identity());
    QCOMPARE(SearchRecord::fromJson(upper.toJson()), upper);

    const auto decodes = [](const char *json) { return SearchRecord::fromJson(*J::decode(json)).has_value(); };
    QVERIFY(decodes(R"({"word":"a","date":800000000.5,"count":2})"));
    QVERIFY(!decodes(R"({"word":"a","date":"2026-05-01","count":2})"));
    // A date may carry a fraction of a second, but a count must be a whole number.
    QVERIFY(!decodes(R"({"word":"a","date":800000000,"count":2.5})"));
    QVERIFY(!decodes(R"({"word":"a","date":800000000})"));
    QVERIFY(!decodes(R"({"date":800000000,"count":1})"));
}

void RecordsTest::textValues()
{
    QCOMPARE(AppSheet::fromText(u"settings"), AppSheet(AppSheet::settings));
    QVERIFY(!AppSheet::fromText(u"Settings"));
    QVERIFY(!AppSheet::fromText(u""));
    const QList<AppSheet> sheets = AppSheet::all();
    // Adding a sheet, or placing one after rootAffixGuide, means changing these two expectations
    // as well.
    QCOMPARE(sheets.size(), 13);
    QCOMPARE(sheets.last().text(), QStringLiteral("rootAffixGuide"));
    for (const AppSheet sheet : sheets)
        QCOMPARE(AppSheet::fromText(sheet.text()), sheet);

    QCOMPARE(EnglishAccent::fromText(u"en-GB"), EnglishAccent(EnglishAccent::british));
    QCOMPARE(EnglishAccent(EnglishAccent::american).text(), QStringLiteral("en-US"));
    QVERIFY(!EnglishAccent::fromText(u"en-gb"));
    QCOMPARE(EnglishAccent::all().size(), 2);

    QCOMPARE(ViewLocation::Page::fromText(u"translation"), ViewLocation::Page(ViewLocation::Page::translation));
    QVERIFY(!ViewLocation::Page::fromText(u"Word"));
}

void RecordsTest::valueEquality()
{
    const ViewLocation english{ViewLocation::Page::translation, "翻译", "hello", "你好", "en|zh-CN"};
    ViewLocation chinese = english;
    chinese.direction = "zh-CN|en";
    QVERIFY(english == ViewLocation(english));
    QVERIFY(english != chinese);

    const Notice first{.title = "操作未完成", .message = "操作超时，请重试。"};
    const Notice second{.title = "操作未完成", .message = "操作超时，请重试。"};
    // Each Notice gets its own id on creation, so equal texts do not make equal notices. A copy
    // keeps the id and stays equal.
    QVERIFY(first != second);
    QVERIFY(!first.id.isNull());
    QCOMPARE(Notice(first), first);

    QCOMPARE(TitlebarMetrics(), (TitlebarMetrics{85, 20, false}));
    QVERIFY((PendingWordContext{"a", "a", "s", "t", "段落翻译"}) != (PendingWordContext{"a", "a", "s", "t", "截图翻译"}));
}

void RecordsTest::nativeShortcuts()
{
    const ShortcutMap &defaults = NativeShortcut::defaults();
    QCOMPARE(defaults.keys(), (QStringList{"clipboard", "screenshot", "search"}));
    // 0x1800 is 6144, the modifiers value in the JSON below.
    QCOMPARE(defaults.value("search"), (NativeShortcut{3, 0x1800, "Ctrl+Alt+F"}));
    QCOMPARE(defaults.value("clipboard"), (NativeShortcut{2, 0x1800, "Ctrl+Alt+D"}));
    QCOMPARE(defaults.value("screenshot"), (NativeShortcut{1, 0x1800, "Ctrl+Alt+S"}));
    QCOMPARE(NativeShortcut::labelFromSymbols(u"⌘⇧K"), QStringLiteral("Super+Shift+K"));

    const NativeShortcut custom{40, NativeShortcut::command | NativeShortcut::shift, "Super+Shift+K"};
    QCOMPARE(NativeShortcut::fromJson(custom.toJson()), custom);

    const auto decodes = [](const char *json) { return NativeShortcut::fromJson(*J::decode(json)).has_value(); };
    QVERIFY(decodes(R"({"keyCode":3,"modifiers":6144,"label":"F"})"));
    QVERIFY(!decodes(R"({"keyCode":3,"modifiers":6144})"));
    QVERIFY(!decodes(R"({"keyCode":"3","modifiers":6144,"label":"F"})"));
    QVERIFY(!decodes(R"({"keyCode":-1,"modifiers":6144,"label":"F"})"));
    QVERIFY(!decodes(R"({"keyCode":3.5,"modifiers":6144,"label":"F"})"));
    // 4294967296 is 2^32, one more than 32 unsigned bits hold; cut down to them it would become 0,
    // so it must be refused.
    QVERIFY(!decodes(R"({"keyCode":3,"modifiers":4294967296,"label":"F"})"));
}

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
