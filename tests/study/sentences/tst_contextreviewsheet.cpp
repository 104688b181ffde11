// The sentence review sheet: its counts, filters, search and button titles
// as tables; offscreen, the cards built only in view, the start of a round
// (resumed, built over what is shown, or refused with a word why) and the
// quiz and the editor taking the sheet's place.

#include "modelharness.h"
#include "study/sentences/contexteditorform.h"
#include "study/sentences/contextquizview.h"
#include "study/sentences/contextreviewsheet.h"
#include "study/sentences/sentencecardlist.h"
#include "study/sentences/sentencelistindex.h"
#include "ui/kit/styledbutton.h"

#include <QScrollBar>
#include <QTest>

using Filter = ContextReviewSheet::FilterKind;
// The data tables keep their cells in Qt's meta-type system, so the nested enum is declared to it
// here, outside any namespace, before the filters table uses a QList of it.
Q_DECLARE_METATYPE(ContextReviewSheet::FilterKind)

namespace {

// The id, word and sentence go in after `more`, so they win over the same keys given there. The
// sentence repeats the word, which means a search for the word also hits the sentence.
J item(const QString &id, const QString &word, J::Object more = {})
{
    more.insert("id", id);
    more.insert("word", word);
    more.insert("sentence", "A sentence with " + word + ".");
    return J(std::move(more));
}

// Ids run from "0" to count - 1 and the words follow them, so many(2) gives word0 and word1. No
// origin or cloud id is set, which makes them all local sentences without a self-test.
J::Array many(int count)
{
    J::Array items;
    for (int i = 0; i < count; ++i)
        items.append(item(QString::number(i), "word" + QString::number(i), {{"translation", "译文"}}));
    return items;
}

// The smallest question that can stand in a round: one option, and it is the right one. The itemId
// ties it to a sentence made by item() with the same id.
J questionFor(const QString &id)
{
    return J::Object{{"itemId", id}, {"options", J::Array{J::Object{{"label", "A"}, {"isCorrect", true}}}}};
}

} // namespace

// The tests of filters, search and texts call static functions and need no harness, so `h` stays
// empty there. The others go through open() and hold the sheet in a local variable.
class TestContextReviewSheet : public QObject
{
    Q_OBJECT

private:
    // Owns the model that the sheet works on, so it has to outlive the sheet. The sheet is local
    // to a test and gone when the test returns; cleanup() drops the harness after that.
    std::unique_ptr<ModelHarness> h;

    // Scripts first, then the model, then the sheet: the engine's answers must be in place before
    // the first request goes out. The items are inserted last, so they replace any list answer
    // given in `scripts`.
    std::unique_ptr<ContextReviewSheet> open(const J::Array &items, J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        scripts.insert("contextSentences.list", J::Object{{"result", items}});
        h->script(scripts);
        h->ready();
        auto sheet = std::make_unique<ContextReviewSheet>(h->model(), 750);
        sheet->show();
        // The results of both waits are dropped on purpose: a timeout fails nothing here, and the
        // checks of the calling test decide.
        [[maybe_unused]] const bool shown = QTest::qWaitForWindowExposed(sheet.get());
        // The sheet reloads the sentences and the saved round as it opens.
        [[maybe_unused]] const bool loaded = h->waitForRequests("contextQuiz.load") && h->settle();
        return sheet;
    }

private slots:
    // QtTest calls this after each test function and after each row of a data-driven one, so no
    // round or list is carried into the next row.
    void cleanup() { h.reset(); }

    // Each row names the filters that must let the item through; filters() takes the ones left out
    // as filters that must refuse it.
    void filters_data()
    {
        QTest::addColumn<J>("item");
        QTest::addColumn<QList<Filter>>("passes");
        const QList<Filter> localOnes{Filter::all, Filter::local, Filter::unreviewed};
        // Both the cloud origin and a cloud id are needed to count as cloud. The two self-tests
        // keep this item out of the unreviewed list.
        QTest::newRow("cloud") << J(J::Object{{"origin", "cloud"}, {"cloudId", "c"}, {"reviewCount", 2}})
                               << QList<Filter>{Filter::all, Filter::cloud};
        QTest::newRow("cloud without cloud id is local") << J(J::Object{{"origin", "cloud"}}) << localOnes;
        QTest::newRow("unsynced counts as local") << J(J::Object{{"origin", "local"}, {"cloudId", "c"}}) << localOnes;
        // The count is read in whole self-tests, so 0.5 is still none and the item passes as
        // unreviewed. Having no origin, it is local too.
        QTest::newRow("0.5 self-tests is none") << J(J::Object{{"reviewCount", 0.5}}) << localOnes;
        // A value without any fields is still sorted like a sentence with everything missing:
        // local and unreviewed.
        QTest::newRow("not an object") << J("x") << localOnes;
    }

    void filters()
    {
        QFETCH(J, item);
        QFETCH(QList<Filter>, passes);
        // All four kinds are tried for each row. For the cloud row that means true for all and
        // cloud, and false for local and unreviewed.
        for (Filter kind : {Filter::all, Filter::cloud, Filter::local, Filter::unreviewed})
            QCOMPARE(ContextReviewSheet::passesFilter(item, kind), passes.contains(kind));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        // Blanks are trimmed before the comparison, and an empty search lets everything through.
        QTest::newRow("blank is no search") << "   " << true;
        QTest::newRow("word, any case") << "RUN" << true;
        QTest::newRow("translation") << "跑步" << true;
        QTest::newRow("source") << "考研" << true;
        QTest::newRow("tag only") << "motion" << true;
        // The sentence has "fast" followed by a full stop, so the query with its line break could
        // not match unless it was trimmed first.
        QTest::newRow("trimmed") << " fast\n" << true;
        QTest::newRow("nowhere") << "walk" << false;
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(bool, found);
        // "motion" stands in no field but the tags, in another case. The empty tag and the number
        // 5 beside it check that odd entries do not stop the search from reaching it.
        const J run = J::Object{{"word", "run"}, {"sentence", "They run fast."}, {"translation", "他们跑步很快。"},
                                {"source", "考研 2020"}, {"tags", J::Array{"", 5, "Motion"}}};
        QCOMPARE(ContextReviewSheet::matchesSearch(run, query), found);
        // The prepared index the sheet filters with says the same.
        SentenceListIndex index(J::Array{run});
        // The texts are made apart from the index and handed over before matching. matching() gets
        // the positions to look through, here just 0, and a key made from the query, and returns
        // the positions that fit.
        index.setSearchTexts(SentenceListIndex::searchTexts({run}));
        QCOMPARE(index.matching({0}, SentenceListIndex::searchKey(query)).size(), found ? 1 : 0);
    }

    // The search as it is typed, letter by letter and back, and the chips
    // changed under it: each step shows what a fresh filtering would.
    void typedSearchShowsWhatAFreshOneWould()
    {
        J::Array items;
        // "ruin" fits "ru" but not "run", so the third letter really drops a card; "runn" leaves
        // just "Running". The different cases check that the search ignores them.
        const QStringList words{"run", "Running", "ruin", "walk", "rune", "RUN"};
        for (qsizetype i = 0; i < words.size(); ++i) {
            J::Object more{{"translation", i % 2 ? "跑" : "走"}};
            // Positions 0 and 3 become cloud sentences, "run" and "walk". The cloud chip with "RU"
            // therefore shows one card, and the local chip with "RUN" shows Running, rune and RUN.
            if (i % 3 == 0) {
                more.insert("origin", "cloud");
                more.insert("cloudId", "c" + QString::number(i));
            }
            items.append(item(QString::number(i), words[i], more));
        }
        auto sheet = open(items);
        // The search texts are not ready at once after opening. The steps wait for them so that
        // they run over the prepared texts.
        QTRY_VERIFY(sheet->searchPrepared());
        // The yardstick: the static filter and search applied to all the items from scratch, with
        // nothing kept from the step before.
        const auto expected = [&](Filter kind, const QString &query) {
            QStringList ids;
            for (const J &one : items) {
                if (ContextReviewSheet::passesFilter(one, kind) && ContextReviewSheet::matchesSearch(one, query))
                    ids.append(one["id"].text());
            }
            return ids;
        };
        // Ids are collected in the order shown, so a step fails on a wrong order as well as on a
        // missing or extra sentence.
        const auto shown = [&] {
            QStringList ids;
            for (const J &one : sheet->filteredItems())
                ids.append(one["id"].text());
            return ids;
        };
        // The first four steps narrow the search, the next two widen it again, then the chip
        // changes under an unchanged query and the query under an unchanged chip. A result wrongly
        // narrowed from the step before would miss sentences on the way back.
        const QList<std::pair<Filter, QString>> steps{
            {Filter::all, "r"},   {Filter::all, "ru"},   {Filter::all, "run"},  {Filter::all, "runn"},
            {Filter::all, "run"}, {Filter::all, "RU"},   {Filter::cloud, "RU"}, {Filter::cloud, "RUN"},
            {Filter::local, "RUN"}, {Filter::local, "跑"}, {Filter::all, " "},   {Filter::all, "zz"}};
        for (const auto &[kind, query] : steps) {
            sheet->setFilter(kind);
            sheet->setFilterText(query);
            QCOMPARE(shown(), expected(kind, query));
            QCOMPARE(sheet->cardList()->items().size(), shown().size());
        }
    }

    void texts()
    {
        // "Run" and " run " count as one word, since blanks and case are ignored: three sentences,
        // two words, one of them in the cloud.
        const J::Array items{J::Object{{"word", "Run"}, {"origin", "cloud"}, {"cloudId", "c"}},
                             J::Object{{"word", " run "}}, J::Object{{"word", "walk"}, {"reviewCount", 1}}};
        QCOMPARE(ContextReviewSheet::summaryText(items), QStringLiteral("共 3 条例句 · 2 个单词 · 云端 1 条"));
        // Without the first item no cloud sentence is left, and the cloud part is dropped instead
        // of showing a zero.
        QCOMPARE(ContextReviewSheet::summaryText(items.mid(1)), QStringLiteral("共 2 条例句 · 2 个单词"));
        QCOMPARE(ContextReviewSheet::summaryText({}),
                 QStringLiteral("在真题例句、段落翻译中点击「收藏例句」，或直接在此「添加例句」"));
        QCOMPARE(ContextReviewSheet::chipTitle(Filter::local, items), QStringLiteral("本地 (2)"));
        QCOMPARE(ContextReviewSheet::chipTitle(Filter::unreviewed, items), QStringLiteral("未自测 (2)"));

        // The arguments are the number of sentences listed, whether the list is filtered, and the
        // saved round. An empty list or a filtered one outweighs the saved round; a round still at
        // index 0 is not offered for resuming.
        const J saved = J::Object{{"questions", J::Array{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {"currentIndex", 3}};
        const J atStart = J::Object{{"questions", J::Array{1, 2}}, {"currentIndex", 0}};
        QCOMPARE(ContextReviewSheet::reviewButtonTitle(0, false, saved), QStringLiteral("开始自测"));
        QCOMPARE(ContextReviewSheet::reviewButtonTitle(4, true, saved), QStringLiteral("自测当前 (4)"));
        QCOMPARE(ContextReviewSheet::reviewButtonTitle(12, false, saved), QStringLiteral("继续自测 (3/10)"));
        QCOMPARE(ContextReviewSheet::reviewButtonTitle(5, false, atStart), QStringLiteral("开始自测 (5)"));
        QCOMPARE(ContextReviewSheet::reviewButtonTitle(5, false, std::nullopt), QStringLiteral("开始自测 (5)"));
    }

    // Ten thousand sentences: only the cards in reach of the view exist,
    // also after scrolling to the end.
    void cardsAreBuiltOnlyInView()
    {
        auto sheet = open(many(10'000));
        SentenceCardList *list = sheet->cardList();
        QTRY_COMPARE_WITH_TIMEOUT(list->items().size(), 10'000, 20'000);
        QVERIFY(list->builtCount() > 0);
        // The bound is far below the 10,000 sentences, so a list that built a card for each would
        // fail here. The count is put in the message because the check alone would not show it.
        QVERIFY2(list->builtCount() < 40, qPrintable(QString::number(list->builtCount())));
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QVERIFY(list->builtCount() < 40);
        // The last card has to exist after the jump to the end, while the bound above shows that
        // cards passed over were not piled up.
        QVERIFY(list->card(9'999));
        QCOMPARE(sheet->startButton()->text(), QStringLiteral("开始自测 (10000)"));
    }

    // A whole list resumes the saved round without building one.
    void wholeListResumes()
    {
        const J saved = J::Object{{"questions", J::Array{questionFor("1"), questionFor("2")}}, {"currentIndex", 1}};
        auto sheet = open(many(3), {{"contextQuiz.load", J::Object{{"result", saved}}}});
        // The title shows that the saved round has arrived: index 1 of two questions reads 1/2.
        // Starting before that could not resume it.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->startButton()->text(), QStringLiteral("继续自测 (1/2)"), 20'000);
        sheet->startQuiz();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->quiz(), 20'000);
        QVERIFY(h->received("contextSentences.buildQuiz").isEmpty());
        QCOMPARE(sheet->quiz()->session().currentIndex(), 1);
        QVERIFY(sheet->quiz()->session().activePersist());
    }

    // A filtered list builds over exactly what it shows and keeps nothing;
    // the editor opened meanwhile comes back when the quiz is left.
    void filteredListBuildsOverWhatItShows()
    {
        // Two sentences pass the cloud filter, but the last has an empty id. The button counts
        // both, while the request below can name just "1".
        auto sheet = open({item("1", "run", {{"origin", "cloud"}, {"cloudId", "c1"}}), item("2", "walk"),
                           item("", "jump", {{"origin", "cloud"}, {"cloudId", "c3"}})},
                          {{"contextSentences.buildQuiz", J::Object{{"result", J::Array{questionFor("1")}}}}});
        sheet->setFilter(Filter::cloud);
        QCOMPARE(sheet->startButton()->text(), QStringLiteral("自测当前 (2)"));
        sheet->openEditor(std::nullopt);
        QVERIFY(sheet->editor() && sheet->editor()->isVisible());
        sheet->startQuiz();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->quiz(), 20'000);
        QCOMPARE(h->received("contextSentences.buildQuiz").first()["params"], J(J::Object{{"ids", J::Array{"1"}}}));
        QVERIFY(!sheet->quiz()->session().activePersist());
        QVERIFY(sheet->quiz()->isVisible());
        // Leaving goes through the quiz's own session, and the sheet must have dropped the quiz by
        // the time the call returns.
        sheet->quiz()->session().exit();
        QVERIFY(!sheet->quiz());
        QVERIFY(sheet->editor() && sheet->editor()->isVisible());
    }

    // A list that gives no round says so instead of doing nothing.
    void aListWithoutQuestionsSaysSo()
    {
        auto sheet = open(many(2), {{"contextSentences.buildQuiz", J::Object{{"result", J::Array()}}}});
        // Fits one of the two sentences. With a filter set, the start has to ask the engine for a
        // round, which the script answers with no questions.
        sheet->setFilterText("word1");
        sheet->startQuiz();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->buildingQuiz(), 20'000);
        QVERIFY(!sheet->quiz());
        QVERIFY(h->model().status().startsWith(QStringLiteral("当前列表中的例句暂时无法出题")));
        QVERIFY(sheet->startButton()->isEnabled());
    }
};

// Makes a main with an application object that can show widgets. The .moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestContextReviewSheet)
#include "tst_contextreviewsheet.moc"
