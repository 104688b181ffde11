// Today's plan, new-word candidates and batch adds through the engine's
// request loop against the fake vocabulary service; the local cache stats
// and clearing.

#include "coretestsupport.h"
#include "fakevocabservice.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Signs in as it is built, so a test can call methods that need an account at once. The service is
// held by reference and must outlive the engine; the tests declare it first, so it is destroyed
// last.
struct StudyEngine : CoreEngine
{
    FakeVocabService &service;
    QString key;

    explicit StudyEngine(FakeVocabService &fake)
        : service(fake)
    {
        // The client is pointed at the fake before account.set runs, so nothing that call sends
        // can go to another address.
        ServiceConfig config;
        config.base = fake.base();
        config.requestTimeout = 5s;
        services.account.client.setConfig(config);
        key = call("account.set", params("token", "tok-valid"))["result"]["accountKey"].text();
    }

    // Adds the key obtained at sign-in to the request. The members are taken by value, so the
    // caller's object stays as it was.
    J scoped(const QString &method, J::Object members = {})
    {
        members.insert("accountKey", key);
        return call(method, J(members));
    }
};

// Keeps order and repeats, so comparing the list with an expected one also checks the sorting and
// that a word came only once.
QStringList spellings(const J &words)
{
    QStringList list;
    for (const J &word : words.arrayValue())
        list.append(word["spelling"].text());
    return list;
}

// Creates the parent folders as needed and writes exactly the given number of bytes, which the
// size checks rely on. The file is closed when the helper returns, so its content is on disk by
// then. A failing QVERIFY leaves only this helper, though the running test is still marked as
// failed.
void writeFile(const QString &path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

} // namespace

class TodayTest : public QObject
{
    Q_OBJECT

private slots:
    void todayPlan_data()
    {
        QTest::addColumn<QStringList>("today");
        QTest::addColumn<QStringList>("reviews");
        QTest::addColumn<QStringList>("finished");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("expected"); // the plan's counting keys, as JSON

        // With nothing planned and a total of 0 the number of missing words is null, not 0: before
        // a sync it is unknown.
        QTest::newRow("not synced today") << QStringList{} << QStringList{} << QStringList{} << 0
                                          << R"({"needsSync":true,"newWordsNeeded":null,"isTruncated":false})";
        // Three words are planned for a target of 10, so 10 - 3 = 7 are missing. The finished word
        // gamma still counts as planned; it does not raise the need to 8.
        QTest::newRow("plan short of new words")
            << QStringList{"alpha", "beta", "gamma"} << QStringList{"beta"} << QStringList{"gamma"} << 10
            << R"({"needsSync":false,"newWordsNeeded":7,"target":10,"finished":1,"isTruncated":false})";
        QTest::newRow("plan full") << QStringList{"alpha", "beta"} << QStringList{} << QStringList{} << 2
                                   << R"({"needsSync":false,"newWordsNeeded":0,"target":2,"finished":0})";
    }

    void todayPlan()
    {
        QFETCH(QStringList, today);
        QFETCH(QStringList, reviews);
        QFETCH(QStringList, finished);
        QFETCH(int, target);
        QFETCH(QString, expected);
        FakeVocabService service;
        service.today = today;
        service.reviewWords = QSet<QString>(reviews.begin(), reviews.end());
        service.finishedWords = QSet<QString>(finished.begin(), finished.end());
        // The finished count comes from the same list as finishedWords, so the progress and the
        // word states cannot disagree within a row.
        service.progress = J(J::Object{{"finished", int(finished.size())}, {"total", target}, {"study_time", 0}});
        StudyEngine engine(service);
        const J plan = engine.scoped("study.todayPlan")["result"];
        const J wanted = decodeOrNull(expected.toUtf8().constData());
        // Only the keys named in the row are compared, so a row may leave out what it is not
        // about. The message prints the key and the whole plan.
        for (const QString &key : wanted.objectValue().keys())
            QVERIFY2(plan[key] == wanted[key], qPrintable(key + ": " + QString::fromUtf8(*plan.encode())));
        QCOMPARE(spellings(plan["items"]), today);
        // Only the length is checked, ten characters as in 2026-12-17, because the value depends
        // on the day the test runs.
        QCOMPARE(plan["day"].text().size(), 10);
        for (const J &item : plan["items"].arrayValue()) {
            // Every planned word is either a review or new; isNew and the kind label must both
            // follow from this one distinction.
            const bool isReview = reviews.contains(item["spelling"].text());
            QCOMPARE(item["isNew"], J(!isReview));
            QCOMPARE(item["kind"], J(isReview ? "复习" : "新学"));
            QCOMPARE(item["isFinished"], J(finished.contains(item["spelling"].text())));
            QCOMPARE(item["id"], J(FakeVocabService::vocabularyId(item["spelling"].text())));
        }
    }

    // More reviews than one list holds: the total comes from the records.
    void todayPlanCutReviews()
    {
        FakeVocabService service;
        // All 1000 planned words are reviews, so the review list is cut while the list of new
        // words is not.
        for (int i = 0; i < 1000; ++i) {
            service.today.append(QStringLiteral("word%1").arg(i));
            service.reviewWords.insert(service.today.back());
        }
        // These spellings differ from the planned ones, and there are 1200 of them against 1000
        // listed. A total of 1200 can therefore only have been taken from the records.
        for (int i = 0; i < 1200; ++i)
            service.addRecord(QStringLiteral("due%1").arg(i), 1, "2026-01-01T00:00:00+08:00", false);
        StudyEngine engine(service);
        const J plan = engine.scoped("study.todayPlan")["result"];
        QCOMPARE(plan["reviewTruncated"], J(true));
        QCOMPARE(plan["newTruncated"], J(false));
        // One cut list is enough to set the common flag.
        QCOMPARE(plan["isTruncated"], J(true));
        QCOMPARE(plan["pendingReviewTotal"], J(1200));
        QCOMPARE(plan["effectivePendingReviewCount"], J(1200));
        QCOMPARE(plan["hasExactReviewCount"], J(true));
    }

    // A book's words less the unknown, the planned and today's ones, once
    // each; typed words split at line breaks, commas and semicolons.
    void candidates_data()
    {
        QTest::addColumn<bool>("fromBook");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("excluded");

        // The chapter heading is no word and is not counted. The unknown qqqx, the planned learned
        // and the word today make up the 3 excluded; Fresh repeats fresh in another case and is
        // dropped without being counted.
        QTest::newRow("book") << true << "# 第一章\nfresh\nqqqx\nlearned\ntoday\nFresh\nnovel" << QStringList{"fresh", "novel"} << 3;
        // Covers the full-width semicolon, CR LF and an empty piece between two commas. The blank
        // inside "take off" does not split it. Excluded are qqqx and learned.
        QTest::newRow("typed") << false << "fresh, novel；qqqx\r\nlearned,,  take off \n" << QStringList{"fresh", "novel", "take off"} << 2;
        // Only separators: an empty list and a count of 0, not an error.
        QTest::newRow("nothing typed") << false << " ,\n" << QStringList{} << 0;
    }

    void candidates()
    {
        QFETCH(bool, fromBook);
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(int, excluded);
        FakeVocabService service;
        service.unknownWords.insert("qqqx");
        // The study record is what makes "learned" a word already planned.
        service.addRecord("learned", 2, "2027-01-01T00:00:00+08:00", false);
        service.today = {"today"};
        service.books.append({"b1", "四级", text});
        StudyEngine engine(service);
        // The source is chosen by the member sent: notepadId reads the stored book, input carries
        // the text itself.
        const J reply = engine.scoped("study.candidates", fromBook ? J::Object{{"notepadId", "b1"}} : J::Object{{"input", text}});
        QCOMPARE(spellings(reply["result"]["words"]), words);
        QCOMPARE(reply["result"]["excluded"], J(excluded));
        // The ids matter because study.addBatch takes ids, not spellings.
        for (const J &word : reply["result"]["words"].arrayValue())
            QCOMPARE(word["id"], J(FakeVocabService::vocabularyId(word["spelling"].text())));
    }

    // Five thousand words go in pieces of 1000, paced under the service's
    // ten-second limit instead of failing.
    void candidatesOfALargeBookStayWithinTheLimits()
    {
        FakeVocabService service;
        QStringList lines;
        // 5200 words are 200 more than the reply holds; those 200 are reported as excluded.
        for (int i = 0; i < 5200; ++i)
            lines.append(QStringLiteral("w%1").arg(i));
        service.books.append({"b1", "大词本", lines.join('\n')});
        StudyEngine engine(service);
        for (int i = 0; i < 2; ++i) // earlier traffic in the same ten seconds
            engine.scoped("study.todayPlan");
        const J reply = engine.scoped("study.candidates", {{"notepadId", "b1"}});
        QCOMPARE(reply["result"]["words"].arrayValue().size(), 5000);
        QCOMPARE(reply["result"]["excluded"], J(200));
        // 5000 words in pieces of 1000 make 5 queries. A sixth would mean that the surplus words
        // were looked up too, or that a piece was sent twice.
        QCOMPARE(service.count("POST /vocabulary/query"), 5);
    }

    void addBatch_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("allowance");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("added");

        // An allowance of -1 goes with rows in which every word not yet planned is taken.
        QTest::newRow("all in") << QStringList{"v-fresh", "v-novel"} << -1 << "已将 2 个新词加入 2026-12-17 的学习计划"
                                << QStringList{"v-fresh", "v-novel"};
        QTest::newRow("planned ones skipped") << QStringList{"v-fresh", "v-learned"} << -1
                                              << "已将 1 个新词加入 2026-12-17 的学习计划，1 个已在计划中" << QStringList{"v-fresh"};
        // The allowance of 2 stops the third word. The summary then names the words taken by
        // spelling, although the request gave ids.
        QTest::newRow("only some taken") << QStringList{"v-fresh", "v-novel", "v-rare"} << 2
                                         << "墨墨只加入了 2 / 3 个新词（单词上限不足或已添加过）：fresh、novel"
                                         << QStringList{"v-fresh", "v-novel"};
        QTest::newRow("all planned") << QStringList{"v-learned"} << -1 << "所选的 1 个单词都已在学习计划中" << QStringList{};
    }

    void addBatch()
    {
        QFETCH(QStringList, ids);
        QFETCH(int, allowance);
        QFETCH(QString, summary);
        QFETCH(QStringList, added);
        FakeVocabService service;
        service.addRecord("learned", 2, "2027-01-01T00:00:00+08:00", false);
        service.addAllowance = allowance;
        StudyEngine engine(service);
        const J result = engine.scoped("study.addBatch", {{"ids", J::strings(ids)}, {"day", "2026-12-17"}})["result"];
        QCOMPARE(result["summary"], J(summary));
        QCOMPARE(result["added"].texts(), added);
        // When every id is already planned, no add request may be sent; otherwise the whole batch
        // goes in a single one.
        QCOMPARE(service.count("POST /study/add_words"), added.isEmpty() ? 0 : 1);
    }

    void addBatchRefusesBadInput_data()
    {
        QTest::addColumn<QString>("params");
        QTest::newRow("no ids") << R"({"ids":[],"day":"2026-12-17"})";
        QTest::newRow("id that is a path") << R"({"ids":["../x"],"day":"2026-12-17"})";
        // The text has the shape of a date, but there is no month 13 and no day 40.
        QTest::newRow("not a date") << R"({"ids":["v-a"],"day":"2026-13-40"})";
        QString many = R"({"day":"2026-12-17","ids":[)";
        // Gives "v-0" to "v-1000"; the comma is left out before the first id so that the JSON
        // stays valid.
        for (int i = 0; i < 1001; ++i)
            many += QStringLiteral("%1\"v-%2\"").arg(i ? "," : "").arg(i);
        QTest::newRow("1001 ids") << many + "]}";
    }

    void addBatchRefusesBadInput()
    {
        QFETCH(QString, params);
        FakeVocabService service;
        StudyEngine engine(service);
        J::Object members = decodeOrNull(params.toUtf8().constData()).objectValue();
        QCOMPARE(engine.scoped("study.addBatch", members)["error"]["code"], J("invalid_params"));
        // The refusal must come before the service is asked to add anything.
        QCOMPARE(service.count("POST /study/add_words"), 0);
    }

    // The engine's cache folder: regular files count and go; a link to a
    // file outside is neither counted nor followed.
    void cacheStatsAndClear()
    {
        FakeVocabService service;
        StudyEngine engine(service);
        const QString cache = engine.services.paths.profile + "/cache";
        // Two files in different subfolders, 300 + 700 = 1000 bytes, so the count has to descend
        // into folders.
        writeFile(cache + "/online/a.json", 300);
        writeFile(cache + "/speech/b.wav", 700);
        QTemporaryDir outside;
        writeFile(outside.filePath("keep.txt"), 50);
        // Following this link would give 3 files and 1050 bytes; following the folder link as
        // well, 4 files and 1100 bytes.
        QVERIFY(QFile::link(outside.filePath("keep.txt"), cache + "/link.txt"));
        QVERIFY(QFile::link(outside.path(), cache + "/linked-folder"));

        const J stats = engine.call("cache.stats")["result"];
        QCOMPARE(stats["memoryCount"], J(2));
        QCOMPARE(stats["memoryBytes"], J(1000));
        QCOMPARE(stats["contextCount"], J(0));
        QVERIFY(engine.call("contextSentences.save", J(J::Object{{"word", "apple"}, {"sentence", "An apple a day."}}))
                    .contains(u"result"));
        const J saved = engine.call("cache.stats")["result"];
        QCOMPARE(saved["contextCount"], J(1));
        // Only more than zero is asked, since the test does not fix how many bytes a stored
        // sentence takes.
        QVERIFY(saved["contextBytes"].intValue() > 0);

        QVERIFY(engine.call("cache.clear").contains(u"result"));
        QCOMPARE(engine.call("cache.stats")["result"]["memoryCount"], J(0));
        // Clearing may remove the links but not what they point to, and the cache folder itself
        // must remain.
        QVERIFY(QFile::exists(outside.filePath("keep.txt")));
        QVERIFY(QDir(cache).exists());
    }
};

// Runs on a QCoreApplication, without a display. The .moc file is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TodayTest)
#include "tst_core_today.moc"
