// "dictionary.related" over the fixture dictionary: the four groups, how
// their entries read, and what bad input gets.

#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/related/headwords.h"
#include "core/related/relatedwords.h"
#include "coretestsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The engine over the fixture dictionary built from tests/fixtures.
struct Engine : CoreEngine
{
    // Each Engine is set up anew, so no test sees state left in another's engine.
    Engine() : CoreEngine(resourcesIn(fixtureResources())) {}

    // Takes a J and not a string, and returns the whole reply, so a caller picks "result" or
    // "error" itself.
    J related(const J &word) { return call(QStringLiteral("dictionary.related"), J(J::Object{{"word", word}})); }
};

// Keeps one word per entry in the same order, so an index found in this list is also the index of
// the entry in the array.
QStringList wordsOf(const J &entries)
{
    QStringList words;
    for (const J &entry : entries.arrayValue())
        words.append(entry["word"].text());
    return words;
}

// The keys of the reply's result, each expected to hold an array even when nothing was found.
const QStringList groups{"synonyms", "similar", "derivatives", "phrases"};

// Edit distance with adjacent transpositions, the plain way.
int distance(const QString &a, const QString &b)
{
    // d[i][j] is the distance between the first i letters of `a` and the first j of `b`. The extra
    // row and column stand for the empty prefix, so empty words work too.
    std::vector<std::vector<int>> d(std::size_t(a.size() + 1), std::vector<int>(std::size_t(b.size() + 1)));
    for (qsizetype i = 0; i <= a.size(); ++i) {
        for (qsizetype j = 0; j <= b.size(); ++j) {
            const auto at = [&d](qsizetype x, qsizetype y) -> int & { return d[std::size_t(x)][std::size_t(y)]; };
            // Against an empty prefix, each letter costs one insertion or deletion.
            if (i == 0 || j == 0) {
                at(i, j) = int(i + j);
                continue;
            }
            // The cheapest of a deletion, an insertion, and a substitution that is free when the
            // letters are equal. The three cells read are already filled, because the table is
            // filled row by row.
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of two neighbours counts as one edit. For "form" and "from" at i = 3, j = 3,
            // "or" faces "ro", so the cell becomes d[1][1] + 1 = 1, where two substitutions would
            // cost 2. The bounds on i and j keep the indices from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return d.back().back();
}

} // namespace

class RelatedTest : public QObject
{
    Q_OBJECT

private slots:
    // The temporary engine lives until the end of the full expression, so its dictionary is still
    // there when isReady() is called.
    void initTestCase() { QVERIFY(Engine().services.dictionary.isReady()); }

    void groupsHoldTheRightWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // resemble.txt's group and WordNet's synsets.
        QTest::newRow("synonyms: groups and synsets") << "abandon" << "synonyms" << QStringList{"leave", "give up"}
                                                      << QStringList{"abandon"};
        // The query itself must not come back, although it is a form of the word whose synonyms
        // are listed.
        QTest::newRow("synonyms: through the lemma") << "abandoned" << "synonyms" << QStringList{"give up"}
                                                     << QStringList{"abandoned"};
        QTest::newRow("synonyms: case of the query") << "ABANDON" << "synonyms" << QStringList{"give up"} << QStringList{};
        QTest::newRow("derivatives: affixes both ways") << "happy" << "derivatives"
                                                        << QStringList{"happily", "happiness", "unhappy", "happier"}
                                                        << QStringList{"happy"};
        QTest::newRow("derivatives: back to the base") << "happiness" << "derivatives" << QStringList{"happy"}
                                                       << QStringList{"happiness"};
        QTest::newRow("derivatives: shared root") << "act" << "derivatives" << QStringList{"action", "actor", "acted"}
                                                  << QStringList{};
        QTest::newRow("derivatives: inflected word") << "ran" << "derivatives" << QStringList{"run", "running"}
                                                     << QStringList{"ran"};
        // "houses" is one edit away just as "mouse" is, so nearness alone does not get a word
        // listed.
        QTest::newRow("similar: one letter apart") << "house" << "similar" << QStringList{"mouse"}
                                                   << QStringList{"houses", "housing"};
        // Related by meaning, so not listed as a look-alike too.
        QTest::newRow("similar: no derivatives") << "happy" << "similar" << QStringList{"happen"}
                                                 << QStringList{"happily", "unhappy", "happier"};
        // The phrase must start with the word and a separator: "applesauce" has no space after it,
        // and "Big Apple" has the word at the end.
        QTest::newRow("phrases: word and space") << "apple" << "phrases" << QStringList{"apple tree"}
                                                 << QStringList{"pineapple", "Big Apple", "applesauce"};
        // "gave" leads to "give", and the phrases are those of that base form.
        QTest::newRow("phrases: lemma of a form") << "gave" << "phrases" << QStringList{"give up"} << QStringList{};
        QTest::newRow("phrases: hyphen") << "self" << "phrases" << QStringList{"self-esteem"} << QStringList{};
    }
    void groupsHoldTheRightWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, group);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        Engine engine;
        const J reply = engine.related(word);
        const QStringList words = wordsOf(reply["result"][group]);
        // Checks for membership and not for equal lists, so further words in the fixture do not
        // break a row.
        for (const QString &expected : present)
            QVERIFY2(words.contains(expected), qPrintable(expected + " missing from " + words.join(", ")));
        // This would also pass on a missing group, but each row names at least one present word,
        // and that check fails first.
        for (const QString &unexpected : absent)
            QVERIFY2(!words.contains(unexpected), qPrintable(unexpected + " listed in " + words.join(", ")));
    }

    // The look-alike scan skips most words on cheap bounds (length, letters
    // held): for every common word of the fixture it finds what measuring
    // every other one finds, in the same order (nearest, then most common,
    // then as the table lists them).
    void lookAlikesAreEveryNearWord()
    {
        Engine engine;
        struct Common
        {
            QString word;
            qint64 rank;
        };
        std::vector<Common> common;
        // Stays null if preparing the query fails. SQLite then returns an error from the step and
        // ignores the null in finalize, so the failure shows in the size check below.
        sqlite3_stmt *query = nullptr;
        sqlite3_prepare_v2(engine.services.dictionary.handle(), "SELECT word, rank FROM common_words", -1, &query, nullptr);
        // The text pointer is valid only until the next step, so each word is copied into a
        // QString at once.
        while (sqlite3_step(query) == SQLITE_ROW)
            common.push_back({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0))),
                              sqlite3_column_int64(query, 1)});
        // Finalized before the first check that can leave the function, so the statement never
        // outlives the engine's connection.
        sqlite3_finalize(query);
        // Keeps the comparison from passing on an empty or nearly empty table.
        QVERIFY(common.size() > 100);
        std::vector<QString> words;
        for (const Common &entry : common)
            words.push_back(entry.word);
        // Beyond the table too: a word with letters twice, and one no
        // common word is near.
        words.insert(words.end(), {QStringLiteral("mississippi"), QStringLiteral("hoose"), QStringLiteral("qqqqqq")});
        for (const QString &word : words) {
            // Words of up to four letters allow one edit and longer ones two: "self" has a limit
            // of 1, "house" of 2. It depends on the word looked up, not on the candidate.
            const int limit = word.size() <= 4 ? 1 : 2;
            struct Near
            {
                int distance;
                qint64 rank;
                QString word;
            };
            std::vector<Near> near;
            for (const Common &other : common) {
                // The word is not its own look-alike. An insertion or deletion changes the length
                // by one and the other edits leave it alone, so a larger difference in length
                // already means more edits than the limit, and skipping it loses nothing.
                if (other.word != word && std::abs(other.word.size() - word.size()) <= limit) {
                    if (const int apart = distance(word, other.word); apart <= limit)
                        near.push_back({apart, other.rank, other.word});
                }
            }
            // Has to be stable: words equal in both distance and rank must keep the order in which
            // the query returned them, and std::sort would not promise that.
            std::stable_sort(near.begin(), near.end(), [](const Near &a, const Near &b) {
                return a.distance != b.distance ? a.distance < b.distance : a.rank < b.rank;
            });
            QStringList expected;
            for (const Near &entry : near) {
                // Words of fewer than three letters are expected to have no look-alikes, and
                // longer ones at most twice `groupLimit`, taken from the front of the sorted list.
                if (word.size() >= 3 && expected.size() < RelatedWords::groupLimit * 2)
                    expected.append(entry.word);
            }
            // Compares the lists in order, so a missing, extra or misplaced word each fails.
            QCOMPARE(engine.services.relatedWords.lookAlikes(word, {}), expected);
        }
    }

    void entriesCarryHeadwordAndSenses()
    {
        Engine engine;
        const J result = engine.related("abandon")["result"];
        for (const QString &group : groups) {
            QVERIFY(result[group].isArray());
            // No group may hold more than twelve entries in the reply, however many related words
            // there are.
            QVERIFY(result[group].arrayValue().size() <= 12);
        }
        // "give up" as stored, with the senses of its translation line.
        const J giveUp = result["synonyms"].arrayValue().at(wordsOf(result["synonyms"]).indexOf("give up"));
        QVERIFY(giveUp["senses"].isArray());
        QVERIFY(!giveUp["senses"].arrayValue().isEmpty());
        for (const J &sense : giveUp["senses"].arrayValue()) {
            // Only the type is checked, because the part of speech may be an empty string, while a
            // sense without a meaning is not allowed.
            QVERIFY(sense["partOfSpeech"].isString());
            QVERIFY(!sense["meaning"].text().isEmpty());
        }
        // Holds the whole derivatives group of "happy", not the entry for one word.
        const J happier = engine.related("happy")["result"]["derivatives"];
        const J happily = happier.arrayValue().at(wordsOf(happier).indexOf("happily"));
        QCOMPARE(happily["senses"].arrayValue().first()["partOfSpeech"].text(), QStringLiteral("adv."));
    }

    void sensesFromTranslationLines_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<J>("senses");
        // The "\\n" in these rows is a backslash followed by the letter n, two characters, and
        // that pair is what separates the lines of a translation.
        QTest::newRow("two parts of speech")
            << "n. 苹果, 苹果树\\nvt. 涂" << decodeOrNull(R"([{"partOfSpeech":"n.","meaning":"苹果, 苹果树"},{"partOfSpeech":"vt.","meaning":"涂"}])");
        // Two parts of speech joined by "&" stay one label and give one sense, not two.
        QTest::newRow("joined parts of speech")
            << "vt.& vi. 开始" << decodeOrNull(R"([{"partOfSpeech":"vt.& vi.","meaning":"开始"}])");
        QTest::newRow("no part of speech") << "苹果树" << decodeOrNull(R"([{"partOfSpeech":"","meaning":"苹果树"}])");
        // A line marked [网络] is dropped when there is another sense; in the next row it is the
        // only one, so it is kept, with the marker as its part of speech without the brackets.
        QTest::newRow("web senses give way") << "n. 罩\\n[网络] 胡德" << decodeOrNull(R"([{"partOfSpeech":"n.","meaning":"罩"}])");
        QTest::newRow("web senses alone") << "[网络] 甲板间" << decodeOrNull(R"([{"partOfSpeech":"网络","meaning":"甲板间"}])");
        QTest::newRow("blank lines") << "\\n  \\nn. 书" << decodeOrNull(R"([{"partOfSpeech":"n.","meaning":"书"}])");
        // Four lines in, the first three out, in their original order.
        QTest::newRow("at most three")
            << "n. 一\\nv. 二\\na. 三\\nad. 四"
            << decodeOrNull(R"([{"partOfSpeech":"n.","meaning":"一"},{"partOfSpeech":"v.","meaning":"二"},{"partOfSpeech":"a.","meaning":"三"}])");
        // No text gives an empty array, not a null value.
        QTest::newRow("empty") << "" << decodeOrNull("[]");
    }
    void sensesFromTranslationLines()
    {
        QFETCH(QString, translation);
        QFETCH(J, senses);
        // Called directly, without an engine, since the result depends on the text alone.
        QCOMPARE(Headwords::senses(translation), senses);
    }

    void badInputGetsEmptyGroupsOrAnError_data()
    {
        // The column holds a J so that a row can carry a string, a number or nothing at all.
        QTest::addColumn<J>("word");
        QTest::addColumn<bool>("isError");
        QTest::newRow("empty") << J("") << false;
        QTest::newRow("blank") << J("  \t ") << false;
        QTest::newRow("chinese") << J("苹果") << false;
        QTest::newRow("mixed scripts") << J("apple苹果") << false;
        QTest::newRow("digits") << J("12345") << false;
        QTest::newRow("unknown word") << J("zzyzxq") << false;
        // The quotes are just characters of an unknown word, so the expected reply is empty groups
        // and no error.
        QTest::newRow("sql text") << J("a' OR '1'='1") << false;
        // Length is the one thing that makes a string an error here; other text that cannot match
        // gets empty groups.
        QTest::newRow("too long") << J(QString(300, QLatin1Char('a'))) << true;
        QTest::newRow("not a string") << J(42) << true;
        QTest::newRow("missing") << J() << true;
    }
    void badInputGetsEmptyGroupsOrAnError()
    {
        QFETCH(J, word);
        QFETCH(bool, isError);
        Engine engine;
        // A null row sends parameters without the "word" key at all, which is not the same as
        // sending the key with a null value.
        const J reply = engine.call(QStringLiteral("dictionary.related"),
                                    word.isNull() ? J(J::Object{}) : J(J::Object{{"word", word}}));
        // An error reply has no groups to look at, so the row ends here after its code and message
        // are checked.
        if (isError) {
            QCOMPARE(reply["error"]["code"].text(), QStringLiteral("invalid_params"));
            QVERIFY(!reply["error"]["message"].text().isEmpty());
            return;
        }
        for (const QString &group : groups) {
            QVERIFY2(reply["result"][group].isArray(), qPrintable(group));
            // "zzyzxq" only has to come back with an array in each group, which may hold entries;
            // for the other accepted inputs every group must be empty.
            if (word.text() != QLatin1String("zzyzxq"))
                QVERIFY2(reply["result"][group].arrayValue().isEmpty(), qPrintable(group));
        }
    }
};

QTEST_GUILESS_MAIN(RelatedTest)
#include "tst_core_related.moc"
