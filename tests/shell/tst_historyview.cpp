// The lookup-history sheet: the filter rule, the row date, and the sheet's
// selection, deletion, clearing and word clicks against the model.
#include "shell/historyview.h"

#include "modelharness.h"
#include "ui/kit/palette.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace {

// Builds records one minute apart, newest first: three words get 15:07, 15:06 and 15:05 UTC. The
// last field counts up from 1.
QList<SearchRecord> records(const QStringList &words)
{
    QList<SearchRecord> list;
    const QDateTime base(QDate(2024, 3, 5), QTime(15, 7), Qt::UTC);
    for (int i = 0; i < words.size(); ++i)
        list.append(SearchRecord{words.at(i), base.addSecs(-60 * i), i + 1});
    return list;
}

// Keeps the order of the records, so comparing the result with a list checks order as well as
// content.
QStringList words(const QList<SearchRecord> &list)
{
    QStringList result;
    for (const SearchRecord &record : list)
        result.append(record.word);
    return result;
}

// Finds a button by its exact accessible name, or gives null. The callers use the result without a
// check, so the names in the tests must match the sheet's letter for letter.
QAbstractButton *button(const QWidget &view, const QString &name)
{
    for (QAbstractButton *candidate : view.findChildren<QAbstractButton *>()) {
        if (candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

// The selection is compared as a set, so the order in which records were picked does not matter.
QSet<QString> set(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The sheet over a model whose history is `history`.
struct Sheet
{
    // Only the tests that look a word up pass true for ready; filtering, selecting and deleting
    // work on a model that was merely created.
    explicit Sheet(const QStringList &history, bool ready = false)
    {
        AppModel &model = ready ? harness.ready() : harness.create();
        model.setHistory(records(history));
        view = std::make_unique<HistoryView>(model);
        // Stands in for the confirmation dialog: it notes the three texts and returns the preset
        // answer at once, so no test waits on a dialog. The lambda holds this, so the Sheet has to
        // stay where it was built.
        view->setConfirmation([this](const QString &title, const QString &message, const QString &action) {
            questions.append(QStringList{title, message, action});
            return answer;
        });
        // The tests click at row positions and send keys, which need a view that is shown and laid
        // out.
        view->show();
    }

    AppModel &model() { return harness.model(); }
    QLineEdit *filter() const { return view->findChild<QLineEdit *>(); }
    QListView *list() const { return view->findChild<QListView *>(); }
    // Reads the rows from the list's own model, so the result is what the filter left, in display
    // order.
    QStringList shown() const
    {
        QStringList result;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            result.append(list()->model()->index(row, 0).data().toString());
        return result;
    }
    void click(const QString &name) const { QTest::mouseClick(button(*view, name), Qt::LeftButton); }
    // Gives a point at mid-height of a row, in viewport coordinates. A negative x counts from the
    // right edge: for a row spanning 0 to 399, -40 gives 359 and 22 gives 22. The tests use -40 to
    // land beside the word and 22 to land on it.
    QPoint rowPoint(int row, int x) const
    {
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        return QPoint(x < 0 ? rect.right() + x : rect.left() + x, rect.center().y());
    }

    // Members are destroyed in reverse order, so the view goes before the harness that owns the
    // model it was built on. Keep the harness declared first.
    ModelHarness harness;
    std::unique_ptr<HistoryView> view;
    QList<QStringList> questions;
    // A test that does not set this declines every question.
    bool answer = false;
};

} // namespace

class TestHistoryView : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the appearance for the whole run, so the desktop's own light or dark setting plays no
    // part.
    void initTestCase() { Palette::setAppearanceOverride(Appearance::Light); }

    void filterRule_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty") << "export" << "" << true;
        QTest::newRow("only spaces") << "export" << "   " << true;
        // A filter made of white space alone counts as no filter, whatever kind of white space it
        // is.
        QTest::newRow("only line breaks and tabs") << "export" << "\n\t " << true;
        QTest::newRow("inside") << "export" << "por" << true;
        QTest::newRow("other letter case") << "Export" << "eXP" << true;
        QTest::newRow("no match") << "export" << "import" << false;
        // Once the filter holds other text, its spaces count: "ex " is not in "export", but it is
        // in "ex libris" in the next row.
        QTest::newRow("trailing space kept") << "export" << "ex " << false;
        QTest::newRow("trailing space matches a space") << "ex libris" << "ex " << true;
        QTest::newRow("leading space kept") << "export" << " ex" << false;
        QTest::newRow("Chinese") << "出口商品" << "出口" << true;
    }

    void filterRule()
    {
        QFETCH(QString, word);
        QFETCH(QString, filter);
        QFETCH(bool, passes);
        QCOMPARE(HistoryView::passesFilter(word, filter), passes);
    }

    void dateInTheUsersLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        // The same moment, 15:07 on 5 March 2024, is used in each row. The results follow the
        // locale's order and its 12 or 24 hour clock, and carry no seconds, weekday or time zone.
        QTest::newRow("en_US") << "en_US" << "Mar 5, 2024 3:07 PM";
        QTest::newRow("en_GB") << "en_GB" << "5 Mar 2024 15:07";
        QTest::newRow("zh_CN") << "zh_CN" << "2024年3月5日 15:07";
        QTest::newRow("de_DE, weekday before a comma") << "de_DE" << "5. März 2024 15:07";
        QTest::newRow("C, without seconds") << "C" << "5 Mar 2024 15:07";
        QTest::newRow("zh_TW, day period") << "zh_TW" << "2024年3月5日 下午3:07";
    }

    void dateInTheUsersLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        const QLocale chosen(locale);
        // The date is in local time and is formatted as it stands, so the expected 15:07 holds in
        // whatever time zone the test runs.
        const QDateTime date(QDate(2024, 3, 5), QTime(15, 7));
        QCOMPARE(chosen.toString(date, HistoryView::dateFormat(chosen)), shown);
    }

    void listsTheWholeHistoryUnderTheFilter()
    {
        Sheet sheet({"export", "Import", "port", "apple"});
        QCOMPARE(sheet.shown(), QStringList({"export", "Import", "port", "apple"}));
        // Typed in capitals to show that case is ignored in both directions: it finds "export" and
        // "Import", and only "apple" drops out.
        QTest::keyClicks(sheet.filter(), "PORT");
        QCOMPARE(sheet.shown(), QStringList({"export", "Import", "port"}));
        // The count is of the whole history, not of the rows shown.
        QVERIFY(!sheet.view->findChildren<QLabel *>().isEmpty());
        // The sheet may hold several labels, so the count is sought by its text among all of them.
        bool counted = false;
        for (QLabel *label : sheet.view->findChildren<QLabel *>())
            counted = counted || label->text() == QStringLiteral("4 条记录");
        QVERIFY(counted);
    }

    void emptyHistorySelectsNothing()
    {
        Sheet sheet({});
        QVERIFY(sheet.shown().isEmpty());
        QVERIFY(!button(*sheet.view, "删除选中")->isEnabled());
        // Selecting all of nothing must leave the selection empty and the delete button disabled,
        // as before the click.
        sheet.click("全选当前结果");
        QVERIFY(sheet.view->selection().isEmpty());
        QVERIFY(!button(*sheet.view, "删除选中")->isEnabled());
        bool counted = false;
        for (QLabel *label : sheet.view->findChildren<QLabel *>())
            counted = counted || label->text() == QStringLiteral("0 条记录");
        QVERIFY(counted);
    }

    void selectAllTakesTheFilteredRecordsAndDeleteTakesHiddenOnesToo()
    {
        Sheet sheet({"Export", "import", "apple", "pear"});
        QVERIFY(!button(*sheet.view, "删除选中")->isEnabled());

        QTest::keyClicks(sheet.filter(), "port");
        sheet.click("全选当前结果");
        // The selection holds words in lower case: the record "Export" appears in it as "export".
        QCOMPARE(sheet.view->selection(), set({"export", "import"}));
        // The list's selection model covers visible rows only, while selection() belongs to the
        // sheet and also remembers hidden records. Both are checked, since they differ as soon as
        // the filter changes.
        QCOMPARE(sheet.list()->selectionModel()->selectedRows().size(), 2);
        QVERIFY(button(*sheet.view, "删除选中")->isEnabled());

        // Another filter hides them; they stay selected.
        sheet.filter()->setText("apple");
        QCOMPARE(sheet.shown(), QStringList({"apple"}));
        QCOMPARE(sheet.view->selection(), set({"export", "import"}));
        // The filter change empties the list's own selection. The sheet must not take that for the
        // user deselecting the rows, or the two hidden words would be lost.
        QVERIFY(sheet.list()->selectionModel()->selectedRows().isEmpty());
        // Ctrl-click adds the visible row without dropping the hidden ones.
        QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, Qt::ControlModifier, sheet.rowPoint(0, -40));
        QCOMPARE(sheet.view->selection(), set({"export", "import", "apple"}));

        // Three records go, two of them hidden by the filter. The preset answer is still false, so
        // deletion here does not depend on a confirmation.
        sheet.click("删除选中");
        QCOMPARE(words(sheet.model().history()), QStringList({"pear"}));
        QVERIFY(sheet.view->selection().isEmpty());
        QVERIFY(!button(*sheet.view, "删除选中")->isEnabled());

        // With an empty filter, everything.
        sheet.filter()->clear();
        sheet.click("全选当前结果");
        QCOMPARE(sheet.view->selection(), set({"pear"}));
    }

    void plainClickOnARowReplacesTheSelection()
    {
        Sheet sheet({"export", "import", "apple"});
        sheet.click("全选当前结果");
        sheet.filter()->setText("apple");
        // Unlike Ctrl-click, a plain click also drops the hidden "export" and "import", leaving
        // just the row clicked.
        QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, sheet.rowPoint(0, -40));
        QCOMPARE(sheet.view->selection(), set({"apple"}));
        QCOMPARE(sheet.model().sheet(), std::nullopt);
        QCOMPARE(words(sheet.model().history()), QStringList({"export", "import", "apple"}));
    }

    void clearAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }

    void clearAsksFirst()
    {
        QFETCH(bool, answer);
        Sheet sheet({"export", "import"});
        sheet.answer = answer;
        // Everything is selected first so that both outcomes show: confirming must empty the
        // selection, declining must keep it.
        sheet.click("全选当前结果");
        sheet.click("清空记录");
        // Comparing the whole list also proves that the question was asked exactly once.
        QCOMPARE(sheet.questions, QList<QStringList>({{"清空查词历史？", "此操作仅删除本机的查词记录。", "清空"}}));
        if (answer) {
            QVERIFY(sheet.model().history().isEmpty());
            QVERIFY(sheet.shown().isEmpty());
            QVERIFY(sheet.view->selection().isEmpty());
        } else {
            QCOMPARE(words(sheet.model().history()), QStringList({"export", "import"}));
            QCOMPARE(sheet.view->selection(), set({"export", "import"}));
        }
    }

    // Down in the filter goes into the list without touching the selection;
    // Up on the first row comes back; Return looks the current word up.
    void arrowKeysBetweenFilterAndList()
    {
        Sheet sheet({"export", "import", "report"}, true);
        // The reply is scripted before any key is pressed, so the lookup that Return starts has an
        // answer waiting.
        sheet.harness.script("dictionary.lookup", J::Object{{"result", J::Object{{"word", "$params.word"}}}});
        // The sheet is marked open in the model so that the last check can show that the lookup
        // closed it.
        sheet.model().setSheet(AppSheet::history);
        sheet.view->activateWindow();
        // A widget reports focus only while its window is active, so the hasFocus checks below
        // would fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(sheet.view.get()));
        sheet.filter()->setFocus();
        QTest::keyClick(sheet.filter(), Qt::Key_Down);
        QVERIFY(sheet.list()->hasFocus());
        // The current row and the selection are separate: entering the list makes row 0 current
        // but selects nothing.
        QCOMPARE(sheet.list()->currentIndex().row(), 0);
        QVERIFY(sheet.view->selection().isEmpty());

        QTest::keyClick(sheet.list(), Qt::Key_Down);
        QCOMPARE(sheet.list()->currentIndex().row(), 1);
        // Moving within the list does select: Down goes from row 0 to row 1 and picks "import".
        QCOMPARE(sheet.view->selection(), set({"import"}));
        QTest::keyClick(sheet.list(), Qt::Key_Up);
        // The first Up goes from row 1 to row 0; this second one starts on the first row and so
        // leaves the list.
        QTest::keyClick(sheet.list(), Qt::Key_Up);
        QVERIFY(sheet.filter()->hasFocus());

        // Nothing to go into under a filter that matches nothing.
        QTest::keyClicks(sheet.filter(), "zzz");
        QTest::keyClick(sheet.filter(), Qt::Key_Down);
        QVERIFY(sheet.filter()->hasFocus());
        // The filter has to be emptied again, or the next Down would have no row to enter.
        sheet.filter()->clear();

        QTest::keyClick(sheet.filter(), Qt::Key_Down);
        QTest::keyClick(sheet.list(), Qt::Key_Return);
        QVERIFY(sheet.harness.waitForRequests("dictionary.lookup"));
        QCOMPARE(sheet.model().sheet(), std::nullopt);
    }

    void clickOnTheWordClosesTheSheetThenLooksItUp()
    {
        Sheet sheet({"export", "import"}, true);
        sheet.harness.script("dictionary.lookup", J::Object{{"result", J::Object{{"word", "$params.word"}}}});
        sheet.model().setSheet(AppSheet::history);
        // Both signals write to one log, so the positions in it show which came first.
        QStringList order;
        connect(&sheet.model(), &AppModel::sheetChanged, this, [&] { order.append("sheet"); });
        connect(&sheet.model(), &AppModel::wordChanged, this, [&] { order.append("word " + sheet.model().word()); });

        // Beside the word, a click only selects.
        QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, sheet.rowPoint(1, -40));
        QCOMPARE(sheet.view->selection(), set({"import"}));
        // Neither signal may fire here, which also leaves the log empty for the click on the word.
        QVERIFY(order.isEmpty());

        QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, sheet.rowPoint(1, 22));
        QVERIFY(sheet.harness.waitForRequests("dictionary.lookup"));
        QCOMPARE(sheet.harness.received("dictionary.lookup").first()["params"]["word"].text(), QStringLiteral("import"));
        // The sheet must close before the word changes. value() gives an empty string for a
        // missing entry, so a signal that never came fails the comparison instead of reading past
        // the end.
        QCOMPARE(order.value(0), QStringLiteral("sheet"));
        QCOMPARE(order.value(1), QStringLiteral("word import"));
        QCOMPARE(sheet.model().sheet(), std::nullopt);
        QCOMPARE(sheet.model().page(), ViewLocation::Page::word);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
