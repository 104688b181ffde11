// What the mistake book lists and sends: the two books, the heavy filter and
// the search, the header texts, the words of a practice, a rebuild and a
// cloud add, and how a card grades and words a mistake.
#include "study/sentences/mistakebookrules.h"

#include <QTest>

using namespace MistakeBook;

namespace {

// Takes the object by value and moves it on, so a table row can spell an entry as a plain nested
// brace list.
J item(J::Object fields)
{
    return J(std::move(fields));
}

// QTest checks that a row value has exactly the type its column was declared with. Going through
// this function makes a brace list an optional list, where a bare QStringList would be refused.
std::optional<QStringList> some(const QStringList &words)
{
    return words;
}

// Keeps the order of the entries, so a comparison with its result also checks the order of the
// listing, not just its content.
QStringList words(const J::Array &items)
{
    QStringList list;
    for (const J &entry : items)
        list.append(entry["word"].text());
    return list;
}

} // namespace

// Holds no fields, so the slots are independent. Where a slot has a partner ending in _data, QTest
// runs that one first and then calls the slot once per row; the other slots run once.
class TestMistakeBookRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin an order of evidence: a category with text in it decides alone, ignoring case,
    // and lastReason is searched for 拼写 and 例句 only when there is no such category.
    void books_data()
    {
        QTest::addColumn<J>("entry");
        QTest::addColumn<bool>("spelling");
        QTest::addColumn<bool>("sentence");
        QTest::newRow("spelling") << item({{"category", "spelling"}}) << true << false;
        QTest::newRow("SPELLING in capitals") << item({{"category", "SPELLING"}}) << true << false;
        QTest::newRow("sentence") << item({{"category", "sentence"}}) << false << true;
        // The reason alone would put this entry in the spelling book, but a category is present,
        // so the reason is not consulted and neither book takes it.
        QTest::newRow("another category, whatever the reason")
            << item({{"category", "review"}, {"lastReason", "拼写错误"}}) << false << false;
        QTest::newRow("no category, cloze reason") << item({{"lastReason", "例句填空"}}) << false << true;
        QTest::newRow("no category, spelling reason") << item({{"lastReason", "拼写错误"}}) << true << false;
        // An empty category counts as none. The reason then contains both words, so one entry can
        // be in both books at once.
        QTest::newRow("a reason naming both") << item({{"category", ""}, {"lastReason", "拼写与例句"}}) << true << true;
        QTest::newRow("neither") << item({{"lastReason", "其他"}}) << false << false;
        // The number 1 is not text, so it is treated like a missing category and the reason
        // decides.
        QTest::newRow("a category that is not text") << item({{"category", 1}, {"lastReason", "例句"}}) << false << true;
        QTest::newRow("not an object") << J("spelling") << false << false;
    }

    // Each book is asked separately, because the answers do not exclude each other: an entry may
    // be in one, both or neither.
    void books()
    {
        QFETCH(J, entry);
        QFETCH(bool, spelling);
        QFETCH(bool, sentence);
        QCOMPARE(inBook(entry, BookTab::spelling), spelling);
        QCOMPARE(inBook(entry, BookTab::sentence), sentence);
    }

    // The bounds lie at 6 and 3 on the whole-number weight: 6 and up is heavy, 3 to 5 is the
    // middle tier, and anything lower is the last tier, negatives included.
    void heavyMistakes_data()
    {
        QTest::addColumn<J>("weight");
        QTest::addColumn<bool>("heavy");
        QTest::addColumn<QString>("tier");
        QTest::newRow("6") << J(6) << true << "重点易错";
        // The fraction is cut off, not rounded. Rounding would make this 6 and so heavy.
        QTest::newRow("5.9 reads as 5") << J(5.9) << false << "待巩固";
        QTest::newRow("3") << J(3) << false << "待巩固";
        QTest::newRow("2") << J(2) << false << "快掌握";
        QTest::newRow("negative") << J(-4) << false << "快掌握";
        // Text is not converted to a number. Read as 8 it would be heavy, but it lands in the
        // lowest tier like a missing weight.
        QTest::newRow("8 as text") << J("8") << false << "快掌握";
        QTest::newRow("missing") << J() << false << "快掌握";
        // Far beyond any integer type, so the conversion has to stay at the large end. A wrapped
        // or zeroed value would drop the entry out of the heavy tier.
        QTest::newRow("huge") << J(1e300) << true << "重点易错";
    }

    void heavyMistakes()
    {
        QFETCH(J, weight);
        QFETCH(bool, heavy);
        QFETCH(QString, tier);
        // A null in the row means the key is left out altogether, which is how the "missing" row
        // gets an entry with no weight at all.
        const J entry = weight.isNull() ? item({}) : item({{"weight", weight}});
        QCOMPARE(isHeavy(entry), heavy);
        // tierText takes the converted whole number while isHeavy takes the entry, so checking
        // both on one row shows that they agree on the bound at 6.
        QCOMPARE(tierText(entry["weight"].intValue()), tier);
    }

    void tierColours()
    {
        // Each tier has its own foreground; the fills are the base at low opacity.
        QCOMPARE(weightPalette(6).fg, QColor::fromRgbF(0.76f, 0.14f, 0.24f));
        // 5 is the top of the middle tier, one below the heavy bound, and 0 on the next line
        // belongs to the lowest one.
        QCOMPARE(weightPalette(5).fg, QColor::fromRgbF(0.7f, 0.38f, 0.03f));
        QCOMPARE(weightPalette(0).fg, QColor::fromRgbF(0.05f, 0.56f, 0.36f));
        // 3 and 5 are the two ends of the middle tier, so they must share one fill.
        QCOMPARE(weightPalette(3).bg, weightPalette(5).bg);
        QVERIFY(weightPalette(-1).border.alphaF() < 0.5f);
    }

    // The search looks in the word, the meaning, the last wrong input and the context sentence,
    // but not in the translation or the phonetic. The last column says whether the list is being
    // narrowed, which holds even when nothing matches.
    void filtering_data()
    {
        QTest::addColumn<QString>("subFilter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("everything") << "all" << "" << QStringList{"apple", "Apricot", "berry", "cherry"} << false;
        QTest::newRow("blanks only are no search") << "all" << "  \n" << QStringList{"apple", "Apricot", "berry", "cherry"} << false;
        // Trimmed and compared without case, this finds apple by its word and berry by the capital
        // APPLE in its sentence.
        QTest::newRow("word, trimmed, any case") << "all" << " APPLE " << QStringList{"apple", "berry"} << true;
        QTest::newRow("meaning") << "all" << "浆果" << QStringList{"berry"} << true;
        QTest::newRow("last wrong input") << "all" << "chery" << QStringList{"cherry"} << true;
        QTest::newRow("not the translation") << "all" << "樱桃树" << QStringList() << true;
        QTest::newRow("not the phonetic") << "all" << "ˈæp" << QStringList() << true;
        // Weights 7 and 6 pass. Apple has 2 and berry has no weight, so both drop out.
        QTest::newRow("heavy only") << "highWeight" << "" << QStringList{"Apricot", "cherry"} << true;
        QTest::newRow("heavy and searched") << "highWeight" << "apr" << QStringList{"Apricot"} << true;
    }

    void filtering()
    {
        QFETCH(QString, subFilter);
        QFETCH(QString, search);
        QFETCH(QStringList, listed);
        QFETCH(bool, filtered);
        const J::Array book{
            item({{"word", "apple"}, {"weight", 2}, {"phonetic", "ˈæpl"}}),
            item({{"word", "Apricot"}, {"weight", 7}}),
            // An apple in the sentence, in capitals.
            item({{"word", "berry"}, {"meaning", "n. 浆果"}, {"contextSentence", "An APPLE and a berry."}}),
            item({{"word", "cherry"}, {"weight", 6}, {"lastWrongInput", "chery"}, {"contextTranslation", "樱桃树"}}),
        };
        // The optional is dereferenced unchecked, so a new row must use a filter name that
        // subFilterFromText knows, such as "all" or "highWeight".
        const SubFilter filter = *subFilterFromText(subFilter);
        QCOMPARE(words(filteredItems(book, filter, search)), listed);
        QCOMPARE(isFiltered(filter, search), filtered);
    }

    void headerTexts()
    {
        // The explanatory sentence appears only when both counts are 0. With 3 and 0 the next line
        // expects both counts, the zero included.
        QCOMPARE(summaryText(0, 0), QStringLiteral("仅收录拼写默写与例句选择题的错题，多次答对后自动移出"));
        QCOMPARE(summaryText(3, 0), QStringLiteral("拼写错题 3 词 · 例句错题 0 题"));
        QCOMPARE(headerTitle(std::nullopt), QStringLiteral("错题本"));
        QCOMPARE(headerTitle(PracticeKind::sentence), QStringLiteral("例句错题 · 四选一抽测"));
        QCOMPARE(headerTitle(PracticeKind::spelling), QStringLiteral("拼写错题 · 默写抽测"));
        // A count of 0 drops the brackets. The final flag changes only the sentence title, where
        // it replaces the whole text and hides the count of 4; the spelling title ignores it.
        QCOMPARE(practiceTitle(BookTab::spelling, 0, true), QStringLiteral("拼写抽测"));
        QCOMPARE(practiceTitle(BookTab::spelling, 4, true), QStringLiteral("拼写抽测 (4)"));
        QCOMPARE(practiceTitle(BookTab::sentence, 4, true), QStringLiteral("正在出题…"));
        QCOMPARE(practiceTitle(BookTab::sentence, 0, false), QStringLiteral("例句选择题抽测"));
        QCOMPARE(practiceTitle(BookTab::sentence, 2, false), QStringLiteral("例句选择题抽测 (2)"));
    }

    void wordsOfAPracticeAndACloudAdd()
    {
        // The entry with an empty word and the bare string are both skipped. Were the bare string
        // read as a word, the practice list would hold a second "apple".
        const J::Array listed{item({{"word", "Apple"}}), item({{"word", ""}}), J("apple"),
                              item({{"word", "apple"}}), item({{"word", "pear"}})};
        // A practice keeps duplicates; a cloud add keeps the first spelling.
        QCOMPARE(practiceWords(listed), (QStringList{"Apple", "apple", "pear"}));
        QCOMPARE(cloudWords(listed), (QStringList{"Apple", "pear"}));
        QCOMPARE(cloudAddNotice(0, "考研"), QStringLiteral("当前筛选的错词都已在云词本「考研」中。"));
        QCOMPARE(cloudAddNotice(2, "考研"), QStringLiteral("已将 2 个错词加入云词本「考研」。"));
    }

    // Ids are matched to the questions' itemId without regard to case, and the matching answer
    // words form the result. If that yields no word the filter is returned as it is, and an empty
    // optional stands for the whole book.
    void rebuildWords_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<std::optional<QStringList>>("filter");
        QTest::addColumn<std::optional<QStringList>>("expected");
        const std::optional<QStringList> none;
        QTest::newRow("ids of the first round, any case")
            << QStringList{"A1", "c3"} << none << some({"apple", "cherry"});
        // The id does match B2, but its answer word is empty, so nothing is collected and the word
        // filter supplies berry.
        QTest::newRow("a question without its word is left out")
            << QStringList{"b2"} << some({"berry"}) << some({"berry"});
        QTest::newRow("foreign ids: the word filter")
            << QStringList{"z9"} << some({"pear"}) << some({"pear"});
        QTest::newRow("foreign ids, no filter: the whole book") << QStringList{"z9"} << none << none;
        QTest::newRow("duplicates stay") << QStringList{"a1", "d4"} << none << some({"apple", "apple"});
    }

    void rebuildWords()
    {
        QFETCH(QStringList, ids);
        QFETCH(std::optional<QStringList>, filter);
        QFETCH(std::optional<QStringList>, expected);
        // The last element is a number, not an object, and has to be passed over without
        // disturbing the others.
        const J::Array start{item({{"itemId", "a1"}, {"answerBaseWord", "apple"}}),
                             item({{"itemId", "B2"}, {"answerBaseWord", ""}}),
                             item({{"itemId", "c3"}, {"answerBaseWord", "cherry"}}),
                             item({{"itemId", "d4"}, {"answerBaseWord", "apple"}}), J(3)};
        // The namespace is needed here: inside this slot the plain name would find the slot
        // itself, which has the same name.
        QCOMPARE(MistakeBook::rebuildWords(start, ids, filter), expected);
    }

    // The texts are computed while the rows are built, so functions with different parameters can
    // share one table and the test only compares two strings.
    void cardTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong only") << countsText(3, 0) << "错 3 次";
        QTest::newRow("wrong and right") << countsText(3, 2) << "错 3 · 对 2";
        // The literal holds a backslash followed by the letter n, two characters and not a line
        // break, and both are replaced by one separator.
        QTest::newRow("written backslash-n") << oneLineMeaning("n. 苹果\\nv. 摘") << "n. 苹果；v. 摘";
        // The carriage return and line feed together give a single separator. Replacing each on
        // its own would put two in a row.
        QTest::newRow("line breaks, one Windows end")
            << oneLineMeaning("n. 苹果\r\nv. 摘\nadj. 红") << "n. 苹果；v. 摘；adj. 红";
        QTest::newRow("last choice kept as stored") << lastWrongText(BookTab::sentence, " apples ") << "上次误选： apples ";
        QTest::newRow("last spelling") << lastWrongText(BookTab::spelling, "aple") << "上次误拼：aple";
    }

    void cardTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

// Runs on a core application without a GUI, which is enough because QColor is a plain value type.
// The moc file included below supplies the meta-object through which QTest finds the slots.
QTEST_GUILESS_MAIN(TestMistakeBookRules)
#include "tst_mistakebookrules.moc"
