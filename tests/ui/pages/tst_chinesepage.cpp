// The Chinese results page over a model on the fake engine: its rows, their
// layout rules, "显示更多结果" and what a click on a row looks up.

#include "modelharness.h"

#include "ui/kit/palette.h"
#include "ui/pages/chinesepage.h"
#include "ui/pages/chineseresultlist.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Needed for the Badge column in badge_data(), as values pass through Qt's meta-type system on the
// way to QFETCH.
Q_DECLARE_METATYPE(ChineseResultList::Badge)

namespace {

// Row 0 is the exact match and the rest are partial ones. The index is part of each word, so a
// test can tell which row it got: index 2 gives "word2".
J::Array resultRows(int count)
{
    J::Array rows;
    for (int i = 0; i < count; ++i)
        rows.append(J::Object{{"word", QStringLiteral("word%1").arg(i)},
                              {"kind", i == 0 ? "完全匹配" : "部分匹配"},
                              {"displayMeaning", QStringLiteral("n. 意思%1").arg(i)}});
    return rows;
}

// Visibility is judged relative to `root`, so a label hidden by itself or by a parent below the
// root is left out, whether or not the root is on screen.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            texts.append(label->text());
    return texts;
}

// The Chinese page with the model's reverse lookup of `query` applied.
struct ChineseFixture
{
    explicit ChineseFixture(const J &reply)
    {
        // The reverse lookup gives the same reply whatever query or limit is sent, so the row
        // count never grows in these tests. The word lookup repeats the asked word with an empty
        // entry.
        h.scriptResult("dictionary.reverse", reply);
        h.scriptResult("dictionary.lookup", J::Object{{"word", "$params.word"}, {"entry", J()}});
        h.scriptResult("dictionary.online", J());
        AppModel &model = h.ready();
        page = std::make_unique<ChinesePage>(model);
        page->resize(760, 600);
        page->show();
    }

    // Passes on the result of settle(), so callers can check that the exchange finished before
    // they look at the rows.
    bool lookUp(const QString &query)
    {
        h.model().lookup(query, true, false, false, false);
        return h.settle();
    }

    // The page works on the model that the harness holds, so the harness is declared first and
    // destroyed last.
    ModelHarness h;
    std::unique_ptr<ChinesePage> page;
};

} // namespace

class TestChinesePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Palette::setAppearanceOverride(Appearance::Light); }

    void rowOfReadsMissingMembersAsEmpty()
    {
        // A member of the wrong type is treated like a missing one: the number 3 gives an empty
        // word and not "3". A value that is not an object, such as J(), gives an empty row.
        const ChineseResultList::Row row = ChineseResultList::rowOf(J::Object{{"word", 3}, {"kind", "完全匹配"}});
        QCOMPARE(row.word, QString());
        QCOMPARE(row.kind, "完全匹配");
        QCOMPARE(row.meaning, QString());
        QCOMPARE(ChineseResultList::rowOf(J()).word, QString());
    }

    void badge_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ChineseResultList::Badge>("badge");
        // Only the exact-match text is compared; any other text that is not empty falls into
        // Other, including kinds the page has no special knowledge of.
        QTest::newRow("no kind, no badge") << "" << ChineseResultList::Badge::None;
        QTest::newRow("exact match emphasised") << "完全匹配" << ChineseResultList::Badge::Exact;
        QTest::newRow("another kind muted") << "部分匹配" << ChineseResultList::Badge::Other;
        QTest::newRow("any text is a kind") << "近义" << ChineseResultList::Badge::Other;
    }

    void badge()
    {
        QFETCH(QString, kind);
        QFETCH(ChineseResultList::Badge, badge);
        QCOMPARE(ChineseResultList::badgeOf(kind), badge);
        // The badge takes room under the word only when there is one.
        const ChineseResultList::Row bare{"go", {}, "v. 去"};
        const ChineseResultList::Row withKind{"go", kind, "v. 去"};
        // In the row without a kind both layouts get the same input, so neither is higher and both
        // sides are false. In the other rows the badge has to add height.
        QCOMPARE(ChineseResultList::layOut(withKind, 600).height > ChineseResultList::layOut(bare, 600).height,
                 badge != ChineseResultList::Badge::None);
    }

    void meaningLines_data()
    {
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        // Twelve characters repeated 30 times make 360 on a single written line, too many for
        // three lines of a row 600 wide.
        const QString longLine = QString(QStringLiteral("放弃, 抛弃, 遗弃, ")).repeated(30);
        QTest::newRow("one short line") << "vt. 放弃" << 1 << false;
        QTest::newRow("three written lines") << "vt. 放弃\nn. 放任\na. 无拘束的" << 3 << false;
        // Three lines is the limit whether they come from line breaks or from wrapping. Of the
        // five written lines a, b and c are kept, and the ellipsis goes on the third.
        QTest::newRow("five written lines, cut after the third") << "a\nb\nc\nd\ne" << 3 << true;
        QTest::newRow("one long line wraps and is cut") << longLine << 3 << true;
        QTest::newRow("no meaning") << "" << 0 << false;
    }

    void meaningLines()
    {
        QFETCH(QString, meaning);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        const ChineseResultList::RowLayout layout = ChineseResultList::layOut({"abandon", "完全匹配", meaning}, 600);
        QCOMPARE(layout.meaningLines.size(), lines);
        // 0x2026 is the ellipsis character. The empty check comes first because last() must not be
        // called on an empty list, which is what the row without a meaning produces.
        QCOMPARE(!layout.meaningLines.isEmpty() && layout.meaningLines.last().endsWith(QChar(0x2026)), cut);
        // What is shown is the meaning's own text, in order.
        if (!cut && lines > 0)
            QCOMPARE(layout.meaningLines.join('\n'), meaning);
    }

    void longWordBreaksInItsColumn()
    {
        const ChineseResultList::RowLayout one = ChineseResultList::layOut({"go", "", "v. 去"}, 600);
        const ChineseResultList::RowLayout phrase =
            ChineseResultList::layOut({"give up the ghost of an idea entirely", "", "v. 去"}, 600);
        QCOMPARE(one.wordLines, QStringList{"go"});
        QVERIFY(phrase.wordLines.size() > 1);
        // Both rows have the same one-line meaning, so the extra height can come only from the
        // wrapped word.
        QVERIFY(phrase.height > one.height);
    }

    void showsTheLookupAndMoreWhileRowsAreFewerThanTheTotal()
    {
        // 200 rows against a total of 400 leaves the page short of the total, which is the
        // condition for showing the button.
        ChineseFixture f(J::Object{{"items", resultRows(200)}, {"total", 400}});
        AppModel &model = f.h.model();
        ChineseResultList *list = f.page->list();
        QVERIFY(f.lookUp("放弃"));

        QVERIFY(shownTexts(f.page.get()).contains("「放弃」的英文表达"));
        QVERIFY(shownTexts(f.page.get()).contains("共 400 个相关词。点击一行查看释义。"));
        QCOMPARE(list->rowCount(), 200);
        QCOMPARE(list->row(1).word, "word1");
        QAbstractButton *more = f.page->moreButton();
        QVERIFY(more->isVisibleTo(f.page.get()));
        QCOMPARE(more->accessibleName(), "显示更多结果");

        // Each press asks for 160 more than the model holds; the rows are
        // replaced, and the button stays while the total is not reached.
        more->click();
        // The count includes the first lookup, so 2 means that lookup plus one press of the
        // button, and 3 below means two presses.
        QVERIFY(f.h.waitForRequests("dictionary.reverse", 2));
        QVERIFY(f.h.settle());
        // The step is added to the previous limit and not to the number of rows. With 200 rows
        // held, the first press asks for 320 and not 360, and the second for 320 + 160 = 480.
        QCOMPARE(f.h.received("dictionary.reverse").last()["params"]["limit"].intValue(), 320);
        QCOMPARE(f.h.received("dictionary.reverse").last()["params"]["query"].text(), "放弃");
        QVERIFY(more->isVisibleTo(f.page.get()));
        more->click();
        QVERIFY(f.h.waitForRequests("dictionary.reverse", 3));
        QVERIFY(f.h.settle());
        QCOMPARE(f.h.received("dictionary.reverse").last()["params"]["limit"].intValue(), 480);
        QCOMPARE(model.chineseLimit(), 480);

        // Once the rows reach the total the button goes.
        model.setChineseTotal(200);
        // The fake never returns more than 200 rows, so the total is lowered to meet them. The
        // button has to react to that change alone, without a new reply.
        QVERIFY(!more->isVisibleTo(f.page.get()));
        QCOMPARE(list->rowCount(), 200);
    }

    void aNewLookupStartsOverWithoutRows()
    {
        ChineseFixture f(J::Object{{"items", resultRows(3)}, {"total", 3}});
        QVERIFY(f.lookUp("漂亮"));
        QCOMPARE(f.page->list()->rowCount(), 3);
        QVERIFY(!f.page->moreButton()->isVisibleTo(f.page.get()));

        // Before the reply: the query's title, the loading hint, no rows.
        f.h.model().lookup("放弃", true, false, false, false);
        // The second lookup is called on the model directly, because the fixture's lookUp() would
        // wait for the reply and the state in between could not be seen.
        QCOMPARE(f.page->list()->rowCount(), 0);
        QVERIFY(!f.page->moreButton()->isVisibleTo(f.page.get()));
        QVERIFY(shownTexts(f.page.get()).contains("「放弃」的英文表达"));
        QVERIFY(shownTexts(f.page.get()).contains("正在查找相关词…"));
        QVERIFY(f.h.settle());
        QCOMPARE(f.page->list()->rowCount(), 3);
    }

    void clickingARowLooksItsWordUp_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("Return on the current row") << true;
    }

    void clickingARowLooksItsWordUp()
    {
        QFETCH(bool, keyboard);
        ChineseFixture f(J::Object{{"items", resultRows(5)}, {"total", 5}});
        QVERIFY(f.lookUp("放弃"));
        ChineseResultList *list = f.page->list();
        // Indexes start at 0, so the third row is index 2 and carries "word2". Mouse and keyboard
        // must both lead to a request for that word.
        const QModelIndex third = list->model()->index(2, 0);
        QCOMPARE(list->model()->data(third, Qt::AccessibleTextRole).toString(), "word2");

        if (keyboard) {
            list->setFocus();
            // Return acts on the current row, so the row is made current first; the mouse path
            // needs no such step.
            list->setCurrentIndex(third);
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
        }
        QVERIFY(f.h.waitForRequests("dictionary.lookup"));
        QCOMPARE(f.h.received("dictionary.lookup").last()["params"]["word"].text(), "word2");
        QVERIFY(f.h.settle());
        // The scripted entry is empty, yet the model still moves to the word page: the move does
        // not depend on a definition being found.
        QCOMPARE(f.h.model().page(), ViewLocation::Page::word);
    }

    void theListIsAsTallAsItsRowsAndThePageScrollsToTheCurrentOne()
    {
        ChineseFixture f(J::Object{{"items", resultRows(40)}, {"total", 40}});
        QVERIFY(f.lookUp("放弃"));
        ChineseResultList *list = f.page->list();
        // The layout may give the list its final height only after the rows have arrived, so the
        // comparison is repeated while events run.
        QTRY_COMPARE(list->height(), list->heightForWidth(list->width()));
        const QRect last = list->visualRect(list->model()->index(39, 0));
        // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. Equality
        // means the list ends with its last row and has nothing to scroll itself.
        QCOMPARE(last.bottom() + 1, list->height());

        QScrollBar *bar = f.page->scrollArea()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), 39);
        // As the list is already at full height, moving to its last row can only be made visible
        // by the page's outer scroll bar.
        QVERIFY(bar->value() > 0);
        // The current row is in view.
        QWidget *viewport = f.page->scrollArea()->viewport();
        // `last` was read before the scroll but is still right, because the list moves as a whole.
        // mapTo() then adds the current scroll position.
        const QRect shown(list->mapTo(viewport, last.topLeft()), last.size());
        QVERIFY(viewport->rect().contains(shown));
    }

    void aClickBetweenRowsOrOnAWordlessRowLooksNothingUp()
    {
        J::Array rows = resultRows(3);
        rows[1] = J::Object{{"kind", "部分匹配"}, {"displayMeaning", "没有单词"}};
        ChineseFixture f(J::Object{{"items", rows}, {"total", 3}});
        QVERIFY(f.lookUp("放弃"));
        ChineseResultList *list = f.page->list();
        QCOMPARE(list->row(1).word, QString());

        QSignalSpy chosen(list, &ChineseResultList::wordChosen);
        const QRect first = list->visualRect(list->model()->index(0, 0));
        // The point lies within the first row's rectangle but near its bottom edge, so the gap
        // between rows belongs to the row's rectangle and has to be excluded when a click is
        // handled.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.center().x(), first.bottom() - 1));
        QCOMPARE(chosen.count(), 0);

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        // The list does report the click on the wordless row, with an empty word. What stops it is
        // further on: no lookup is sent and the page stays where it is.
        QCOMPARE(chosen.count(), 1);
        QVERIFY(f.h.settle());
        QVERIFY(f.h.received("dictionary.lookup").isEmpty());
        QCOMPARE(f.h.model().page(), ViewLocation::Page::chinese);
    }
};

QTEST_MAIN(TestChinesePage)
#include "tst_chinesepage.moc"
