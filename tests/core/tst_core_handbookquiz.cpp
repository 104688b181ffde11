/*
 * Checks that the quiz on word parts never has two right options, and that the handbook glosses
 * each prefix by the sense it has in the word. The list from HandbookQuiz::stems() is first tested
 * in full, every wrong option against every entry that could make it right; then a few entries are
 * checked by name. After that batch() draws questions from the same list, and each one is traced
 * back to a stem. The last test leaves the quiz and reads the formulas that the engine's
 * "mnemonic.guide" returns.
 */
#include "core/morphemes/handbookquiz.h"
#include "core/morphemes/morphemecatalog.h"
#include "coretestsupport.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>

namespace {

using MorphemeCatalog::Entry;

// Gives null for an unknown id, which callers check. The result is compared with Stem::entry by
// address, so both must point into the same stored list; a copy of an entry would never be equal.
const Entry *entry(const QString &id)
{
    for (const Entry &candidate : MorphemeCatalog::entries()) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

// The senses a meaning lists: "不，未，相反" → 不, 未, 相反; "使……" → 使.
QSet<QString> senses(const QString &meaning)
{
    static const QRegularExpression separator(QStringLiteral("[，；、,;]"));
    QSet<QString> found;
    for (QString sense : meaning.split(separator)) {
        sense.remove(QStringLiteral("…"));
        sense = sense.trimmed();
        if (!sense.isEmpty())
            found.insert(sense);
    }
    return found;
}

// The form in which two options count as the same: outer spaces gone, inner runs of space made
// one, and case dropped.
QString key(const QString &option)
{
    return option.simplified().toLower();
}

// Entries a learner could take for one another, as a teacher lists them:
// on a question about either, nothing of the other may be a wrong option.
const QList<std::pair<const char *, const char *>> confusable{
    {"prefix-un", "prefix-in"},     {"prefix-un", "prefix-non"},      {"prefix-in", "prefix-non"},
    {"prefix-un", "prefix-dis"},    {"prefix-in", "prefix-in2"},      {"prefix-in2", "prefix-en2"},
    {"prefix-anti", "prefix-counter"}, {"prefix-anti", "prefix-ob"},  {"prefix-de", "prefix-dis"},
    {"prefix-de", "prefix-ab"},     {"prefix-pre", "prefix-fore"},    {"prefix-pre", "prefix-pro"},
    {"prefix-ex", "prefix-out"},    {"prefix-super", "prefix-over"},  {"prefix-super", "prefix-out"},
    {"prefix-sub", "prefix-under"}, {"prefix-inter", "prefix-con"},   {"prefix-trans", "prefix-per"},
    {"root-spect", "root-vis"},     {"root-script", "root-graph"},    {"root-cept", "root-tain"},
    {"root-port", "root-fer"},      {"root-cede", "root-gress"},      {"root-cur", "root-cede"},
    {"root-fect", "root-struct"},   {"suffix-tion", "suffix-ment"},
    {"suffix-ness", "suffix-ity"},  {"suffix-er", "suffix-ist"},      {"suffix-er", "suffix-ee"},
    {"suffix-ize", "suffix-ify"},   {"suffix-ify", "suffix-en"},      {"suffix-ly", "suffix-wise"},
    {"suffix-al", "suffix-ic"},     {"suffix-ant", "suffix-ist"},     {"suffix-ship", "suffix-hood"},
};

} // namespace

class HandbookQuizTest : public QObject
{
    Q_OBJECT

private slots:
    // Over every question the quiz can ask, with every wrong option it may
    // draw: no option twice, and no wrong option that is right as well.
    void everyQuestionHasOneRightOption()
    {
        const QList<HandbookQuiz::Stem> stems = HandbookQuiz::stems();
        // More questions than entries means that at least one entry is asked about in more than
        // one way.
        QVERIFY(stems.size() > MorphemeCatalog::entries().size());
        double batches = 0;
        for (const HandbookQuiz::Stem &stem : stems) {
            const QString where = stem.entry->id + QLatin1Char(' ') + stem.prompt;
            QVERIFY2(!stem.answer.isEmpty(), qPrintable(where));
            // A question shows four options, so three wrong ones are the least a stem can do with.
            QVERIFY2(stem.wrongOptions.size() >= 3, qPrintable(where));
            // Starts with the right answer, so a wrong option that repeats it fails like any other
            // duplicate.
            QSet<QString> seen{key(stem.answer)};
            for (const QString &option : stem.wrongOptions) {
                QVERIFY2(!seen.contains(key(option)), qPrintable(where + QStringLiteral(": ") + option));
                seen.insert(key(option));
            }
            // Right as well: a sense of an entry spelt like it (in- 不 and
            // in- 向内), or the meaning or a word of an entry a learner takes
            // for it (un- and non-, spect and vis).
            QList<const Entry *> spelt, taken;
            // The stem's own entry passes this test as well, since it shares its spellings with
            // itself. The options are therefore also held against the senses, words and spellings
            // of the entry being asked about.
            for (const Entry &other : MorphemeCatalog::entries()) {
                const bool alike = std::any_of(other.spellings.begin(), other.spellings.end(), [&](const QString &spelling) {
                    return stem.entry->spellings.contains(spelling);
                });
                if (other.category == stem.entry->category && alike)
                    spelt.append(&other);
            }
            for (const auto &[first, second] : confusable) {
                const Entry *a = entry(QString::fromLatin1(first));
                const Entry *b = entry(QString::fromLatin1(second));
                // Every pair is looked up for every stem, so a mistyped id in the table fails here
                // instead of quietly dropping the pair.
                QVERIFY2(a && b, first);
                // A pair works both ways: whichever side is being asked about, the other is the
                // rival.
                if (a == stem.entry)
                    taken.append(b);
                else if (b == stem.entry)
                    taken.append(a);
            }
            for (const QString &option : stem.wrongOptions) {
                const auto why = [&](const Entry *other) {
                    return QString(where + QStringLiteral(": ") + option + QStringLiteral(" (") + other->id + QLatin1Char(')'))
                        .toUtf8();
                };
                // Entries spelt alike are held to the stricter rule that no single sense may be
                // shared. On in- 不，无 the option 不，未 fails, because 不 is in both. Entries that are
                // merely confusable only have their whole meaning barred, in the loop below.
                for (const Entry *other : std::as_const(spelt)) {
                    if (stem.kind == HandbookQuiz::Kind::Meaning)
                        QVERIFY2(!senses(option).intersects(senses(other->meaning)), why(other).constData());
                }
                for (const Entry *other : spelt + taken) {
                    if (stem.kind == HandbookQuiz::Kind::Meaning) {
                        QVERIFY2(key(option) != key(other->meaning), why(other).constData());
                    } else {
                        // In the other kinds of question the options are held against words and
                        // spellings. Neither an example of the rival nor a word with the rival's
                        // letters in it may appear: on a question about root-vis, the spelling
                        // spect rules out inspect.
                        QVERIFY2(!other->examples.contains(option), why(other).constData());
                        for (const QString &spelling : other->spellings)
                            QVERIFY2(!option.contains(spelling), why(other).constData());
                    }
                }
            }
            const double n = double(stem.wrongOptions.size());
            // Ways to choose three of n wrong options, times the four places the right one can
            // take. For n = 3 that is 1 × 4 = 4; for n = 10 it is 120 × 4 = 480.
            batches += n * (n - 1) * (n - 2) / 6 * 4;
        }
        // The figure for the benchmarks' notes.
        qInfo("%lld entries, %lld questions, %.0f option sets in every order of the right option: none with an option twice "
              "or two right",
              qint64(MorphemeCatalog::entries().size()), qint64(stems.size()), batches);
    }

    // A teacher's cases: the form with two senses is asked about in words
    // that show the sense, and never offered its other sense.
    void homographsAskInTheirWords_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("neverOffered");
        QTest::newRow("in- not") << "prefix-in" << "「in-」在 incorrect、impossible 里的意思是？" << "向内，进入";
        QTest::newRow("in- into") << "prefix-in2" << "「in-」在 include、import 里的意思是？" << "不，无";
        QTest::newRow("un- not") << "prefix-un" << "「un-」在 unhappy、unable 里的意思是？" << "解开，取消";
        // Has one sense, so the prompt needs no example words. The option never offered is its own
        // meaning, which must not turn up among the wrong ones.
        QTest::newRow("spect") << "root-spect" << "「spect, spic」的意思是？" << "看";
    }

    void homographsAskInTheirWords()
    {
        QFETCH(QString, id);
        QFETCH(QString, prompt);
        QFETCH(QString, neverOffered);
        const Entry *asked = entry(id);
        QVERIFY(asked);
        const QList<HandbookQuiz::Stem> stems = HandbookQuiz::stems();
        for (const HandbookQuiz::Stem &stem : stems) {
            // The first Meaning stem of the entry settles the row and returns. Reaching the end of
            // the loop means the entry has no such stem, which must fail rather than pass
            // unchecked.
            if (stem.entry != asked || stem.kind != HandbookQuiz::Kind::Meaning)
                continue;
            QCOMPARE(stem.prompt, prompt);
            QVERIFY(!stem.wrongOptions.contains(neverOffered));
            return;
        }
        QFAIL("no question on the entry");
    }

    // What the engine sends: every scope's batches, one question an entry,
    // each with four different options and the right one where it says.
    void batchesKeepTheirShape()
    {
        // A fixed seed gives the same draws on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        const QList<HandbookQuiz::Stem> stems = HandbookQuiz::stems();
        // Five scopes, 50 rounds and 8 questions make 2000 questions. Each scope must be able to
        // fill a batch of 8.
        for (const char *scope : {"starter", "prefix", "suffix", "root", "all"}) {
            for (int round = 0; round < 50; ++round) {
                const J::Array questions = HandbookQuiz::batch(stems, QString::fromLatin1(scope), 8, random).arrayValue();
                QCOMPARE(questions.size(), 8);
                QSet<QString> badges;
                for (const J &question : questions) {
                    const QStringList options = question["options"].texts();
                    QCOMPARE(options.size(), 4);
                    QSet<QString> distinct;
                    for (const QString &option : options)
                        distinct.insert(key(option));
                    QCOMPARE(distinct.size(), 4);
                    const qint64 correct = question["correctIndex"].intValue();
                    // Must come before options[correct] below, which needs an index within the
                    // list.
                    QVERIFY(correct >= 0 && correct < 4);
                    // The prompt and the option at correctIndex must belong to the same stem.
                    // Matching the prompt alone would not show that the index points at the right
                    // answer.
                    bool known = false;
                    for (const HandbookQuiz::Stem &stem : stems)
                        known = known || (stem.prompt == question["prompt"].text() && stem.answer == options[correct]);
                    QVERIFY2(known, qPrintable(question["prompt"].text()));
                    // Badge and prompt together identify a question, so eight distinct pairs mean
                    // no question was asked twice in the batch.
                    badges.insert(question["badgeForm"].text() + question["prompt"].text());
                }
                QCOMPARE(badges.size(), 8);
            }
        }
    }

    // The handbook's lessons and examples gloss a prefix with the sense it
    // has in that word: inspect looks in, it does not "not look".
    void formulasTeachTheSenseInTheWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("prefix");
        // The same letters appear under different senses: in- is 向内 in inspect but 不 in incorrect,
        // and re- is 再 in review but 回 in return. The gloss opens with the spelling used in the
        // word, so import has im and not in.
        const QList<std::pair<const char *, const char *>> cases{
            {"inspect", "in（向内，进入）"}, {"include", "in（向内，进入）"}, {"import", "im（向内，进入）"},
            {"incorrect", "in（不，无）"},   {"impossible", "im（不，无）"},  {"unhappy", "un（不，未）"},
            {"undo", "un（解开，取消）"},    {"review", "re（再，又）"},      {"return", "re（回，向后）"},
            {"report", "re（回，向后）"},    {"decrease", "de（向下，降低）"}, {"defrost", "de（去除，相反）"},
            {"export", "ex（向外，出）"},    {"predict", "pre（在前，预先）"},
        };
        for (const auto &[word, prefix] : cases)
            QTest::newRow(word) << QString::fromUtf8(word) << QString::fromUtf8(prefix);
    }

    void formulasTeachTheSenseInTheWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, prefix);
        // Fetched once and shared by all the rows. Only the result is kept; the engine is gone
        // when the lambda returns.
        static const J guide = [] {
            CoreEngine engine{CoreEngine::resourcesIn(fixtureResources())};
            return engine.call("mnemonic.guide")["result"];
        }();
        // A word may be taught in a lesson's demo, in an entry's examples, or in both. All its
        // formulas are gathered, so the two places cannot gloss it differently.
        QStringList formulas;
        for (const J &lesson : guide["lessons"].arrayValue())
            for (const J &demo : lesson["demos"].arrayValue())
                if (demo["word"].text() == word)
                    formulas.append(demo["formula"].text());
        for (const J &row : guide["entries"].arrayValue())
            for (const J &example : row["entry"]["examples"].arrayValue())
                if (example["word"].text() == word)
                    formulas.append(example["formula"].text());
        QVERIFY2(!formulas.isEmpty(), "not in the handbook");
        // The ＋ after the gloss makes the match cover the whole first part, so a formula that
        // lists further senses there fails.
        for (const QString &formula : std::as_const(formulas))
            QVERIFY2(formula.startsWith(prefix + QStringLiteral("＋")), qPrintable(formula));
    }
};

QTEST_GUILESS_MAIN(HandbookQuizTest)
#include "tst_core_handbookquiz.moc"
