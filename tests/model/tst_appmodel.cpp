// AppModel's core: construction from the profile files and settings, the
// start-up handshake, the debounced preference save, and the status line,
// notices and failure sink.

#include "modelharness.h"

#include "base/preferences.h"
#include "base/profilefiles.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>

namespace {

// A failed open marks the running test as failed, but QVERIFY leaves only this helper, so the
// caller still goes on. The QFile closes when the function returns, which puts the bytes on disk
// before the caller creates a model that reads them.
void writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Matches names such as "history.json.bad-1" and not "history.json" itself, as the pattern needs
// the ".bad-" part. The result holds bare file names, so a caller has to join them with the folder
// before opening one.
QStringList setAsideFiles(const QString &folder, const QString &name)
{
    return QDir(folder).entryList({name + QStringLiteral(".bad-*")}, QDir::Files);
}

} // namespace

// The model tests each build their own ModelHarness and put profile files, settings and scripted
// replies in place before create() or initialize(), because the model reads them at those moments.
// Time passes only when a test advances h.scheduler, while engine replies and file writes are real
// and have to be waited for. The ProfileWriter tests further down use the writer alone on a
// temporary folder.
class TestAppModel : public QObject
{
    Q_OBJECT

private slots:
    void constructionWithoutProfileCreatesNothing()
    {
        ModelHarness h;
        // Removed before create(), so the later check that the folder does not exist can fail only
        // if construction itself made it.
        QDir(h.profile()).removeRecursively();
        AppModel &model = h.create();

        QVERIFY(model.accounts().isEmpty());
        QVERIFY(model.history().isEmpty());
        QVERIFY(!QFileInfo::exists(h.profile()));
        QVERIFY(!model.ready());
        QCOMPARE(model.status(), QStringLiteral("正在准备词典…"));
        QCOMPARE(model.accountStatus(), QStringLiteral("未登录"));
        QCOMPARE(model.settingsPage(), QStringLiteral("常规"));
        QCOMPARE(model.translationDirection(), QStringLiteral("en|zh-CN"));
        QCOMPARE(model.examplePaper(), QStringLiteral("ALL"));
        QCOMPARE(model.chineseLimit(), 160);
        QCOMPARE(model.lastTranslationSourceLabel(), QStringLiteral("段落翻译"));
        // An empty navigation stack is index -1; the first location visited gets index 0.
        QCOMPARE(model.navigationIndex(), -1);
        // Nothing runs yet: no engine, no timer.
        QCOMPARE(model.core().enginePid(), -1);
        // QCOMPARE wants both sides to have the same type, hence the explicit size_t.
        QCOMPARE(h.scheduler.pendingCount(), std::size_t(0));
    }

    void accountsWithoutCredentialNeedLogin()
    {
        ModelHarness h;
        // Both accounts say "needsLogin": false, but only "a" has a localCredentialID. Loading
        // therefore overrides the stored flag for "b" and leaves the one for "a" alone.
        writeFile(h.profile(), "accounts.json",
                  R"([{"id":"a","name":"甲","identity":"a@example.com","needsLogin":false,)"
                  R"("localCredentialID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},)"
                  R"({"id":"b","name":"乙","identity":"13800005678","needsLogin":false}])");
        // Picks the second account in the list, so the title and the hint below show that the
        // active account is found by its ID and not by its position.
        h.settings.set("activeAccount", QStringLiteral("b"));
        AppModel &model = h.create();

        QCOMPARE(model.accounts().size(), 2);
        QCOMPARE(model.accounts().at(0).needsLogin, false);
        QCOMPARE(model.accounts().at(1).needsLogin, true);
        QCOMPARE(model.activeAccountID(), QStringLiteral("b"));
        QCOMPARE(model.titleAccount(), QStringLiteral("乙"));
        QCOMPARE(model.notepadConnectionHint(), QStringLiteral("请重新登录墨墨账号。"));
    }

    // A file that does not decode is set aside, so no later write can wipe
    // the user's data; the list starts empty.
    void undecodableProfileFilesAreSetAside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("accounts as an object") << "accounts.json" << QByteArray(R"({"id":"a"})");
        // Valid JSON with one field of the wrong kind. The whole file counts as undecodable; the
        // record is not skipped or loaded with a default date.
        QTest::newRow("history date as text")
            << "history.json" << QByteArray(R"([{"word":"apple","date":"yesterday","count":1}])");
        QTest::newRow("history not JSON") << "history.json" << QByteArray("[{");
    }

    void undecodableProfileFilesAreSetAside()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        ModelHarness h;
        writeFile(h.profile(), name, content);
        AppModel &model = h.create();

        QVERIFY(model.accounts().isEmpty());
        QVERIFY(model.history().isEmpty());
        const QStringList aside = setAsideFiles(h.profile(), name);
        // Exactly one copy is expected, and the byte comparison below shows that it is the
        // original content, neither re-encoded nor cut short.
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(h.profile()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }

    void historyLoadsInFileOrder()
    {
        ModelHarness h;
        writeFile(h.profile(), "history.json",
                  R"([{"word":"pear","date":800000000,"count":2},{"word":"apple","date":700000000,"count":5}])");
        AppModel &model = h.create();

        QCOMPARE(model.history().size(), 2);
        QCOMPARE(model.history().at(0).word, QStringLiteral("pear"));
        // The lookup ignores outer blanks and case, so "  APPLE " finds the record "apple" with
        // its count of 5. Text made only of blanks matches no record and gives 0.
        QCOMPARE(model.lookupCount("  APPLE "), 5);
        QCOMPARE(model.lookupCount("   "), 0);
    }

    void initializeReadsTheReply_data()
    {
        QTest::addColumn<J>("reply");
        QTest::addColumn<qint64>("wordCount");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("status");
        // The count is cut, not rounded: 12.7 becomes 12. A provider that is a number is read as
        // an empty string, and neither oddity keeps the model from becoming ready.
        QTest::newRow("fraction and wrong kinds")
            << J(J::Object{{"wordCount", 12.7}, {"translationProvider", 5}}) << qint64(12) << QString()
            << QStringLiteral("词库已就绪。");
        // The trailing blank is deliberate: the status has to equal the warning character for
        // character, so trimming it would fail this row.
        QTest::newRow("warning shown as it is")
            << J(J::Object{{"wordCount", 770000}, {"translationProvider", "离线"}, {"warning", "词库较旧。 "}})
            << qint64(770000) << QStringLiteral("离线") << QStringLiteral("词库较旧。 ");
        QTest::newRow("empty warning") << J(J::Object{{"warning", ""}}) << qint64(0) << QString()
                                       << QStringLiteral("词库已就绪。");
        // A reply that is no object at all reads as one with every field absent: count 0, empty
        // provider and the ordinary ready text.
        QTest::newRow("not an object") << J(J::Array{1, 2}) << qint64(0) << QString()
                                       << QStringLiteral("词库已就绪。");
    }

    void initializeReadsTheReply()
    {
        QFETCH(J, reply);
        QFETCH(qint64, wordCount);
        QFETCH(QString, provider);
        QFETCH(QString, status);
        ModelHarness h;
        h.scriptResult("initialize", reply);
        AppModel &model = h.create();
        // Attached before initialize() so it sees the change itself. A size of 1 also rules out a
        // ready flag that is announced twice.
        QSignalSpy readySpy(&model, &AppModel::readyChanged);
        QVERIFY(h.initialize());

        QVERIFY(model.ready());
        QCOMPARE(readySpy.size(), 1);
        QCOMPARE(model.wordCount(), wordCount);
        QCOMPARE(model.translationProvider(), provider);
        QCOMPARE(model.status(), status);
        QVERIFY(!model.notice());
        // "initialize" is the engine's first request.
        QCOMPARE(h.received().first()["method"].text(), QStringLiteral("initialize"));
    }

    void initializeLoadsSentencesAndMistakesInTurn()
    {
        ModelHarness h;
        h.scriptResult("contextSentences.list", J::Array{J::Object{{"id", "s1"}}});
        // An object where a list is expected. Together with the "stale" entry set below, it shows
        // that such a reply empties the list instead of leaving the old content in place.
        h.scriptResult("spelling.active", J::Object{{"not", "a list"}});
        h.scriptResult("mistakes.list", J::Array{J::Object{{"word", "apple"}}, J::Object{{"word", "pear"}}});
        h.scriptResult("mistakes.status", J::Object{{"hasUnread", true}});
        AppModel &model = h.create();
        model.setActiveSpellingMistakes({J("stale")});
        QVERIFY(h.initialize());

        // The unread flag comes from mistakes.status, the last request of the chain. Once it is
        // set, the earlier replies have been applied too, so the checks after this line need no
        // waits of their own.
        QTRY_VERIFY_WITH_TIMEOUT(model.mistakeHasUnread(), 20'000);
        QCOMPARE(model.contextSentences().size(), 1);
        QVERIFY(model.activeSpellingMistakes().isEmpty());
        QCOMPARE(model.mistakeItems().size(), 2);
        QStringList order;
        for (const J &request : h.received())
            order.append(request["method"].text());
        // Pings can fall anywhere between the requests and are no part of the chain, so they go
        // before the order is compared.
        order.removeAll("ping");
        QCOMPARE(order, QStringList({"initialize", "contextSentences.list", "spelling.active", "mistakes.list",
                                     "mistakes.status"}));
    }

    void initializeFailureIsReported()
    {
        ModelHarness h;
        h.scriptError("initialize", "broken", "词库无法打开。");
        AppModel &model = h.create();
        int presented = 0;
        model.presentNotice = [&] { ++presented; };
        // This passes although the engine answers with an error: it tells that start-up has
        // finished, not that it succeeded. Success shows only in ready().
        QVERIFY(h.initialize());

        QVERIFY(!model.ready());
        QCOMPARE(model.status(), QStringLiteral("词库无法打开。"));
        QVERIFY(model.notice());
        QCOMPARE(model.notice()->title, QStringLiteral("操作未完成"));
        QCOMPARE(model.notice()->message, QStringLiteral("词库无法打开。"));
        QCOMPARE(presented, 1);
        // The lists are loaded only after a successful reply, so a failed start must not have sent
        // the first request of that chain.
        QVERIFY(h.received("contextSentences.list").isEmpty());
    }

    void missingEngineIsReported()
    {
        ModelHarness h;
        h.engine.removeEngine();
        AppModel &model = h.create();
        bool finished = false;
        // The callback has to run even when no engine can be started; a caller waiting for it
        // would otherwise hang. The failure itself is seen only through ready() and status().
        model.initialize([&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20'000);
        QVERIFY(!model.ready());
        QCOMPARE(model.status(), QStringLiteral("程序文件不完整，请重新安装奎薇查词。"));
    }

    void tourStartsOnlyUntilCompleted_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("first run") << false;
        QTest::newRow("completed") << true;
    }

    void tourStartsOnlyUntilCompleted()
    {
        QFETCH(bool, completed);
        // The argument says whether the tour counts as completed in the settings, which is what
        // decides whether initialize() starts it.
        ModelHarness h(completed);
        AppModel &model = h.create();
        // An open sheet and another page are set up first, so the checks below can show that
        // starting the tour closes the sheet and goes back to the word page.
        model.setSheet(AppSheet::history);
        model.setPage(ViewLocation::Page::chinese);
        int shown = 0;
        model.showWindow = [&] { ++shown; };
        QVERIFY(h.initialize());

        QCOMPARE(model.tourIndex().has_value(), !completed);
        if (!completed) {
            QCOMPARE(model.tourIndex(), 0);
            QVERIFY(!model.sheet());
            QCOMPARE(model.page(), ViewLocation::Page::word);
            QCOMPARE(shown, 1);
        }
    }

    void tourEndsPastItsLastStep()
    {
        ModelHarness h(false);
        AppModel &model = h.create();
        model.startTour();
        // Steps run from 0 to 3. Step 3 is still shown, while 4 is past the end: it clears the
        // index and marks the tour as completed instead of being stored.
        model.setTourStep(3);
        QCOMPARE(model.tourIndex(), 3);
        model.setTourStep(4);
        QVERIFY(!model.tourIndex());
        QVERIFY(model.preferences().onboardingCompleted());
        // Saved at once, not only after the debounce.
        QCOMPARE(h.settings.boolValue("onboardingCompleted"), true);
    }

    void settingChangesSaveOnceAfterTheBurst()
    {
        ModelHarness h;
        AppModel &model = h.create();
        int applied = 0;
        model.applySystemPreferences = [&] { ++applied; };
        // Drops what was written up to here, so that writes() below holds only what the three
        // changes cause.
        h.settings.clearWrites();

        // The changes come at 0, 50 and 100 ms, and each one restarts the 220 ms wait, so the save
        // is due at 320 ms. Without the restart it would come at 220 ms, inside the 219 ms step
        // below, and the check for no writes would fail.
        model.preferences().setHoverDelay(300);
        h.scheduler.advance(std::chrono::milliseconds(50));
        model.preferences().setAlwaysOnTop(true);
        h.scheduler.advance(std::chrono::milliseconds(50));
        model.preferences().setHoverDelay(400);

        h.scheduler.advance(std::chrono::milliseconds(219));
        QVERIFY(h.settings.writes().isEmpty());
        QCOMPARE(applied, 0);
        // Reaches 100 + 219 + 1 = 320 ms. The one save takes the values as they are now, so
        // hoverDelay is stored as 400 and the earlier 300 is never written.
        h.scheduler.advance(std::chrono::milliseconds(1));
        QCOMPARE(h.settings.integerValue("hoverDelay"), 400);
        QCOMPARE(h.settings.boolValue("alwaysOnTop"), true);
        QCOMPARE(applied, 1);
        // The timer fires once per burst; with no further change, five more seconds must not apply
        // the preferences again.
        h.scheduler.advance(std::chrono::seconds(5));
        QCOMPARE(applied, 1);
    }

    // Writing a setting its current value still re-applies the system-level
    // preferences, though nothing new is stored.
    void unchangedSettingStillReapplies()
    {
        ModelHarness h;
        AppModel &model = h.create();
        int applied = 0;
        model.applySystemPreferences = [&] { ++applied; };
        model.preferences().setAlwaysOnTop(model.preferences().alwaysOnTop());
        h.scheduler.advance(std::chrono::milliseconds(220));
        QCOMPARE(applied, 1);
    }

    void pendingSaveDoesNotOutliveTheModel()
    {
        ModelHarness h;
        {
            AppModel &model = h.create();
            model.preferences().setHoverDelay(300);
        }
        // The second create() ends the first model, while the harness and its scheduler live on. A
        // save timer left in that scheduler would call into a destroyed model when the clock moves
        // on.
        h.create();
        h.scheduler.advance(std::chrono::seconds(1));
        QVERIFY(true); // no crash: the old model's timer is gone
    }

    void failReportsAllButCancellation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reported");
        QTest::newRow("cancelled") << "cancelled" << "操作已取消。" << false;
        // Two rows share the code "cancelled" with different messages, which shows that the code
        // alone decides whether a failure is kept quiet.
        QTest::newRow("switching account") << "cancelled" << "账号正在切换，请稍后重试。" << false;
        QTest::newRow("timeout") << "timeout" << "操作超时，请重试。" << true;
        QTest::newRow("engine exit") << "worker_exit" << "查词服务已退出，请重新打开软件。" << true;
        QTest::newRow("engine code") << "not_found" << "没有找到。" << true;
    }

    void failReportsAllButCancellation()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, reported);
        ModelHarness h;
        AppModel &model = h.create();
        int presented = 0;
        model.presentNotice = [&] { ++presented; };
        QSignalSpy statusSpy(&model, &AppModel::statusChanged);

        model.fail(CoreFailure{code, message});

        QCOMPARE(presented, reported ? 1 : 0);
        QCOMPARE(model.notice().has_value(), reported);
        // A cancelled operation leaves the status as it was, which here is still the text set at
        // construction, and sends no statusChanged either.
        QCOMPARE(model.status(), reported ? message : QStringLiteral("正在准备词典…"));
        QCOMPARE(statusSpy.size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(model.notice()->title, QStringLiteral("操作未完成"));
            QCOMPARE(model.notice()->message, message);
            QVERIFY(!model.notice()->confirm);
            QVERIFY(!model.notice()->destructive);
            // statusMessage drops the closing full stop for display, so "操作超时，请重试。" is shown as
            // "操作超时，请重试". The status itself keeps it.
            QCOMPARE(statusMessage(model.status()), QString(message).chopped(1));
        }
    }

    void laterFailureReplacesTheNotice()
    {
        ModelHarness h;
        AppModel &model = h.create();
        int presented = 0;
        model.presentNotice = [&] { ++presented; };
        model.fail({"timeout", "操作超时，请重试。"});
        // Copied before the second failure, since that failure replaces the notice the ID belongs
        // to.
        const QUuid first = model.notice()->id;
        model.fail({"pipe", "查词服务连接中断，请重新打开软件。"});

        QCOMPARE(model.status(), QStringLiteral("查词服务连接中断，请重新打开软件。"));
        QCOMPARE(model.notice()->message, QStringLiteral("查词服务连接中断，请重新打开软件。"));
        // Every failure gets a notice with a new ID, so the second one can be told from the first
        // and is presented again.
        QVERIFY(model.notice()->id != first);
        QCOMPARE(presented, 2);

        // Taking a notice away is not a new notice: presentNotice must not run, so the counter
        // stays at 2.
        model.setNotice(std::nullopt);
        QCOMPARE(presented, 2);
        QVERIFY(!model.notice());
    }

    void clearHistoryWritesTheEmptyList()
    {
        ModelHarness h;
        writeFile(h.profile(), "history.json", R"([{"word":"apple","date":700000000,"count":5}])");
        AppModel &model = h.create();
        model.clearHistory();
        // Profile files are written on another thread. Without this wait the read below could
        // still find the old record.
        model.flushProfileWrites();

        QVERIFY(model.history().isEmpty());
        QCOMPARE(readProfile("history.json", h.profile()), J(J::Array()));
    }

    void removeHistoryMatchesLowerCaseMembers_data()
    {
        QTest::addColumn<QStringList>("remove");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("lower case member") << QStringList{"apple"} << QStringList{"pear"};
        // The record's word is lowered before it is looked up in the set, but the members of the
        // set are taken as they are. "apple" therefore removes "Apple", while the member "Apple"
        // can match nothing. Callers must pass lower-case words.
        QTest::newRow("upper case member matches nothing") << QStringList{"Apple"} << QStringList{"Apple", "pear"};
        // "plum" is not in the history; a member without a record is ignored.
        QTest::newRow("several") << QStringList{"apple", "pear", "plum"} << QStringList{};
    }

    void removeHistoryMatchesLowerCaseMembers()
    {
        QFETCH(QStringList, remove);
        QFETCH(QStringList, left);
        ModelHarness h;
        writeFile(h.profile(), "history.json",
                  R"([{"word":"Apple","date":800000000,"count":2},{"word":"pear","date":700000000,"count":1}])");
        AppModel &model = h.create();
        model.removeHistory(QSet<QString>(remove.begin(), remove.end()));
        model.flushProfileWrites();

        QStringList words;
        for (const SearchRecord &record : model.history())
            words.append(record.word);
        QCOMPARE(words, left);
        QCOMPARE(readProfile("history.json", h.profile()).arrayValue().size(), left.size());
    }

    void historyWriteFailureKeepsTheChange()
    {
        ModelHarness h;
        writeFile(h.profile(), "history.json", R"([{"word":"apple","date":700000000,"count":5}])");
        AppModel &model = h.create();
        // Takes the write permission from the folder, not from the file, so that no file can be
        // created or replaced in it.
        QFile::setPermissions(h.profile(), QFile::ReadOwner | QFile::ExeOwner);
        model.clearHistory();
        model.flushProfileWrites();
        // Given back before the first check, because a failing check or a skip leaves the test at
        // once and would leave a folder that cannot be cleaned up.
        QFile::setPermissions(h.profile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // An empty list on disk means the write went through in spite of the permissions, so there
        // is no failure to look at. In the expected case the file still holds the apple record.
        if (readProfile("history.json", h.profile()).arrayValue().isEmpty())
            QSKIP("the profile folder stays writable (running as root)");
        QVERIFY(model.history().isEmpty());
        // A failed write is reported only in the status line, without a notice, and the list in
        // memory stays cleared instead of going back to what is on disk.
        QCOMPARE(model.status(), QStringLiteral("本地资料暂时无法保存。"));
        QVERIFY(!model.notice());
    }

    void historyWriteCreatesTheProfileFolder()
    {
        ModelHarness h;
        // Construction leaves a missing folder missing, so it is the first write that has to
        // create it.
        QDir(h.profile()).removeRecursively();
        AppModel &model = h.create();
        model.clearHistory();
        model.flushProfileWrites();
        QVERIFY(QFileInfo::exists(QDir(h.profile()).filePath("history.json")));
    }

    void expiringAnAccountRewritesAccountsAndNotifies()
    {
        ModelHarness h;
        writeFile(h.profile(), "accounts.json",
                  R"([{"id":"a","name":"甲","identity":"a@example.com","needsLogin":false,)"
                  R"("localCredentialID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}])");
        h.settings.set("activeAccount", QStringLiteral("a"));
        AppModel &model = h.create();
        const qint64 generation = model.accountVersion();
        model.setWriting(true);
        // \x1f separates the two parts of an entry. A hex escape takes in all hex digits that
        // follow, so a second part starting with a to f would need the literal to be split there.
        model.setPendingNotepadWords({QStringLiteral("book\x1fword")});
        model.expireAccount(false);
        model.flushProfileWrites();

        QVERIFY(model.accounts().at(0).needsLogin);
        QVERIFY(readProfile("accounts.json", h.profile()).arrayValue().at(0)["needsLogin"].boolValue());
        QCOMPARE(model.notice()->title, QStringLiteral("墨墨登录已失效"));
        // Expiry has to raise the version as well as clear the writing flag and the pending words,
        // both of which were set above so that the reset can be seen.
        QVERIFY(model.accountVersion() > generation);
        QVERIFY(!model.loggedIn());
        QVERIFY(!model.writing());
        QVERIFY(model.pendingNotepadWords().isEmpty());
        // Runs what the notice's button would run: it opens the settings sheet on the account
        // page.
        model.notice()->action();
        QCOMPARE(model.sheet(), AppSheet::settings);
        QCOMPARE(model.settingsPage(), QStringLiteral("墨墨账号"));
    }

    // While one write holds the writer's thread, three writes of another file
    // wait: they become one write of the latest content, after the first.
    void profileWriterCoalescesWaitingWrites()
    {
        QTemporaryDir dir;
        ProfileWriter writer(dir.path());
        QSemaphore started, release;
        QStringList built;
        std::mutex builtMutex;
        // The log is filled on the writer's thread and belongs to the test's thread, hence the
        // mutex.
        const auto log = [&](const QString &what) {
            const std::lock_guard lock(builtMutex);
            built.append(what);
        };
        writer.write("first.json", ProfileWriter::Content([&] {
                         started.release();
                         release.acquire();
                         log("first");
                         return J(1);
                     }));
        // Waits until the first write is really running. Queued any earlier, the history writes
        // would not be sure to find the writer busy.
        started.acquire();

        QList<std::optional<QString>> outcomes;
        for (int version = 1; version <= 3; ++version) {
            // The version is captured by value, since the content is built later on the writer's
            // thread, when the loop variable has changed or is gone.
            writer.write("history.json", ProfileWriter::Content([&, version] {
                             log(QStringLiteral("history %1").arg(version));
                             return J(version);
                         }),
                         [&](const std::optional<QString> &error) { outcomes.append(error); });
        }
        release.release();
        // Returns only when the queue is empty and the callbacks have run, as the outcomes are
        // compared straight afterwards without an event loop.
        writer.flush();

        // Versions 1 and 2 were never even built: a newer write of the same file replaces the
        // content of the waiting one.
        QCOMPARE(built, QStringList({"first", "history 3"}));
        QCOMPARE(readProfile("history.json", dir.path()), J(3));
        // The replaced writes still report. All three callbacks get the result of the one write
        // that took place, and no value means success.
        QCOMPARE(outcomes, QList<std::optional<QString>>(3, std::nullopt));
    }

    // Failures come back on the owner's thread, through its event loop.
    void profileWriterReportsFailuresOnItsOwnThread()
    {
        QTemporaryDir dir;
        // The writer's folder is an ordinary file, so nothing can be created below it. Unlike
        // missing permissions, this fails for root too.
        const QString notAFolder = dir.filePath("file");
        writeFile(dir.path(), "file", "x");
        ProfileWriter writer(notAFolder);
        std::optional<QString> outcome;
        QThread *deliveredOn = nullptr;
        writer.write("history.json", J(J::Array()), [&](const std::optional<QString> &error) {
            outcome = error;
            deliveredOn = QThread::currentThread();
        });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20'000);
        QCOMPARE(deliveredOn, QThread::currentThread());
        QVERIFY(!outcome->isEmpty());
        // The waited-for write reports the same way.
        QVERIFY(writer.writeNow("history.json", J(1)));
    }

    void modelWritesItsLastChangeBeforeItGoes()
    {
        ModelHarness h;
        writeFile(h.profile(), "history.json", R"([{"word":"apple","date":700000000,"count":5}])");
        AppModel &model = h.create();
        model.clearHistory();
        // There is no flush before this on purpose: the old model goes away with its write perhaps
        // still waiting, and has to finish it before it is gone.
        h.create();
        QCOMPARE(readProfile("history.json", h.profile()), J(J::Array()));
    }

    void nextStubbornWrapsAndNeverRepeats()
    {
        ModelHarness h;
        h.settings.set("stubbornSort", QStringLiteral("random"));
        AppModel &model = h.create();
        const J::Array words{J::Object{{"spelling", "a"}}, J::Object{{"spelling", "b"}}};
        model.setStubbornOrder(words);
        QCOMPARE(model.stubbornCurrent(), QStringLiteral("a"));
        model.nextStubborn();
        QCOMPARE(model.stubbornCurrent(), QStringLiteral("b"));
        // Stepping past the last word goes back to index 0 and, with random sorting, shuffles
        // again. As "b" was shown last, "a" has to come first; a plain shuffle would put "b" there
        // about half the time.
        model.nextStubborn();
        QCOMPARE(model.stubbornIndex(), 0);
        // With two words, the reshuffled first word is never the one just shown.
        QCOMPARE(model.stubbornCurrent(), QStringLiteral("a"));
        // An index outside the two-word list is accepted, and the current word is then empty
        // instead of being read out of range.
        model.setStubbornIndex(7);
        QCOMPARE(model.stubbornCurrent(), QString());
    }
};

// Gives the tests a QCoreApplication, whose event loop delivers engine replies and write results,
// without needing a display.
QTEST_GUILESS_MAIN(TestAppModel)
#include "tst_appmodel.moc"
