/*
 * Pins down the text rules behind the flashcards: hiding or marking a word in its example
 * sentence, cleaning a meaning, masking a spelling, and wording the hints and the progress line.
 * The checks with many cases are table-driven: a slot ending in _data declares columns and rows,
 * and QtTest runs the slot of the same base name once per row, where QFETCH has to repeat each
 * column's name and type exactly. The helpers take values and return results, so rows do not
 * depend on each other. The progress line also needs a FlashcardPractice, which is first brought
 * to mid-list by hand.
 */
#include "study/cards/cardtext.h"
#include "study/cards/flashcardpractice.h"

#include <QtTest>

using namespace CardText;

class TestCardText : public QObject
{
    Q_OBJECT
private slots:
    void blanksOut_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("expected");
        // The blank is six underscores for a three-letter word too, so it gives away no length.
        // "runs" stays because "run" was found exactly elsewhere and "runs" is a different token.
        QTest::newRow("every exact form, any case") << "Run! He runs and RUN." << "run" << ""
                                                    << "______! He runs and ______.";
        QTest::newRow("matched form") << "She arrived late." << "arrive" << "arrived" << "She ______ late.";
        // The word is trimmed and compared without case. "Arriving" lacks the final e of "arrive",
        // so it can match only by the shared stem "arriv", and a stem match hides just the first
        // hit.
        QTest::newRow("stem of a long word, only once") << "Arriving, arriving." << " Arrive " << ""
                                                         << "______, arriving.";
        QTest::newRow("no stem after an exact hit") << "arrive then arriving" << "arrive" << ""
                                                    << "______ then arriving";
        // Without its e, "make" would become "mak" and hide "making". At four letters the e is
        // kept, and "making" does not begin with "make".
        QTest::newRow("four letters keep their e") << "making it" << "make" << "" << "making it";
        QTest::newRow("short stems never match") << "cats" << "cat" << "" << "cats";
        QTest::newRow("contained elsewhere is kept") << "rerun" << "run" << "" << "rerun";
        // A hyphen does not split a token: "self-made" becomes one blank, not "______-made". The
        // later plain "self" is hidden as well.
        QTest::newRow("hyphenated token as a whole") << "self-made man, self" << "self" << ""
                                                     << "______ man, ______";
        // "give up" stands word for word in the sentence and is still left alone: a word to hide
        // that contains a blank yields no match.
        QTest::newRow("phrase never hides") << "give up now" << "give up" << "" << "give up now";
        QTest::newRow("empty word") << "a b" << "" << "" << "a b";
    }
    void blanksOut()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, word);
        QFETCH(QString, form);
        QFETCH(QString, expected);
        QCOMPARE(blankOutWord(sentence, word, form), expected);
    }

    void highlights_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("stem when no exact form") << "She arrived late." << "arrive" << "" << QStringList{"arrived"};
        // By stem alone "arrived" would be marked too. One exact hit, whatever its case, switches
        // stem matching off.
        QTest::newRow("exact form wins over stems") << "Arrive early, they arrived late." << "arrive" << ""
                                                    << QStringList{"Arrive"};
        QTest::newRow("matched form") << "They arrived, others kept arriving." << "arrive" << "arrived"
                                      << QStringList{"arrived"};
    }
    void highlights()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, word);
        QFETCH(QString, form);
        QFETCH(QStringList, marked);
        QStringList found;
        // The ranges are start and length within the original sentence, so mid() returns the text
        // with its own case: "Arrive" for the word "arrive".
        for (const auto &[start, length] : highlightRanges(sentence, word, form))
            found.append(sentence.mid(start, length));
        QCOMPARE(found, marked);
    }

    void sanitizes_data()
    {
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English in brackets") << "苹果（apple）" << "苹果";
        QTest::newRow("no Latin letters stay") << "[计] 程序" << "[计] 程序";
        // A bracket goes only if it holds more than a single Latin letter, which keeps names such
        // as vitamin C whole.
        QTest::newRow("one letter stays") << "维生素(C)" << "维生素(C)";
        // The opening and closing brackets need not be of the same kind. Blanks at both ends are
        // trimmed, the one inside the meaning stays.
        QTest::newRow("mixed brackets, inner blanks kept") << " 跑 步【run away) 吧 " << "跑 步 吧";
        QTest::newRow("empty") << "" << "";
    }
    void sanitizes()
    {
        QFETCH(QString, meaning);
        QFETCH(QString, expected);
        QCOMPARE(fallbackSanitizeTestMeaning(meaning), expected);
    }

    void masks_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<qint64>("reveal");
        QTest::addColumn<QString>("expected");
        // A one-character word is the exception to the rule that something stays hidden, as
        // masking it would leave nothing to show.
        QTest::newRow("one character shown whole") << "a" << qint64(5) << "a";
        QTest::newRow("two letters") << "go" << qint64(2) << "g_";
        QTest::newRow("zero reveals one") << "apple" << qint64(0) << "a____";
        // The count is held between 1 and one less than the word has: for "apple" 0 becomes 1 and
        // 9 becomes 4.
        QTest::newRow("never the whole word") << "apple" << qint64(9) << "appl_";
        QTest::newRow("hyphen stays") << "self-made" << qint64(1) << "s___-____";
        // The hyphen is shown even where the letters around it are hidden, and a large count still
        // leaves the last letter masked.
        QTest::newRow("cap of a hyphenated word") << "self-made" << qint64(8) << "self-mad_";
        QTest::newRow("blank stays") << "ice cream" << qint64(2) << "ic_ _____";
        // The e and its combining accent are two code units but one character. Counting code units
        // would cut between them, or draw an underscore for the accent alone.
        QTest::newRow("accented letter is one character") << "cafe\u0301s" << qint64(4) << "cafe\u0301_";
        QTest::newRow("empty") << "" << qint64(3) << "";
    }
    void masks()
    {
        QFETCH(QString, word);
        QFETCH(qint64, reveal);
        QFETCH(QString, expected);
        QCOMPARE(maskSpellingWord(word, reveal), expected);
    }

    void commonPrefix()
    {
        QCOMPARE(commonPrefixLength(QStringLiteral("Apple"), QStringLiteral("APPLZ")), 4);
        // One string holds é as a single code unit, the other as e plus accent. The result 4
        // counts characters, although the second string spends five code units on them.
        QCOMPARE(commonPrefixLength(QStringLiteral("caf\u00e9s"), QStringLiteral("cafe\u0301x")), 4);
        QCOMPARE(commonPrefixLength(QString(), QStringLiteral("a")), 0);
    }

    void hints_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("soft");
        QTest::addColumn<qint64>("newLevel");
        // The level is the number of letters the hints have shown so far. With only the last
        // letter missing a mask would add nothing, so none is shown and the level stays 0.
        QTest::newRow("one short") << "appl" << qint64(0) << "前 4 位全对！只差最后 1 个字母（共 5 字母），再想想～" << true << qint64(0);
        // The mask reaches one letter past the right beginning: "ap" has two right letters, so
        // three are shown and 3 becomes the new level.
        QTest::newRow("more short") << "ap" << qint64(0) << "前 2 位全对，还差 3 个字母 · 提示：app__" << true << qint64(3);
        QTest::newRow("too long") << "applesauce" << qint64(0) << "前面 5 位已经拼对啦，末尾多输入了 5 个字母，删掉再试试" << false << qint64(0);
        QTest::newRow("first wrong") << "bpple" << qint64(0) << "第 1 位有误 · 提示：a____（共 5 字母），再想想看" << false << qint64(1);
        // The same mistake at level 1 shows two letters: each further hint has to give at least
        // one more than the last.
        QTest::newRow("first wrong again") << "bpple" << qint64(1) << "第 1 位有误 · 提示：ap___（共 5 字母），再想想看" << false << qint64(2);
        QTest::newRow("middle wrong") << "aple" << qint64(0) << "前 2 位正确，第 3 位有误 · 提示：app__（共 5 字母）" << false << qint64(3);
        QTest::newRow("last wrong") << "applz" << qint64(2) << "前 4 位都对啦，只差最后 1 位有误（共 5 字母），再想想～" << false << qint64(2);
        // Four of five letters is the most a mask may show, so level 4 stays at 4 and does not
        // reveal the whole word.
        QTest::newRow("level stops at the cap") << "bpple" << qint64(4) << "第 1 位有误 · 提示：appl_（共 5 字母），再想想看" << false << qint64(4);
    }
    void hints()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, level);
        QFETCH(QString, text);
        QFETCH(bool, soft);
        QFETCH(qint64, newLevel);
        // The answer is "apple" in each row; the numbers in the expected texts all follow from its
        // five letters.
        const SpellingHint hint = buildSpellingHint(QStringLiteral("apple"), typed, level);
        QCOMPARE(hint.text, text);
        QCOMPARE(hint.soft, soft);
        QCOMPARE(hint.level, newLevel);
    }

    void progressLine()
    {
        FlashcardPractice practice(QStringList(), std::nullopt);
        QCOMPARE(progressLineText(practice, false, std::nullopt, {}), QStringLiteral("第 0 / 0 组 · 剩余 0 / 0 词 · 已掌握 0 / 0"));
        QStringList words;
        for (int i = 0; i < 23; ++i)
            words.append(QStringLiteral("w%1").arg(i));
        practice = FlashcardPractice(words, std::nullopt);
        // startNextGroup() refuses while cards are queued, so the first group of ten is emptied by
        // hand. The second deal brings the dealt words to 20, and dropping three cards leaves 7 of
        // 10. Mastered is 20 - 7 = 13, and 23 words make three groups.
        practice.queue.clear();
        practice.startNextGroup();
        practice.queue = practice.queue.mid(3);
        // The weight 7 leaves no trace here because the flag before it is false; the next check
        // passes true and gets the tier's name.
        QCOMPARE(progressLineText(practice, false, 7, {}), QStringLiteral("第 2 / 3 组 · 剩余 7 / 10 词 · 已掌握 13 / 23"));
        QCOMPARE(progressLineText(practice, true, 4, QStringLiteral("已记入拼写错题")),
                 QStringLiteral("第 2 / 3 组 · 剩余 7 / 10 词 · 已掌握 13 / 23 · 待巩固 · 已记入拼写错题"));
        QCOMPARE(weightTier(0), QString());
        QCOMPARE(weightTier(2), QStringLiteral("快掌握"));
        QCOMPARE(weightTier(6), QStringLiteral("重点易错"));
    }

    void faceValues()
    {
        // The doubled backslash puts a backslash and the letter n into the value, not a line
        // break. testMeaning() turns that pair into a real one.
        const J data = J::Object{{"testMeaning", "n. 苹果\\nadj. 苹果的"}};
        QCOMPARE(testMeaning(data), QStringLiteral("n. 苹果\nadj. 苹果的"));
        // Without a testMeaning field the dictionary translation is used, and it goes through the
        // same cleaning as above.
        const J fallback = J::Object{{"entry", J::Object{{"translation", "苹果（apple）"}}}};
        QCOMPARE(testMeaning(fallback), QStringLiteral("苹果"));
        QCOMPARE(testMeaning(J()), QString());
        // Slashes are added only where they do not already enclose the text, so both spellings
        // come out equal. An inner slash does not count, and empty input stays empty instead of
        // becoming "//".
        QCOMPARE(phoneticForm(QStringLiteral("/ˈæp/")), phoneticForm(QStringLiteral("ˈæp")));
        QCOMPARE(phoneticForm(QStringLiteral("a/b")), QStringLiteral("/a/b/"));
        QCOMPARE(phoneticForm(QString()), QString());
        // The map's key is in lower case, so contextItem() has to trim and lower-case the word
        // before it looks it up.
        const J::Object items{{"apple", J::Object{{"id", "1"}}}};
        QVERIFY(contextItem(items, QStringLiteral(" Apple ")).has_value());
        QVERIFY(!contextItem(items, QStringLiteral("pear")).has_value());
    }
};

// These helpers need no window system, so the guiless main runs without a display. The moc file
// must be included after the class, since a Q_OBJECT class is declared in this source file itself.
QTEST_GUILESS_MAIN(TestCardText)
#include "tst_cardtext.moc"
