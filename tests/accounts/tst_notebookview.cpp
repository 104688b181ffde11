// The word-book editor sheet offscreen against the fake engine: what is
// enabled when, the selection count, a word's click, and the practice shown
// in place of the editor.
#include "accounts/notebookview.h"
#include "base/preferences.h"
#include "model/notebookeditor.h"
#include "modelharness.h"
#include "namedwidget.h"
#include "ui/kit/dialogheader.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

// Builds one row in the shape the fake engine's dictionary.batch reply carries. A chapter row gets
// an empty meaning, a word row a fixed one.
J row(const QString &word, bool chapter = false)
{
    return J::Object{{"word", word}, {"meaning", chapter ? "" : "释义"}, {"isChapter", chapter}};
}

} // namespace

class TestNotebookView : public QObject
{
    Q_OBJECT

private:
    // The view is built over this harness's model, so the harness is declared first: members are
    // destroyed in reverse order, and the view goes before the model.
    std::unique_ptr<ModelHarness> h;
    std::unique_ptr<NotebookView> view;

    // Scripts the engine, logs in, opens pad b1 and returns the sheet once its rows have arrived.
    // Call it once per test: a second call would replace the harness while the old view still
    // stands on its model. The reference is good until cleanup().
    NotebookView &show(const J &rows, J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script(scripts);
        h->script("account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "k1"}}}});
        h->script("dictionary.batch", J::Object{{"result", rows}});
        h->script("dictionary.lookup", J::Object{{"result", J::Object{{"word", "$params.word"}}}});
        AppModel &model = h->ready();
        // QVERIFY leaves with a plain return, which a function returning a reference cannot do, so
        // a failed setup aborts the run instead.
        if (!h->logIn())
            qFatal("no account");
        model.preferences().setSelectedNotepad("b1");
        model.setSelectedPad(J::Object{{"id", "b1"}, {"title", "四级词本"}, {"content", "apple"}});
        model.setSheet(AppSheet::notepad);
        view = std::make_unique<NotebookView>(model);
        view->setFixedSize(NotebookView::sheetSize(std::nullopt));
        view->show();
        // The rows come from the engine asynchronously, and tests read the list straight after
        // this. For an empty book the condition can already hold on the first check.
        if (!QTest::qWaitFor([&] { return view->editor().rows() == rows.arrayValue(); }, 20'000))
            qFatal("not described");
        return *view;
    }

private slots:
    // Runs after every test function and every data row. The registered practice factory outlives
    // the view and captures practice()'s locals by reference, so it is cleared before another test
    // could call it.
    void cleanup()
    {
        NotebookView::registerPractice({});
        view.reset();
        h.reset();
    }

    void practiceNeedsWordsShown_data()
    {
        QTest::addColumn<J>("rows");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("enabled");
        // The explicit J matters: a data row's value must have exactly the column's type, and a
        // bare J::Array would not match.
        QTest::newRow("empty book") << J(J::Array()) << "" << false;
        QTest::newRow("only a chapter") << J(J::Array{row("第一章", true)}) << "" << false;
        QTest::newRow("words") << J(J::Array{row("apple")}) << "" << true;
        QTest::newRow("filter hides every word") << J(J::Array{row("apple")}) << "zzz" << false;
    }

    void practiceNeedsWordsShown()
    {
        QFETCH(J, rows);
        QFETCH(QString, filter);
        QFETCH(bool, enabled);
        NotebookView &sheet = show(rows);
        QTest::keyClicks(named<QLineEdit>(&sheet, "筛选单词或释义"), filter);
        QCOMPARE(named(&sheet, "卡片自测")->isEnabled(), enabled);
    }

    // The list and the count: a chapter cannot be chosen, words the filter
    // hides stay counted, and the delete button follows the count.
    void selection()
    {
        NotebookView &sheet = show(J::Array{row("第一章", true), row("apple"), row("pear")});
        auto *list = sheet.findChild<QListWidget *>();
        auto *count = sheet.findChild<QLabel *>("notebookCount");
        QCOMPARE(list->count(), 3);
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsSelectable));
        QVERIFY(!named(&sheet, "删除选中")->isEnabled());

        // Three rows are listed but two get chosen, since the chapter is left out.
        named(&sheet, "全选当前结果")->click();
        QCOMPARE(count->text(), QStringLiteral("已选 2 个"));
        QVERIFY(list->item(1)->isSelected() && list->item(2)->isSelected());

        QTest::keyClicks(named<QLineEdit>(&sheet, "筛选单词或释义"), "pear");
        QCOMPARE(list->count(), 1);
        QCOMPARE(count->text(), QStringLiteral("已选 2 个"));
        // Unselecting the word shown keeps the hidden one.
        list->item(0)->setSelected(false);
        // Item 0 is now pear, the only row left by the filter. Taking it out of {apple, pear}
        // leaves apple, so the selection is kept by word and not by list position.
        QCOMPARE(sheet.editor().selected(), QSet<QString>{"apple"});
        QVERIFY(named(&sheet, "删除选中")->isEnabled());

        named(&sheet, "清除选择")->click();
        QCOMPARE(count->text(), QStringLiteral("已选 0 个"));
        QVERIFY(!named(&sheet, "删除选中")->isEnabled());
    }

    void clickingAWordLooksItUp()
    {
        NotebookView &sheet = show(J::Array{row("apple")});
        named(&sheet, "apple")->click();
        QCOMPARE(h->model().sheet(), std::nullopt);
        QVERIFY(h->waitForRequests("dictionary.lookup"));
        QCOMPARE(h->received("dictionary.lookup").at(0)["params"]["word"].text(), QStringLiteral("apple"));
    }

    // While a save runs only the header stays usable; a failure shows
    // under the page.
    void busyAndError()
    {
        // The silent update leaves the save pending, so the busy state lasts while the checks
        // below read it.
        NotebookView &sheet = show(J::Array{row("apple")}, {{"notepads.update", J::Object{{"silent", true}}}});
        sheet.editor().setError("云词本已在别处修改，请重新载入后再保存。");
        auto *error = sheet.findChild<QLabel *>("notebookError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("云词本已在别处修改，请重新载入后再保存。"));
        sheet.editor().save(false);
        QVERIFY(sheet.editor().busy());
        QVERIFY(!named(&sheet, "重新载入")->isEnabled());
        QVERIFY(!named<QLineEdit>(&sheet, "词本名称")->isEnabled());
        QVERIFY(sheet.findChild<DialogHeader *>()->closeButton()->isEnabled());
    }

    // The practice replaces the editor with what it was started with, and
    // closing it brings the editor back.
    void practice_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("persists");
        QTest::newRow("whole book") << "" << QStringList{"apple", "ice cream"} << true;
        // The book holds apple, Apple and ice cream. A single blank still narrows the words to the
        // one containing a space, yet progress persists as for the whole book; "app" narrows them
        // too, but turns persistence off.
        QTest::newRow("a filter of blanks counts as none") << " " << QStringList{"ice cream"} << true;
        QTest::newRow("filtered") << "app" << QStringList{"apple"} << false;
    }

    void practice()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, words);
        QFETCH(bool, persists);
        std::optional<NotebookPractice> started;
        // The parent owns the widget, so a QPointer turns null rather than dangling if the sheet
        // deletes it.
        QPointer<QWidget> shown;
        NotebookView::registerPractice([&](const NotebookPractice &practice, QWidget *parent) {
            started.emplace(practice);
            shown = new QWidget(parent);
            return shown.data();
        });
        // apple and Apple differ only in case; the practice is expected to receive the first
        // alone.
        NotebookView &sheet = show(J::Array{row("apple"), row("Apple"), row("ice cream")});
        FlashcardProgressSnapshot saved;
        saved.words = QStringList{"apple"};
        saved.groupWordCount = 1;
        saved.queue = QStringList{"apple"};
        saved.cursor = 1;
        // The key is "notepad-" plus the pad's id, b1, the same scope the practice must report. It
        // is stored before the click because the practice receives its saved progress on starting.
        h->model().saveFlashcardProgress(saved, QStringLiteral("notepad-b1"));
        h->model().flushProfileWrites();

        sheet.editor().setFilter(filter);
        named(&sheet, "卡片自测")->click();
        QVERIFY(started);
        QCOMPARE(started->title, QStringLiteral("四级词本 · 卡片自测"));
        QCOMPARE(started->scope, QStringLiteral("notepad-b1"));
        QCOMPARE(started->persistsProgress, persists);
        // The snapshot exists in every data row, so a filtered practice must be started without it
        // even though there is one to find.
        QCOMPARE(started->savedProgress.has_value(), persists);
        QCOMPARE(started->words, words);
        QVERIFY(shown->isVisible());
        QVERIFY(!named(&sheet, "卡片自测")->isVisible());

        started->close();
        QVERIFY(named(&sheet, "卡片自测")->isVisible());
        QVERIFY(!sheet.editor().practiceSession());
    }
};

QTEST_MAIN(TestNotebookView)
#include "tst_notebookview.moc"
