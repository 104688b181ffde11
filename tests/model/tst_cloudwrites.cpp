// The word page's and the translation page's writes to the vocabulary
// service: adding the current word to today's study (by its status, with the
// question, the verification and the status texts) and adding words to the
// selected word book, plus the two values the pages read, against the fake
// engine with a bound account.

#include "modelharness.h"

#include "base/preferences.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The fake engine puts the requested word in place of $params.word, so this one reply serves both
// "apple" and "pear".
const J lookupReply =
    J::Object{{"result", J::Object{{"word", "$params.word"}, {"entry", J::Object{{"translation", "n. 释义"}}}}}};

// What a bulk add's caller heard.
struct Added
{
    int calls = 0;
    // Starts at -1 so that a reported 0, which refusals and failures give, differs from no report
    // at all.
    qint64 count = -1;
    std::optional<CoreFailure> failure;

    // The returned function writes through this object, so the Added must stay in place until the
    // answer has come.
    std::function<void(qint64, const std::optional<CoreFailure> &)> callback()
    {
        return [this](qint64 added, const std::optional<CoreFailure> &reported) {
            ++calls;
            count = added;
            failure = reported;
        };
    }
};

} // namespace

class TestCloudWrites : public QObject
{
    Q_OBJECT

private:
    // Owned here so that helpers and test bodies share one harness; start() replaces it and
    // cleanup() drops it.
    std::unique_ptr<ModelHarness> h;

    // Sets up the replies before ready() brings up the model, so that they are in place for its
    // first requests. The key "k1" given here is the accountKey the write tests expect in their
    // requests. The test's own scripts are added last.
    AppModel &start(J::Object scripts = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script("account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "k1"}}}});
        h->script("dictionary.lookup", lookupReply);
        h->script("study.status", J::Object{{"result", J::Object{{"status", "NotAdded"}}}});
        h->script(scripts);
        return h->ready();
    }

    // Looks `word` up and waits for its today's-study status.
    bool look(const QString &word)
    {
        // The word alone is not enough to wait for, as its study status comes in a separate reply.
        // When the same word is looked up again, word() matches from the start and the wait rests
        // on the status.
        AppModel &model = h->model();
        model.lookup(word, true, false, false, false);
        return QTest::qWaitFor([&] { return model.word() == word && model.todayStatus() != u"Loading"; }, 20'000)
            && h->settle();
    }

    // A model with a bound account, showing `word`.
    bool loggedInOn(const QString &word, J::Object scripts = {})
    {
        start(std::move(scripts));
        // Signing in comes first so that the lookup runs with the account bound. If it fails, the
        // lookup is skipped and the caller's QVERIFY reports it.
        return h->logIn() && look(word);
    }

    // A current word book "b1" whose text does not hold the current word.
    void selectBook(AppModel &model)
    {
        // The remembered id and the selected book must agree, or batchAddToNotepad refuses with
        // "notepad", as batchAddGuards shows. Membership is worked out from the book's text, so
        // with "pear" in it and "apple" on show it starts out false.
        model.preferences().setSelectedNotepad("b1");
        model.setSelectedPad(J::Object{{"id", "b1"}, {"title", "生词本"}, {"content", "pear"}});
        model.refreshMembership();
    }

private slots:
    // Qt Test runs this after each data row too, even when a check has failed, so no row inherits
    // the scripts or received requests of the one before.
    void cleanup() { h.reset(); }

    void addTodayLoggedOutOpensTheAccountPage()
    {
        AppModel &model = start();
        QVERIFY(look("apple"));
        model.addToday();
        QCOMPARE(model.settingsPage(), QStringLiteral("墨墨账号"));
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::settings));
        // Lets pending work finish first; checked at once, the empty list would also pass with a
        // request still on its way.
        QVERIFY(h->settle());
        QVERIFY(h->received("study.add").isEmpty());
        QVERIFY(!model.notice());
    }

    // The reactions are: do nothing, fetch the status again, send study.add as a mere check, or
    // ask the user first. An empty or unknown status falls under asking, so nothing is added
    // without a confirmation.
    void addTodayByStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reaction");
        for (const char *settled : {"Loading", "AlreadyLearned", "AlreadyToday", "Added", "Planned", "Missing"})
            QTest::newRow(settled) << settled << "nothing";
        QTest::newRow("Failed") << "Failed" << "fetch again";
        QTest::newRow("SyncRequired") << "SyncRequired" << "verify";
        QTest::newRow("PendingVerification") << "PendingVerification" << "verify";
        QTest::newRow("NotAdded") << "NotAdded" << "ask";
        QTest::newRow("no status") << "" << "ask";
        QTest::newRow("a status not known here") << "Queued" << "ask";
    }

    void addTodayByStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, reaction);
        QVERIFY(loggedInOn("apple", {{"study.add", J::Object{{"result", J::Object{{"status", "Added"}}}}}}));
        AppModel &model = h->model();
        // Signing in and looking up may already have fetched the status, so the check below counts
        // from here and not from zero.
        const qsizetype fetches = h->received("study.status").size();
        // Set directly on the model, which lets a row use a status such as "Queued" that the
        // scripted study.status never returns.
        model.setTodayStatus(status);

        model.addToday();
        QVERIFY(h->settle());
        QCOMPARE(h->received("study.status").size(), fetches + (reaction == u"fetch again" ? 1 : 0));
        QCOMPARE(bool(model.notice()), reaction == u"ask");
        // These two statuses skip the question. The request carries verifyOnly true, which sets it
        // apart from the confirmed add further down, where it is false.
        if (reaction == u"verify") {
            QVERIFY(h->waitForRequests("study.add"));
            const J params = h->received("study.add").first()["params"];
            QCOMPARE(params["word"].text(), QStringLiteral("apple"));
            QCOMPARE(params["verifyOnly"], J(true));
            QCOMPARE(params["accountKey"].text(), QStringLiteral("k1"));
        } else {
            QVERIFY(h->received("study.add").isEmpty());
        }
        if (reaction != u"ask")
            return;

        // A copy, so the texts and the action stay usable whatever the model does with its own
        // notice.
        const Notice notice = *model.notice();
        QCOMPARE(notice.title, QStringLiteral("将「apple」添加到今日新学？"));
        QCOMPARE(notice.message, QStringLiteral("学习状态依赖墨墨的数据同步。开启手机端自动同步，可及时更新学习记录。\n\n"
                                                "墨墨背单词 → 我的 → 学习数据同步 → 学习数据自动同步"));
        QCOMPARE(notice.confirm, std::optional<QString>("添加"));
        QVERIFY(!notice.destructive);
        QVERIFY(notice.action);
        // Stands for the user pressing the confirm button. Up to here study.add has not been sent;
        // the reply's "Added" then becomes the status of the word.
        notice.action();
        QVERIFY(h->waitForRequests("study.add"));
        QCOMPARE(h->received("study.add").first()["params"]["verifyOnly"], J(false));
        QTRY_COMPARE_WITH_TIMEOUT(model.todayStatus(), QStringLiteral("Added"), 20'000);
    }

    // Each reply status is paired with the status kept on the model and the line shown to the
    // user. For the known statuses the first two are the same text.
    void addReply_data()
    {
        QTest::addColumn<J>("reply");
        QTest::addColumn<QString>("todayStatus");
        QTest::addColumn<QString>("line");
        const auto row = [](const char *status, const QString &line) {
            QTest::newRow(status) << J(J::Object{{"status", status}}) << QString::fromUtf8(status) << line;
        };
        const QString unconfirmed = QStringLiteral("「apple」是否加入今日新学还未确认，请在墨墨 App 同步后点击核对。");
        row("Added", "「apple」已加入今日新学。");
        row("AlreadyToday", "「apple」已计划新学，不会重复添加。");
        row("Planned", "「apple」已计划新学，手机端同步后可查看今日安排。");
        row("AlreadyLearned", "「apple」已学过或已安排今日复习，无需再加入新学。");
        row("SyncRequired", "「apple」的学习记录还未同步，请在墨墨 App 同步后点击核对。");
        row("NotAdded", "墨墨本次未添加「apple」。");
        row("PendingVerification", unconfirmed);
        // Without a readable status the add may or may not have happened, so the line is the one
        // for PendingVerification, while the kept status becomes empty and not
        // PendingVerification.
        QTest::newRow("no status") << J(J::Object()) << QString() << unconfirmed;
        QTest::newRow("status not a text") << J(J::Object{{"status", 1}}) << QString() << unconfirmed;
    }

    void addReply()
    {
        QFETCH(J, reply);
        QFETCH(QString, todayStatus);
        QFETCH(QString, line);
        QVERIFY(loggedInOn("apple", {{"study.add", J::Object{{"result", reply}}}}));
        AppModel &model = h->model();
        // SyncRequired makes addToday() send at once without a question, so the reply can be
        // tested without confirming a notice.
        model.setTodayStatus("SyncRequired");
        model.addToday();
        // Already true when addToday() returns, before any reply. That is what lets the model turn
        // away a second click straight after the first.
        QVERIFY(model.writing());
        QTRY_VERIFY_WITH_TIMEOUT(!model.writing(), 20'000);
        QCOMPARE(model.todayStatus(), todayStatus);
        QCOMPARE(model.status(), line);
        QVERIFY(!model.notice());
    }

    void oneAddAtATime()
    {
        // "until" holds the reply back until release("release"), which keeps the first add in
        // flight while the test tries more.
        QVERIFY(loggedInOn(
            "apple", {{"study.add", J::Object{{"result", J::Object{{"status", "Added"}}}, {"until", "release"}}}}));
        AppModel &model = h->model();
        model.setTodayStatus("SyncRequired");
        model.addToday();
        QVERIFY(h->waitForRequests("study.add"));
        // Both further calls would have an effect if no add were running: with SyncRequired a
        // second request, with NotAdded a question. One received request and no notice show that
        // the running add blocks both.
        model.addToday();
        model.setTodayStatus("NotAdded");
        model.addToday();
        QVERIFY(h->settle());
        QCOMPARE(h->received("study.add").size(), 1);
        QVERIFY(!model.notice());
        QVERIFY(model.writing());

        // The reply has been applied by the time release() returns, so the checks after it need no
        // polling.
        QVERIFY(h->release("release"));
        QVERIFY(!model.writing());
        QCOMPARE(model.todayStatus(), QStringLiteral("Added"));
    }

    // The question may be answered long after it was asked.
    void confirmingForAWordNoLongerShownSendsNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another word") << "another word";
        QTest::newRow("the same word looked up again") << "same word again";
        QTest::newRow("translation page") << "translation page";
        QTest::newRow("signed out") << "signed out";
    }

    // Keeps the question's action, changes what the model shows, then confirms. The action must
    // notice that its word is no longer the one asked about. Comparing the text would not do:
    // looking up "apple" again also makes the old question void.
    void confirmingForAWordNoLongerShownSendsNothing()
    {
        QFETCH(QString, change);
        QVERIFY(loggedInOn("apple"));
        AppModel &model = h->model();
        model.addToday();
        QVERIFY(model.notice());
        // Copied before the change, because the model may drop its notice when the word, page or
        // account changes.
        const Notice question = *model.notice();

        if (change == u"another word")
            QVERIFY(look("pear"));
        else if (change == u"same word again")
            QVERIFY(look("apple"));
        else if (change == u"translation page")
            model.enterTranslation();
        else
            model.logout();
        question.action();
        QVERIFY(h->settle());
        QVERIFY(h->received("study.add").isEmpty());
        QVERIFY(!model.writing());
    }

    // One row gets an error from the engine, the other no answer at all. Both must end the write
    // and show the message in the notice as well as in the status line.
    void failedAdd_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("engine without the method") << ModelHarness::errorBehaviour("unknown_method", "未知方法") << "未知方法" << false;
        QTest::newRow("no answer in 240 s") << J(J::Object{{"silent", true}}) << "操作超时，请重试。" << true;
    }

    void failedAdd()
    {
        QFETCH(J, behaviour);
        QFETCH(QString, message);
        QFETCH(bool, timesOut);
        QVERIFY(loggedInOn("apple", {{"study.add", behaviour}}));
        AppModel &model = h->model();
        model.setTodayStatus("PendingVerification");
        model.addToday();
        QVERIFY(h->waitForRequests("study.add"));
        if (timesOut) {
            QVERIFY(h->settle());
            // Moves the harness's scheduler, so no real minutes pass. At 239 s the write must
            // still be running; one more second reaches the 240 s limit and ends it.
            h->scheduler.advance(239s);
            QVERIFY(h->settle());
            QVERIFY(model.writing());
            h->scheduler.advance(1s);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model.writing(), 20'000);
        QVERIFY(model.notice());
        QCOMPARE(model.notice()->title, QStringLiteral("操作未完成"));
        QCOMPARE(model.notice()->message, message);
        QCOMPARE(model.status(), message);
        // A failed add says nothing about the word, so the earlier status stays and the user can
        // check again.
        QCOMPARE(model.todayStatus(), QStringLiteral("PendingVerification"));
    }

    void addReplyForAWordNoLongerShownIsDropped()
    {
        QVERIFY(loggedInOn(
            "apple", {{"study.add", J::Object{{"result", J::Object{{"status", "Added"}}}, {"until", "release"}}}}));
        AppModel &model = h->model();
        model.setTodayStatus("SyncRequired");
        model.addToday();
        QVERIFY(h->waitForRequests("study.add"));
        // The add for "apple" is still held back while "pear" is shown, whose own status the
        // script gives as NotAdded.
        QVERIFY(look("pear"));
        const QString status = model.status();

        QVERIFY(h->release("release"));
        // Dropping the reply must still end the write. If writing() stayed true, further adds
        // would be turned away, as oneAddAtATime shows.
        QVERIFY(!model.writing());
        QCOMPARE(model.todayStatus(), QStringLiteral("NotAdded"));
        QCOMPARE(model.status(), status);
    }

    void addReplyForAnotherAccountIsDropped()
    {
        QVERIFY(loggedInOn(
            "apple", {{"study.add", J::Object{{"result", J::Object{{"status", "Added"}}}, {"until", "release"}}}}));
        AppModel &model = h->model();
        model.setTodayStatus("SyncRequired");
        model.addToday();
        QVERIFY(h->waitForRequests("study.add"));
        // Signing out with the add in flight: the reply belongs to the former account and must
        // change neither the status line, the notice nor the study status.
        model.logout();
        const QString status = model.status();
        const std::optional<Notice> notice = model.notice();

        QVERIFY(h->release("release"));
        QCOMPARE(model.status(), status);
        QCOMPARE(model.notice(), notice);
        QVERIFY(model.todayStatus() != u"Added");
    }

    // Each row is refused before anything is sent. The last one has a book selected, but the
    // remembered id "b2" differs from "b1", which counts as no book chosen.
    void batchAddGuards_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString noBook = QStringLiteral("请先在左侧选择一个云词本。");
        QTest::newRow("logged out") << false << "b1" << "b1" << "auth" << "请先登录墨墨账号。";
        QTest::newRow("no book") << true << "" << "" << "notepad" << noBook;
        QTest::newRow("book not the remembered one") << true << "b1" << "b2" << "notepad" << noBook;
    }

    void batchAddGuards()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, book);
        QFETCH(QString, remembered);
        QFETCH(QString, code);
        QFETCH(QString, message);
        AppModel &model = start();
        // The flag is set without a real sign-in; that is enough, since these calls must end
        // before they reach the engine.
        model.setLoggedIn(loggedIn);
        model.setSelectedPad(book.isEmpty() ? J() : J(J::Object{{"id", book}}));
        model.preferences().setSelectedNotepad(remembered);

        Added added;
        model.batchAddToNotepad({"apple"}, added.callback());
        // Checked without waiting: a refusal calls back before batchAddToNotepad() returns,
        // exactly once, with 0 and the reason.
        QCOMPARE(added.calls, 1);
        QCOMPARE(added.count, 0);
        QCOMPARE(added.failure, std::optional(CoreFailure{code, message}));
        // Being signed out also opens the settings on the account page, while a missing book is
        // left to the caller to report.
        QCOMPARE(model.sheet(), loggedIn ? std::nullopt : std::optional<AppSheet>(AppSheet::settings));
        if (!loggedIn)
            QCOMPARE(model.settingsPage(), QStringLiteral("墨墨账号"));
        QVERIFY(h->settle());
        QVERIFY(h->received("notepads.addWords").isEmpty());
    }

    void batchAddReply_data()
    {
        QTest::addColumn<J>("reply");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("bookReplaced");
        // The text separates its words with a carriage return and writes "Apple" with a capital.
        // Membership of "apple" must still become true, so the lookup in the book has to accept
        // both.
        const J updated = J::Object{{"id", "b1"}, {"title", "生词本"}, {"content", "pear\rApple"}};
        QTest::newRow("added and the book") << J(J::Object{{"notepad", updated}, {"added", 3}}) << qint64(3) << true;
        QTest::newRow("fraction dropped") << J(J::Object{{"notepad", updated}, {"added", 2.9}}) << qint64(2) << true;
        QTest::newRow("no count") << J(J::Object{{"notepad", updated}}) << qint64(0) << true;
        // A count given as text is not converted: "3" counts as 0, whereas the number 2.9 is cut
        // to 2.
        QTest::newRow("count as text") << J(J::Object{{"added", "3"}}) << qint64(0) << false;
        // The count is taken even though the book is not. This book's text holds "apple", so a
        // wrong replacement would show in membership as well.
        QTest::newRow("book of another id")
            << J(J::Object{{"notepad", J::Object{{"id", "b9"}, {"content", "apple"}}}, {"added", 1}}) << qint64(1) << false;
        QTest::newRow("not an object") << J(J::Array{1, 2}) << qint64(0) << false;
    }

    void batchAddReply()
    {
        QFETCH(J, reply);
        QFETCH(qint64, count);
        QFETCH(bool, bookReplaced);
        QVERIFY(loggedInOn("apple", {{"notepads.addWords", J::Object{{"result", reply}}}}));
        AppModel &model = h->model();
        selectBook(model);
        // Kept for the rows whose reply has no usable book, where the selected one must stay as it
        // was.
        const J before = model.selectedPad();

        Added added;
        // Sent as given: the callers remove duplicates.
        model.batchAddToNotepad({"apple", "Pear", "apple"}, added.callback());
        QTRY_COMPARE_WITH_TIMEOUT(added.calls, 1, 20'000);
        const J params = h->received("notepads.addWords").first()["params"];
        QCOMPARE(params["id"].text(), QStringLiteral("b1"));
        QCOMPARE(params["words"], J::strings({"apple", "Pear", "apple"}));
        QCOMPARE(params["accountKey"].text(), QStringLiteral("k1"));
        QVERIFY(!added.failure);
        QCOMPARE(added.count, count);
        // Replacing the book must also refresh membership without a call from the test. It was
        // false after selectBook(), so it turns true just in the rows that bring the new text.
        QCOMPARE(model.selectedPad(), bookReplaced ? reply["notepad"] : before);
        QCOMPARE(model.membership(), bookReplaced);
    }

    // The failure reaches the callback with the engine's code and message; a missing answer gets
    // the model's own "timeout" code.
    void batchAddFailure_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<CoreFailure>("failure");
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("engine without the method")
            << ModelHarness::errorBehaviour("unknown_method", "未知方法") << CoreFailure{"unknown_method", "未知方法"} << false;
        QTest::newRow("no answer in 240 s")
            << J(J::Object{{"silent", true}}) << CoreFailure{"timeout", "操作超时，请重试。"} << true;
    }

    void batchAddFailure()
    {
        QFETCH(J, behaviour);
        QFETCH(CoreFailure, failure);
        QFETCH(bool, timesOut);
        QVERIFY(loggedInOn("apple", {{"notepads.addWords", behaviour}}));
        AppModel &model = h->model();
        selectBook(model);
        const QString status = model.status();

        Added added;
        model.batchAddToNotepad({"apple"}, added.callback());
        QVERIFY(h->waitForRequests("notepads.addWords"));
        if (timesOut) {
            QVERIFY(h->settle());
            h->scheduler.advance(239s);
            QVERIFY(h->settle());
            // One second before the limit the callback must not have run; the next second brings
            // it, with a count of 0.
            QCOMPARE(added.calls, 0);
            h->scheduler.advance(1s);
        }
        QTRY_COMPARE_WITH_TIMEOUT(added.calls, 1, 20'000);
        QCOMPARE(added.count, 0);
        QCOMPARE(added.failure, std::optional(failure));
        // The caller shows it.
        QCOMPARE(model.status(), status);
        QVERIFY(!model.notice());
    }

    // The reply reports 2 added words, but the account has gone by then. The callback still runs,
    // so the caller is not left waiting, and gets 0 without a failure; the reply's book must not
    // come back as the selected one.
    void batchAddAcrossAnAccountChangeAddsNothing()
    {
        const J reply = J::Object{{"notepad", J::Object{{"id", "b1"}}}, {"added", 2}};
        QVERIFY(loggedInOn("apple", {{"notepads.addWords", J::Object{{"result", reply}, {"until", "release"}}}}));
        AppModel &model = h->model();
        selectBook(model);
        Added added;
        model.batchAddToNotepad({"apple", "pear"}, added.callback());
        QVERIFY(h->waitForRequests("notepads.addWords"));
        model.logout();
        QVERIFY(h->release("release"));
        QTRY_COMPARE_WITH_TIMEOUT(added.calls, 1, 20'000);
        QCOMPARE(added.count, 0);
        QVERIFY(!added.failure);
        QVERIFY(model.selectedPad().isNull());
    }

    // A pending entry joins a book and a word. The current word is "Apple" and the book "b1", so
    // "apple" and "APPLE" both match, while a difference in either part does not.
    void savingCurrentNotepadWord_data()
    {
        QTest::addColumn<QString>("pendingBook");
        QTest::addColumn<QString>("pendingWord");
        QTest::addColumn<bool>("saving");
        QTest::newRow("this word, this book") << "b1" << "apple" << true;
        QTest::newRow("written in another case") << "b1" << "APPLE" << true;
        QTest::newRow("another book") << "b2" << "apple" << false;
        QTest::newRow("another word") << "b1" << "pear" << false;
    }

    void savingCurrentNotepadWord()
    {
        QFETCH(QString, pendingBook);
        QFETCH(QString, pendingWord);
        QFETCH(bool, saving);
        AppModel &model = start();
        model.setWord("Apple");
        model.preferences().setSelectedNotepad("b1");
        // The entry is built by the model's own helper, so the test does not depend on how book
        // and word are joined.
        model.setPendingNotepadWords({AppModel::pendingNotepadWord(pendingBook, pendingWord)});
        QCOMPARE(model.savingCurrentNotepadWord(), saving);
        model.setPendingNotepadWords({});
        QVERIFY(!model.savingCurrentNotepadWord());
    }

    void selectedNotepadTitle()
    {
        AppModel &model = start();
        QCOMPARE(model.selectedNotepadTitle(), QString());
        model.setSelectedPad(J::Object{{"id", "b1"}, {"title", "考研词汇"}});
        QCOMPARE(model.selectedNotepadTitle(), QStringLiteral("考研词汇"));
        // A title that is not text gives an empty one, the same as having no book, and is not
        // turned into "7".
        model.setSelectedPad(J::Object{{"id", "b1"}, {"title", 7}});
        QCOMPARE(model.selectedNotepadTitle(), QString());
    }
};

QTEST_GUILESS_MAIN(TestCloudWrites)
#include "tst_cloudwrites.moc"
