// Cloze questions over the fixture dictionary: the rules every question
// keeps whatever the draw, the answer's form, and the sentences that give
// none.

#include "core/dictionary/dictionary.h"
#include "core/related/relatedwords.h"
#include "core/store/clozebuilder.h"
#include "core/store/clozegrammar.h"
#include "core/text/collocations.h"
#include "core/text/wordforms.h"
#include "coretestsupport.h"

#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

const QStringList kinds{QStringLiteral("近义词"), QStringLiteral("形近词"), QStringLiteral("派生词"), QStringLiteral("词形")};

struct Fixture
{
    Dictionary dictionary{fixtureResources() + "/" + Dictionary::fileName()};
    RelatedWords related{dictionary};
    ClozeCandidates candidates{related};
};

Fixture &fixture()
{
    static Fixture shared;
    return shared;
}

// A question as the reply carries it, read back.
std::optional<J> asked(ClozeBuilder &builder, const ClozeBuilder::Source &source, std::mt19937 &random)
{
    const std::optional<QByteArray> text = builder.question(source, random);
    if (!text)
        return std::nullopt;
    const std::optional<J> question = J::decode(*text);
    // Written as J writes the same value.
    if (!question || question->encode() != *text)
        qFatal("a question's text is not what J writes: %s", text->constData());
    return question;
}

// The options of ten draws of one question; none when a draw gives no
// question.
std::optional<J::Array> optionsOfDraws(const QString &word, const QString &sentence,
                                       ClozeCandidates &candidates = fixture().candidates)
{
    J::Array options;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 random(seed);
        ClozeBuilder builder(fixture().dictionary, candidates);
        const std::optional<J> made = asked(builder, {"i", word, sentence, "", "", ""}, random);
        if (!made)
            return std::nullopt;
        for (const J &option : (*made)["options"].arrayValue())
            options.push_back(option);
    }
    return options;
}

// An n-gram model of English that knows `words` alone, written into
// `folder`, for the forms the written language uses; "it flows" is a pair
// of words it has seen, each of them known.
QString modelOf(const QTemporaryDir &folder, const QStringList &words)
{
    QStringList single;
    QStringList pairs;
    for (const QString &word : words) {
        const QStringList parts = word.split(u' ');
        for (const QString &part : parts) {
            if (!single.contains(part))
                single.append(part);
        }
        if (parts.size() == 2)
            pairs.append(parts.join(u'\t'));
    }
    QByteArray text = "\\data\\\nngram 1=" + QByteArray::number(single.size() + 2);
    if (!pairs.isEmpty())
        text += "\nngram 2=" + QByteArray::number(pairs.size());
    text += "\n\n\\1-grams:\n-1.0\t<s>\t-0.3\n-1.0\t</s>\n";
    for (const QString &word : single)
        text += "-5.0\t" + word.toUtf8() + "\t-0.3\n";
    if (!pairs.isEmpty())
        text += "\n\\2-grams:\n";
    for (const QString &pair : pairs)
        text += "-1.0\t" + pair.toUtf8() + "\n";
    text += "\n\\end\\\n";
    QFile file(folder.filePath(QStringLiteral("model.arpa")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write a model into %s", qPrintable(folder.path()));
    return file.fileName();
}

} // namespace

class ClozeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fixture().dictionary.isReady()); }

    // Every question, for twenty draws: four options A–D, one right one
    // that is the word as the sentence has it, three distinct, non-blank
    // wrong ones that are none of the answer's forms, each with its kind
    // and a note; the gap and the answer give back the sentence.
    void everyQuestionKeepsTheRules_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("matchedForm");
        QTest::addColumn<QString>("answer");
        // The answer's own forms, none of which may be a wrong option.
        QTest::addColumn<QStringList>("forms");
        const QStringList happy{"happy", "happier", "happiest"};
        const QStringList take{"take", "took", "taken", "takes", "taking"};
        const QStringList leave{"leave", "left", "leaves", "leaving"};
        QTest::newRow("base form") << "happy" << "She looked happy today." << "" << "happy" << happy;
        QTest::newRow("past tense, the form saved") << "take" << "She took the offer." << "took" << "took" << take;
        QTest::newRow("past tense, found from the lemma") << "leave" << "He left early." << "" << "left" << leave;
        QTest::newRow("at the start, capitalised") << "happy" << "Happy people smile." << "" << "Happy" << happy;
        QTest::newRow("word inside a longer word is not it") << "happy" << "Unhappy? No, happy." << "" << "happy" << happy;
        QTest::newRow("after a hyphen or an apostrophe is not it") << "happy" << "Not un-happy, 'happy' or HAPPY." << "" << "HAPPY" << happy;
        QTest::newRow("against a letter of another script is not it") << "happy" << "Happy是快乐，happy." << "" << "happy" << happy;
    }
    void everyQuestionKeepsTheRules()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QString, matchedForm);
        QFETCH(QString, answer);
        QFETCH(QStringList, forms);
        QSet<QString> correctLabels;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::mt19937 random(seed);
            ClozeBuilder builder(fixture().dictionary, fixture().candidates);
            const std::optional<J> made = asked(builder, {"id-1", word, sentence, "译文", "自建例句", matchedForm}, random);
            QVERIFY(made);
            const J &question = *made;
            QCOMPARE(question["itemId"].text(), QStringLiteral("id-1"));
            QCOMPARE(question["answerDisplay"].text(), answer);
            QCOMPARE(question["answerBaseWord"].text(), word);
            QCOMPARE(question["fullSentence"].text(), sentence);
            const QString blanked = question["blankedSentence"].text();
            QCOMPARE(blanked.count(QStringLiteral("______")), 1);
            QCOMPARE(QString(blanked).replace(QStringLiteral("______"), answer), sentence);
            QVERIFY(!question["explanationSummary"].text().isEmpty());

            const J::Array options = question["options"].arrayValue();
            QCOMPARE(options.size(), 4);
            QSet<QString> shown;
            int correct = 0;
            for (qsizetype i = 0; i < options.size(); ++i) {
                const J &option = options.at(i);
                QCOMPARE(option["label"].text(), QString(QChar(char16_t(u'A' + i))));
                const QString text = option["displayText"].text();
                QVERIFY(!text.trimmed().isEmpty());
                QVERIFY2(!shown.contains(text.toLower()), qPrintable(text));
                shown.insert(text.toLower());
                QVERIFY(!option["analysis"].text().isEmpty());
                QVERIFY(!option["baseWord"].text().isEmpty());
                if (option["isCorrect"] == J(true)) {
                    ++correct;
                    QCOMPARE(text, answer);
                    correctLabels.insert(option["label"].text());
                } else {
                    QVERIFY2(kinds.contains(option["distractorKind"].text()), qPrintable(option["distractorKind"].text()));
                    QVERIFY(option["isCorrect"] == J(false));
                    // Never the answer in another form, but for one the
                    // gap rules out.
                    QVERIFY2(option["distractorKind"].text() == QStringLiteral("词形") || !forms.contains(text, Qt::CaseInsensitive),
                             qPrintable(text));
                    // In the answer's case.
                    QCOMPARE(text.front().isUpper(), answer.front().isUpper());
                }
            }
            QCOMPARE(correct, 1);
        }
        // The right option moves about between draws.
        QVERIFY(correctLabels.size() >= 3);
    }

    // The same draw gives the same question: a test can pin one down.
    void aSeedGivesOneQuestion()
    {
        ClozeBuilder builder(fixture().dictionary, fixture().candidates);
        std::mt19937 first(7);
        std::mt19937 second(7);
        const ClozeBuilder::Source source{"i", "happy", "She looked happy today.", "", "", ""};
        QCOMPARE(asked(builder, source, first), asked(builder, source, second));
    }

    // The faults a teacher finds in a question, one sentence each: a second
    // option that fits, the word left standing somewhere, a note naming the
    // wrong form, an option that is no real word in its real form.
    void aQuestionATeacherWouldSet_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("blanked");
        // The form the correct option's note names; empty: none named.
        QTest::addColumn<QString>("form");
        // Options that would be wrong to offer here.
        QTest::addColumn<QStringList>("never");
        QTest::newRow("a synonym that fits too is never an option")
            << "take" << "She took the offer." << "She ______ the offer." << "过去式"
            << QStringList{"accepted", "received", "admitted", "accept", "receive", "admit"};
        QTest::newRow("every place the word stands is a gap")
            << "smile" << "She smiled at him and he smiled back." << "She ______ at him and he ______ back." << "过去式"
            << QStringList{};
        QTest::newRow("a plural noun is not a third person verb")
            << "book" << "The books are on the shelf." << "The ______ are on the shelf." << "复数" << QStringList{};
        QTest::newRow("a third person verb is not a plural noun")
            << "book" << "She books a table every week." << "She ______ a table every week." << "第三人称单数" << QStringList{};
        QTest::newRow("a third person verb before its object")
            << "book" << "My sister books a table every week." << "My sister ______ a table every week." << "第三人称单数"
            << QStringList{};
        QTest::newRow("a word past a comma is no object of the gap's verb")
            << "book" << "These are old books, the kind my father loved." << "These are old ______, the kind my father loved."
            << "" << QStringList{};
        QTest::newRow("after be a past participle, not a past tense")
            << "accept" << "The offer was accepted at once." << "The offer was ______ at once." << "过去分词" << QStringList{};
        QTest::newRow("after its subject a past tense")
            << "accept" << "He accepted the offer." << "He ______ the offer." << "过去式" << QStringList{};
        QTest::newRow("the words of the clause before are no auxiliary")
            << "smile" << "When I asked where he had been, he just smiled." << "When I asked where he had been, he just ______."
            << "过去式" << QStringList{};
        QTest::newRow("after a verb that takes a participle a past participle")
            << "enclose" << "Please find enclosed a copy of my letter." << "Please find ______ a copy of my letter."
            << "过去分词" << QStringList{};
        QTest::newRow("an -ing form") << "smile" << "They are smiling at us." << "They are ______ at us." << "-ing 形式" << QStringList{};
        QTest::newRow("a comparative") << "happy" << "She is happier now." << "She is ______ now." << "比较级" << QStringList{};
        QTest::newRow("a form the words around do not tell is not named")
            << "accept" << "Offers accepted here." << "Offers ______ here." << "" << QStringList{};
        QTest::newRow("a word broken by a soft hyphen is a gap too")
            << "smile" << QStringLiteral("She sm\u00adiled at him and he smiled\u200b back.")
            << "She ______ at him and he ______ back." << "过去式" << QStringList{};
        QTest::newRow("no name, abbreviation, bare affix or function word")
            << "offer" << "They made an offer." << "They made an ______." << "" << QStringList{"fer", "brandon", "ple", "after"};
        QTest::newRow("no word that only the British corpus ranks, mostly a name")
            << "brighten" << "Fresh flowers brighten the room." << "Fresh flowers ______ the room." << ""
            << QStringList{"brighton"};
        QTest::newRow("a saved adjective spelt as a participle is the adjective")
            << "crowded" << "The trains are always crowded." << "The trains are always ______." << "" << QStringList{};
        QTest::newRow("a negative prefix on another word is no derivative")
            << "inform" << "Please inform us of any change." << "Please ______ us of any change." << ""
            << QStringList{"informal"};
        QTest::newRow("a look-alike of the answer's kind, or a person for a person, fits too")
            << "diner" << "The diner praised the chef for the soup." << "The ______ praised the chef for the soup." << ""
            << QStringList{"diver", "miner"};
        QTest::newRow("a word the answer is made of, with another word")
            << "counteract" << "Trees can counteract the effects of pollution." << "Trees can ______ the effects of pollution."
            << "" << QStringList{"counter"};
        QTest::newRow("a short word is no look-alike of a long one")
            << "obese" << "Many children in the city are obese." << "Many children in the city are ______." << ""
            << QStringList{"bee", "bees"};
        QTest::newRow("a prefix shared is no stem shared")
            << "underpin" << "Hard work underpins their success." << "Hard work ______ their success." << "第三人称单数"
            << QStringList{"underlying"};
        QTest::newRow("a past tense the lemma's row misspells")
            << "plummet" << "He plummeted into the sea." << "He ______ into the sea." << "过去式" << QStringList{};
        QTest::newRow("a letter changed is no word of the stem")
            << "steeply" << "Fuel prices rose steeply during the winter." << "Fuel prices rose ______ during the winter." << ""
            << QStringList{"steeple"};
        QTest::newRow("no form of a part of speech the word does not have")
            << "burrow" << "Rabbits protect themselves by burrowing deep underground."
            << "Rabbits protect themselves by ______ deep underground." << "-ing 形式" << QStringList{"barrowing"};
        QTest::newRow("a synonym only where the grammar rules it out")
            << "refuse" << "He refused the offer." << "He ______ the offer." << "过去式"
            << QStringList{"rejected", "denied", "declined", "protested", "objected", "reject", "deny", "decline"};
    }
    void aQuestionATeacherWouldSet()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QString, blanked);
        QFETCH(QString, form);
        QFETCH(QStringList, never);
        WordForms forms(fixture().dictionary);
        const QString lemma = forms.lemmaOf(word)->word;
        for (unsigned seed = 1; seed <= 10; ++seed) {
            std::mt19937 random(seed);
            ClozeBuilder builder(fixture().dictionary, fixture().candidates);
            const std::optional<J> made = asked(builder, {"i", word, sentence, "", "", ""}, random);
            QVERIFY(made);
            const QString text = QString::fromUtf8(made->encode().value_or(""));
            QCOMPARE((*made)["blankedSentence"].text(), blanked);
            for (const J &option : (*made)["options"].arrayValue()) {
                const QString display = option["displayText"].text();
                const QString analysis = option["analysis"].text();
                if (option["isCorrect"] == J(true)) {
                    if (form.isEmpty())
                        QVERIFY2(!analysis.contains(QStringLiteral("此处用")), qPrintable(analysis));
                    else
                        QVERIFY2(analysis.contains(QStringLiteral("此处用%1「").arg(form)), qPrintable(analysis));
                    continue;
                }
                QVERIFY2(!never.contains(display, Qt::CaseInsensitive), qPrintable(text));
                // Shown nowhere in the blanked sentence.
                QVERIFY2(!blanked.contains(display, Qt::CaseInsensitive), qPrintable(text));
                // A real word in one of its own forms, from the dictionary.
                const QString base = option["baseWord"].text();
                QVERIFY2(base == base.toLower() && forms.find(base), qPrintable(text));
                QVERIFY2(forms.formsOf(base).contains(display, Qt::CaseInsensitive), qPrintable(text));
                // Its kind holds, and the note says why it does not fit.
                const QString kind = option["distractorKind"].text();
                if (kind == QStringLiteral("派生词")) {
                    QVERIFY2(base.left(4) == lemma.left(4), qPrintable(text));
                    QVERIFY2(analysis.contains(QStringLiteral("同根")), qPrintable(text));
                } else if (kind == QStringLiteral("近义词")) {
                    QVERIFY2(analysis.contains(QStringLiteral("意思相近")) && analysis.contains(QStringLiteral("词性不对")),
                             qPrintable(text));
                } else if (kind == QStringLiteral("词形")) {
                    QCOMPARE(base, lemma);
                    QVERIFY2(analysis.contains(QStringLiteral("词形不对")), qPrintable(text));
                } else {
                    QCOMPARE(kind, QStringLiteral("形近词"));
                    QVERIFY2(!base.contains(lemma) && !lemma.contains(base), qPrintable(text));
                    QVERIFY2(analysis.contains(QStringLiteral("拼写相近")), qPrintable(text));
                    // Told why by its meaning or by its part of speech.
                    QVERIFY2(analysis.contains(QStringLiteral("不合句意")) || analysis.contains(QStringLiteral("词性不")),
                             qPrintable(text));
                }
            }
        }
    }

    // A saved adjective spelt as a participle is the word the explanations
    // name: "与「crowded」", not "crowd".
    void theExplanationsNameTheSavedAdjective()
    {
        const std::optional<J::Array> options = optionsOfDraws("crowded", "The trains are always crowded.");
        QVERIFY(options);
        for (const J &option : *options) {
            const QString analysis = option["analysis"].text();
            if (option["isCorrect"] == J(false) && option["distractorKind"].text() != QStringLiteral("词形"))
                QVERIFY2(analysis.contains(QStringLiteral("与「crowded」")), qPrintable(analysis));
        }
    }

    // The answer in a form of its word means what that form can: a plural
    // is the noun, a third person the verb.
    void theAnswerMeansWhatItsFormIs_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("analysis");
        QTest::newRow("a plural") << "The books are on the shelf." << "n. 书, 书籍, 帐簿, 名册, 工作簿。此处用复数";
        QTest::newRow("a third person") << "She books a table every week." << "v. 登记, 预订。此处用第三人称单数";
        // A past tense or a participle, which the words around do not tell:
        // the verb either way.
        QTest::newRow("a form of the verb alone") << "Tables booked early cost less." << "v. 登记, 预订。填入后";
    }
    void theAnswerMeansWhatItsFormIs()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, analysis);
        std::mt19937 random(1);
        ClozeBuilder builder(fixture().dictionary, fixture().candidates);
        const std::optional<J> made = asked(builder, {"i", "book", sentence, "", "", ""}, random);
        QVERIFY(made);
        for (const J &option : (*made)["options"].arrayValue()) {
            if (option["isCorrect"] == J(true))
                QVERIFY2(option["analysis"].text().startsWith(analysis), qPrintable(option["analysis"].text()));
        }
    }

    // A word of the answer's meaning of another part of speech is a 近义词,
    // the learner's slip, and says why it does not fit: the noun of a
    // synonym ("rejection" beside "refused"), or a word that means first
    // what the answer means first in the gap though no synonym list holds
    // it ("danger" beside "risky", both "危险"). One that has the sense
    // only further down does not mean it ("hazard": "冒险, 危险").
    void wordsOfTheSameMeaningOfAnotherKind_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("answerMeaning");
        QTest::addColumn<QString>("kindred");
        QTest::addColumn<QString>("why");
        QTest::newRow("a synonym's noun") << "refuse" << "He refused the offer." << "v" << "rejection" << "它是名词";
        QTest::newRow("the answer's first sense")
            << "risky" << "Climbing that cliff without a rope is far too risky." << "a. " << "danger" << "它是名词，这里要填形容词";
    }
    void wordsOfTheSameMeaningOfAnotherKind()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QString, answerMeaning);
        QFETCH(QString, kindred);
        QFETCH(QString, why);
        const std::optional<J::Array> options = optionsOfDraws(word, sentence);
        QVERIFY(options);
        QSet<QString> offered;
        for (const J &option : *options) {
            const QString analysis = option["analysis"].text();
            if (option["isCorrect"] == J(true))
                QVERIFY2(analysis.startsWith(answerMeaning), qPrintable(analysis));
            if (option["distractorKind"].text() == QStringLiteral("近义词")) {
                offered.insert(option["displayText"].text());
                QVERIFY2(analysis.startsWith(QStringLiteral("n. ")) && analysis.contains(why), qPrintable(analysis));
            }
        }
        QCOMPARE(offered, QSet<QString>{kindred});
    }

    // Words of the answer's stem of another part of speech, as the
    // learner's slip: spelt by the suffix rules ("motive", "motivate"),
    // rarer ones too ("enormity"), one made from another of the stem
    // ("deliberation" of "deliberate"), a noun where an -ing form has its
    // object after it.
    void wordsOfTheStemAreOptions_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("derivative");
        QTest::newRow("a verb of a noun") << "motive" << "Nobody knew the motive behind it." << "motivate";
        QTest::newRow("a rarer noun of an adjective") << "enormous" << "The cost was enormous." << "enormity";
        QTest::newRow("a noun before the object of an -ing form")
            << "investigate" << "The police are investigating the cause." << "investigation";
        QTest::newRow("a noun of an adjective not spelt from it") << "reluctant" << "He was reluctant to admit it." << "reluctance";
        QTest::newRow("a participle the dictionary gives as an adjective")
            << "allegedly" << "He allegedly stole the money." << "alleged";
        QTest::newRow("an adverb whose translation names no part of speech")
            << "globally" << "Sales have doubled globally since 1980." << "global";
        QTest::newRow("spelt apart, found by its meaning")
            << "pronunciation" << "Her pronunciation of the word was perfect." << "pronounce";
        QTest::newRow("the stem with another suffix")
            << "jeopardize" << "Years of research were jeopardized by the fire." << "jeopardy";
        QTest::newRow("made from another word of the stem")
            << "deliberately" << "He deliberately ignored me." << "deliberation";
        // A noun made from the adjective is no noun that stands before
        // another ("an enormity amount"), unlike "peace" in "a peace
        // agreement".
        QTest::newRow("a noun of the adjective before another word")
            << "enormous" << "It cost an enormous amount of money." << "enormity";
        // "a. 方便" in its translation, "r. in a convenient manner": no
        // adjective that fits the gap.
        QTest::newRow("an adverb its translation calls an adjective")
            << "convenient" << "The shops are very convenient." << "conveniently";
    }
    void wordsOfTheStemAreOptions()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QString, derivative);
        const std::optional<J::Array> options = optionsOfDraws(word, sentence);
        QVERIFY(options);
        QSet<QString> offered;
        for (const J &option : *options) {
            if (option["distractorKind"].text() != QStringLiteral("派生词"))
                continue;
            offered.insert(option["displayText"].text());
            // Of another part of speech than the gap's.
            const QString analysis = option["analysis"].text();
            const qsizetype is = analysis.indexOf(QStringLiteral("但它是"));
            const qsizetype wanted = analysis.indexOf(QStringLiteral("这里要填"));
            if (is >= 0 && wanted > is)
                QVERIFY2(analysis.mid(is + 3, wanted - is - 4) != analysis.mid(wanted + 4).section(u'，', 0, 0), qPrintable(analysis));
        }
        QVERIFY2(offered.contains(derivative), qPrintable(QStringList(offered.cbegin(), offered.cend()).join(", ")));
    }

    // Short of a third option, a form of the word itself that the gap's
    // grammar rules out, named for what it is; short of two, two forms
    // ("dissects" is in the sentence, and "inspection" is the one other
    // word). Where the words around do not tell the form, none, and short of
    // options no question.
    void aFormTheGapRulesOut_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QStringList>("ruledOut");
        // What each form's explanation begins with: the senses of its form
        // ("exchanging" is the verb, no "交换局"), then why.
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("forms");
        const QString inspect = QStringLiteral("vt. 检查, 检阅, 检验；vi. 检查。");
        // "ingest" stands in the sentences, and is no option there.
        QTest::newRow("one, after a modal") << "inspect" << "They must inspect what the animals ingest."
                                            << QStringList{"inspecting", "inspected", "inspects"} << inspect
                                            << "这里要用动词原形" << 1;
        QTest::newRow("two, after a singular subject")
            << "inspect" << "She dissects the frog and then inspects what frogs ingest." << QStringList{"inspect", "inspecting"}
            << inspect << "这里要用第三人称单数" << 2;
        QTest::newRow("the senses of the form") << "exchange" << "You can exchange it within thirty days."
                                                << QStringList{"exchanging", "exchanged", "exchanges"}
                                                << "v. 交换, 交易, 兑换。" << "这里要用动词原形" << 2;
    }
    void aFormTheGapRulesOut()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QStringList, ruledOut);
        QFETCH(QString, meaning);
        QFETCH(QString, wanted);
        QFETCH(int, forms);
        const std::optional<J::Array> options = optionsOfDraws(word, sentence);
        QVERIFY(options);
        int offered = 0;
        for (const J &option : *options) {
            if (option["distractorKind"].text() != QStringLiteral("词形"))
                continue;
            ++offered;
            QVERIFY2(ruledOut.contains(option["displayText"].text()), qPrintable(option["displayText"].text()));
            QCOMPARE(option["baseWord"].text(), word);
            const QString analysis = option["analysis"].text();
            QVERIFY2(analysis.startsWith(meaning + QStringLiteral("它是")) && analysis.contains(wanted), qPrintable(analysis));
        }
        QCOMPARE(offered, 10 * forms);
    }
    void noFormWhereTheWordsAroundDoNotTellIt()
    {
        const std::optional<J::Array> options = optionsOfDraws("inspect", "Inspected cars are safer.");
        for (const J &option : options.value_or(J::Array{}))
            QVERIFY2(option["distractorKind"].text() != QStringLiteral("词形"), qPrintable(option["displayText"].text()));
        QVERIFY(!optionsOfDraws("inspect", "Inspected cars are safer than the ones we ingest."));
    }

    // An explanation names the parts of speech the option's meanings show:
    // "plain" shows its noun and adjective beside "explain", not the adverb
    // further down its entry.
    void thePartsOfSpeechNamedAreTheMeaningsShown()
    {
        const std::optional<J::Array> options = optionsOfDraws("explain", "She explained the rule to me.");
        QVERIFY(options);
        static const QList<std::pair<QString, QStringList>> names{
            {QStringLiteral("名词"), {"n."}},
            {QStringLiteral("动词"), {"v.", "vt.", "vi."}},
            {QStringLiteral("形容词"), {"a.", "adj."}},
            {QStringLiteral("副词"), {"adv.", "ad."}},
        };
        bool plain = false;
        for (const J &option : *options) {
            const QString analysis = option["analysis"].text();
            const qsizetype at = analysis.indexOf(QStringLiteral("但它是"));
            if (at < 0)
                continue;
            plain = plain || option["displayText"].text() == QStringLiteral("plain");
            const QString named = analysis.mid(at + 3).section(QChar(u'，'), 0, 0);
            const QString meaning = analysis.left(analysis.indexOf(QStringLiteral("。")));
            for (const auto &[name, tags] : names) {
                if (!named.contains(name))
                    continue;
                const bool shown = std::any_of(tags.cbegin(), tags.cend(), [&meaning](const QString &tag) {
                    return meaning.startsWith(tag + u' ') || meaning.contains(u'；' + tag + u' ');
                });
                QVERIFY2(shown, qPrintable(analysis));
            }
        }
        QVERIFY(plain);
    }

    // One word spelt two ways is one option: "humour" or "humor", not both.
    void oneSpellingOfAWord()
    {
        const std::optional<J::Array> options = optionsOfDraws("tumour", "A routine scan revealed a small tumour in his lung.");
        QVERIFY(options);
        for (qsizetype draw = 0; draw < qsizetype(options->size()); draw += 4) {
            QSet<QString> shown;
            for (qsizetype i = draw; i < draw + 4; ++i)
                shown.insert((*options)[std::size_t(i)]["displayText"].text());
            QVERIFY2(!(shown.contains(QStringLiteral("humour")) && shown.contains(QStringLiteral("humor"))),
                     qPrintable(QStringList(shown.cbegin(), shown.cend()).join(", ")));
        }
    }

    // A rarer adjective spelt like the answer says something too particular
    // to stand in its place, and is told apart by its meaning; a common one
    // is no option there (see `sentencesThatGiveNoQuestion`).
    void rareLookAlikesOfAnAdjectivesKind()
    {
        const std::optional<J::Array> options = optionsOfDraws(
            QStringLiteral("frugal"), QStringLiteral("Living a frugal life, she saved enough to build a school."));
        QVERIFY(options);
        QSet<QString> offered;
        for (const J &option : *options) {
            if (option["distractorKind"].text() != QStringLiteral("形近词"))
                continue;
            offered.insert(option["displayText"].text());
            QVERIFY2(option["analysis"].text().startsWith(QStringLiteral("a. "))
                         && option["analysis"].text().contains(QStringLiteral("意思却不同")),
                     qPrintable(option["analysis"].text()));
        }
        QCOMPARE(offered, (QSet<QString>{QStringLiteral("feudal"), QStringLiteral("regal")}));
    }

    // A verb of the answer's stem may be the verb sense its translation
    // lacks: "critique" is "n. 评论文章" alone, and "criticize" fits
    // "students ___ one another's work" as well.
    void aVerbSenseTheTranslationLacks()
    {
        const std::optional<J::Array> options
            = optionsOfDraws(QStringLiteral("critique"), QStringLiteral("Each week the students critique one another's work."));
        for (const J &option : options.value_or(J::Array{}))
            QVERIFY2(option["displayText"].text() != QStringLiteral("criticize"), qPrintable(option["analysis"].text()));
    }

    // A look-alike in the answer's form reads as that form: a verb as a
    // verb, whatever adjective it also spells ("frustrating" beside
    // "illustrating"); a plural as a noun, never with the adjective's
    // senses ("novels" is no "新奇的").
    void lookAlikesInTheAnswersForm_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("lookAlike");
        QTest::addColumn<QString>("meaning");
        // What the written language says, where the row needs a model.
        QTest::addColumn<QStringList>("written");
        QTest::newRow("a verb") << "illustrate" << "Photos illustrating how it changed." << "frustrating" << "vt. 挫败, 击败, 破坏。"
                                << QStringList{};
        QTest::newRow("a plural") << "vowel" << "Learners find English vowels difficult." << "novels" << "n. 小说, 长篇故事。"
                                  << QStringList{};
        // "coins" is read as the plural, not as "v. 铸币", unless the written
        // language has it after a subject.
        QTest::newRow("a third person spelt as a plural") << "coil" << "She coils the rope around her arm." << "coins"
                                                          << "n. 硬币" << QStringList{};
        QTest::newRow("a third person in use") << "coil" << "She coils the rope around her arm." << "coins"
                                               << "vt. 铸币" << QStringList{"it coins"};
    }
    void lookAlikesInTheAnswersForm()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QString, lookAlike);
        QFETCH(QString, meaning);
        QFETCH(QStringList, written);
        QTemporaryDir folder;
        const Collocations collocations(modelOf(folder, written));
        ClozeCandidates withModel(fixture().related, &collocations);
        const std::optional<J::Array> options = optionsOfDraws(word, sentence, written.isEmpty() ? fixture().candidates : withModel);
        QVERIFY(options);
        bool offered = false;
        for (const J &option : *options) {
            if (option["displayText"].text() == lookAlike) {
                offered = true;
                QVERIFY2(option["analysis"].text().startsWith(meaning), qPrintable(option["analysis"].text()));
            }
        }
        QVERIFY(offered);
    }

    // The words around a gap tell which parts of speech stand there.
    void whatTheWordsAroundTell_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("word");
        // The form's code; empty: the base form of a word that may be a
        // noun or an adjective, "a": of an adjective, "adv": of an adverb,
        // "prep": of an adverb that is a preposition as well.
        QTest::addColumn<QString>("code");
        QTest::addColumn<unsigned>("parts");
        using namespace ClozeGrammar;
        QTest::newRow("-ing with its object") << "They are investigating the cause." << "investigating" << "i" << (Verb | Adjective);
        QTest::newRow("-ing before a clause it takes")
            << "Photos showing how it changed." << "showing" << "i" << (Verb | Adjective);
        QTest::newRow("-ing alone") << "Her job is teaching." << "teaching" << "i" << (Noun | Verb | Adjective);
        QTest::newRow("a superlative before a noun") << "It was the wittiest speech." << "wittiest" << "t" << (Adjective | Adverb);
        QTest::newRow("a superlative that stands for a noun")
            << "It was the wittiest of the evening." << "wittiest" << "t" << (Noun | Adjective | Adverb);
        QTest::newRow("-ing before a comma")
            << "They are investigating, the police say." << "investigating" << "i" << (Noun | Verb | Adjective);
        QTest::newRow("after a determiner, before a preposition") << "Nobody knew the motive behind it." << "motive" << ""
                                                                    << unsigned(Noun);
        QTest::newRow("after a determiner, at the end") << "Nobody knew the motive." << "motive" << "" << unsigned(Noun);
        QTest::newRow("a preposition before its object") << "The crew aboard the ferry were rescued." << "aboard" << "prep"
                                                         << unsigned(OtherPart);
        QTest::newRow("an adverb at the end") << "The crew went aboard." << "aboard" << "prep" << (Adverb | OtherPart);
        QTest::newRow("after a determiner, before a noun") << "It cost an enormous amount." << "enormous" << ""
                                                           << (Noun | Adjective);
        // Where an adjective stands before a word, so may a noun ("a peace
        // agreement"), but not after a degree word.
        QTest::newRow("an adjective before a word") << "They reached a peaceful agreement." << "peaceful" << "a"
                                                    << (Noun | Adjective);
        QTest::newRow("an adjective after a degree word")
            << "They reached a very peaceful agreement." << "peaceful" << "a" << unsigned(Adjective);
        QTest::newRow("an adjective before a preposition") << "He was anxious about it." << "anxious" << "a"
                                                           << unsigned(Adjective);
        QTest::newRow("an adverb after a verb of light") << "The lights glowed dimly in the fog." << "dimly" << "adv"
                                                         << (Adverb | Adjective);
        QTest::newRow("an adverb after a verb of dress") << "Staff dress casually on Fridays." << "casually" << "adv"
                                                         << (Adverb | Adjective);
        QTest::newRow("an adverb after a verb that takes an object") << "The champions won convincingly." << "convincingly"
                                                                     << "adv" << unsigned(Adverb);
        QTest::newRow("an adverb before the verb") << "The lights dimly glowed in the fog." << "dimly" << "adv"
                                                   << unsigned(Adverb);
        // "kept me away" as well as "kept me awake".
        QTest::newRow("an adjective after keep and its object")
            << "The noise kept me awake until dawn." << "awake" << "a" << (Adjective | Adverb);
        QTest::newRow("an adverb after keep and its object")
            << "Parents should keep young children indoors until noon." << "indoors" << "adv" << (Adverb | Adjective);
        QTest::newRow("an adverb before the adjective it qualifies")
            << "The region remains economically weak." << "economically" << "adv" << unsigned(Adverb);
    }
    void whatTheWordsAroundTell()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, word);
        QFETCH(QString, code);
        QFETCH(unsigned, parts);
        using namespace ClozeGrammar;
        const qsizetype at = sentence.indexOf(word);
        const Parts base = code == QLatin1String("a")    ? Parts(Adjective)
                         : code == QLatin1String("adv")  ? Parts(Adverb)
                         : code == QLatin1String("prep") ? Adverb | OtherPart
                         : code.isEmpty()              ? Noun | Adjective
                                                       : 0;
        QCOMPARE(base ? basePartsIn(sentence, at, word.size(), base) : formPartsIn(sentence, at, word.size(), code), parts);
    }

    // Which of a noun's plural and a verb's third person the words around
    // an "-s" form tell; none where they do not.
    void pluralOrThirdPerson_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("code");
        QTest::newRow("after a determiner") << "The books are on the shelf." << "s";
        QTest::newRow("after a subject pronoun") << "She books a table every week." << "3";
        QTest::newRow("before its object") << "My sister books a table every week." << "3";
        // "at the age of five" ends a phrase; "two pills daily" would not.
        QTest::newRow("after a number, before an adverb") << "A family of five books early every summer." << "";
    }
    void pluralOrThirdPerson()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, code);
        using namespace ClozeGrammar;
        const qsizetype at = sentence.indexOf(QStringLiteral("books"));
        QCOMPARE(formIn(sentence, at, 5, {QStringLiteral("3"), QStringLiteral("s")}, Noun | Verb), code);
    }

    // The forms of the word itself the words around a gap rule out, the
    // likelier slip first; none where they might stand.
    void formsTheGapRulesOut_data()
    {
        using namespace ClozeGrammar;
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("code");
        QTest::addColumn<unsigned>("lemmaParts");
        QTest::addColumn<QStringList>("ruledOut");
        const unsigned verb = Verb;
        QTest::newRow("after have, a past participle") << "She has never forgotten it." << "forgotten" << "d" << verb
                                                        << QStringList{"p", "0", "3", "i"};
        QTest::newRow("after be, a past participle") << "The door was locked at night." << "locked" << "d" << verb
                                                      << QStringList{"p", "0", "3"};
        QTest::newRow("a noun may follow be") << "The result was changed." << "changed" << "d" << (Noun | Verb) << QStringList{};
        QTest::newRow("after a modal verb") << "You must inspect the car." << "inspect" << "0" << (Noun | Verb)
                                            << QStringList{"i", "d", "p", "3"};
        // "To" may be a preposition: "committed to improving it", "to
        // improved services", "to change".
        QTest::newRow("after to, before an object") << "They want to inspect the car." << "inspect" << "0" << (Noun | Verb)
                                                    << QStringList{"d", "p", "3"};
        QTest::newRow("after to") << "They want to inspect." << "inspect" << "0" << verb << QStringList{"3"};
        QTest::newRow("to before a noun") << "They are committed to change." << "change" << "0" << (Noun | Verb) << QStringList{};
        QTest::newRow("do before a noun") << "It did damage." << "damage" << "0" << (Noun | Verb) << QStringList{};
        QTest::newRow("-ing after be") << "They are inspecting it." << "inspecting" << "i" << verb << QStringList{"0", "3"};
        QTest::newRow("-ing after a preposition") << "It grew by inspecting it." << "inspecting" << "i" << verb
                                                  << QStringList{"0", "3"};
        QTest::newRow("a third person verb") << "The report stresses the need." << "stresses" << "3" << verb
                                             << QStringList{"0", "i"};
        QTest::newRow("a past tense after she") << "She inspected the car." << "inspected" << "p" << verb << QStringList{"i", "0"};
        QTest::newRow("a past tense after they") << "They inspected the car." << "inspected" << "p" << verb << QStringList{"i"};
        QTest::newRow("a plural after many") << "Many herds moved." << "herds" << "s" << unsigned(Noun) << QStringList{"0"};
        QTest::newRow("a noun between") << "Many cattle herds moved." << "herds" << "s" << unsigned(Noun) << QStringList{};
        QTest::newRow("hundreds of") << "Hundreds of herds moved." << "herds" << "s" << unsigned(Noun) << QStringList{"0"};
        QTest::newRow("one of the") << "It is one of the herds." << "herds" << "s" << unsigned(Noun) << QStringList{"0"};
        QTest::newRow("the middle of the") << "It is in the middle of the herds." << "herds" << "s" << unsigned(Noun)
                                           << QStringList{};
        QTest::newRow("adjectives between") << "Many large new herds are moving." << "herds" << "s" << unsigned(Noun)
                                            << QStringList{"0"};
        QTest::newRow("an adjective between, the phrase ending") << "She has a good knowledge of it." << "knowledge" << "0"
                                                                 << unsigned(Noun) << QStringList{"s"};
        QTest::newRow("an adjective between, a preposition after")
            << "It may lead to a new catastrophe within decades." << "catastrophe" << "0" << unsigned(Noun) << QStringList{"s"};
        QTest::newRow("an adjective between, a noun after") << "She has a good knowledge base." << "knowledge" << "0"
                                                            << unsigned(Noun) << QStringList{};
        QTest::newRow("a singular after a") << "It was a dilemma." << "dilemma" << "0" << unsigned(Noun) << QStringList{"s"};
        QTest::newRow("the singular or the plural") << "The dilemma grew." << "dilemma" << "0" << unsigned(Noun) << QStringList{};
        QTest::newRow("a comparative before than") << "It is smoother than glass." << "smoother" << "r" << unsigned(Adjective)
                                                   << QStringList{"0", "t"};
        QTest::newRow("a clause's end between") << "When it was over, locked doors stayed." << "locked" << "d" << verb
                                                << QStringList{};
    }
    void formsTheGapRulesOut()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, word);
        QFETCH(QString, code);
        QFETCH(unsigned, lemmaParts);
        QFETCH(QStringList, ruledOut);
        const qsizetype at = sentence.indexOf(word);
        const auto isAdjective = [](const QString &word) { return QStringList{"large", "new", "good"}.contains(word); };
        QCOMPARE(ClozeGrammar::formsRuledOut(sentence, at, word.size(), code, lemmaParts, isAdjective), ruledOut);
    }

    // The words of a stem the suffix rules spell, both ways.
    void wordsOfAStem_data()
    {
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<QStringList>("family");
        QTest::newRow("-ant and -ance") << "reluctant" << QStringList{"reluctance", "reluctantly"};
        QTest::newRow("-ize, -sis and -tic") << "emphasize" << QStringList{"emphasis", "emphatic"};
        QTest::newRow("-tic back to -sis") << "emphatic" << QStringList{"emphasis", "emphasize"};
        QTest::newRow("-ity and -itate") << "necessity" << QStringList{"necessitate"};
        QTest::newRow("-itate back to -ity") << "necessitate" << QStringList{"necessity"};
        QTest::newRow("-ive and -ivate") << "motive" << QStringList{"motivate", "motivation"};
        QTest::newRow("-ance and -antial") << "circumstance" << QStringList{"circumstantial"};
        QTest::newRow("-antial back to -ance") << "circumstantial" << QStringList{"circumstance"};
        QTest::newRow("-ous and -ity") << "enormous" << QStringList{"enormity", "enormously"};
        QTest::newRow("-ity back to -ous") << "enormity" << QStringList{"enormous"};
        QTest::newRow("-ically back to -ic") << "drastically" << QStringList{"drastic"};
        QTest::newRow("-edly back to the verb") << "repeatedly" << QStringList{"repeated", "repeat"};
        QTest::newRow("-ingly back to the verb") << "increasingly" << QStringList{"increasing", "increase"};
    }
    void wordsOfAStem()
    {
        QFETCH(QString, lemma);
        QFETCH(QStringList, family);
        const QStringList found = fixture().related.stemFamily(lemma);
        for (const QString &word : std::as_const(family))
            QVERIFY2(found.contains(word), qPrintable(lemma + ": " + found.join(", ")));
    }

    // The dictionary lines the options are judged by: which headwords are
    // names or affixes, and which two words say the same thing.
    void whatTheTranslationsTell_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Whether the first is no word to offer (a name, an affix, a
        // function word, a crude word); whether the two share a
        // meaning by `senseWords` (the first's main senses, the second's
        // first one).
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("same");
        QTest::newRow("a river") << "n. 塞汶河（英国西南部地方的河名）" << "" << true << false;
        QTest::newRow("a song") << "n. 作梦（歌名）" << "" << true << false;
        QTest::newRow("a given name") << "n. 布兰登（男子名）" << "" << true << false;
        QTest::newRow("a prefix") << "pref. 表示\"带\"" << "" << true << false;
        QTest::newRow("a place told by where it lies") << "n. 康士坦茨湖（位于瑞士、德国和奥地利交界处）" << "" << true << false;
        QTest::newRow("a place told by what it is") << "n. 悉尼（澳大利亚港市）" << "" << true << false;
        QTest::newRow("slang") << "adv. <俚> 不,不是, 没有(用以表示否定的回答)" << "" << true << false;
        QTest::newRow("a function word first") << "pron. 这, 本\na. 这, 本\nadv. 这么" << "" << true << false;
        QTest::newRow("a crude sense on a field's line")
            << "n. 极度兴奋, 兴奋的高潮\n[医] 性欲高潮, 性乐" << "" << true << false;
        QTest::newRow("a crude first sense") << "a. 阴部的, 耻骨的\n[医] 耻骨的" << "" << true << false;
        QTest::newRow("a taboo first sense") << "n. 近亲相奸, 乱伦" << "" << true << false;
        QTest::newRow("a crude sense further down") << "n. 爱, 恋爱, 爱情, 爱好, 性爱\nvt. 爱, 爱好, 爱慕" << "" << false << false;
        QTest::newRow("a plain word") << "a. 好奇的, 求知的, 古怪的" << "" << false << false;
        QTest::newRow("one meaning in two parts of speech") << "a. 忧虑的, 担心的, 渴望的" << "v. 担心, 烦恼" << false << true;
        QTest::newRow("a verb and its noun") << "vt. 拒绝, 谢绝\nvi. 拒绝" << "n. 拒绝, 抛弃, 驳回" << false << true;
        QTest::newRow("a doer is no synonym") << "vt. 接受, 承认" << "n. 接受者, 领取者" << false << false;
        QTest::newRow("a negated sense is the opposite") << "a. 粗心的, 不注意的" << "n. 注意, 关心" << false << false;
        QTest::newRow("one character shared is not a meaning") << "vt. 影响, 感动" << "a. 可触的, 可使感动的" << false << false;
        QTest::newRow("a later sense of the lemma does not count")
            << "vt. 减少, 降低, 归纳" << "n. 归纳, 感应" << false << false;
    }
    // The tags a meaning's line opens with, as the dictionary writes them.
    void tagsNamePartsOfSpeech()
    {
        using namespace ClozeGrammar;
        const QList<std::pair<QString, Parts>> lines{
            {QStringLiteral("vt. 检查"), Verb},
            {QStringLiteral("n. & adj. 双"), Noun | Adjective},
            {QStringLiteral("a./ad. 好"), Adjective | Adverb},
            {QStringLiteral("vt., vi. 走"), Verb},
            {QStringLiteral("a. , n. 首"), Adjective | Noun},
            {QStringLiteral("[网络] 走"), 0},
            {QStringLiteral("imp. & p. 走"), 0},
        };
        for (const auto &[line, parts] : lines)
            QVERIFY2(partsOfTags(line) == parts && partsOf(line) == parts, qPrintable(line));
    }

    // "wirelessly" is "adv. wireless的变形": a note on another word's form,
    // no meaning of its own ("变形" would make "transformation" a word of
    // the same meaning). A sense after such a note is one.
    void notesOnAnotherWordsForm()
    {
        QVERIFY(ClozeGrammar::senseWords(QStringLiteral("adv. wireless的变形"), 2).isEmpty());
        QVERIFY(ClozeGrammar::meaningCharacters(QStringLiteral("adv. wireless的变形")).isEmpty());
        QCOMPARE(ClozeGrammar::senseTexts(QStringLiteral("n. abbot 的复数形式, 修道院院长"), 2, 1, true),
                 QStringList{QStringLiteral("修道院院长")});
        QCOMPARE(ClozeGrammar::meaningCharacters(QStringLiteral("n. abbot的复数, 院长")), (QSet<QChar>{u'院', u'长'}));
    }
    void whichSensesDeny()
    {
        using namespace ClozeGrammar;
        QVERIFY(isNegated(QStringLiteral("a. 非正式的, 不拘礼的")));
        QVERIFY(isNegated(QStringLiteral("n. & a. 无限的")));
        QVERIFY(!isNegated(QStringLiteral("vt. 通知, 告诉")));
        QVERIFY(!isNegated(QStringLiteral("[计] 非\\na. 正式的")));
        // Anywhere in the first sense: "indifferent" denies as "indifference" does.
        QVERIFY(isNegated(QStringLiteral("a. 漠不关心的, 中立的"), true));
        QVERIFY(!isNegated(QStringLiteral("a. 漠不关心的, 中立的")));
        QVERIFY(!isNegated(QStringLiteral("a. 中立的, 不偏袒的"), true));
    }

    // A field's line says what a word means as much as its first lines do
    // ("intercede" is "从中调停" in law, as "intervene" is "调停"); the web's
    // lines are any text found with the word.
    void aFieldsLineIsAMeaning()
    {
        using namespace ClozeGrammar;
        const QSet<QString> intervene = meaningWords(QStringLiteral("vi. 插入, 调停, 干涉\n[经] 进场干预"));
        QVERIFY(meaningWords(QStringLiteral("vi. 说情, 调解\n[法] 代为求情, 从中调停")).intersects(intervene));
        QVERIFY(!meaningWords(QStringLiteral("n. 间隔, 距离\n[网络] 调停")).intersects(intervene));
    }

    // The sense a sentence's translation uses, of the gap's part of speech
    // or a field's: the longest it holds, as the dictionary writes it.
    void theSenseTheTranslationUses_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("parts");
        QTest::addColumn<QString>("sense");
        using namespace ClozeGrammar;
        const QString seizure = QStringLiteral("n. 捕获, 夺取, 没收\\n[医] 发作; 癫痫发作");
        QTest::newRow("a field's, the longest") << seizure << "他头部受到撞击后癫痫发作。" << uint(Noun) << "[医] 癫痫发作";
        QTest::newRow("of the gap's part of speech") << seizure << "警方没收了他的护照。" << uint(Noun) << "n. 没收";
        QTest::newRow("the word's own before a field's")
            << "n. 男人, 人类\\n[计] 城域网, 手册" << "那个男人在读手册。" << uint(Noun) << "n. 男人";
        QTest::newRow("without its 的") << "a. 有效的, 有力的" << "这种药对感冒很有效。" << uint(Adjective) << "a. 有效的";
        QTest::newRow("without what brackets say") << "n. (动物)早产, 溜走" << "小猫早产了。" << 0u << "n. (动物)早产";
        QTest::newRow("another part of speech") << "n. 许可, 请假\\nvt. 离开, 剩下" << "他请假了。" << uint(Verb) << "";
        QTest::newRow("the web's is no sense") << "n. 书\\n[网络] 预订" << "我预订了房间。" << 0u << "";
        QTest::newRow("one character tells nothing") << "n. 书, 本" << "这本书很好。" << 0u << "";
    }
    void theSenseTheTranslationUses()
    {
        QFETCH(QString, translation);
        QFETCH(QString, text);
        QFETCH(uint, parts);
        QFETCH(QString, sense);
        QCOMPARE(ClozeGrammar::senseIn(translation, text, parts), sense);
    }

    // The answer means first what the sentence's translation says it means
    // where its first meanings leave that out ("brightness" of a screen is
    // "亮度"); a wrong option's meanings begin with the parts of speech the
    // word has ("tentative" is no noun first).
    void theMeaningsShown()
    {
        std::mt19937 random(1);
        ClozeBuilder builder(fixture().dictionary, fixture().candidates);
        const QString sentence = QStringLiteral("Turn down the brightness of the screen.");
        const std::optional<J> made = asked(builder, {"i", "brightness", sentence, "把屏幕亮度调低。", "", ""}, random);
        QVERIFY(made);
        for (const J &option : (*made)["options"].arrayValue()) {
            if (option["isCorrect"] == J(true))
                QVERIFY2(option["analysis"].text().startsWith(QStringLiteral("[计] 亮度；n. 光亮, 明亮, 聪明。")),
                         qPrintable(option["analysis"].text()));
        }
        QVERIFY2((*made)["explanationSummary"].text().contains(QStringLiteral("意为：[计] 亮度")),
                 qPrintable((*made)["explanationSummary"].text()));
        // Without a translation, the first meanings alone.
        const std::optional<J> plain = asked(builder, {"i", "brightness", sentence, "", "", ""}, random);
        QVERIFY(plain);
        QVERIFY(!(*plain)["explanationSummary"].text().contains(QStringLiteral("亮度")));

        using ClozeGrammar::Adjective;
        using ClozeGrammar::Noun;
        const auto tentative = std::make_shared<const WordRow>(WordRow{"tentative", "", "n. 试验\\na. 试验性的, 暂时的", "", "", 0, 0});
        ClozeCandidates &candidates = fixture().candidates;
        const auto adjective = [](const WordRow &) { return unsigned(Adjective); };
        QCOMPARE(candidates.meaning(tentative, 0, false, adjective), QStringLiteral("a. 试验性的, 暂时的；n. 试验"));
        // The gap's part of speech before the word's own.
        QCOMPARE(candidates.meaning(tentative, Noun, false, adjective), QStringLiteral("n. 试验；a. 试验性的, 暂时的"));
        // A look-alike beside a verb's gap shows one line of the verb and
        // then its own first line, the sense a learner knows it by.
        using ClozeGrammar::Verb;
        const auto cake = std::make_shared<const WordRow>(WordRow{"cake", "", "n. 蛋糕, 饼\\nvt. 使结块\\nvi. 结块", "", "", 0, 0});
        ClozeCandidates::Group group({QStringLiteral("cake")});
        const ClozeCandidates::Candidate entry{"cake", "cake", cake, std::nullopt};
        QCOMPARE(candidates.meaning(group, entry, Verb), QStringLiteral("vt. 使结块；n. 蛋糕, 饼"));
        // The answer's own meaning keeps to the gap's part of speech.
        QCOMPARE(candidates.meaning(cake, Verb), QStringLiteral("vt. 使结块；vi. 结块"));
    }

    // In a gap of one part of speech the lemma means what its line of that
    // part says.
    void theSensesOfTheGapsPartOfSpeech()
    {
        using namespace ClozeGrammar;
        const QString essential = QStringLiteral("n. 要素, 要点, 本质\na. 必要的, 重要的, 本质的");
        const QSet<QString> need = senseWords(QStringLiteral("n. 必要, 需要"), 1);
        QVERIFY(!senseWords(essential, 2).intersects(need));
        QVERIFY(senseWords(essential, 2, Adjective).intersects(need));
        QCOMPARE(senseWords(essential, 2, Verb), senseWords(essential, 2));
    }
    void whatTheTranslationsTell()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, name);
        QFETCH(bool, same);
        QCOMPARE(ClozeGrammar::isUnfitToOffer(first), name);
        QCOMPARE(ClozeGrammar::senseWords(first, 2).intersects(ClozeGrammar::senseWords(second, 1)), same);
    }

    // What the dictionary tells of how a word is used: a look-alike may take
    // the pattern the gap's preposition shows when its examples use it so
    // ("excused from" beside "excluded from": the words right after a word
    // in its examples, or after a pronoun as its object), and a noun that
    // begins phrases stands before other nouns ("security guard").
    void whatTheDictionaryTellsOfUse()
    {
        ClozeReaderHandle reader = fixture().candidates.takeReader(fixture().dictionary);
        const QSet<QString> book = fixture().candidates.wordsAfter(QStringLiteral("book"), *reader);
        QVERIFY(book.contains(QStringLiteral("on")));  // "a good book on economics"
        QVERIFY(book.contains(QStringLiteral("for"))); // "had booked her for several concerts"
        QVERIFY(!book.contains(QStringLiteral("several")));
        QVERIFY(fixture().candidates.beginsPhrases(QStringLiteral("apple"), *reader)); // "apple tree"
        QVERIFY(!fixture().candidates.beginsPhrases(QStringLiteral("enormity"), *reader));
        using ClozeGrammar::prepositionAfter;
        const QString excluded = QStringLiteral("They were excluded from the game.");
        QCOMPARE(prepositionAfter(excluded, excluded.indexOf("from") - 1), QStringLiteral("from"));
        QCOMPARE(prepositionAfter(excluded, excluded.indexOf("the") - 1), QString());
        QCOMPARE(prepositionAfter(excluded, excluded.indexOf(".")), QString());
        fixture().candidates.giveBack(std::move(reader));
    }

    // The questions read a lemma's confusable words on their own reader and
    // look up only the entries they get to, asked in any order: the
    // synonyms the word page lists (kept out of the options), the look-alikes
    // within the questions' reach and the words of the lemma's stem, each
    // in its list's order.
    void confusablesAreTheRelatedLists()
    {
        ClozeReaderHandle reader = fixture().candidates.takeReader(fixture().dictionary);
        for (const QString word : {"happy", "take", "leave", "make", "amentoflavone", "苹果", ""}) {
            const J related = fixture().related.related(word);
            const std::shared_ptr<ClozeCandidates::Groups> groups = fixture().candidates.groups(word, *reader);
            std::array<QStringList, 3> spellings;
            for (const J &entry : related["synonyms"].arrayValue())
                spellings[0].append(entry["word"].text());
            if (!word.isEmpty() && word.front().isLetter()) {
                spellings[1] = fixture().related.lookAlikes(word, {}, 3);
                spellings[2] = fixture().related.stemFamily(word);
            }
            for (std::size_t k = 0; k < spellings.size(); ++k) {
                QVERIFY(!fixture().candidates.entry(groups->lists[k], ClozeCandidates::entryLimit, *reader));
                QStringList looked;
                for (qsizetype i = 0;
                     const ClozeCandidates::Candidate *entry = fixture().candidates.entry(groups->lists[k], i, *reader); ++i)
                    looked.append(entry->word);
                if (k == 0) {
                    QCOMPARE(looked.mid(0, spellings[0].size()), spellings[0]);
                    continue;
                }
                qsizetype at = 0;
                for (const QString &entry : std::as_const(looked)) {
                    while (at < spellings[k].size() && spellings[k].at(at).compare(entry, Qt::CaseInsensitive) != 0)
                        ++at;
                    QVERIFY2(at < spellings[k].size(), qPrintable(word + ": " + entry));
                }
            }
        }
        fixture().candidates.giveBack(std::move(reader));
    }

    // Work ahead runs once, on a thread of its own; when the candidates go
    // they stop it and wait for it to end.
    void workAheadRunsOnceAndStopsWhenTheCandidatesGo()
    {
        std::atomic<int> runs = 0;
        std::atomic<bool> stopped = false;
        {
            ClozeCandidates candidates(fixture().related);
            QSemaphore started;
            candidates.prepareAhead([&](const std::atomic<bool> &stopping) {
                ++runs;
                started.release();
                while (!stopping)
                    QThread::msleep(1);
                stopped = true;
            });
            candidates.prepareAhead([&](const std::atomic<bool> &) { ++runs; });
            started.acquire();
            QVERIFY(!candidates.preparedEnough());
        }
        QCOMPARE(runs.load(), 1);
        QVERIFY(stopped);
    }

    // A common look-alike of the gap's own kind stands in for a missing
    // option where the written language never puts it beside the words
    // around the gap and does put the answer beside each of them; one it
    // puts there may fit, and where the answer's company is not known a
    // missing pair tells nothing.
    void lookAlikesTheWordsAroundRuleOut_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("never beside the gap's words") << "The child was curious about the stars." << QStringList{"furious"};
        QTest::newRow("a mark on one side") << "The child was curious, not afraid." << QStringList{"furious"};
        QTest::newRow("the answer's company on one side unknown") << "The child was curious today." << QStringList{};
        QTest::newRow("the answer's company unknown") << "Curious, the child looked up." << QStringList{};
    }
    void lookAlikesTheWordsAroundRuleOut()
    {
        QFETCH(QString, sentence);
        QFETCH(QStringList, offered);
        const Collocations collocations(QStringLiteral(QUIVERA_FIXTURES_DIR "/collocations.arpa"));
        QVERIFY(collocations.available());
        ClozeCandidates candidates(fixture().related, &collocations);
        QSet<QString> found;
        for (unsigned seed = 1; seed <= 10; ++seed) {
            std::mt19937 random(seed);
            ClozeBuilder builder(fixture().dictionary, candidates);
            const std::optional<J> made = asked(builder, {"i", "curious", sentence, "", "", ""}, random);
            if (offered.isEmpty()) {
                QCOMPARE(made, std::nullopt);
                return;
            }
            QVERIFY(made);
            for (const J &option : (*made)["options"].arrayValue()) {
                if (option["distractorKind"].text() != QStringLiteral("形近词"))
                    continue;
                found.insert(option["displayText"].text());
                QVERIFY2(option["analysis"].text().contains(QStringLiteral("意思却不同，放进句中不合句意")),
                         qPrintable(option["analysis"].text()));
            }
        }
        QCOMPARE(found, QSet<QString>(offered.cbegin(), offered.cend()));
    }

    // The model's pairs in order, its rare words as rare, and without a
    // model nothing known.
    void whichWordsGoTogether()
    {
        const Collocations collocations(QStringLiteral(QUIVERA_FIXTURES_DIR "/collocations.arpa"));
        QVERIFY(collocations.pairs(QStringLiteral("was"), QStringLiteral("curious")));
        QVERIFY(!collocations.pairs(QStringLiteral("curious"), QStringLiteral("was")));
        QVERIFY(!collocations.pairs(QStringLiteral("was"), QStringLiteral("furious")));
        QVERIFY(!collocations.pairs(QStringLiteral("was"), QStringLiteral("unheard")));
        QVERIFY(collocations.common(QStringLiteral("furious")));
        QVERIFY(!collocations.common(QStringLiteral("spurious")));
        QVERIFY(!collocations.common(QStringLiteral("unheard")));
        QVERIFY(collocations.written(QStringLiteral("spurious")));
        QVERIFY(!collocations.written(QStringLiteral("furrowing")));
        const Collocations missing(QStringLiteral(QUIVERA_FIXTURES_DIR "/no-such-model.arpa"));
        QVERIFY(!missing.available());
        QVERIFY(!missing.pairs(QStringLiteral("was"), QStringLiteral("curious")));
        QVERIFY(!missing.common(QStringLiteral("curious")));
        QVERIFY(!missing.written(QStringLiteral("curious")));
    }

    // A look-alike's form that the written language never uses is no
    // option, whatever the dictionary's forms say; without a model nothing
    // is known against it.
    void formsTheWrittenLanguageUses()
    {
        const QString sentence = QStringLiteral("Rabbits protect themselves by burrowing deep underground.");
        const Collocations collocations(QStringLiteral(QUIVERA_FIXTURES_DIR "/collocations.arpa"));
        ClozeCandidates candidates(fixture().related, &collocations);
        ClozeCandidates *const sources[]{&candidates, &fixture().candidates};
        for (ClozeCandidates *source : sources) {
            QSet<QString> offered;
            for (unsigned seed = 1; seed <= 10; ++seed) {
                std::mt19937 random(seed);
                ClozeBuilder builder(fixture().dictionary, *source);
                const std::optional<J> made = asked(builder, {"i", "burrow", sentence, "", "", ""}, random);
                QVERIFY(made);
                for (const J &option : (*made)["options"].arrayValue())
                    offered.insert(option["displayText"].text());
            }
            QCOMPARE(offered.contains(QStringLiteral("furrowing")), source == &fixture().candidates);
            QVERIFY(offered.contains(QStringLiteral("borrowing")));
        }
    }

    // Short of a third option, another form of a word of the stem whose
    // part of speech the gap rules out, one the written language uses:
    // "conveniences" beside "convenience" in an adverb's gap. No plural
    // where an adjective stands: "The children were curiosities" is good
    // English. Without the model, none (see `sentencesThatGiveNoQuestion`).
    void anotherFormOfAWordOfTheStem_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("why");
        // "conveniently" is "a. 方便" in its translation, an adverb in its
        // English senses: the adverb.
        QTest::newRow("a plural in an adverb's gap") << "conveniently" << "The flats are conveniently located near the station."
                                                      << "conveniences" << "但它是名词，这里要填副词";
        // "thought" is "think的过去式" too, and a noun of its own.
        QTest::newRow("a plural of a noun the dictionary names a past tense as well")
            << "thoughtfully" << "He nodded thoughtfully and smiled." << "thoughts" << "但它是名词，这里要填副词";
        QTest::newRow("no plural where an adjective stands")
            << "curious" << "The children were curious about everything." << "curiosities" << "";
    }
    void anotherFormOfAWordOfTheStem()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QString, form);
        QFETCH(QString, why);
        QTemporaryDir folder;
        const Collocations collocations(modelOf(folder, {form}));
        ClozeCandidates candidates(fixture().related, &collocations);
        const std::optional<J::Array> options = optionsOfDraws(word, sentence, candidates);
        if (why.isEmpty()) {
            QCOMPARE(options, std::nullopt);
            return;
        }
        QVERIFY(options);
        bool offered = false;
        for (const J &option : *options) {
            if (option["displayText"].text() != form)
                continue;
            offered = true;
            QCOMPARE(option["distractorKind"].text(), QStringLiteral("派生词"));
            QVERIFY2(option["analysis"].text().startsWith(QStringLiteral("n. ")) && option["analysis"].text().contains(why),
                     qPrintable(option["analysis"].text()));
        }
        QVERIFY(offered);
    }

    // Short of a third option, the look-alike in the form of the word the
    // gap rules out, as two-by-two questions set them: "diplomas" beside
    // "diploma" and "dilemmas" after "a", "houseboat" beside "houseboats"
    // and "household" after "the number of". Only a form the written
    // language uses.
    void aLookAlikeInAFormTheGapRulesOut_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QStringList>("written");
        // The look-alike in the ruled-out form, its word, and why; none
        // where the model does not know the form.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("of");
        QTest::addColumn<QString>("why");
        const QString dilemma = QStringLiteral("Stay or go? It was a dilemma for her.");
        QTest::newRow("a plural after a") << "dilemma" << dilemma << QStringList{"diplomas"} << "diplomas" << "diploma"
                                          << "它又是「diploma」的复数，这里要用单数";
        QTest::newRow("a singular after the number of")
            << "household" << "The number of households has risen." << QStringList{"houseboat"} << "houseboat" << "houseboat"
            << "它又是「houseboat」的单数，这里要用复数";
        QTest::newRow("a form the model does not know") << "dilemma" << dilemma << QStringList{"dilemmas"} << "" << "" << "";
    }
    void aLookAlikeInAFormTheGapRulesOut()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        QFETCH(QStringList, written);
        QFETCH(QString, option);
        QFETCH(QString, of);
        QFETCH(QString, why);
        QTemporaryDir folder;
        const Collocations collocations(modelOf(folder, written));
        ClozeCandidates candidates(fixture().related, &collocations);
        const std::optional<J::Array> options = optionsOfDraws(word, sentence, candidates);
        if (option.isEmpty()) {
            QCOMPARE(options, std::nullopt);
            return;
        }
        QVERIFY(options);
        int offered = 0;
        for (const J &shown : *options) {
            if (shown["displayText"].text() != option)
                continue;
            ++offered;
            QCOMPARE(shown["distractorKind"].text(), QStringLiteral("形近词"));
            QCOMPARE(shown["baseWord"].text(), of);
            QVERIFY2(shown["analysis"].text().contains(why), qPrintable(shown["analysis"].text()));
        }
        QCOMPARE(offered, 10);
    }

    // No question rather than an invented one.
    void sentencesThatGiveNoQuestion_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("word not in the sentence") << "happy" << "Nothing to see here.";
        QTest::newRow("only inside another word") << "happy" << "He is unhappy.";
        QTest::newRow("no confusable words known") << "amentoflavone" << "Amentoflavone is a compound.";
        QTest::newRow("not an English word") << "苹果" << "我喜欢苹果。";
        QTest::newRow("blank word") << "  " << "A sentence.";
        QTest::newRow("blank sentence") << "happy" << " ";
        // Each gap shows the one answer.
        QTest::newRow("the word in two forms") << "smile" << "He smiles and she smiled back.";
        // "cautious" and "furious" fit as well as "curious"; its
        // derivatives alone make only two options.
        QTest::newRow("more places than any sentence has")
            << "smile" << QStringLiteral("She smiled. ").repeated(17).trimmed();
        QTest::newRow("an adjective's common look-alikes of its own kind")
            << "curious" << "The child was curious about everything.";
    }
    void sentencesThatGiveNoQuestion()
    {
        QFETCH(QString, word);
        QFETCH(QString, sentence);
        ClozeBuilder builder(fixture().dictionary, fixture().candidates);
        std::mt19937 random(1);
        QCOMPARE(asked(builder, {"i", word, sentence, "", "", ""}, random), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(ClozeTest)
#include "tst_core_cloze.moc"
