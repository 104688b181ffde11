/*
 * Runs sentence splitting, text classification, lemma lookup, key word extraction and context
 * search against a fixture dictionary. Some tests call the text helpers directly. The others send
 * a method name and JSON parameters through an engine and compare the reply's result or its error
 * code. The tests that need an engine build their own, so no state passes between them. Most
 * checks are tables in which a row gives the input and the exact output expected.
 */
#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/text/keywordextractor.h"
#include "core/text/sentences.h"
#include "core/text/textclassifier.h"
#include "core/text/wordforms.h"
#include "coretestsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The engine over the fixture dictionary built from tests/fixtures.
struct Engine : CoreEngine
{
    Engine() : CoreEngine(resourcesIn(fixtureResources())) {}
};

// Keeps the reply's order and any duplicates, because the key word test counts words and looks at
// the first and last one.
QStringList wordsOf(const J &items)
{
    QStringList words;
    for (const J &item : items.arrayValue())
        words.append(item["word"].text());
    return words;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot once for each row of the slot with the
// same name plus _data. The column names and types given there must match the QFETCH lines, or the
// test aborts at run time.
class TextTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before the others, and a failure here keeps them from running. An
    // unusable dictionary is thus reported once instead of as many puzzling mismatches.
    void initTestCase() { QVERIFY(Engine().services.dictionary.isReady()); }

    void splitsSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        QTest::newRow("plain") << "One. Two! Three?" << QStringList{"One.", "Two!", "Three?"};
        QTest::newRow("no end stop") << "  just words  " << QStringList{"just words"};
        // The stops after Mr, Dr and a.m. end nothing, while the one after today does, so five-odd
        // stops give just two sentences.
        QTest::newRow("abbreviations") << "Mr. Smith met Dr. Lee at 9 a.m. today. They left."
                                       << QStringList{"Mr. Smith met Dr. Lee at 9 a.m. today.", "They left."};
        QTest::newRow("initials and decimals") << "J. K. Rowling paid 3.5 dollars. Fine."
                                               << QStringList{"J. K. Rowling paid 3.5 dollars.", "Fine."};
        // The stop after fig is followed by a lower-case letter, so the sentence runs on.
        QTest::newRow("lower-case after stop") << "See fig. three for details. Done."
                                               << QStringList{"See fig. three for details.", "Done."};
        // A closing quote mark belongs to the sentence whose stop it follows; it must not open the
        // next one.
        QTest::newRow("quotes close") << "He said \"Stop.\" Then he left." << QStringList{"He said \"Stop.\"", "Then he left."};
        // A run of marks such as ... or ?! is one ending and stays whole, with no empty sentences
        // between the marks.
        QTest::newRow("ellipsis and runs") << "Wait... What?! Fine." << QStringList{"Wait...", "What?!", "Fine."};
        // A line break ends a sentence even without a stop, and a tail without a stop is kept.
        QTest::newRow("line breaks") << "Title\nBody text. More" << QStringList{"Title", "Body text.", "More"};
        // Chinese stops end a sentence with no space after them, and the closing quote again stays
        // with its sentence.
        QTest::newRow("chinese") << "我很好。你呢？“好！”谢谢" << QStringList{"我很好。", "你呢？", "“好！”", "谢谢"};
        // Empty text gives an empty list, not a list holding one empty sentence.
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitsSentences()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        QCOMPARE(Sentences::splitText(text), sentences);
    }

    void findsTheSentenceAndItsTranslation_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QStringList>("forms");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("translated");
        QTest::addColumn<QString>("matched");
        // Both sides have three sentences, so the second one pairs with the second. The form
        // abandon comes first but is no whole word in this text, so abandoned is the match.
        QTest::newRow("counts agree") << "I like tea. She abandoned the car. We walked." << "我喜欢茶。她弃车了。我们走了。"
                                      << QStringList{"abandon", "abandoned"} << "She abandoned the car." << "她弃车了。"
                                      << "abandoned";
        // The Chinese comma ends nothing, which leaves two sentences against one. No pairing is
        // sure, so the translation comes back empty while the sentence is still found.
        QTest::newRow("counts differ") << "I like tea. She abandoned the car." << "我喜欢茶，她弃车了。"
                                       << QStringList{"abandoned"} << "She abandoned the car." << "" << "abandoned";
        // With one sentence in the paragraph, the whole translation belongs to it, even though
        // that has two sentences.
        QTest::newRow("single sentence") << "She abandoned the car, and we walked home." << "她弃车了。我们走回家。"
                                         << QStringList{"abandoned"} << "She abandoned the car, and we walked home."
                                         << "她弃车了。我们走回家。" << "abandoned";
        // The second line holds two sentences on both sides, so the second of them pairs with its
        // counterpart in the same line.
        QTest::newRow("lines line up") << "A cat sat.\nA dog ran. It barked." << "猫坐着。\n狗跑了。它叫了。"
                                       << QStringList{"barked"} << "It barked." << "它叫了。" << "barked";
        QTest::newRow("whole word only") << "The bookshelf fell. My book is red." << "书架倒了。我的书是红的。"
                                         << QStringList{"book"} << "My book is red." << "我的书是红的。" << "book";
        // Case and the number of spaces don't hinder a match, and the matched form is returned as
        // the text spells it, double space included.
        QTest::newRow("case and phrase") << "We will Look  Forward to it." << ""
                                         << QStringList{"look forward to"} << "We will Look  Forward to it." << ""
                                         << "Look  Forward to";
        // The order of the forms outranks the order of the text: went stands in the earlier
        // sentence, but go is tried first and found in the second.
        QTest::newRow("first form wins") << "He went out. Go now." << "他出去了。现在走。" << QStringList{"go", "went"}
                                         << "Go now." << "现在走。" << "Go";
        QTest::newRow("not there") << "Nothing here." << "这里没有。" << QStringList{"apple"} << "" << "" << "";
        // The form must be matched literally. Read as a pattern, a+b would mean one or more a
        // followed by b and would miss this text.
        QTest::newRow("regex characters") << "Is a+b (c)? Yes." << "" << QStringList{"a+b"} << "Is a+b (c)?" << "" << "a+b";
    }
    void findsTheSentenceAndItsTranslation()
    {
        QFETCH(QString, paragraph);
        QFETCH(QString, translation);
        QFETCH(QStringList, forms);
        QFETCH(QString, sentence);
        QFETCH(QString, translated);
        QFETCH(QString, matched);
        const Sentences::Context context = Sentences::findContext(paragraph, translation, forms);
        QCOMPARE(context.sentence, sentence);
        QCOMPARE(context.translation, translated);
        QCOMPARE(context.matchedForm, matched);
    }

    void classifiesOutsideText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<QString>("direction");
        QTest::newRow("word") << "  apple \n" << "Word" << "apple" << "en|zh-CN";
        // Quote marks and punctuation around the word are stripped, but its capital letter stays.
        QTest::newRow("quoted word") << "“Ubiquitous,”" << "Word" << "Ubiquitous" << "en|zh-CN";
        // A single word counts as Word without being a real one.
        QTest::newRow("unknown word") << "xyzzyq" << "Word" << "xyzzyq" << "en|zh-CN";
        QTest::newRow("apostrophe") << "don’t" << "Word" << "don't" << "en|zh-CN";
        QTest::newRow("headword phrase") << "give up" << "Word" << "give up" << "en|zh-CN";
        QTest::newRow("other phrase") << "hello there friend" << "Paragraph" << "hello there friend" << "en|zh-CN";
        // Windows line ends become plain ones, three breaks in a row shrink to two, and the double
        // space becomes one.
        QTest::newRow("sentence") << "The cat sat.\r\n\r\n\r\nIt  slept." << "Paragraph" << "The cat sat.\n\nIt slept."
                                  << "en|zh-CN";
        QTest::newRow("chinese term") << " 苹果 " << "Chinese" << "苹果" << "zh-CN|en";
        QTest::newRow("chinese sentence") << "今天天气很好，我们去公园散步吧。" << "Paragraph"
                                          << "今天天气很好，我们去公园散步吧。" << "zh-CN|en";
        // Two Chinese characters in an English sentence don't turn the direction round.
        QTest::newRow("mostly english") << "I ate an apple (苹果) at lunch today with my friends." << "Paragraph"
                                        << "I ate an apple (苹果) at lunch today with my friends." << "en|zh-CN";
        // The zero-width space and the control character are removed, not replaced by a space,
        // which would break the word into app and le.
        QTest::newRow("invisible characters") << "app\u200ble\u0007" << "Word" << "apple" << "en|zh-CN";
        QTest::newRow("soft hyphen") << "ap\u00adple" << "Word" << "apple" << "en|zh-CN";
        QTest::newRow("full width") << "ａｐｐｌｅ" << "Word" << "apple" << "en|zh-CN";
        // Where nothing can be looked up, the cleaned text and the direction are empty too,
        // although the input wasn't.
        QTest::newRow("digits only") << "123 456" << "None" << "" << "";
        QTest::newRow("empty") << "" << "None" << "" << "";
        QTest::newRow("cyrillic") << "привет" << "None" << "" << "";
    }
    void classifiesOutsideText()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, cleaned);
        QFETCH(QString, direction);
        Engine engine;
        const J reply = engine.call("text.classify", J(J::Object{{"text", text}}));
        QCOMPARE(reply["result"], J(J::Object{{"kind", kind}, {"text", cleaned}, {"direction", direction}}));
    }

    // A form of a word in a text leads to its lemma; a word a learner saved
    // is its own lemma where it inflects as a word of its own and its
    // translation names no other word it is a form of.
    void leadsFormsToTheirLemma_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<QString>("savedLemma");
        QTest::newRow("irregular past") << "went" << "go" << "go";
        QTest::newRow("irregular plural") << "Children" << "child" << "child";
        QTest::newRow("plural") << "books" << "book" << "book";
        QTest::newRow("comparative") << "happier" << "happy" << "happy";
        QTest::newRow("doubled consonant") << "stopped" << "stop" << "stop";
        QTest::newRow("lemma itself") << "abandon" << "abandon" << "abandon";
        QTest::newRow("unknown") << "qwertyuiop" << "" << "";
        // The two lookups part here: a word met in a text follows the dictionary to ing, while a
        // saved one stays ingest. The next two rows differ in the same way.
        QTest::newRow("a verb the data calls a form of another word") << "ingest" << "ing" << "ingest";
        QTest::newRow("a verb spelt as a comparative") << "flatter" << "flat" << "flatter";
        QTest::newRow("a noun spelt as an -ing form") << "uprising" << "uprise" << "uprising";
        // Unlike the three rows above, the saved word still goes to feel: being a noun as well
        // isn't enough to make it its own lemma.
        QTest::newRow("a noun that is also a past tense") << "felt" << "feel" << "feel";
    }
    void leadsFormsToTheirLemma()
    {
        QFETCH(QString, token);
        QFETCH(QString, lemma);
        QFETCH(QString, savedLemma);
        Engine engine;
        WordForms forms(engine.services.dictionary);
        const std::optional<WordRow> row = forms.lemmaOf(token);
        // A lookup without a row becomes a null string, which compares equal to the empty text in
        // the unknown row.
        QCOMPARE(row ? row->word : QString(), lemma);
        const std::optional<WordRow> saved = forms.lemmaOfSaved(token);
        QCOMPARE(saved ? saved->word : QString(), savedLemma);
    }

    void examCodesBecomeLabels()
    {
        // The labels come out in a fixed order, not that of the input: zk is first here and its
        // label last, and IELTS precedes TOEFL.
        QCOMPARE(KeywordExtractor::examLabels("zk gk cet4 cet6 ky toefl ielts gre"),
                 (QStringList{"CET-4", "CET-6", "考研", "IELTS", "TOEFL", "GRE", "高考", "中考"}));
        // Codes without a label are dropped, and extra spaces leave no empty entries.
        QCOMPARE(KeywordExtractor::examLabels("  cet4  xyz "), QStringList{"CET-4"});
        QCOMPARE(KeywordExtractor::examLabels(""), QStringList{});
    }

    // Lemmas, once each; function words and names out; exam and rare words first.
    void extractsKeyWords()
    {
        Engine engine;
        const QString text = "The children abandoned their books in London, and the ubiquitous children went home. "
                             "They abandon everything!";
        // The text has 16 words, so a limit of 24 cuts nothing and the checks on the last item see
        // the full list.
        const J reply = engine.call("translation.extract", J(J::Object{{"text", text}, {"limit", 24}}));
        const J &items = reply["result"];
        QVERIFY(items.isArray());
        const QStringList words = wordsOf(items);
        // The text has children twice, and both abandoned and abandon; each pair must merge into
        // one lemma.
        QCOMPARE(words.count("child"), 1);
        QCOMPARE(words.count("abandon"), 1);
        QVERIFY(words.contains("book"));
        QVERIFY(words.contains("go"));
        for (const char *skipped : {"the", "and", "their", "they", "in", "London", "children", "went"})
            QVERIFY2(!words.contains(skipped), skipped);
        // ubiquitous is a GRE word with a low frequency: it leads.
        QCOMPARE(words.first(), QStringLiteral("ubiquitous"));
        const J &first = items.arrayValue().first();
        QCOMPARE(first["tags"], J::strings({"GRE"}));
        QVERIFY(first["phonetic"].isString());
        QVERIFY(!first["meaning"].text().isEmpty());
        // The escaped string is a backslash followed by the letter n, so this checks that no line
        // break reaches the reader as those two characters.
        QVERIFY(!first["meaning"].text().contains("\\n"));
        // "go" is an everyday word: after every rarer one.
        QCOMPARE(words.last(), QStringLiteral("go"));
    }

    void extractHonoursTheLimit_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("count");
        QTest::newRow("limit 2") << QByteArray(R"({"text":"abandoned books went ubiquitous","limit":2})") << 2;
        // Zero means no words at all, not that the limit is off; leaving the limit out, as in the
        // next row, gives both words.
        QTest::newRow("limit 0") << QByteArray(R"({"text":"abandoned books","limit":0})") << 0;
        QTest::newRow("no limit") << QByteArray(R"({"text":"abandoned books"})") << 2;
        QTest::newRow("no english") << QByteArray(R"({"text":"这是中文。123"})") << 0;
        QTest::newRow("empty") << QByteArray(R"({"text":""})") << 0;
    }
    void extractHonoursTheLimit()
    {
        QFETCH(QByteArray, params);
        QFETCH(int, count);
        Engine engine;
        const J reply = engine.call("translation.extract", decodeOrNull(params));
        // Checked first, so that a row expecting 0 needs a real empty list and can't pass on a
        // reply without a result.
        QVERIFY(reply["result"].isArray());
        QCOMPARE(reply["result"].arrayValue().size(), count);
    }

    // A key word is a lemma; its sentence is found by any of its forms.
    void contextOfAKeyWord_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<J>("result");
        // The matched form sent is the lemma, which the paragraph lacks. The reply names the form
        // really found, abandoned, and pairs the second of three sentences on both sides.
        QTest::newRow("inflected in text") << QByteArray(R"({"word":"abandon","matchedForm":"abandon",
            "paragraph":"We stayed. They abandoned the plan. Then we left.","translation":"我们留下了。他们放弃了计划。然后我们走了。"})")
                                           << J(J::Object{{"sentence", "They abandoned the plan."},
                                                          {"translation", "他们放弃了计划。"},
                                                          {"matchedForm", "abandoned"}});
        // No spelling rule leads from go to went, so the irregular forms must be known for this
        // sentence to be found.
        QTest::newRow("irregular form") << QByteArray(R"({"word":"go","matchedForm":"go","paragraph":"She went home.","translation":""})")
                                        << J(J::Object{{"sentence", "She went home."}, {"translation", ""}, {"matchedForm", "went"}});
        // A word that isn't found is a normal reply with three empty texts, and the translation is
        // held back even though the paragraph is a single sentence.
        QTest::newRow("absent word") << QByteArray(R"({"word":"apple","matchedForm":"apple","paragraph":"No fruit here.","translation":"这里没有水果。"})")
                                     << J(J::Object{{"sentence", ""}, {"translation", ""}, {"matchedForm", ""}});
        // The translation and the matched form may be left out, and an empty paragraph is
        // accepted, while a missing one is refused as invalid.
        QTest::newRow("empty paragraph") << QByteArray(R"({"word":"apple","paragraph":""})")
                                         << J(J::Object{{"sentence", ""}, {"translation", ""}, {"matchedForm", ""}});
    }
    void contextOfAKeyWord()
    {
        QFETCH(QByteArray, params);
        QFETCH(J, result);
        Engine engine;
        QCOMPARE(engine.call("contextSentences.extract", decodeOrNull(params))["result"], result);
    }

    void refusesBadParams_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<J>("params");
        QTest::newRow("classify: huge text") << "text.classify" << J(J::Object{{"text", QString(20001, 'a')}});
        QTest::newRow("extract: no text") << "translation.extract" << decodeOrNull(R"({"limit":3})");
        QTest::newRow("extract: negative limit") << "translation.extract" << decodeOrNull(R"({"text":"a","limit":-1})");
        // A fractional limit is refused rather than rounded.
        QTest::newRow("extract: fractional limit") << "translation.extract" << decodeOrNull(R"({"text":"a","limit":2.5})");
        QTest::newRow("context: no word") << "contextSentences.extract" << decodeOrNull(R"({"paragraph":"a b"})");
        QTest::newRow("context: no paragraph") << "contextSentences.extract" << decodeOrNull(R"({"word":"a"})");
        QTest::newRow("context: paragraph not text") << "contextSentences.extract"
                                                     << decodeOrNull(R"({"word":"a","paragraph":[1]})");
    }
    void refusesBadParams()
    {
        QFETCH(QString, method);
        QFETCH(J, params);
        Engine engine;
        // Only the error code is compared, so the wording of a message can change freely.
        QCOMPARE(engine.call(method, params)["error"]["code"].text(), QStringLiteral("invalid_params"));
    }
};

// Runs the tests with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TextTest)
#include "tst_core_text.moc"
