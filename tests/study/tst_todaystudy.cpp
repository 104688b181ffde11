// The today's-study sheet's state and requests, answered in process: the
// opening load, the busy wrapper, word-book reads, the random pick, typed
// words, the submission and the short meanings.

#include "modelharness.h"

#include "base/preferences.h"
#include "study/today/todaystudy.h"

#include <QTest>
#include <QTimer>

namespace {

// The id is the spelling with "v-" in front. The ids helper and several literal ids below depend
// on that form, so they must change together.
J words(const QStringList &spellings)
{
    J::Array list;
    for (const QString &spelling : spellings)
        list.append(J(J::Object{{"id", "v-" + spelling}, {"spelling", spelling}}));
    return J(std::move(list));
}

// Day, target and finished are always set here, after the caller's members, so a test that wants
// no day has to remove it afterwards. The default item is added only when the caller brings no
// items.
J planWith(J::Object members)
{
    members.insert("day", "2026-12-17");
    members.insert("target", 10);
    members.insert("finished", 2);
    if (!members.contains(QStringLiteral("items")))
        members.insert("items", J::Array{J::Object{{"id", "v-apple"}, {"spelling", "apple"}, {"isNew", true}, {"kind", "新学"}}});
    return J(std::move(members));
}

// Builds a set because the selection is one: comparisons with it say nothing about order.
QSet<QString> ids(const QStringList &spellings)
{
    QSet<QString> set;
    for (const QString &spelling : spellings)
        set.insert("v-" + spelling);
    return set;
}

} // namespace

// Answers the sheet's requests in the test's own process, on a later turn,
// by method; replies can be held back until released.
struct Engine
{
    using Answer = std::function<J(const J &params)>;
    // Each entry is a function of the request's parameters, so a test can insert one directly when
    // the reply has to differ by book or by input.
    QHash<QString, Answer> answers;
    // Looked up before the answers, so a method listed here fails even if it also has an answer.
    QHash<QString, CoreFailure> failures;
    // Filled when a request is made, whatever becomes of its reply. Held, failed and cancelled
    // requests are therefore counted too.
    QList<std::pair<QString, J>> sent;
    bool holding = false;
    QList<std::function<void()>> held;

    // Clears an earlier failure for the method, which would otherwise hide the new answer.
    void answer(const QString &method, const J &result)
    {
        failures.remove(method);
        answers.insert(method, [result](const J &) { return result; });
    }
    void fail(const QString &method, const QString &code, const QString &message)
    {
        failures.insert(method, CoreFailure{code, message});
    }
    // Keeps the order of sending, so first and last in the tests mean the earliest and latest
    // request, and the size is the number of requests made.
    QList<J> received(const QString &method) const
    {
        QList<J> list;
        for (const auto &[name, params] : sent) {
            if (name == method)
                list.append(params);
        }
        return list;
    }
    // Holding ends before anything is delivered, so requests triggered by these replies are
    // answered normally. The list is emptied by the exchange, and each reply still arrives on a
    // later turn of the event loop.
    void release()
    {
        holding = false;
        for (const auto &deliver : std::exchange(held, {}))
            QTimer::singleShot(0, deliver);
    }

    // The returned function keeps a pointer to this engine, so the engine must stay where it is
    // while the sheet can send. Resetting it by assignment keeps the address and is fine.
    TodayStudy::Request request()
    {
        return [this](const QString &method, J::Object params, quint64,
                      std::function<void(const J &, const std::optional<CoreFailure> &)> reply, CancelToken cancel) {
            sent.append({method, J(params)});
            // Failure or result is settled when the request is sent, not when it is delivered.
            // Changing an answer while a reply is held does not alter that reply.
            const std::optional<CoreFailure> failure =
                failures.contains(method) ? std::optional<CoreFailure>(failures.value(method)) : std::nullopt;
            const J result = !failure && answers.contains(method) ? answers.value(method)(J(params)) : J();
            // Copies everything it needs, so it can run after the sheet is gone. The token is
            // looked at only on delivery, which lets a request be cancelled while it is held; the
            // caller then gets a cancellation failure.
            auto deliver = [reply, result, failure, cancel] {
                if (cancel.isCancelled())
                    reply(J(), CoreFailure::cancellation());
                else
                    reply(result, failure);
            };
            if (holding)
                held.append(deliver);
            else
                QTimer::singleShot(0, deliver);
        };
    }
};

class TestTodayStudy : public QObject
{
    Q_OBJECT

private:
    // Owns the model that the sheet is built on, so it has to outlive the sheet.
    std::unique_ptr<ModelHarness> h;
    std::unique_ptr<TodayStudy> study;
    Engine engine;

    // Gives a fresh engine, model and sheet without starting any request. The defaults answer the
    // plan, two word books and an empty dictionary batch; a test replaces what it needs before it
    // calls load.
    TodayStudy &open(bool loggedIn = true)
    {
        engine = Engine{};
        engine.answer("study.todayPlan", planWith({{"newWordsNeeded", 2500}}));
        engine.answer("notepads.list", J::Array{J::Object{{"id", "b1"}, {"title", "四级"}}, J::Object{{"id", "b2"}, {"title", "六级"}}});
        engine.answer("dictionary.batch", J::Array{});
        h = std::make_unique<ModelHarness>();
        AppModel &model = h->create();
        model.setLoggedIn(loggedIn);
        study = std::make_unique<TodayStudy>(model);
        // Requests and clock are replaced before the first load, so nothing reaches a real service
        // and the date is fixed. 16:30 UTC on the 17th is already the 18th at UTC+8, which the
        // submission test uses.
        study->requester = engine.request();
        study->now = [] { return QDateTime(QDate(2026, 12, 17), QTime(16, 30), Qt::UTC); };
        return *study;
    }

    // Runs the event loop until the sheet is no longer busy, for at most 20 seconds. It returns at
    // once if no run has started, so it also suits actions that are refused.
    bool idle() { return QTest::qWaitFor([this] { return !study->busy; }, 20'000); }

    void load()
    {
        study->openingLoad();
        QVERIFY(idle());
    }

private slots:
    // QTest calls this after each test and each row. The sheet goes first because it refers to the
    // harness's model.
    void cleanup()
    {
        study.reset();
        h.reset();
    }

    // The plan and the word books are read independently: either may fail and the other still
    // takes effect. A failure's message stays in the status, and the first book listed becomes the
    // chosen one.
    void openingLoad_data()
    {
        QTest::addColumn<J>("plan"); // null: the request fails
        QTest::addColumn<bool>("booksFail");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("bookID");
        QTest::addColumn<QString>("randomCount");

        // The plan asks for 2500 new words and the suggested count is capped at 1000. The other
        // rows leave that number out, so their count field stays empty.
        QTest::newRow("plain") << planWith({{"newWordsNeeded", 2500}}) << false << "" << "b1" << "1000";
        QTest::newRow("needs sync beats truncation")
            << planWith({{"needsSync", true}, {"isTruncated", true}, {"newTruncated", true}}) << false
            << "请打开墨墨背单词并同步今日学习数据" << "b1" << "";
        // Shortened, but with no word on which list, so there is no hint to show and the status
        // stays empty.
        QTest::newRow("cut without list flags") << planWith({{"isTruncated", true}}) << false << "" << "b1" << "";
        QTest::newRow("plan fails, books still read") << J() << false << "操作超时，请重试。" << "b1" << "";
        QTest::newRow("books fail") << planWith({}) << true << "无法连接墨墨服务。" << "" << "";
    }

    void openingLoad()
    {
        QFETCH(J, plan);
        QFETCH(bool, booksFail);
        QFETCH(QString, status);
        QFETCH(QString, bookID);
        QFETCH(QString, randomCount);
        TodayStudy &today = open();
        if (plan.isNull())
            engine.fail("study.todayPlan", "timeout", "操作超时，请重试。");
        else
            engine.answer("study.todayPlan", plan);
        if (booksFail)
            engine.fail("notepads.list", "network", "无法连接墨墨服务。");
        load();
        QCOMPARE(today.status, status);
        QCOMPARE(today.bookID, bookID);
        QCOMPARE(today.randomCount, randomCount);
        // Exactly one request in each row, so a failed plan neither skips the books nor causes a
        // second attempt.
        QCOMPARE(engine.received("notepads.list").size(), 1);
        QCOMPARE(today.plan.isNull(), plan.isNull());
    }

    // The model's own word books are used as they are: no request, and the
    // preferred book when it is among them.
    void booksFromTheModel()
    {
        TodayStudy &today = open();
        // Set after open and before load, because the opening load is what decides whether to
        // request the books.
        study->model().setNotepads({J(J::Object{{"id", "b1"}}), J(J::Object{{"id", "b2"}})});
        // b2 is second in the list, so choosing it shows that the preference counts and not the
        // position.
        study->model().preferences().setSelectedNotepad("b2");
        load();
        QCOMPARE(today.bookID, QStringLiteral("b2"));
        QCOMPARE(engine.received("notepads.list").size(), 0);
        today.refreshButton();
        QVERIFY(idle());
        QCOMPARE(today.status, QStringLiteral("今日学习已刷新"));
        // With only the general flag the hint is empty, so the status ends right after its
        // separator.
        engine.answer("study.todayPlan", planWith({{"isTruncated", true}}));
        today.refreshButton();
        QVERIFY(idle());
        QCOMPARE(today.status, QStringLiteral("今日学习已刷新 · "));
    }

    // One run at a time, none while logged out.
    void runRefusesWhileBusyOrLoggedOut()
    {
        TodayStudy &today = open();
        // Keeps the first run unfinished, so the refresh below meets a busy sheet.
        engine.holding = true;
        today.openingLoad();
        QVERIFY(today.busy);
        today.refreshButton();
        // The reading text of the first run is still there: a refused call leaves the status
        // alone. The single plan request counted below confirms that it was not queued for later
        // either.
        QCOMPARE(today.status, QStringLiteral("正在读取今日学习…"));
        engine.release();
        QVERIFY(idle());
        QCOMPARE(engine.received("study.todayPlan").size(), 1);

        // Opening again resets the engine, so the count of 0 below covers only the logged-out
        // sheet.
        TodayStudy &out = open(false);
        out.refreshButton();
        QVERIFY(!out.busy);
        QVERIFY(out.status.isEmpty());
        QCOMPARE(engine.received("study.todayPlan").size(), 0);
    }

    // Book A, three chosen, then book B: the three stay, A's others go, and
    // a random pick from B never takes them.
    void readingAnotherBookKeepsTheChosen()
    {
        TodayStudy &today = open();
        // Inserted directly because the reply depends on which book the request names.
        engine.answers.insert("study.candidates", [](const J &params) {
            const bool first = params["notepadId"].text() == u"b1";
            return J(J::Object{{"words", first ? words({"a1", "a2", "a3", "a4", "a5"}) : words({"b1", "b2"})}});
        });
        load();
        today.readCloudButton();
        QVERIFY(idle());
        QCOMPARE(today.status, QStringLiteral("词本中有 5 个可选新词"));
        today.setSelected(ids({"a1", "a2", "a3"}));

        today.setBookID("b2");
        today.readCloudButton();
        QVERIFY(idle());
        QCOMPARE(today.status, QStringLiteral("词本中有 2 个可选新词"));
        const QStringList visible = today.visibleCandidateIDs();
        // a4 and a5 were not chosen and leave with their book, while a1 to a3 stay beside the two
        // words of the new one. Compared as sets, since order is not the point here.
        QCOMPARE(QSet<QString>(visible.begin(), visible.end()), ids({"a1", "a2", "a3", "b1", "b2"}));
        QCOMPARE(today.selected, ids({"a1", "a2", "a3"}));
        QCOMPARE(today.loadedBook, QStringLiteral("b2"));

        // More than the book holds, so the pick takes all it may: b1 and b2. The earlier choice of
        // a1 to a3 is replaced, not added to.
        today.setRandomCount("50");
        today.pickRandomButton();
        QVERIFY(idle());
        QCOMPARE(today.selected, ids({"b1", "b2"}));
        QCOMPARE(today.status, QStringLiteral("已随机选中 2 词，确认后才会添加"));
    }

    void randomPick_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("reads");
        // The count is checked first, so a number outside 1 to 1000 costs no request.
        QTest::newRow("refused count") << "1001" << "随机数量请输入 1 到 1000" << 0;
        // The padded 2 is accepted. As the book has not been read, the pick reads it once and then
        // chooses.
        QTest::newRow("book not read yet") << " 2 " << "已随机选中 2 词，确认后才会添加" << 1;
    }

    void randomPick()
    {
        QFETCH(QString, count);
        QFETCH(QString, status);
        QFETCH(int, reads);
        TodayStudy &today = open();
        engine.answer("study.candidates", J(J::Object{{"words", words({"x", "y", "z"})}}));
        load();
        // Matches none of x, y and z. The pick has to clear it, or the chosen words would be
        // hidden by the search.
        today.setCandidateSearch("zzz");
        today.setRandomCount(count);
        today.pickRandomButton();
        QVERIFY(idle());
        QCOMPARE(today.status, status);
        QCOMPARE(engine.received("study.candidates").size(), reads);
        if (reads) {
            // Which two are chosen is random, so only their number can be checked.
            QCOMPARE(today.selected.size(), 2);
            QVERIFY(today.candidateSearch.isEmpty());
        }
    }

    // Typed words join the selection only up to 1000.
    void stagingStopsAtAThousand()
    {
        // 999 distinct words leave room for exactly one more below the limit of 1000.
        QStringList many;
        for (int i = 0; i < 999; ++i)
            many.append(QStringLiteral("w%1").arg(i, 4, 10, QChar('0')));
        TodayStudy &today = open();
        // One method serves both reads. Typed words arrive as text under "input", and a read of
        // the book has none.
        engine.answers.insert("study.candidates", [many](const J &params) {
            if (params["input"].isString())
                return J(J::Object{{"words", words({"typed1", "typed2"})}, {"excluded", 3.7}});
            return J(J::Object{{"words", words(many)}});
        });
        load();
        today.readCloudButton();
        QVERIFY(idle());
        today.selectAllVisible();
        QCOMPARE(today.selected.size(), 999);

        today.setManualExpanded(true);
        today.setManual("typed1, typed2\nqqqx");
        today.stageManualButton();
        QVERIFY(idle());
        // The typed text goes out whole, with its comma and line break. It is not split into words
        // on this side.
        QCOMPARE(engine.received("study.candidates").last()["input"], J("typed1, typed2\nqqqx"));
        // 999 and typed1 make 1000, so typed2 no longer fits. It still joins the candidates and
        // can be chosen later.
        QCOMPARE(today.selected.size(), 1000);
        QVERIFY(today.selected.contains("v-typed1"));
        QVERIFY(!today.selected.contains("v-typed2"));
        QVERIFY(today.candidates.contains("v-typed2"));
        // The 2 counts the words found, not the one that was selected, and the excluded figure of
        // 3.7 is cut to 3.
        QCOMPARE(today.status, QStringLiteral("找到 2 个可选新词 · 3 个已在计划或未被墨墨收录"));
        QVERIFY(today.manual.isEmpty());
        QVERIFY(!today.manualExpanded);
    }

    void searchTrimsTheSelection()
    {
        TodayStudy &today = open();
        engine.answer("study.candidates", J(J::Object{{"words", words({"apply", "apple", "bridge"})}}));
        load();
        today.readCloudButton();
        QVERIFY(idle());
        // The answer lists apply before apple, so the alphabetical order comes from the sheet.
        QCOMPARE(today.visibleCandidateIDs(), (QStringList{"v-apple", "v-apply", "v-bridge"}));
        today.selectAllVisible();
        today.setCandidateSearch("app");
        QCOMPARE(today.selected, ids({"apple", "apply"}));
        // Narrowing removed bridge from the selection for good. Clearing the search shows the word
        // again but does not select it.
        today.setCandidateSearch("");
        QCOMPARE(today.selected, ids({"apple", "apply"}));
        // Now apple and apply are the ones dropped, so selecting all that is visible leaves bridge
        // alone.
        today.setCandidateSearch("bri");
        today.selectAllVisible();
        QCOMPARE(today.selected, ids({"bridge"}));
    }

    void submit_data()
    {
        QTest::addColumn<bool>("withDay");
        QTest::addColumn<bool>("planFails");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("status");
        QTest::newRow("added") << true << false << "2026-12-17" << "加好了";
        // Without a day in the plan the clock decides: 16:30 UTC on the 17th is 00:30 on the 18th
        // at UTC+8.
        QTest::newRow("no day: tomorrow at UTC+8") << false << false << "2026-12-18" << "加好了";
        // The words were added even though the plan could not be read again, so the success text
        // stays and only gains a note.
        QTest::newRow("plan refresh fails") << true << true << "2026-12-17" << "加好了 · 今日学习暂未刷新";
    }

    void submit()
    {
        QFETCH(bool, withDay);
        QFETCH(bool, planFails);
        QFETCH(QString, day);
        QFETCH(QString, status);
        TodayStudy &today = open();
        J::Object plan = planWith({}).objectValue();
        if (!withDay)
            plan.remove("day");
        engine.answer("study.todayPlan", J(plan));
        engine.answer("study.candidates", J(J::Object{{"words", words({"zeta", "alpha", "mid"})}}));
        engine.answer("study.addBatch", J(J::Object{{"summary", "加好了"}}));
        load();
        today.readCloudButton();
        QVERIFY(idle());
        today.setSelected(ids({"zeta", "alpha"}));
        // Set after the opening load, so that load succeeds and only the refresh following the
        // submission fails.
        if (planFails)
            engine.fail("study.todayPlan", "timeout", "操作超时，请重试。");
        today.submit();
        // The flag is up as soon as submit returns, before any reply can arrive, and is down again
        // once the run ends.
        QVERIFY(today.writing);
        QVERIFY(idle());
        QVERIFY(!today.writing);
        const J sent = engine.received("study.addBatch").first();
        // The selection is a set without an order, so the ids are sorted before sending, which
        // gives a predictable request.
        QCOMPARE(sent["ids"].texts(), (QStringList{"v-alpha", "v-zeta"}));
        QCOMPARE(sent["day"], J(day));
        QCOMPARE(today.status, status);
        QVERIFY(today.selected.isEmpty());
        QCOMPARE(today.submitted, ids({"zeta", "alpha"}));
        QCOMPARE(today.visibleCandidateIDs(), QStringList{"v-mid"});

        // An added word never comes back from a later read.
        today.readCloudButton();
        QVERIFY(idle());
        // The engine still answers with all three words. Only the remembered submitted ids keep
        // alpha and zeta out.
        QCOMPARE(today.visibleCandidateIDs(), QStringList{"v-mid"});
    }

    void failedSubmissionKeepsEverything()
    {
        TodayStudy &today = open();
        engine.answer("study.candidates", J(J::Object{{"words", words({"alpha"})}}));
        engine.fail("study.addBatch", "rate_limited", "墨墨的请求太频繁，请稍后再试。");
        load();
        today.readCloudButton();
        QVERIFY(idle());
        today.selectAllVisible();
        today.submit();
        QVERIFY(idle());
        QCOMPARE(today.status, QStringLiteral("墨墨的请求太频繁，请稍后再试。"));
        // The selection survives, so the user can submit again without choosing anew, and nothing
        // is marked as added, which would hide the word.
        QCOMPARE(today.selected, ids({"alpha"}));
        QVERIFY(today.submitted.isEmpty());
    }

    // One batch for the words without a meaning; exact duplicates once,
    // case variants both; a word once fetched is not sent again.
    void meanings()
    {
        const J items = J::Array{J::Object{{"spelling", "Apple"}}, J::Object{{"spelling", "apple"}},
                                 J::Object{{"spelling", "Apple"}}, J::Object{{"spelling", "void"}}};
        TodayStudy &today = open();
        engine.answer("study.todayPlan", planWith({{"items", items}}));
        engine.answer("dictionary.batch", J::Array{J::Object{{"word", "apple"}, {"meaning", "n. 苹果"}}});
        load();
        const QStringList sent = engine.received("dictionary.batch").first()["content"].text().split('\n');
        // The size is checked beside the set, because a set alone would hide a word sent twice.
        // Four items give three lines.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(QSet<QString>(sent.begin(), sent.end()), (QSet<QString>{"Apple", "apple", "void"}));
        // The reply names only "apple", yet any spelling of it by case finds the meaning.
        QCOMPARE(today.meaning("APPLE"), std::optional<QString>("n. 苹果"));
        // Asked for but not answered, so it is stored as an empty meaning. That differs from a
        // word never asked for, which has none.
        QCOMPARE(today.meaning("void"), std::optional<QString>(""));
        QCOMPARE(today.meaning("other"), std::nullopt);
        today.refreshButton();
        QVERIFY(idle());
        // The refresh reads the same plan again. Even "void" counts as fetched, so no second batch
        // goes out.
        QCOMPARE(engine.received("dictionary.batch").size(), 1);
    }

    // Closing while the plan is read stores nothing.
    void closingDropsTheReply()
    {
        open();
        engine.holding = true;
        study->openingLoad();
        // Destroyed while its reply is still held by the engine, which keeps its own copy of the
        // callback and the token.
        study.reset();
        engine.release();
        // Gives the event loop time to deliver the released reply. It must not touch the destroyed
        // sheet or lead to another plan request.
        QTest::qWait(20);
        QCOMPARE(engine.received("study.todayPlan").size(), 1);
    }

    void accountChangeCloses_data()
    {
        QTest::addColumn<bool>("logOut");
        QTest::newRow("another account") << false;
        QTest::newRow("logged out") << true;
    }

    void accountChangeCloses()
    {
        QFETCH(bool, logOut);
        open();
        AppModel &model = study->model();
        model.setSheet(AppSheet::todayPlan);
        // Setting the id it already has is no change of account, so the sheet must stay open.
        model.setActiveAccountID(model.activeAccountID());
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::todayPlan));
        if (logOut)
            model.setLoggedIn(false);
        else
            model.setActiveAccountID("another");
        QCOMPARE(model.sheet(), std::nullopt);
    }
};

// The core application provides the event loop that the engine's timers and the waiting in idle
// depend on.
QTEST_GUILESS_MAIN(TestTodayStudy)
#include "tst_todaystudy.moc"
