// Today's study, the learning dashboard and the local data in the shipped
// application: a signed-in account opens today's plan, reads a word book,
// picks its new words and adds them; the dashboard shows the seeded
// history; the data page clears the caches and their sizes drop.

#include "appdriver.h"

#include "../core/fakevocabservice.h"
#include "base/records.h"

#include <QFile>
#include <QtTest>

namespace {

// Creates the missing parent folders first, since opening a QFile for writing does not make them.
// The content is plain filler: only the byte count matters to the callers. A file that cannot be
// opened is passed over silently here, so the test notices it only through the sizes shown later.
void writeFile(const QString &path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, 'x'));
}

// Three different words with 6, 3 and 1 lookups, 10 in all, the newest now and the oldest two days
// back. The dashboard test expects exactly these sums, so a changed count or date here changes the
// texts it looks for.
void seedHistory(const QDir &profile)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    J::Array records;
    for (const SearchRecord &record : {SearchRecord{"abandon", now, 6}, SearchRecord{"benign", now.addSecs(-60), 3},
                                       SearchRecord{"candid", now.addDays(-2), 1}})
        records.append(record.toJson());
    QFile file(profile.filePath("history.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(J(records).encode().value_or(QByteArray()));
}

} // namespace

// Each slot builds its own AppDriver from its own options and seeds what it needs, so no slot
// relies on another having run before it.
class TodayEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickNewWordsAndAddThem()
    {
        AppDriver::Options options;
        options.signedIn = true;
        AppDriver app(options);
        // The service is filled before start(), so the application's first requests already meet
        // this data.
        FakeVocabService &service = *app.service();
        service.today = {"apple", "bridge"};
        // "bridge" is in today's list and also marked for review, which leaves "apple" as the one
        // new word: 2 - 1 gives the 1 and 1 of the summary.
        service.reviewWords = {"bridge"};
        // The book's words are separated by line breaks. "apple" is already in today's plan, so
        // only two of the three can be picked, and adding them takes the new words from 1 to 3.
        service.books.append({"b1", "四级核心", "novel\nfresh\napple"});
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        // Signed in once the engine has listed the account's word books.
        QVERIFY(app.waitUntil([&] { return service.count("GET /notepads") > 0; }, 20000));

        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("今日学习")));
        const AccessibleObject summary = app.findText(QStringLiteral("待新学 1 · 待复习 1"), 20000);
        // The routes are collected before the summary is checked, so that a failure can print
        // which requests reached the service.
        QStringList routes;
        for (const auto &request : service.requests)
            routes.append(QString::fromLatin1(request.method) + u' ' + request.path);
        QVERIFY2(summary, qPrintable(routes.join(QStringLiteral(" | ")) + app.log().right(600)));
        QVERIFY(app.click(QStringLiteral(""), QStringLiteral("加入新学")));
        // Each look lasts only 100 ms, and the outer wait repeats it until the button is enabled
        // or 15 s have passed.
        QVERIFY(app.waitUntil([&] { return app.find(QStringLiteral("push button"), QStringLiteral("读取词本"), 100).isEnabled(); }, 15000));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("读取词本")));
        QVERIFY2(app.findText(QStringLiteral("词本中有 2 个可选新词"), 20000), qPrintable(app.dump()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("全选当前结果")));
        QVERIFY(app.findText(QStringLiteral("已选 2 词"), 5000));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("确认添加")));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("添加")), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("个新词加入"), 20000), qPrintable(app.dump()));
        // Both words must travel in a single request; a count of 2 would mean one per word or a
        // repeated submission.
        QCOMPARE(service.count("POST /study/add_words"), 1);
        QVERIFY(service.records.contains("novel"));
        QVERIFY(service.records.contains("fresh"));
        // The refreshed plan holds the two new words.
        QVERIFY2(app.findText(QStringLiteral("待新学 3"), 20000), qPrintable(app.dump()));
    }

    void dashboardShowsTheHistory()
    {
        AppDriver::Options options;
        options.seedProfile = seedHistory;
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("学习统计")));
        // Counts the seeded words of the last week, not their 10 lookups.
        QVERIFY2(app.findText(QStringLiteral("近 7 天查词：3"), 15000), qPrintable(app.dump()));
        QVERIFY(app.findText(QStringLiteral("累计查词：10，共 3 个不同词"), 5000));
        QVERIFY(app.find(QStringLiteral("push button"), QStringLiteral("abandon · 6 次"), 5000));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("abandon · 6 次")));
        QVERIFY2(app.findText(QStringLiteral("放弃"), 15000), qPrintable(app.dump()));
    }

    void clearingTheCachesDropsTheirSizes()
    {
        AppDriver::Options options;
        options.seedProfile = [](const QDir &profile) {
            seedHistory(profile);
            writeFile(profile.filePath("cache/online/a.json"), 3000);
            // 2 * 1024 * 1024 bytes must read as "2.00 MB" on the page, which therefore counts a
            // megabyte as 1024 * 1024.
            writeFile(profile.filePath("updates/Quivera-9.9.9.tar.gz"), 2 * 1024 * 1024);
            writeFile(profile.filePath("flashcards-default.json"), 700);
        };
        AppDriver app(options);
        QVERIFY2(app.start(), qPrintable(app.lastError()));
        app.keys(QStringLiteral("ctrl+comma"));
        QVERIFY2(app.click(QStringLiteral(""), QStringLiteral("数据与缓存"), 15000), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("当前有 3 类数据可清理"), 15000), qPrintable(app.dump()));
        QVERIFY(app.findText(QStringLiteral("1 项缓存 · 2.00 MB"), 5000));
        QVERIFY(app.click(QStringLiteral("push button"), QStringLiteral("一键清除全部")));
        QVERIFY2(app.click(QStringLiteral("push button"), QStringLiteral("全部清除")), qPrintable(app.dump()));
        QVERIFY2(app.findText(QStringLiteral("已清除全部 3 类本机缓存与记录"), 15000), qPrintable(app.dump() + app.log()));
        QVERIFY(app.findText(QStringLiteral("当前没有可清理的缓存"), 15000));
        // The page's texts alone could change while the data stays, so the files themselves are
        // looked for on disk.
        QVERIFY(!QFile::exists(app.profile().filePath("updates/Quivera-9.9.9.tar.gz")));
        QVERIFY(!QFile::exists(app.profile().filePath("cache/online/a.json")));
        QVERIFY(!QFile::exists(app.profile().filePath("flashcards-default.json")));
    }
};

// No GUI application object is needed in the test process, because the windows belong to the
// application it drives.
QTEST_GUILESS_MAIN(TodayEndToEndTest)
#include "tst_e2e_today.moc"
