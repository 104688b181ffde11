// The word-book editor's state and operations against the fake engine: the
// filter, the practice words and the selection; saving either page, removing
// selected words, deleting the whole book, reloading and describing.

#include "modelharness.h"

#include "base/preferences.h"
#include "model/notebookeditor.h"

#include <QTest>

namespace {

// One entry as "dictionary.batch" returns it. Headings of chapters come in the same list and are
// told apart by isChapter alone.
J row(const QString &word, const QString &meaning = {}, bool chapter = false)
{
    return J::Object{{"word", word}, {"meaning", meaning}, {"isChapter", chapter}};
}

// Every field but the title and content is fixed, so whole books can be compared with ==. The id
// has to match the selected notepad that open() sets.
J book(const QString &content, const QString &title = QStringLiteral("四级词本"))
{
    return J::Object{{"id", "b1"}, {"title", title}, {"brief", "旧简介"}, {"content", content}, {"type", "NOTEPAD"}};
}

// Reads each row through the editor's own rowWord(), and keeps chapter headings in the list.
QStringList words(const J::Array &rows)
{
    QStringList list;
    for (const J &item : rows)
        list.append(NotebookEditor::rowWord(item));
    return list;
}

// A QSet has no fixed order, so its words are sorted before they are compared.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// Runs the event loop until the condition holds and returns false after 20 s. Helpers that return
// a value use this because the QTRY macros leave with a plain return, which only fits void
// functions.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 20'000);
}

} // namespace

class TestNotebookEditor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;
    // Works on the model inside h, so it is declared after h and is destroyed before it.
    std::unique_ptr<NotebookEditor> editor;
    // The questions asked, and the answer given to each.
    QStringList asked;
    // Read at the end of each question, which lets whileAsking change it for the question being
    // asked.
    bool answer = true;
    // Runs while a question is open, to play out what can happen before the user answers, such as
    // a switch of accounts.
    std::function<void()> whileAsking;

    // A logged-in model with book "b1" selected and an editor opened on it.
    NotebookEditor &open(const QString &content, J::Object scripts = {}, const J &rows = J::Array{row("apple")})
    {
        h = std::make_unique<ModelHarness>();
        h->script("account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "k1"}}}});
        h->script("dictionary.batch", J::Object{{"result", rows}});
        h->script("notepads.list", J::Object{{"result", J::Array{book("")}}});
        // The stored copy differs from the opened one in both name and text, so a test can tell a
        // reload from text that was simply kept.
        h->script("notepads.get", J::Object{{"result", book("pear\nplum", "存好的名字")}});
        // Comes after the defaults, so that a test's own script for the same method takes their
        // place.
        h->script(scripts);
        AppModel &model = h->ready();
        // This function returns a reference, so it cannot fail through QVERIFY; it stops the
        // program instead.
        if (!h->logIn())
            qFatal("no account");
        model.setActiveAccountID("A1");
        model.preferences().setSelectedNotepad("b1");
        // The listed book has no content; the text under test is put in by hand here, before the
        // editor is opened on it.
        model.setSelectedPad(book(content));
        editor = std::make_unique<NotebookEditor>(model);
        asked.clear();
        answer = true;
        whileAsking = nullptr;
        // Replaces the real dialog. The title and the action are noted before whileAsking runs, so
        // the hook can count the current question too, and the answer is read after it.
        editor->confirm = [this](const QString &title, const QString &, const QString &action) {
            asked.append(title + " / " + action);
            if (whileAsking)
                whileAsking();
            return answer;
        };
        // Opening describes the text through "dictionary.batch". Waiting for it means that the
        // rows are there when a test begins and that this first request is already counted.
        bool done = false;
        editor->open([&] { done = true; });
        if (!waitFor([&] { return done; }))
            qFatal("no description");
        return *editor;
    }

    // Starts an operation and returns true only if it reports its end in time and the traffic
    // settles afterwards. Tests can then check that something was not sent.
    bool run(const std::function<void(NotebookEditor::Done)> &operation)
    {
        bool done = false;
        operation([&] { done = true; });
        return waitFor([&] { return done; }) && h->settle();
    }

private slots:
    void cleanup()
    {
        // The editor goes first because it refers to the model that h owns.
        editor.reset();
        h.reset();
    }

    void filterAndPracticeWords_data()
    {
        QTest::addColumn<J>("rows");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("practice");
        QTest::addColumn<QStringList>("selectAll");
        // Shows three rules at once. All three rows are visible, practice takes "Apple" and skips
        // "apple" as the same word, and select-all keeps both spellings but not the chapter.
        const J cases = J::Array{row("Apple", "苹果"), row("第一章", {}, true), row("apple", "苹果")};
        QTest::newRow("letter case and a chapter, no filter")
            << cases << "" << QStringList{"Apple", "第一章", "apple"} << QStringList{"Apple"}
            << QStringList{"Apple", "apple"};
        QTest::newRow("filter on the word ignores case")
            << J(J::Array{row("Apple"), row("pear")}) << "APP" << QStringList{"Apple"} << QStringList{"Apple"}
            << QStringList{"Apple"};
        QTest::newRow("filter on the meaning")
            << J(J::Array{row("apple", "苹果"), row("pear", "梨")}) << "梨" << QStringList{"pear"} << QStringList{"pear"}
            << QStringList{"pear"};
        // A heading that matches is shown, but it gives nothing to practise or select, and the
        // words below it are not drawn in with it.
        QTest::newRow("filter matches a chapter heading")
            << J(J::Array{row("第一章", {}, true), row("apple")}) << "第一" << QStringList{"第一章"} << QStringList{}
            << QStringList{};
        // The filter is not trimmed for matching: a single space finds "ice cream" and hides
        // "apple".
        QTest::newRow("blanks filter as typed")
            << J(J::Array{row("ice cream"), row("apple")}) << " " << QStringList{"ice cream"}
            << QStringList{"ice cream"} << QStringList{"ice cream"};
        QTest::newRow("nothing matches") << J(J::Array{row("apple")}) << "zzz" << QStringList{} << QStringList{}
                                         << QStringList{};
    }

    void filterAndPracticeWords()
    {
        QFETCH(J, rows);
        QFETCH(QString, filter);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, practice);
        QFETCH(QStringList, selectAll);
        NotebookEditor &e = open("apple", {}, rows);
        // This word is in none of the rows. It must be gone afterwards, which shows that
        // selectAll() replaces the selection and does not add to it.
        e.setSelected({"hidden"});
        e.setFilter(filter);
        QCOMPARE(words(e.visible()), visible);
        QCOMPARE(e.visibleWords(), practice);
        e.selectAll();
        QCOMPARE(sorted(e.selected()), selectAll);
        // The session takes the filtered words without repeats, the same list as visibleWords(),
        // and not the selection made just before.
        e.startPractice();
        QCOMPARE(e.practiceSession()->words, practice);
        // Progress is kept only for a practice over the whole book.
        QCOMPARE(e.practiceSession()->persists, filter.trimmed().isEmpty());
    }

    void onlineMeaningJoinsTheFilter()
    {
        NotebookEditor &e = open("serendipity", {}, J::Array{row("serendipity")});
        e.setFilter("意外");
        // Neither the word nor its empty stored meaning contains "意外".
        QVERIFY(e.visible().isEmpty());
        e.setOnlineMeaning("serendipity", "n. 意外发现珍奇事物的本领");
        // The filter is not set again, so visible() has to take the new meaning into account by
        // itself.
        QCOMPARE(words(e.visible()), QStringList{"serendipity"});
    }

    // Each page saves only its own fields; the other page's go as stored.
    void saveSendsOnePagesFields_data()
    {
        QTest::addColumn<bool>("infoOnly");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("content");
        // The new name and description typed on the other page are not sent; the stored ones take
        // their place.
        QTest::newRow("word list") << false << "四级词本" << "旧简介" << "apple\nplum";
        // The reverse case: the name and description are new, and the content sent is "apple"
        // without the typed "plum".
        QTest::newRow("name and description") << true << "新名字" << "新简介" << "apple";
    }

    void saveSendsOnePagesFields()
    {
        QFETCH(bool, infoOnly);
        QFETCH(QString, title);
        QFETCH(QString, brief);
        QFETCH(QString, content);
        // The reply matches neither what was typed nor what was opened, so the checks after the
        // save can only pass if the editor takes the book from the service.
        NotebookEditor &e = open("apple", {{"notepads.update", J::Object{{"result", book("pear\nplum", "存好的名字")}}}});
        // Both pages are changed in both rows, and the selection, the editing flag and an old
        // error are set as well, so everything the save has to reset starts out dirty.
        e.setTitle("新名字");
        e.setBrief("新简介");
        e.setContent("apple\nplum");
        e.setSelected({"apple"});
        e.setEditing(true);
        e.setError("旧的错误");
        QVERIFY(run([&](auto done) { e.save(infoOnly, done); }));

        const J params = h->received("notepads.update").at(0)["params"];
        // The book goes along as it was before any typing, next to the new fields.
        QCOMPARE(params["original"], book("apple"));
        QCOMPARE(params["title"].text(), title);
        QCOMPARE(params["brief"].text(), brief);
        QCOMPARE(params["content"].text(), content);
        // Afterwards the editor shows the book as stored, unsaved fields of
        // the other page included.
        QCOMPARE(e.original()["title"].text(), QStringLiteral("存好的名字"));
        QCOMPARE(e.title(), QStringLiteral("存好的名字"));
        // The typed text is replaced even when only the name and description were saved.
        QCOMPARE(e.content(), QStringLiteral("pear\nplum"));
        QVERIFY(e.selected().isEmpty());
        QVERIFY(!e.editing());
        QVERIFY(!e.busy());
        QCOMPARE(e.error(), QString());
        // One request comes from open() and one from the save, since a new text needs a new
        // description.
        QCOMPARE(h->received("dictionary.batch").size(), 2);
    }

    // A text without any entry turns the save into the whole-book question;
    // "取消" leaves everything as it was and sends nothing.
    void saveWithoutWordsAsksToDeleteTheBook_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<bool>("infoOnly");
        // Chapter lines are not entries, so a text of headings and blank lines counts as empty.
        QTest::newRow("blank lines and chapters") << "apple" << "  \n# 第一章\n\n" << false;
        // What counts is the text that would be sent. Saving the name sends the stored "# 空", so
        // the "apple" typed on the other page does not prevent the question.
        QTest::newRow("stored text has no word, saving the name") << "# 空" << "apple" << true;
    }

    void saveWithoutWordsAsksToDeleteTheBook()
    {
        QFETCH(QString, stored);
        QFETCH(QString, edited);
        QFETCH(bool, infoOnly);
        NotebookEditor &e = open(stored);
        e.setContent(edited);
        // Set beforehand to show that a declined question does not even clear the old error.
        e.setError("旧的错误");
        answer = false;
        QVERIFY(run([&](auto done) { e.save(infoOnly, done); }));
        // Exactly one question is asked, and it names the book by its stored title.
        QCOMPARE(asked, QStringList{"删除「四级词本」？ / 删除词本"});
        QCOMPARE(e.content(), edited);
        QCOMPARE(e.error(), QStringLiteral("旧的错误"));
        QVERIFY(!e.busy());
        QVERIFY(h->received("notepads.update").isEmpty());
        QVERIFY(h->received("notepads.delete").isEmpty());
    }

    // A failed save keeps what was typed and shows the service's message.
    void failedSaveKeepsTheText()
    {
        NotebookEditor &e = open("apple", {{"notepads.update", ModelHarness::errorBehaviour(
                                                                   "conflict", "云词本已在别处修改，请重新载入后再保存。")}});
        // Both pages are edited though only the word list is saved, so the checks cover the page
        // that was not sent as well.
        e.setContent("apple\nnew words");
        e.setTitle("改了名字");
        QVERIFY(run([&](auto done) { e.save(false, done); }));
        QCOMPARE(e.error(), QStringLiteral("云词本已在别处修改，请重新载入后再保存。"));
        QCOMPARE(e.content(), QStringLiteral("apple\nnew words"));
        QCOMPARE(e.title(), QStringLiteral("改了名字"));
        // The busy state has to end on failure too, or the editor would stay locked.
        QVERIFY(!e.busy());
    }

    void removeSelectedWords_data()
    {
        QTest::addColumn<J>("edit");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("updates");
        QTest::addColumn<QString>("error");
        // The count is that of the whole selection, including the word hidden by the filter.
        const QString removal = QStringLiteral("删除选中的 2 个单词？ / 删除");
        QTest::newRow("removed, then saved")
            << J(J::Object{{"result", J::Object{{"content", "pear"}}}}) << QStringList{removal} << "pear\nplum" << 1
            << "";
        // A result without "content" is read as an empty text. With the second question declined,
        // the editor is left with that empty text and nothing is sent to the service.
        QTest::newRow("nothing left: the whole-book question")
            << J(J::Object{{"result", J::Object()}}) << QStringList{removal, "删除「四级词本」？ / 删除词本"} << "" << 0
            << "";
        // A refused edit stops the sequence at once: there is no second question and no update,
        // and the text stays whole.
        QTest::newRow("refused while switching accounts")
            << ModelHarness::errorBehaviour("cancelled", "账号正在切换，请稍后重试。") << QStringList{removal}
            << "apple\npear\nplum" << 0 << "账号正在切换，请稍后重试。";
    }

    void removeSelectedWords()
    {
        QFETCH(J, edit);
        QFETCH(QStringList, questions);
        QFETCH(QString, content);
        QFETCH(int, updates);
        QFETCH(QString, error);
        NotebookEditor &e = open("apple\npear\nplum", {{"notepads.edit", edit},
                                                      {"notepads.update", J::Object{{"result", book("pear")}}}},
                                 J::Array{row("apple"), row("pear"), row("plum")});
        // The second selected word is hidden by the filter: still counted
        // and still removed.
        e.setSelected({"apple", "plum"});
        e.setFilter("apple");
        answer = true;
        // The current question is already in `asked` when this runs: the size is 1 at the removal
        // question, giving yes, and 2 at the whole-book question, giving no.
        whileAsking = [this] {
            // Only the whole-book question is declined.
            answer = asked.size() == 1;
        };
        QVERIFY(run([&](auto done) { e.removeSelected(done); }));
        QCOMPARE(asked, questions);
        const J params = h->received("notepads.edit").at(0)["params"];
        // The words travel as one text with a line for each. They come from a set, so their order
        // is not fixed.
        QStringList removed = params["words"].text().split('\n');
        removed.sort();
        QCOMPARE(removed, (QStringList{"apple", "plum"}));
        QCOMPARE(params["action"].text(), QStringLiteral("remove"));
        // Tells a removal that went on to the save from one that stopped after the edit.
        QCOMPARE(h->received("notepads.update").size(), updates);
        QCOMPARE(e.error(), error);
        if (updates == 0)
            QCOMPARE(e.content(), content);
        // The selection stays until a save succeeds.
        QCOMPARE(e.selected().isEmpty(), updates == 1);
    }

    // The sheet closes while "notepads.edit" is on its way: the removal
    // still ends in the save (or, with nothing left, the model's own
    // whole-book question), and the model takes the stored book.
    void removalFinishesAfterTheEditorCloses_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("deletions");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("words left: saved") << "pear" << 1 << 0 << QStringList{};
        // The model asks this question, not the editor, and its answer is yes, so a deletion
        // follows in place of an update.
        QTest::newRow("nothing left: asked, then deleted")
            << "" << 0 << 1 << QStringList{"删除「四级词本」？ / 删除词本"};
    }

    void removalFinishesAfterTheEditorCloses()
    {
        QFETCH(QString, left);
        QFETCH(int, updates);
        QFETCH(int, deletions);
        QFETCH(QStringList, questions);
        // The delay of 300 ms keeps the edit under way while the editor is destroyed below; with
        // an immediate reply the test might not reach that state.
        NotebookEditor &e = open("apple\npear\nplum",
                                 {{"notepads.edit", J::Object{{"result", J::Object{{"content", left}}}, {"delayMs", 300}}},
                                  {"notepads.update", J::Object{{"result", book("pear")}}},
                                  {"notepads.delete", J::Object{{"result", J()}}},
                                  // The save reloads the book: the service has it as stored.
                                  {"notepads.get", J::Object{{"result", book("pear")}}}},
                                 J::Array{row("apple"), row("pear"), row("plum")});
        // Taken before the editor goes, because the rest of the test needs the model without it.
        AppModel &model = h->model();
        model.setSheet(AppSheet::notepad);
        QStringList modelAsked;
        // Separate from the editor's own confirm and kept in a list of its own, so it is clear
        // which of the two asked.
        model.confirm = [&modelAsked](const QString &title, const QString &, const QString &action) {
            modelAsked.append(title + " / " + action);
            return true;
        };
        e.setSelected({"apple", "plum"});
        // No callback is passed, as the editor that would report the end is about to be destroyed.
        e.removeSelected();
        // The removal question is asked within the call, so it has been answered before the editor
        // closes.
        QCOMPARE(asked.size(), 1);
        // From here on `e` refers to a destroyed object and must not be used.
        editor.reset();
        model.setSheet(std::nullopt);

        // Either request ends the wait; which of the two it was is checked after settling, when a
        // second one would show as well.
        QVERIFY(waitFor([&] {
            return h->received("notepads.update").size() + h->received("notepads.delete").size() == 1;
        }));
        QVERIFY(h->settle());
        QCOMPARE(h->received("notepads.update").size(), updates);
        QCOMPARE(h->received("notepads.delete").size(), deletions);
        QCOMPARE(modelAsked, questions);
        // The row decides which request to look at, since the other was never received and has no
        // first entry.
        const QString sent = updates ? "notepads.update" : "notepads.delete";
        // The book as the editor last loaded it, with its stored name.
        QCOMPARE(h->received(sent).at(0)["params"]["original"], book("apple\npear\nplum"));
        if (updates) {
            // The shortened text is saved under the name the editor had loaded.
            QCOMPARE(h->received(sent).at(0)["params"]["content"].text(), left);
            QCOMPARE(h->received(sent).at(0)["params"]["title"].text(), QStringLiteral("四级词本"));
            // The model takes the stored book only after the save has been answered, so this has
            // to be waited for.
            QVERIFY(waitFor([&] { return model.selectedPad()["content"].text() == QStringLiteral("pear"); }));
        } else {
            QVERIFY(waitFor([&] { return model.status() == QStringLiteral("云词本已删除。"); }));
        }
    }

    void declinedRemovalSendsNothing()
    {
        NotebookEditor &e = open("apple");
        e.setSelected({"apple"});
        answer = false;
        QVERIFY(run([&](auto done) { e.removeSelected(done); }));
        QVERIFY(h->received("notepads.edit").isEmpty());
        // The selection is kept, so the user can go on from where the question interrupted.
        QCOMPARE(e.selected(), QSet<QString>{"apple"});
    }

    void removeWholeBook_data()
    {
        QTest::addColumn<bool>("switchAccount");
        QTest::addColumn<J>("deletion");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("error");
        QTest::newRow("deleted") << false << J(J::Object{{"result", J()}}) << 1 << "";
        // The answer is still yes, but it was given for a book of another account, so no deletion
        // goes out and no error is shown.
        QTest::newRow("account switched while asking") << true << J(J::Object{{"result", J()}}) << 0 << "";
        QTest::newRow("service refuses")
            << false << ModelHarness::errorBehaviour("refused", "墨墨拒绝了这次修改。") << 1 << "墨墨拒绝了这次修改。";
    }

    void removeWholeBook()
    {
        QFETCH(bool, switchAccount);
        QFETCH(J, deletion);
        QFETCH(int, sent);
        QFETCH(QString, error);
        NotebookEditor &e = open("apple", {{"notepads.delete", deletion}});
        AppModel &model = h->model();
        model.setSheet(AppSheet::notepad);
        // Switches the account inside the question, after the removal has begun and before its
        // answer is returned.
        if (switchAccount)
            whileAsking = [&] { model.setActiveAccountID("A2"); };
        QVERIFY(run([&](auto done) { e.removeWhole(done); }));
        QCOMPARE(h->received("notepads.delete").size(), sent);
        QCOMPARE(e.error(), error);
        QVERIFY(!e.busy());
        // Only a deletion that went through closes the sheet and sets the status.
        if (sent == 1 && error.isEmpty()) {
            QCOMPARE(h->received("notepads.delete").at(0)["params"]["original"], book("apple"));
            QCOMPARE(model.sheet(), std::nullopt);
            QCOMPARE(model.status(), QStringLiteral("云词本已删除。"));
        }
    }

    void reloadReplacesUnsavedEdits()
    {
        NotebookEditor &e = open("apple");
        // Text, name and selection all differ from the stored state, so each check below shows
        // that one of them was replaced.
        e.setContent("typed but not saved");
        e.setTitle("未保存");
        e.setSelected({"apple"});
        QVERIFY(run([&](auto done) { e.reload(done); }));
        QCOMPARE(h->received("notepads.get").at(0)["params"]["id"].text(), QStringLiteral("b1"));
        QCOMPARE(e.content(), QStringLiteral("pear\nplum"));
        QCOMPARE(e.title(), QStringLiteral("存好的名字"));
        QVERIFY(e.selected().isEmpty());
        // The last request is used because open() already sent one for "apple". The rows must be
        // described from the reloaded text, not from the typed one.
        QCOMPARE(h->received("dictionary.batch").last()["params"]["content"].text(), QStringLiteral("pear\nplum"));
    }

    void failedDescriptionShowsWhy()
    {
        // The failure happens during open(), which waits for its callback, so the callback has to
        // run on failure as well.
        NotebookEditor &e = open("apple", {{"dictionary.batch", ModelHarness::errorBehaviour("timeout", "操作超时，请重试。")}});
        QCOMPARE(e.error(), QStringLiteral("操作超时，请重试。"));
        QVERIFY(e.rows().isEmpty());
        // A missing description costs only the rows; the text of the book can still be edited.
        QCOMPARE(e.content(), QStringLiteral("apple"));
    }
};

QTEST_GUILESS_MAIN(TestNotebookEditor)
#include "tst_notebookeditor.moc"
