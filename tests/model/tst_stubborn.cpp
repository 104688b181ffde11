// The stubborn-word list (fetch rules, checks, the per-account cache, the
// orders) and the flash-card progress files, against the fake engine.

#include "modelharness.h"

#include "base/preferences.h"
#include "base/profilefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The ID is lower-case here and upper-case in the cache file name below, so a test that compares
// the two also checks that the name is built from the upper-cased ID.
const QString accountID = QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111");
const QString cacheName = QStringLiteral("stubborn-AAAAAAAA-1111-4111-8111-111111111111.json");

// An empty date leaves the nextStudyDate key out altogether, which is how the tests make an
// undated word.
J row(const QString &spelling, const QString &date = {})
{
    J::Object members{{"spelling", spelling}};
    if (!date.isEmpty())
        members.insert("nextStudyDate", date);
    return J(std::move(members));
}

J::Array rows(const QStringList &spellings)
{
    J::Array list;
    for (const QString &spelling : spellings)
        list.append(row(spelling));
    return list;
}

// The total is a J rather than an int so that a test can pass a fraction or a number too large for
// an integer. Passing a null J as complete drops that key from the reply.
J reply(const J::Array &words, const J &total, const J &complete = J(true))
{
    J::Object members{{"words", words}, {"total", total}};
    if (!complete.isNull())
        members.insert("complete", complete);
    return J::Object{{"result", J(std::move(members))}};
}

// Reduces rows to their spellings in list order, so one comparison checks content, order and
// length together.
QStringList spellings(const J::Array &list)
{
    QStringList texts;
    for (const J &item : list)
        texts.append(item["spelling"].text());
    return texts;
}

} // namespace

// Time is driven by the harness scheduler, so waits of many minutes are made by advancing it and
// the retry and freshness limits can be tested to the second.
class TestStubborn : public QObject
{
    Q_OBJECT

private:
    // Owns the model and the fake engine of the running test. A reference returned by start() is
    // valid only until this pointer is reset or replaced.
    std::unique_ptr<ModelHarness> h;

    // Builds a logged-in model with an active account and a scripted answer for "stubborn". It
    // does not fetch, so a test can still install a list or change preferences first. The default
    // answer is one word, "apple", marked complete.
    AppModel &start(const J &stubborn = reply(rows({"apple"}), 1))
    {
        h = std::make_unique<ModelHarness>();
        h->script("account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "k1"}}}});
        h->script("stubborn", stubborn);
        AppModel &model = h->ready();
        // QVERIFY expands to a plain return on failure, which would not compile in a function that
        // returns a reference, so it sits in a lambda. A failed login is still recorded as a test
        // failure, but start() carries on.
        [&] { QVERIFY(h->logIn()); }();
        model.setActiveAccountID(accountID);
        return model;
    }

    // True means that the completion callback ran, not that the engine was asked: a skipped
    // refresh calls it as well. Tests therefore pair this with fetches() to tell the two apart.
    // The 20 seconds are real time, not scheduler time.
    bool fetch(bool force)
    {
        bool done = false;
        h->model().refreshStubborn(force, [&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, 20'000);
    }

    // Counts the "stubborn" requests that reached the fake engine. The cast gives QCOMPARE two
    // operands of the same type.
    int fetches() const { return int(h->received("stubborn").size()); }

private slots:
    // Qt Test runs this after each test function and after each data row, so no model or engine
    // state passes from one row to the next.
    void cleanup() { h.reset(); }

    // With listInstalled the earlier list must survive the failure, and the hint is then the
    // "kept" sentence followed by the reason. Without it the reason stands alone.
    void incompleteOrInvalidReplies_data()
    {
        QTest::addColumn<J>("behaviour");
        QTest::addColumn<bool>("listInstalled");
        QTest::addColumn<QString>("hint");
        const QString invalid = QStringLiteral("顽固单词数据不完整，请稍后刷新。");
        const QString kept = QStringLiteral("刷新未完成，仍显示上次的列表。");
        QTest::newRow("total not whole") << reply(rows({"a"}), 2.5) << false << invalid;
        QTest::newRow("total below the rows") << reply(rows({"a", "b"}), 1) << false << invalid;
        // This is 2 to the power 63, one more than the largest signed 64-bit integer. A double
        // holds it exactly, so the value is a whole number and must be refused for its range.
        QTest::newRow("total beyond 64 bits") << reply(rows({"a"}), 9223372036854775808.0) << false << invalid;
        QTest::newRow("no complete") << reply(rows({"a"}), 1, J()) << false << invalid;
        // Written out by hand because reply() accepts only an array for words.
        QTest::newRow("words not a list") << J(J::Object{{"result", J::Object{{"words", "a"}, {"total", 1}, {"complete", true}}}})
                                          << false << invalid;
        QTest::newRow("invalid behind a list") << reply(rows({"a"}), 2.5) << true << kept + invalid;
        QTest::newRow("engine failure") << J(J::Object{{"error", J::Object{{"code", "network"}, {"message", "网络不通。"}}}})
                                        << true << kept + "网络不通。";
    }

    void incompleteOrInvalidReplies()
    {
        QFETCH(J, behaviour);
        QFETCH(bool, listInstalled);
        QFETCH(QString, hint);
        AppModel &model = start(behaviour);
        // Installed before the fetch, so the failing reply has a list that it could wrongly
        // replace.
        if (listInstalled)
            model.installStubborn({rows({"old"}), 1, true});
        QVERIFY(fetch(true));
        QCOMPARE(model.stubbornHint(), hint);
        QCOMPARE(spellings(model.stubbornWords()), listInstalled ? QStringList{"old"} : QStringList());
        // The scheduler stands still unless advanced, so the retry time can be compared exactly:
        // 65 seconds after the failed attempt.
        QCOMPARE(model.nextStubbornRetry(), h->scheduler.now().addSecs(65));
        // A failed attempt does not count as a fetch. Otherwise the long freshness period would
        // apply instead of the short retry wait.
        QVERIFY(!model.lastStubbornFetch());
        QVERIFY(!model.stubbornLoading());

        // The next automatic fetch waits 65 seconds.
        QVERIFY(fetch(false));
        QCOMPARE(fetches(), 1);
        // The limit is inclusive: at exactly 65 seconds the automatic fetch goes out again, and
        // the count rises to 2.
        h->scheduler.advance(65s);
        QVERIFY(fetch(false));
        QCOMPARE(fetches(), 2);
    }

    // A good list stays fresh for 900 seconds. At 899 an automatic fetch is skipped while a forced
    // one goes through; a further 900 seconds later the automatic one is due, giving counts of 1,
    // 2 and 3.
    void freshness()
    {
        AppModel &model = start();
        QSignalSpy fetched(&model, &AppModel::lastStubbornFetchChanged);
        QSignalSpy snapshot(&model, &AppModel::stubbornSnapshotChanged);
        QVERIFY(fetch(false));
        QCOMPARE(model.lastStubbornFetch(), h->scheduler.now());
        QVERIFY(fetched.size() >= 1);
        QVERIFY(snapshot.size() >= 1);
        QCOMPARE(model.stubbornSnapshot()->total, 1);

        h->scheduler.advance(899s);
        QVERIFY(fetch(false));
        QCOMPARE(fetches(), 1);
        QVERIFY(fetch(true));
        QCOMPARE(fetches(), 2);
        h->scheduler.advance(900s);
        QVERIFY(fetch(false));
        QCOMPARE(fetches(), 3);

        // Without a login even a forced refresh sends nothing, yet its callback still runs, so a
        // caller waiting on it does not hang.
        model.setLoggedIn(false);
        QVERIFY(fetch(true));
        QCOMPARE(fetches(), 3);
    }

    // A fetch while one runs is skipped, forced or not.
    void oneFetchAtATime()
    {
        h = std::make_unique<ModelHarness>();
        // The "until" key makes the fake engine hold the answer back until release() is called
        // with the same name, which keeps the first fetch running while the second is tried.
        AppModel &model = start(J::Object{{"result", J::Object{{"words", J::Array()}, {"total", 0}, {"complete", true}}},
                                          {"until", "release"}});
        bool first = false, second = false;
        model.refreshStubborn(true, [&] { first = true; });
        model.refreshStubborn(true, [&] { second = true; });
        // No events are processed between the call and this check, so the skipped refresh must
        // call its callback before it returns.
        QVERIFY(second);
        QVERIFY(model.stubbornLoading());
        QVERIFY(h->release("release"));
        QVERIFY(QTest::qWaitFor([&] { return first; }, 20'000));
        QCOMPARE(fetches(), 1);
        // An empty complete list.
        QVERIFY(model.stubbornWords().isEmpty());
        QCOMPARE(model.stubbornHint(), QString());
        QCOMPARE(model.stubbornIndex(), 0);
    }

    // A partial reply must not push out a complete list, but it may replace another partial one.
    // Both cases use the same reply of 120 words out of 300.
    void completeAndIncompleteLists()
    {
        QStringList many;
        for (int i = 0; i < 120; ++i)
            many.append(QStringLiteral("w%1").arg(i));
        AppModel &model = start(reply(rows(many), 300, J(false)));
        model.installStubborn({rows({"kept"}), 1, true});
        QVERIFY(fetch(true));
        QCOMPARE(model.stubbornHint(), QStringLiteral("本次只收到 120/300 个单词，仍显示上次的列表。"));
        QCOMPARE(spellings(model.stubbornWords()), QStringList{"kept"});
        // Unlike an invalid reply, a well-formed partial one sets the fetch time even though its
        // words are not shown.
        QVERIFY(model.lastStubbornFetch());
        QVERIFY(!QFileInfo::exists(QDir(h->profile()).filePath(cacheName)));

        // The installed list is now itself incomplete, so the same reply replaces it and the hint
        // changes from "still showing the last list" to the progress count.
        model.installStubborn({rows({"partial"}), 5, false});
        QVERIFY(fetch(true));
        QCOMPARE(model.stubbornHint(), QStringLiteral("已获取 120/300 个单词。"));
        QCOMPARE(model.stubbornWords().size(), 120);
        // Profile writes are deferred. The flush must come before the file is read back.
        model.flushProfileWrites();
        const J cached = readProfile(cacheName, h->profile());
        QCOMPARE(cached["total"].intValue(), 300);
        // The cache keeps the incomplete mark and the full total of 300, so a list read from it is
        // not mistaken for a complete one.
        QCOMPARE(cached["complete"].boolValue(), false);
        QCOMPARE(cached["words"].arrayValue().size(), 120);
    }

    // The account ID becomes part of a file name, so text such as "../escape" must never reach a
    // path. The fetched list still works in memory; only the cache file is left out.
    void noCacheForAnIdThatIsNoUuid()
    {
        AppModel &model = start();
        model.setActiveAccountID(QStringLiteral("../escape"));
        QVERIFY(fetch(true));
        model.flushProfileWrites();
        QCOMPARE(spellings(model.stubbornWords()), QStringList{"apple"});
        QCOMPARE(QDir(h->profile()).entryList({"stubborn-*"}, QDir::Files), QStringList());
        // Braces are a common way to write a UUID, but the name is made only from the bare form.
        QCOMPARE(AppModel::stubbornCacheName(QStringLiteral("{aaaaaaaa-1111-4111-8111-111111111111}")), std::nullopt);
        QCOMPARE(AppModel::stubbornCacheName(accountID), cacheName);
    }

    // Clearing goes by the "stubborn-" prefix, not by the active account: the made-up "other" file
    // goes too, while history.json stays.
    void clearingTheCaches()
    {
        AppModel &model = start();
        QVERIFY(fetch(true));
        model.flushProfileWrites();
        // writeProfile gives back something that tests true on failure, hence the negation.
        QVERIFY(!writeProfile(J::Object(), "stubborn-other.json", h->profile()));
        QVERIFY(!writeProfile(J::Object(), "history.json", h->profile()));
        model.clearStubbornCaches();
        QCOMPARE(QDir(h->profile()).entryList({"stubborn-*"}, QDir::Files), QStringList());
        QVERIFY(QFileInfo::exists(QDir(h->profile()).filePath("history.json")));
        QVERIFY(model.stubbornWords().isEmpty());
        QVERIFY(!model.stubbornSnapshot());
        QVERIFY(!model.lastStubbornFetch());
        QCOMPARE(model.stubbornCurrent(), QString());
    }

    // Of the eight rows three remain. "apple" repeats "Apple" when case is ignored, and the first
    // spelling wins; the empty spelling, the one of 101 characters, the row without a spelling and
    // the numeric one are dropped. Exactly 100 characters is still allowed.
    void installedRowsAreFiltered()
    {
        AppModel &model = start();
        J::Array list = rows({"Apple", "apple", "", QString(101, QLatin1Char('x')), QString(100, QLatin1Char('y')), "pear"});
        list.append(J::Object{{"meaning", "无拼写"}});
        list.append(J::Object{{"spelling", 5}});
        model.installStubborn({list, 8, true});
        QCOMPARE(spellings(model.stubbornWords()), (QStringList{"Apple", QString(100, QLatin1Char('y')), "pear"}));
        // Filtering affects only the words on show. The total stays as reported, and the snapshot
        // keeps all eight raw rows.
        QCOMPARE(model.stubbornTotal(), 8);
        QCOMPARE(model.stubbornSnapshot()->words.size(), 8);
    }

    void orders_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("order");
        // Cherry's 08:00 at +08:00 is midnight UTC, the same moment as banana, so spelling
        // decides, ignoring case; by character code the capital C would come first. Descending is
        // set here to show that the review order ignores it.
        QTest::newRow("review: earliest first, undated last, ties by spelling")
            << "review" << true << QStringList{"banana", "Cherry", "apple", "date", "undated"};
        QTest::newRow("alphabetical") << "alphabetical" << false
                                      << QStringList{"apple", "banana", "Cherry", "date", "undated"};
        QTest::newRow("alphabetical descending") << "alphabetical" << true
                                                 << QStringList{"undated", "date", "Cherry", "banana", "apple"};
    }

    void orders()
    {
        QFETCH(QString, sort);
        QFETCH(bool, descending);
        QFETCH(QStringList, order);
        AppModel &model = start();
        model.preferences().setStubbornSort(sort);
        model.preferences().setAlphabetDescending(descending);
        const J::Array list{row("apple", "2030-01-03T00:00:00Z"), row("undated"), row("Cherry", "2030-01-02T08:00:00+08:00"),
                            row("banana", "2030-01-02T00:00:00Z"), row("date", "2030-01-04T00:00:00.5Z"),
                            row("zone-less", "2030-01-01T00:00:00")};
        model.installStubborn({list, 6, true});
        // "zone-less" carries the earliest date, so it would lead the review order if it were read
        // as UTC. Alphabetically its z puts it last, or first when descending.
        QStringList expected = order;
        // A date without its zone does not parse: it sorts with the undated.
        if (sort == u"review")
            expected.append("zone-less");
        else
            expected.insert(descending ? 0 : expected.size(), "zone-less");
        QCOMPARE(spellings(model.stubbornOrder()), expected);

        // The current word stays current through a reorder.
        model.setStubbornIndex(2);
        const QString currentWord = model.stubbornCurrent();
        // The caller names the word to stay on, because its index may change with the new order.
        model.reorderStubborn(currentWord);
        QCOMPARE(model.stubbornCurrent(), currentWord);
    }

    // Whether the words are the same is judged without regard to case. An equal set keeps both the
    // shuffled order and the position, so a refresh does not disturb someone partway through the
    // list.
    void randomOrderSurvivesARefreshOfTheSameWords()
    {
        AppModel &model = start();
        model.preferences().setStubbornSort("random");
        const QStringList words{"a", "b", "c", "d", "e", "f", "g", "h"};
        model.installStubborn({rows(words), 8, true});
        // Moves off the start of the list, so that keeping the current word is a real test of
        // position.
        model.nextStubborn();
        model.nextStubborn();
        const QStringList shuffled = spellings(model.stubbornOrder());
        const QString currentWord = model.stubbornCurrent();

        // Changing only the case shows that the old order is applied to the new rows: the sequence
        // matches after lower-casing, while the current word shows its new upper-case spelling.
        QStringList upper;
        for (const QString &w : words)
            upper.append(w.toUpper());
        model.installStubborn({rows(upper), 8, true});
        QCOMPARE(spellings(model.stubbornOrder()).join(',').toLower(), shuffled.join(','));
        QCOMPARE(model.stubbornCurrent(), currentWord.toUpper());

        // A changed set reshuffles, the current word in front.
        model.installStubborn({rows(upper + QStringList{"NEW"}), 9, true});
        QCOMPARE(model.stubbornIndex(), 0);
        QCOMPARE(model.stubbornCurrent(), currentWord.toUpper());
    }

    // A scope that is not empty takes precedence over the account. Letters, Han characters
    // included, digits, hyphens and underscores stay, while spaces, dots and slashes are removed,
    // so "a b/c.d" gives "abcd" and "../../x" gives "x". If nothing is left, the name falls back
    // to "default".
    void progressFileNames_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<std::optional<QString>>("scope");
        QTest::addColumn<QString>("name");
        const QString upper = QStringLiteral("AAAAAAAA-1111-4111-8111-111111111111");
        QTest::newRow("book scope") << accountID << std::optional<QString>("notepad-42") << "flashcards-scope-notepad-42.json";
        QTest::newRow("scope filtered") << accountID << std::optional<QString>("a b/c.d") << "flashcards-scope-abcd.json";
        QTest::newRow("scope of slashes") << accountID << std::optional<QString>("///") << "flashcards-scope-default.json";
        QTest::newRow("Han scope") << "" << std::optional<QString>("生词_本") << "flashcards-scope-生词_本.json";
        QTest::newRow("parent folder in scope") << "" << std::optional<QString>("../../x") << "flashcards-scope-x.json";
        QTest::newRow("empty scope is none") << accountID << std::optional<QString>("") << "flashcards-" + upper + ".json";
        QTest::newRow("lower-case id") << accountID << std::optional<QString>() << "flashcards-" + upper + ".json";
        QTest::newRow("upper-case id") << upper << std::optional<QString>() << "flashcards-" + upper + ".json";
        QTest::newRow("no account") << "" << std::optional<QString>() << "flashcards-default.json";
        QTest::newRow("id that is no UUID") << "../x" << std::optional<QString>() << "flashcards-default.json";
    }

    void progressFileNames()
    {
        QFETCH(QString, account);
        QFETCH(std::optional<QString>, scope);
        QFETCH(QString, name);
        QCOMPARE(AppModel::flashcardProgressName(account, scope), name);
    }

    void progressFiles()
    {
        // Uses create() rather than start(): saving and loading progress needs neither a login nor
        // a scripted reply, and the status is still the initial one when it is checked below.
        h = std::make_unique<ModelHarness>();
        AppModel &model = h->create();
        model.setActiveAccountID(accountID);
        // The profile folder does not exist yet.
        QVERIFY(!QFileInfo::exists(h->profile()));
        // The group has two words and "b" is still queued, so one is finished, as finishedCount()
        // confirms below.
        const FlashcardProgressSnapshot snapshot{{"a", "b", "c"}, 2, 1, 2, {"b"}, h->scheduler.now()};
        model.saveFlashcardProgress(snapshot, std::nullopt);
        // Saving has to create the missing folder. The load follows with no flush between, so
        // saved progress must be readable at once.
        QCOMPARE(model.loadFlashcardProgress(std::nullopt), snapshot);
        QCOMPARE(model.loadFlashcardProgress(std::nullopt)->finishedCount(), 1);
        // Progress saved for the account is not offered to a scope that has no file of its own.
        QCOMPARE(model.loadFlashcardProgress(QStringLiteral("notepad-1")), std::nullopt);

        const QString scoped = QDir(h->profile()).filePath("flashcards-scope-s.json");
        QVERIFY(!writeProfile(J::Object{{"words", J::Array{"a"}}, {"cursor", 1}, {"groupNumber", 1}, {"groupWordCount", 1},
                                        {"queue", J::Array()}},
                              "flashcards-scope-s.json", h->profile()));
        // A file without updatedAt still loads, with the time left unset, and an empty queue is
        // valid.
        QVERIFY(!model.loadFlashcardProgress(QStringLiteral("s"))->updatedAt);
        QVERIFY(!writeProfile(J::Object{{"words", J::Array{"a"}}, {"cursor", 1}, {"groupNumber", 1}, {"groupWordCount", 1}},
                              "flashcards-scope-s.json", h->profile()));
        // The queue is required: without that key the whole file is refused rather than loaded
        // with an empty queue.
        QCOMPARE(model.loadFlashcardProgress(QStringLiteral("s")), std::nullopt);

        model.clearFlashcardProgress(QStringLiteral("s"));
        QVERIFY(!QFileInfo::exists(scoped));
        // Clearing progress that is already gone is not an error, so the status text must stay
        // unchanged.
        model.clearFlashcardProgress(QStringLiteral("s"));
        QCOMPARE(model.status(), QStringLiteral("正在准备词典…"));

        // A profile folder that cannot take the file.
        QVERIFY(QDir().mkpath(QDir(h->profile()).filePath("flashcards-default.json")));
        // With no account and no scope the name is flashcards-default.json, which is now a folder.
        // The write therefore fails and the failure shows in the status.
        model.setActiveAccountID(QString());
        model.saveFlashcardProgress(snapshot, std::nullopt);
        QCOMPARE(model.status(), QStringLiteral("本地资料暂时无法保存。"));
    }
};

// Runs the tests under QCoreApplication, which supplies the event loop that qWaitFor needs without
// requiring a display.
QTEST_GUILESS_MAIN(TestStubborn)
#include "tst_stubborn.moc"
