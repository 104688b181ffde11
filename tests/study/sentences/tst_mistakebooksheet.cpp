// The mistake book sheet against the fake engine: the book it opens on, tab
// and chip clicks, what a practice start asks the engine and shows, leaving
// a practice, the cards' actions and the add to a cloud word book.
#include "study/sentences/mistakebooksheet.h"

#include "modelharness.h"
#include "base/preferences.h"
#include "study/cards/stubbornflashcardview.h"
#include "study/sentences/contextquizview.h"
#include "study/sentences/mistakecard.h"
#include "study/sentences/mistakelist.h"
#include "study/sentences/sheetparts.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/styledbutton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// The word and category are set last and win over the same keys in `more`. Weight and counts are
// left out unless a test gives them, which also shows how the sheet reads a missing number.
J mistake(const QString &word, const QString &category, J::Object more = {})
{
    more.insert("word", word);
    more.insert("category", category);
    return J(std::move(more));
}

// Three spelling mistakes and one sentence mistake. "apple" and "Apple" are separate entries and
// are counted apart, and of the spelling weights 7, 2 and 4 just the 7 passes the heavy filter.
// The tests rely on this order, for instance when taking berry as card 2.
const J::Array book{
    mistake("apple", "spelling", {{"weight", 7}, {"wrongCount", 3}}),
    mistake("Apple", "spelling", {{"weight", 2}}),
    mistake("berry", "spelling", {{"weight", 4}, {"lastWrongInput", "bery"}}),
    mistake("cherry", "sentence", {{"weight", 6}, {"contextSentence", "A cherry tree."}}),
};

// Reads the words off the cards' buttons from top to bottom, so it checks what is on screen and
// not what the sheet has filtered.
QStringList cardWords(const MistakeBookSheet &sheet)
{
    QStringList words;
    for (MistakeCard *card : sheet.list()->cards())
        words.append(card->wordButton()->text());
    return words;
}

} // namespace

// Each test calls open() once and then works the sheet by clicks and by its public methods,
// reading the effect from the widgets and from the requests the harness has received.
class TestMistakeBookSheet : public QObject
{
    Q_OBJECT

private:
    // Declared before the sheet so that it is destroyed after it; the sheet refers to the
    // harness's model.
    std::unique_ptr<ModelHarness> h;
    std::unique_ptr<MistakeBookSheet> sheet;

    // The sheet over a book the engine lists as `items`, once its opening
    // refresh is in.
    MistakeBookSheet &open(const J::Array &items, J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        scripts.insert("mistakes.list", J::Object{{"result", items}});
        // Part of each script, so that a test can log in later without scripting the account
        // itself.
        scripts.insert("account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "k1"}}}});
        h->script(scripts);
        // The start-up loads end first, so the status request counted below
        // is the sheet's own.
        AppModel &model = h->readyAndLoaded();
        sheet = std::make_unique<MistakeBookSheet>(model, 800);
        // Counted before the sheet is shown, because the wait below needs one request more than
        // there were. Waiting for a plain first request could be satisfied by one from the
        // start-up.
        const int statuses = int(h->received("mistakes.status").size());
        sheet->show();
        // QVERIFY returns from the function around it without a value, which a function returning
        // a reference does not allow, so it sits in a lambda of its own. A failure is recorded,
        // but it leaves just the lambda and open() still returns the sheet.
        [&] { QVERIFY(h->waitForRequests("mistakes.status", statuses + 1) && h->settle()); }();
        return *sheet;
    }

private slots:
    // The sheet goes first, since it works on the model that the harness owns.
    void cleanup()
    {
        sheet.reset();
        h.reset();
    }

    // The sentence tab is chosen just when it has mistakes and the spelling book has none. With
    // both filled, or both empty, the spelling tab opens.
    void opensOnTheBookThatHasMistakes_data()
    {
        QTest::addColumn<J::Array>("items");
        QTest::addColumn<bool>("sentenceTab");
        QTest::newRow("only sentence mistakes") << J::Array{mistake("cherry", "sentence")} << true;
        QTest::newRow("both") << book << false;
        QTest::newRow("none") << J::Array() << false;
    }

    void opensOnTheBookThatHasMistakes()
    {
        QFETCH(J::Array, items);
        QFETCH(bool, sentenceTab);
        MistakeBookSheet &view = open(items);
        QCOMPARE(view.activeTab() == MistakeBookSheet::BookTab::sentence, sentenceTab);
        // Viewed before the book was fetched again.
        const QList<J> sent = h->received();
        // Walks back from the newest request and gives the place of the last one of that method,
        // or -1. The -1 is a qsizetype because both returns of the lambda must have the same type.
        const auto at = [&](const QString &method) {
            for (qsizetype i = sent.size() - 1; i >= 0; --i) {
                if (sent.at(i)["method"].text() == method)
                    return i;
            }
            return qsizetype(-1);
        };
        // The order matters because the list that comes back should already count the mistakes as
        // viewed. Being greater than a place of 0 or more also proves that a list request was
        // sent.
        QVERIFY(at("mistakes.markViewed") >= 0 && at("mistakes.markViewed") < at("mistakes.list"));
        // Later mistakes never move the tab.
        h->model().setMistakeItems({mistake("pear", "sentence")});
        QCOMPARE(view.activeTab() == MistakeBookSheet::BookTab::sentence, sentenceTab);
    }

    void tabsChipsAndSearch()
    {
        MistakeBookSheet &view = open(book);
        QCOMPARE(view.tabButton(MistakeBookSheet::BookTab::spelling)->text(), QStringLiteral("拼写错题 (3)"));
        QCOMPARE(view.tabButton(MistakeBookSheet::BookTab::sentence)->text(), QStringLiteral("例句错题 (1)"));
        QCOMPARE(view.practiceButton()->text(), QStringLiteral("拼写抽测 (3)"));

        // Leaves one card of three, the apple of weight 7; "Apple" with 2 and berry with 4 are too
        // light.
        QTest::mouseClick(view.subFilterChip(MistakeBookSheet::SubFilter::highWeight), Qt::LeftButton);
        QCOMPARE(cardWords(view), QStringList{"apple"});
        QTest::keyClicks(view.searchField(), QStringLiteral("zzz"));
        QVERIFY(view.list()->showsEmptyState());
        QVERIFY(view.findChild<QLabel *>(QString()) != nullptr);
        // Chip counts cover the whole book, whatever the search.
        QCOMPARE(view.subFilterChip(MistakeBookSheet::SubFilter::all)->text(), QStringLiteral("全部 (3)"));
        QCOMPARE(view.subFilterChip(MistakeBookSheet::SubFilter::highWeight)->text(), QStringLiteral("重点易错 (1)"));

        // The active tab again changes nothing; the other resets the chip, not the search.
        QTest::mouseClick(view.tabButton(MistakeBookSheet::BookTab::spelling), Qt::LeftButton);
        QCOMPARE(view.activeSubFilter(), MistakeBookSheet::SubFilter::highWeight);
        QTest::mouseClick(view.tabButton(MistakeBookSheet::BookTab::sentence), Qt::LeftButton);
        QCOMPARE(view.activeSubFilter(), MistakeBookSheet::SubFilter::all);
        QCOMPARE(view.searchField()->text(), QStringLiteral("zzz"));
        // The search was still hiding cherry after the change of tab. Clearing it shows the one
        // card of the sentence book.
        view.setFilterText(QString());
        QCOMPARE(cardWords(view), QStringList{"cherry"});
    }

    void tabWalksTopToBottom()
    {
        MistakeBookSheet &view = open(book);
        // Key focus moves just within the active window, so the walk cannot begin before the
        // window is active.
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.header()->closeButton()->setFocus(Qt::TabFocusReason);
        QStringList names;
        // The name is taken before Tab is pressed, so the first entry is the close button itself.
        // Each card has three stops, its word, reading aloud and removing, so the eleventh stop is
        // the word of the second card.
        for (int i = 0; i < 11; ++i) {
            names.append(QApplication::focusWidget()->accessibleName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(names, (QStringList{view.header()->closeButton()->accessibleName(), "拼写抽测 (3)", "拼写错题 (3)",
                                     "例句错题 (1)", "搜索错题", "全部 (3)", "重点易错 (1)", "apple", "朗读 apple",
                                     "移出 apple", "Apple"}));
    }

    void emptyStates_data()
    {
        QTest::addColumn<J::Array>("items");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        // The spelling book does hold "x", but the search "q" hides it, so the text speaks of the
        // filters. In the other row there is no search and no mistake, and the text says the book
        // has none.
        QTest::newRow("empty spelling book") << J::Array{mistake("cherry", "sentence"), mistake("x", "spelling")} << "q"
                                             << "没有符合当前筛选条件的错题";
        QTest::newRow("nothing at all") << J::Array() << "" << "暂无拼写错题";
    }

    void emptyStates()
    {
        QFETCH(J::Array, items);
        QFETCH(QString, search);
        QFETCH(QString, title);
        MistakeBookSheet &view = open(items);
        view.setFilterText(search);
        QVERIFY(view.list()->showsEmptyState());
        bool shown = false;
        // A label with the right text may exist while hidden, so it must be visible too. Any one
        // match among all the labels is enough.
        for (QLabel *label : view.findChildren<QLabel *>())
            shown |= label->text() == title && label->isVisible();
        QVERIFY(shown);
        // Practice follows the filtered list and not the whole book, so a search without a hit
        // disables the button as well.
        QCOMPARE(view.practiceButton()->isEnabled(), !view.filteredItems().isEmpty());
    }

    void spellingPracticeSamplesWhatIsListed_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<J>("sample");
        QTest::addColumn<QStringList>("drilled");
        // The engine's order is kept, and entries that are no usable word, here the number 3 and
        // the empty text, are left out of the drill.
        QTest::newRow("whole book, engine's sample") << false << J(J::Array{"berry", 3, "", "apple"})
                                                     << QStringList{"berry", "apple"};
        QTest::newRow("heavy only, engine's sample") << true << J(J::Array{"apple"}) << QStringList{"apple"};
        // An answer that is no list makes the sheet fall back on the words it shows. They go
        // through the shuffle, which this test turns into a reversal, so apple, Apple, berry comes
        // out as berry, Apple, apple.
        QTest::newRow("no sample: the listed words shuffled") << false << J(J::Object{}) << QStringList{"berry", "Apple", "apple"};
    }

    void spellingPracticeSamplesWhatIsListed()
    {
        QFETCH(bool, filtered);
        QFETCH(J, sample);
        QFETCH(QStringList, drilled);
        MistakeBookSheet &view = open(book, {{"mistakes.sample", J::Object{{"result", sample}}}});
        // Replaces the random order with a known one. It has to be set before the click, since the
        // shuffle may run as soon as the answer is in.
        view.shuffle = [](QStringList &words) { std::reverse(words.begin(), words.end()); };
        if (filtered)
            view.selectSubFilter(MistakeBookSheet::SubFilter::highWeight);
        QTest::mouseClick(view.practiceButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.activePractice().has_value(), 20'000);
        QCOMPARE(view.activePractice()->words, drilled);
        QCOMPARE(view.header()->title(), QStringLiteral("拼写错题 · 默写抽测"));
        auto *drill = qobject_cast<StubbornFlashcardView *>(view.practiceView());
        QVERIFY(drill && drill->isVisible());
        QCOMPARE(drill->session().options().title, QStringLiteral("拼写错题 · 默写抽测"));
        // Wrong answers in the drill still count towards the mistake book, but the drill itself is
        // not kept for resuming.
        QVERIFY(drill->session().options().trackMistakes && !drill->session().options().persistsProgress);
        // The whole book is asked for by category alone. With the heavy filter on, the request
        // also names the words listed, so the engine samples from them and not from the rest of
        // the book.
        J::Object expected{{"category", "spelling"}};
        if (filtered)
            expected.insert("words", J::Array{"apple"});
        QCOMPARE(h->received("mistakes.sample").first()["params"], J(expected));

        // Leaving shows the list at once and fetches the book again, after viewing it.
        const int lists = int(h->received("mistakes.list").size());
        const int views = int(h->received("mistakes.markViewed").size());
        view.closePractice();
        QVERIFY(!view.activePractice());
        QCOMPARE(view.header()->title(), QStringLiteral("错题本"));
        QCOMPARE(view.activeSubFilter(), filtered ? MistakeBookSheet::SubFilter::highWeight : MistakeBookSheet::SubFilter::all);
        QVERIFY(h->waitForRequests("mistakes.list", lists + 1));
        // Needs no wait of its own: the view is sent before the list, so it has arrived when the
        // list request has.
        QCOMPARE(h->received("mistakes.markViewed").size(), views + 1);
    }

    void sentencePractice_data()
    {
        QTest::addColumn<J>("questions");
        QTest::addColumn<bool>("starts");
        QTest::newRow("questions") << J(J::Array{J::Object{{"itemId", "s1"}, {"answerBaseWord", "cherry"}}}) << true;
        QTest::newRow("none") << J(J::Array()) << false;
    }

    void sentencePractice()
    {
        QFETCH(J, questions);
        QFETCH(bool, starts);
        // The answer is held back for 200 ms so that the checks of the busy button run while the
        // round is still being built.
        MistakeBookSheet &view = open(book, {{"mistakes.buildSentenceQuiz", J::Object{{"result", questions}, {"delayMs", 200}}}});
        view.selectTab(MistakeBookSheet::BookTab::sentence);
        QTest::mouseClick(view.practiceButton(), Qt::LeftButton);
        QVERIFY(view.buildingQuiz());
        QCOMPARE(view.practiceButton()->text(), QStringLiteral("正在出题…"));
        QVERIFY(!view.practiceButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!view.buildingQuiz(), 20'000);
        // The whole book: no word filter.
        QCOMPARE(h->received("mistakes.buildSentenceQuiz").first()["params"], J(J::Object{}));
        QCOMPARE(view.activePractice().has_value(), starts);
        // An empty round must not end in silence. The notice tells the user that the mistakes lack
        // sentences, and a round that starts leaves the notice empty.
        QCOMPARE(view.noticeText(),
                 starts ? QString() : QStringLiteral("这些例句错题缺少对应例句，请先在「我的例句」中补充例句。"));
        if (!starts)
            return;
        QCOMPARE(view.header()->title(), QStringLiteral("例句错题 · 四选一抽测"));
        auto *quiz = qobject_cast<ContextQuizView *>(view.practiceView());
        QVERIFY(quiz && quiz->isVisible());
        // A mistake round keeps no progress.
        QVERIFY(!quiz->session().persistsProgress());
    }

    void cardActions()
    {
        // The removal is answered after 300 ms, so the cards are compared while it is still under
        // way.
        MistakeBookSheet &view = open(book, {{"mistakes.remove", J::Object{{"result", J::Object{}}, {"delayMs", 300}}}});
        MistakeCard *berry = view.list()->cards().at(2);
        // Weight 4 lies in the middle level. The item has no wrongCount, which is read as 0.
        QCOMPARE(berry->accessibleName(), QStringLiteral("berry，待巩固，错 0 次"));
        QTest::mouseClick(berry->removeButton(), Qt::LeftButton);
        QVERIFY(h->waitForRequests("mistakes.remove"));
        QCOMPARE(h->received("mistakes.remove").first()["params"], J(J::Object{{"word", "berry"}, {"category", "spelling"}}));
        // The card stays until the book is fetched again.
        QCOMPARE(cardWords(view), (QStringList{"apple", "Apple", "berry"}));

        // A click on the word leaves the sheet for the dictionary: the model has no sheet open,
        // the word is looked up and it becomes the search text.
        QTest::mouseClick(view.list()->cards().at(0)->wordButton(), Qt::LeftButton);
        QVERIFY(!h->model().sheet());
        QVERIFY(h->waitForRequests("dictionary.lookup"));
        QCOMPARE(h->model().search(), QStringLiteral("apple"));
    }

    void aCardOfAnythingButAnObject()
    {
        // A bare text has no category and so belongs to neither book. Its card must still be built
        // from nothing but defaults: an empty word, the lightest level and no wrong answers.
        MistakeBookSheet &view = open({J("apple")});
        view.selectTab(MistakeBookSheet::BookTab::spelling);
        // Not in a book: shown through a list given directly.
        view.list()->show({J("apple")}, MistakeBookSheet::BookTab::spelling, false);
        MistakeCard *card = view.list()->cards().first();
        QCOMPARE(card->accessibleName(), QStringLiteral("，快掌握，错 0 次"));
        QCOMPARE(card->wordButton()->text(), QString());
    }

    void addingToTheCloudWordBook()
    {
        // The engine reports that nothing was added, which leads to the notice that the words are
        // already in the book, not to one about words added.
        MistakeBookSheet &view = open(book, {{"notepads.addWords", J::Object{{"result", J::Object{{"added", 0}}}}}});
        QVERIFY(!view.cloudButton()->isVisible());
        QVERIFY(h->logIn());
        // The chosen book is set both as a preference and in the model, whose title the tooltip
        // and the notice quote.
        h->model().preferences().setSelectedNotepad("pad1");
        h->model().setSelectedPad(J::Object{{"id", "pad1"}, {"title", "考研"}});
        QVERIFY(view.cloudButton()->isVisible());
        QCOMPARE(view.cloudButton()->toolTip(), QStringLiteral("将当前列表中的错词批量加入到「考研」"));

        QTest::mouseClick(view.cloudButton(), Qt::LeftButton);
        QCOMPARE(view.cloudButton()->text(), QStringLiteral("加入中…"));
        QTRY_VERIFY_WITH_TIMEOUT(!view.addingToCloud(), 20'000);
        // Three spelling mistakes are listed, but "Apple" repeats "apple" in another case, so just
        // the first spelling is sent.
        QCOMPARE(h->received("notepads.addWords").first()["params"]["words"].texts(), (QStringList{"apple", "berry"}));
        const QString notice = QStringLiteral("当前筛选的错词都已在云词本「考研」中。");
        QCOMPARE(view.noticeText(), notice);
        QCOMPARE(h->model().status(), notice);

        // The button must go at once when the account does, without the sheet being opened again.
        h->model().setLoggedIn(false);
        QVERIFY(!view.cloudButton()->isVisible());
    }
};

QTEST_MAIN(TestMistakeBookSheet)
#include "tst_mistakebooksheet.moc"
