// The cloud word books of a bound account: listing and selecting, membership
// of the current word, adding and removing it, create, save and delete, the
// cloud follow-ups of a word and the hover bookmarks, against the fake engine.

#include "modelharness.h"

#include "base/preferences.h"

#include <QTest>

namespace {

// "$params.word" is answered with the word of the request itself, so this one reply fits a lookup
// of "apple" as well as one of "Apple".
const J lookupReply =
    J::Object{{"result", J::Object{{"word", "$params.word"}, {"entry", J::Object{{"translation", "n. 释义"}}}}}};

// The title is derived from the id, so "b1" is called "词本b1"; the hover tests compare against that
// text. The type matters only to hoverTarget, which passes "FAVORITE" to get a book that takes no
// bookmarks.
J book(const QString &id, const QString &content, const QString &type = QStringLiteral("NOTEPAD"))
{
    return J::Object{{"id", id}, {"title", "词本" + id}, {"content", content}, {"type", type}};
}

// Keeps the event loop running until the condition holds, at most 20,000 ms. A timeout is only
// returned as false, so a caller has to check the result or the test goes on with an unfinished
// model.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 20'000);
}

} // namespace

// Each test calls start() first, then logIn() where the account matters, and only then look(),
// current() or refresh(), which all work on the harness that start() made.
class TestNotepads : public QObject
{
    Q_OBJECT

private:
    // Null until start() runs and again after cleanup(). The helpers dereference it unchecked, and
    // the model reference returned by start() must not be used past the end of the test.
    std::unique_ptr<ModelHarness> h;

    // Builds a new harness with a default reply for each request that a login, a lookup or a book
    // selection leads to, so a test scripts only what it is about. The model comes back ready but
    // not logged in; refreshLoggedOutOrFailing depends on that.
    AppModel &start(J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script("account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "k1"}}}});
        h->script("dictionary.lookup", lookupReply);
        h->script("study.status", J::Object{{"result", J::Object{{"status", "NotAdded"}}}});
        h->script("notes.cloud", J::Object{{"result", J::Array()}});
        h->script("contextSentences.cloud", J::Object{{"result", J::Object()}});
        h->script("notepads.get", J::Object{{"result", J::Object{{"id", "$params.id"}, {"title", "载入的词本"}, {"content", "apple"}}}});
        // Applied after the defaults so that a test's own entry for the same method wins:
        // selections() replaces "notepads.get" this way, and todayStatus() replaces
        // "study.status".
        h->script(scripts);
        return h->ready();
    }

    // The shown word alone is not enough to wait for, because today's status comes from a request
    // of its own. "Failed" ends the wait just as a real status does, so the failing rows of
    // todayStatus() can use this helper too.
    bool look(const QString &word)
    {
        AppModel &model = h->model();
        model.lookup(word, true, false, false, false);
        return waitFor([&] { return model.word() == word && model.todayStatus() != u"Loading"; }) && h->settle();
    }

    // Waits for the completion callback, not for a request, since a refresh while logged out
    // finishes without sending one. The callback is expected after a failed refresh as well.
    bool refresh()
    {
        bool done = false;
        h->model().refreshNotepads([&] { done = true; });
        return waitFor([&] { return done; }) && h->settle();
    }

    // A loaded, current book "b1" holding `content`.
    void current(const QString &content, const QString &type = QStringLiteral("NOTEPAD"))
    {
        AppModel &model = h->model();
        // The remembered id has to equal the id of the loaded book, or the book does not count as
        // current. Membership also depends on the word shown, so look() belongs before current(),
        // and refreshMembership() comes after both values are set.
        model.preferences().setSelectedNotepad("b1");
        model.setSelectedPad(book("b1", content, type));
        model.refreshMembership();
    }

private slots:
    // Qt Test calls this after each test function and each data row, also when a check failed, so
    // no model or scripted reply reaches the next row.
    void cleanup() { h.reset(); }

    // The remembered book is kept only while the list still has it; otherwise the first entry is
    // taken, so "b9" with books b1 and b2 gives "b1". Without a usable list the choice ends up
    // empty, even though "b1" was remembered.
    void refreshChoosesABook_data()
    {
        QTest::addColumn<J>("list");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("chosen");
        const J two = J::Array{book("b1", ""), book("b2", "")};
        QTest::newRow("remembered book still there") << two << "b2" << "b2";
        QTest::newRow("remembered book gone") << two << "b9" << "b1";
        QTest::newRow("nothing remembered") << two << "" << "b1";
        // The explicit J is needed because a data cell must have exactly the type its column was
        // declared with.
        QTest::newRow("no books") << J(J::Array()) << "b1" << "";
        QTest::newRow("not a list") << J(J::Object{{"id", "b1"}}) << "b1" << "";
    }

    // Follows one refresh from the list reply to the loaded book: the choice must agree in the
    // preferences, in the stored settings and in the selected book.
    void refreshChoosesABook()
    {
        QFETCH(J, list);
        QFETCH(QString, remembered);
        QFETCH(QString, chosen);
        AppModel &model = start({{"notepads.list", J::Object{{"result", list}}}});
        QVERIFY(h->logIn());
        model.preferences().setSelectedNotepad(remembered);
        // The remembered id was set just above; clearing the writes here makes the check of the
        // stored "selectedNotepad" speak for the refresh and not for that setup.
        h->settings.clearWrites();
        QVERIFY(refresh());

        QCOMPARE(model.notepads(), list.arrayValue());
        QCOMPARE(model.preferences().selectedNotepad(), chosen);
        // Saved at once, not after the usual delay.
        QCOMPARE(h->settings.stringValue("selectedNotepad").value_or(QString()), chosen);
        // With nothing chosen there is no selected book, and the text of its missing id is empty,
        // so the same comparison covers those rows.
        QCOMPARE(model.selectedPad()["id"].text(), chosen);
        // The list is not the source of the selected book: the chosen one is fetched by a request
        // of its own. Even "b9" gives just one, for its replacement "b1", and the rows without a
        // choice give none.
        QCOMPARE(h->received("notepads.get").size(), chosen.isEmpty() ? 0 : 1);
        QVERIFY(!model.selectingNotepad());
        QCOMPARE(model.notepadConnectionHint(), std::nullopt);
    }

    // Logged out, the refresh completes without asking the engine. Logged in, the engine's message
    // becomes the status and the books already listed stay.
    void refreshLoggedOutOrFailing()
    {
        AppModel &model = start({{"notepads.list", ModelHarness::errorBehaviour("network", "网络不通。")}});
        QVERIFY(refresh());
        QVERIFY(h->received("notepads.list").isEmpty());
        QVERIFY(h->logIn());
        // One book is put in by hand so that the failure has something to lose: a list cleared on
        // error would have size 0 below.
        model.setNotepads({book("b1", "")});
        QVERIFY(refresh());
        QCOMPARE(model.status(), QStringLiteral("网络不通。"));
        QCOMPARE(model.notepads().size(), 1);
    }

    // Reloading the book shown keeps it until the new copy comes; a reply
    // for an earlier selection is dropped and leaves the later one loading.
    void selections()
    {
        // Both replies are held until "release", so several selections can be open at the same
        // time and the test decides when they are answered.
        AppModel &model = start({{"notepads.get", J::Object{{"result", J::Object{{"id", "$params.id"}, {"content", "new"}}},
                                                            {"until", "release"}}}});
        QVERIFY(h->logIn());
        current("old");
        model.selectNotepad("b1");
        QCOMPARE(model.selectedPad()["content"].text(), QStringLiteral("old"));
        QVERIFY(model.selectingNotepad());

        // Another id clears the shown book at once, unlike the reload of "b1" above, so the
        // content of one book is never seen under the selection of another.
        model.selectNotepad("b2");
        QVERIFY(model.selectedPad().isNull());
        // Both requests must have reached the engine before the release, or the reply for "b1"
        // would not be among those let go.
        QVERIFY(h->waitForRequests("notepads.get", 2));
        QVERIFY(h->release("release"));
        QCOMPARE(model.selectedPad()["id"].text(), QStringLiteral("b2"));
        QVERIFY(!model.selectingNotepad());

        // The earlier reply comes after the later one: still dropped.
        model.selectNotepad("b1");
        model.selectNotepad("b2");
        // "b1" is now both the first and the last selection, with "b2" between them, so the final
        // choice has the same id as a request that was already replaced.
        model.selectNotepad("b1");
        // The count includes the first half of the test: 2 requests from there and 3 from here.
        QVERIFY(h->waitForRequests("notepads.get", 5));
        QVERIFY(h->release("release"));
        QCOMPARE(model.selectedPad()["id"].text(), QStringLiteral("b1"));
        QVERIFY(!model.selectingNotepad());
    }

    // A word is a member when a whole line equals it, after trimming and regardless of capitals,
    // and only if the loaded book is also the selected one.
    void membership_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("member");
        QTest::newRow("line feeds") << "apple" << "pear\napple\n" << "b1" << true;
        // Trimming has to take the spaces as well as any carriage return left by the split: "
        // apple \r" must still equal "apple".
        QTest::newRow("carriage returns and line feeds") << "apple" << "pear\r\n  apple \r\n" << "b1" << true;
        // U+2028 and U+0085 end a line too, which gives "pear", "apple" and "plum". Split at line
        // feeds only, the text would be a single line and the word would be missed.
        QTest::newRow("other line breaks") << "apple" << "pear\u2028apple\u0085plum" << "b1" << true;
        QTest::newRow("capitals") << "Apple" << "APPLE" << "b1" << true;
        // The line as a whole is compared, so "apple 苹果" is not the word "apple", although it
        // begins with it.
        QTest::newRow("word with a translation") << "apple" << "apple 苹果" << "b1" << false;
        QTest::newRow("chapter line") << "apple" << "# apple" << "b1" << false;
        QTest::newRow("blank lines") << "apple" << "\n\n" << "b1" << false;
        // The content would match, but the loaded book is "b1" while "b2" is selected, so its
        // lines say nothing about the current book.
        QTest::newRow("another book is the selected one") << "apple" << "apple" << "b2" << false;
    }

    // Needs neither a login nor a request: membership is computed on the spot from the word, the
    // loaded book and the remembered id, which is why refreshMembership() comes after all three.
    void membership()
    {
        QFETCH(QString, word);
        QFETCH(QString, content);
        QFETCH(QString, selected);
        QFETCH(bool, member);
        AppModel &model = start();
        model.setWord(word);
        model.setSelectedPad(book("b1", content));
        model.preferences().setSelectedNotepad(selected);
        model.refreshMembership();
        QCOMPARE(model.membership(), member);
    }

    void toggleAddsAndRemovesTheWordAsShown()
    {
        // Each reply carries the whole book, and its content fits the membership expected after
        // that step: "pear\nApple" holds the word, "pear" no longer does.
        AppModel &model = start({{"notepads.add", J::Object{{"result", J::Object{{"notepad", book("b1", "pear\nApple")}}}}},
                                 {"notepads.remove", J::Object{{"result", J::Object{{"notepad", book("b1", "pear")}}}}}});
        QVERIFY(h->logIn());
        QVERIFY(look("Apple"));
        current("pear");
        // Two quick presses: one request.
        model.toggleMembership();
        model.toggleMembership();
        // Already set before the event loop has run, so the second press above met a save in
        // progress.
        QVERIFY(model.savingCurrentNotepadWord());
        QVERIFY(waitFor([&] { return !model.savingCurrentNotepadWord(); }));
        // Lets a second request, had one been sent, arrive before the requests are counted.
        QVERIFY(h->settle());
        QCOMPARE(h->received("notepads.add").size(), 1);
        // The word goes out with the capitals of the page, "Apple", although membership itself
        // ignores them.
        QCOMPARE(h->received("notepads.add").at(0)["params"]["word"].text(), QStringLiteral("Apple"));
        QCOMPARE(model.status(), QStringLiteral("已将「Apple」加入云词本"));
        QVERIFY(model.membership());

        // The same call now removes, because the word has become a member.
        model.toggleMembership();
        QVERIFY(waitFor([&] { return !model.membership(); }));
        QCOMPARE(h->received("notepads.remove").size(), 1);
        QCOMPARE(model.status(), QStringLiteral("已从云词本移除「Apple」"));
    }

    // The error code "empty_notepad" is treated apart from other failures: the book is fetched
    // again, and the user reads the model's own explanation, not the engine's message. The default
    // "notepads.get" reply still holds "apple", so the word stays a member.
    void removingTheLastWordReloadsAndExplains()
    {
        AppModel &model = start({{"notepads.remove", ModelHarness::errorBehaviour("empty_notepad", "最后一个单词")}});
        QVERIFY(h->logIn());
        QVERIFY(look("apple"));
        current("apple");
        bool done = false;
        model.toggleMembership([&] { done = true; });
        QVERIFY(waitFor([&] { return done; }));
        // current() puts its book in without a request, so this single one is the reload. It has
        // been sent by the time the callback runs.
        QCOMPARE(h->received("notepads.get").size(), 1);
        QVERIFY(model.membership());
        QCOMPARE(model.status(), QStringLiteral("云词本至少需要保留一个单词。"));
        QCOMPARE(model.notice()->title, QStringLiteral("无法移除最后一个单词"));
        // The failed removal must not leave the word marked as pending.
        QVERIFY(model.pendingNotepadWords().isEmpty());
    }

    void toggleWithoutACurrentBook()
    {
        AppModel &model = start({{"notepads.create", J::Object{{"result", J::Object{{"id", "new"}}}}},
                                 {"notepads.list", J::Object{{"result", J::Array{book("new", "")}}}}});
        QVERIFY(h->logIn());
        QVERIFY(look("apple"));
        // Books exist, none current.
        model.setNotepads({book("b1", "")});
        // With books to choose from, the toggle neither picks one nor asks for a name; it only
        // tells the user to select.
        model.toggleMembership();
        QCOMPARE(model.status(), QStringLiteral("请先刷新并选择云词本。"));

        // No book at all: the create prompt, and an empty name is sent as is.
        model.setNotepads({});
        QStringList asked;
        // Takes the place of the dialog and records its title and suggested name. The returned
        // optional does hold a value, an empty string, so the prompt counts as answered.
        model.askText = [&](const QString &title, const QString &text, const QString &) {
            asked << title << text;
            return std::optional<QString>(QString());
        };
        bool done = false;
        model.toggleMembership([&] { done = true; });
        QVERIFY(waitFor([&] { return done; }));
        QCOMPARE(asked, (QStringList{"新建云词本", "我的生词本"}));
        // Compared as a value and not through text(), because text() is also empty for a missing
        // title; this way the empty name is shown to have been sent.
        QCOMPARE(h->received("notepads.create").at(0)["params"]["title"], J(""));
        QCOMPARE(h->received("notepads.create").at(0)["params"]["word"].text(), QStringLiteral("apple"));
        QCOMPARE(model.preferences().selectedNotepad(), QStringLiteral("new"));
        QCOMPARE(model.selectedPad()["id"].text(), QStringLiteral("new"));
        // The word travels inside the create request, so adding it afterwards would be a second
        // write of the same word.
        QVERIFY(h->received("notepads.add").isEmpty());
    }

    // A delete is accepted only for the book that is loaded. After it the list is fetched again
    // and the usual choice applies: "b1" is gone, so "b2" is selected and loaded.
    void deleteTheCurrentBook()
    {
        AppModel &model = start({{"notepads.delete", J::Object{{"result", J()}}},
                                 {"notepads.list", J::Object{{"result", J::Array{book("b2", "")}}}}});
        QVERIFY(h->logIn());
        current("apple");
        model.setSheet(AppSheet::notepad);
        FailureOutcome stale;
        // Refused by the model itself: the first delete request the engine receives, checked
        // further down, is the one for "b1".
        model.deleteNotebook(book("b9", ""), stale.callback());
        QVERIFY(stale.wait());
        QCOMPARE(stale.failure->message, QStringLiteral("当前词本已变更，请重新载入后再确认。"));

        FailureOutcome outcome;
        model.deleteNotebook(model.selectedPad(), outcome.callback());
        QVERIFY(model.writing());
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.failure);
        // The whole book as it was loaded is sent along, not just its id.
        QCOMPARE(h->received("notepads.delete").at(0)["params"]["original"], book("b1", "apple"));
        QCOMPARE(model.sheet(), std::nullopt);
        QCOMPARE(model.selectedPad()["id"].text(), QStringLiteral("b2"));
        QCOMPARE(model.status(), QStringLiteral("云词本已删除。"));
        QVERIFY(!model.writing());
    }

    // The request carries the old book next to the new title and text. Both the update and the
    // later reload answer with "pear\napple", so the added word counts as a member afterwards.
    void saveTheBook()
    {
        AppModel &model = start({{"notepads.update", J::Object{{"result", book("b1", "pear\napple")}}},
                                 {"notepads.list", J::Object{{"result", J::Array{book("b1", "")}}}},
                                 {"notepads.get", J::Object{{"result", book("b1", "pear\napple")}}}});
        QVERIFY(h->logIn());
        QVERIFY(look("apple"));
        current("pear");
        FailureOutcome outcome;
        model.saveNotebook(model.selectedPad(), "新标题", "简介", "pear\napple", outcome.callback());
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.failure);
        const J params = h->received("notepads.update").at(0)["params"];
        // The content is still "pear" here: the edit must not leak into the copy that is sent as
        // the original.
        QCOMPARE(params["original"], book("b1", "pear"));
        QCOMPARE(params["title"].text(), QStringLiteral("新标题"));
        QVERIFY(model.membership());
        QCOMPARE(h->received("notepads.list").size(), 1);
    }

    // Notes and sentences from the cloud apply only to the word still shown.
    void cloudFollowUps_data()
    {
        QTest::addColumn<J>("sentences");
        QTest::addColumn<bool>("emptied");
        // Only a real array counts as an answer. An empty one says the cloud has no sentences and
        // clears the list, while a missing or null "items" says nothing and keeps the saved ones.
        QTest::newRow("empty items empty the list") << J(J::Object{{"items", J::Array()}}) << true;
        QTest::newRow("no items leave it") << J(J::Object()) << false;
        QTest::newRow("null items leave it") << J(J::Object{{"items", J()}}) << false;
    }

    void cloudFollowUps()
    {
        QFETCH(J, sentences);
        QFETCH(bool, emptied);
        const J::Array notes{J::Object{{"text", "云端助记"}}};
        AppModel &model = start({{"notes.cloud", J::Object{{"result", notes}}},
                                 {"contextSentences.cloud", J::Object{{"result", sentences}}}});
        QVERIFY(h->logIn());
        const J::Array saved{J::Object{{"word", "apple"}, {"sentence", "An apple."}}};
        // Set before the lookup, so that the cloud reply finds a list it can either empty or
        // leave.
        model.setContextSentences(saved);
        QVERIFY(look("apple"));
        // look() waits for today's status only, and the cloud requests may still be under way when
        // it returns. The sentences are asked for after the notes, so their request is the last
        // one to wait for.
        QVERIFY(waitFor([&] { return h->received("contextSentences.cloud").size() == 1; }));
        QVERIFY(h->settle());
        QCOMPARE(model.notes(), notes);
        QCOMPARE(model.contextSentences(), emptied ? J::Array() : saved);
    }

    // The page is left while the notes are still held back. Their late reply must change nothing,
    // and the chain stops there: the sentences are not even asked for.
    void cloudFollowUpsAfterLeavingTheWordPage()
    {
        AppModel &model = start({{"notes.cloud", J::Object{{"result", J::Array{J::Object{{"text", "云端"}}}}, {"until", "release"}}}});
        QVERIFY(h->logIn());
        model.lookup("apple", true, false, false, false);
        QVERIFY(h->waitForRequests("notes.cloud"));
        model.enterTranslation();
        // Taken after the page change, so a difference seen later can only come from the late
        // reply.
        const J::Array notes = model.notes();
        QVERIFY(h->release("release"));
        QVERIFY(h->settle());
        QCOMPARE(model.notes(), notes);
        QVERIFY(h->received("contextSentences.cloud").isEmpty());
    }

    // Today's status of the word: "Missing" proves nothing about the
    // connection; a failure is retried by the maintenance after 45 seconds,
    // unless the service refuses the account the permission.
    void todayStatus_data()
    {
        // "confirms" tells whether the reply lets the account show as "已登录", and "retried" whether
        // a time for another attempt is set.
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<bool>("retried");
        QTest::newRow("known word") << J(J::Object{{"result", J::Object{{"status", "NotAdded"}}}}) << "NotAdded" << "" << true << false;
        QTest::newRow("unknown word") << J(J::Object{{"result", J::Object{{"status", "Missing"}}}}) << "Missing" << "" << false << false;
        // An empty status is handled as a failure although the request itself succeeded: it gets a
        // text of the model's own and a retry.
        QTest::newRow("no status") << J(J::Object{{"result", J::Object{{"status", ""}}}}) << "Failed"
                                   << "墨墨暂未返回学习状态，请稍后重试。" << false << true;
        QTest::newRow("failure") << ModelHarness::errorBehaviour("network", "网络不通。") << "Failed" << "网络不通。" << false << true;
        // The message is shown as for other failures, but no retry is planned, since asking again
        // would not grant the permission.
        QTest::newRow("no permission") << ModelHarness::errorBehaviour("permission_denied", "无权限。") << "Failed" << "无权限。" << false << false;
    }

    void todayStatus()
    {
        QFETCH(J, behaviour);
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(bool, confirms);
        QFETCH(bool, retried);
        // The notes fail in every row, so that their success cannot be what confirms the account
        // in place of the status request.
        AppModel &model = start({{"study.status", behaviour}, {"notes.cloud", ModelHarness::errorBehaviour("network", "x")}});
        QVERIFY(h->logIn());
        QVERIFY(look("apple"));
        QCOMPARE(model.todayStatus(), status);
        QCOMPARE(model.todayStatusError(), error);
        QCOMPARE(model.accountStatus() == u"已登录", confirms);
        // Checks only that a retry time is set; the retry itself is not awaited.
        QCOMPARE(model.nextStudyRetry().has_value(), retried);
    }

    // The first row meets all the conditions for a target, and each of the others breaks a single
    // one of them.
    void hoverTarget_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("hasTarget");
        QTest::newRow("current book") << "current" << true;
        QTest::newRow("favourites") << "favorite" << false;
        QTest::newRow("being reloaded") << "selecting" << false;
        QTest::newRow("logged out") << "loggedOut" << false;
        QTest::newRow("another book remembered") << "other" << false;
    }

    void hoverTarget()
    {
        QFETCH(QString, situation);
        QFETCH(bool, hasTarget);
        AppModel &model = start();
        QVERIFY(h->logIn());
        current("apple", situation == u"favorite" ? QStringLiteral("FAVORITE") : QStringLiteral("NOTEPAD"));
        // Each branch changes one thing after the book is in place. The favourites row needs no
        // branch, as its type was already passed to current().
        if (situation == u"selecting")
            model.setSelectingNotepad(true);
        else if (situation == u"loggedOut")
            model.setLoggedIn(false);
        else if (situation == u"other")
            model.preferences().setSelectedNotepad("b2");
        QCOMPARE(model.hoverBookmarkTarget().has_value(), hasTarget);
    }

    void hoverBookmarks()
    {
        AppModel &model = start({{"notepads.addHover", J::Object{{"result", J::Object{{"notepad", book("b1", "apple\npear")}}}}}});
        QVERIFY(h->logIn());
        current("apple");
        // A copy, which keeps the title of this moment; the last part of the test uses it after
        // the book has changed.
        const AppModel::HoverBookmarkTarget target = *model.hoverBookmarkTarget();
        QCOMPARE(target.title, QStringLiteral("词本b1"));

        // Held in other capitals already: nothing to send.
        QVERIFY(model.hoverBookmarkStatus("APPLE", target).saved);
        FailureOutcome saved;
        // Reports success without a request: the count of 1 further down belongs to "pear" alone.
        model.saveHoverBookmark("APPLE", target, saved.callback());
        QVERIFY(saved.wait());
        QVERIFY(!saved.failure);

        FailureOutcome added;
        model.saveHoverBookmark("pear", target, added.callback());
        // Pending at once, before any reply, and found under other capitals too.
        QVERIFY(model.hoverBookmarkStatus("Pear", target).pending);
        QVERIFY(added.wait());
        QVERIFY(!added.failure);
        QCOMPARE(h->received("notepads.addHover").size(), 1);
        QCOMPARE(model.status(), QStringLiteral("「pear」已在「词本b1」中"));
        QVERIFY(model.hoverBookmarkStatus("pear", target).saved);
        QVERIFY(!model.hoverBookmarkStatus("pear", target).pending);

        // A new title makes the old target stale.
        J renamed = model.selectedPad();
        // The id stays "b1" and "apple" is still in the content, so neither of them is enough to
        // keep the target valid.
        renamed = J::Object{{"id", "b1"}, {"title", "改名"}, {"content", "apple"}};
        model.setSelectedPad(renamed);
        QCOMPARE(model.hoverBookmarkStatus("apple", target).saved, false);
        FailureOutcome stale;
        model.saveHoverBookmark("plum", target, stale.callback());
        QVERIFY(stale.wait());
        QCOMPARE(stale.failure->message, QStringLiteral("云词本已切换，请重试"));
    }

    void hoverBookmarkReplies_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("reply for another book") << "otherBook";
        QTest::newRow("account changed meanwhile") << "account";
        QTest::newRow("failed") << "failed";
    }

    // Each row ends a save in a different way while its word is pending; whatever the outcome, the
    // word must not stay pending.
    void hoverBookmarkReplies()
    {
        QFETCH(QString, change);
        // The failure is answered straight away. The other two replies wait for "release", so that
        // the account can change while the request is open.
        const J behaviour = change == u"failed" ? ModelHarness::errorBehaviour("network", "网络不通。")
                                                : J(J::Object{{"result", J::Object{{"notepad", book("b2", "pear")}}},
                                                              {"until", "release"}});
        AppModel &model = start({{"notepads.addHover", behaviour}});
        QVERIFY(h->logIn());
        current("apple");
        const J shown = model.selectedPad();
        FailureOutcome outcome;
        model.saveHoverBookmark("pear", *model.hoverBookmarkTarget(), outcome.callback());
        // The request has to be out before the logout, or there would be no open request for it to
        // cancel.
        QVERIFY(h->waitForRequests("notepads.addHover"));
        if (change == u"account")
            model.logout();
        if (change != u"failed")
            QVERIFY(h->release("release"));
        QVERIFY(outcome.wait());
        // The save still counts as done, and the status names the book of the target, but the
        // returned "b2" must not replace the shown "b1".
        if (change == u"otherBook") {
            QVERIFY(!outcome.failure);
            QCOMPARE(model.selectedPad(), shown);
            QCOMPARE(model.status(), QStringLiteral("「pear」已在「词本b1」中"));
        } else if (change == u"account") {
            // A logout ends the save as a cancellation, which a caller can tell apart from a real
            // error such as the one below.
            QVERIFY(outcome.failure->isCancellation());
        } else {
            QCOMPARE(outcome.failure->message, QStringLiteral("网络不通。"));
        }
        QVERIFY(model.pendingNotepadWords().isEmpty());
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestNotepads)
#include "tst_notepads.moc"
