// Reading today's plan and the dashboard's figures: pure rules over JSON
// plans and history records.

#include "study/today/dashboardfigures.h"
#include "study/today/todayplan.h"

#include <QTest>

namespace {

// Text that does not decode becomes a marker string rather than null, because null is itself a
// case here, the one for no plan. A typing error in a fixture therefore cannot pass as that case.
J plan(const char *json)
{
    return J::decode(QByteArray(json)).value_or(J(QStringLiteral("<bad fixture>")));
}

SearchRecord record(const QString &word, const QDateTime &date, qint64 count)
{
    return SearchRecord{word, date, count};
}

} // namespace

// Fixtures are either JSON text or search records, and the current date or time is passed in where
// a rule needs it, so results do not depend on the day the tests run.
class TestTodayPlan : public QObject
{
    Q_OBJECT

private slots:
    // One plan per row feeds three functions. The summary joins its parts in a fixed order: day,
    // finished over target, new, reviews, the gap in new words, then any note on the reading
    // limit. Progress stays between 0 and 1.
    void summary_data()
    {
        QTest::addColumn<J>("plan");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("hint");

        QTest::newRow("no plan") << J() << "今日学习进度待获取" << 0.0 << "";
        // A value that is not null but no object either still gets the full sentence, with an
        // empty day and zero counts, instead of the text for no plan.
        QTest::newRow("not an object") << J("odd") << " · 已完成 0/0 · 待新学 0 · 待复习 0 · 最多读取 5000 条" << 0.0 << "";
        // Finished items are left out, so one of the two new ones counts. An item without isNew
        // counts as a review, which makes two. Progress is 5 / 20 = 0.25.
        QTest::newRow("plain")
            << plan(R"({"day":"2026-12-17","target":20,"finished":5,"newWordsNeeded":3,"items":[{"isNew":true},{"isNew":true,"isFinished":true},{"isNew":false},{}]})")
            << "2026-12-17 · 已完成 5/20 · 待新学 1 · 待复习 2 · 还需加入 3 词" << 0.25 << "";
        // The sync note takes the place of the number of words still needed. With a target of 0
        // and 3 finished, progress is full and no division by zero may show.
        QTest::newRow("needs sync") << plan(R"({"day":"d","needsSync":true,"newWordsNeeded":null,"target":0,"finished":3})")
                                    << "d · 已完成 3/0 · 待新学 0 · 待复习 0 · 新词缺口待同步" << 1.0 << "";
        // The exact total of 7000 replaces the 2 reviews found in the list, and the closing note
        // says how many are listed. The finished count of -2 is printed as it stands, while
        // progress stops at 0.
        QTest::newRow("reviews cut, total known")
            << plan(R"({"day":"d","target":10,"finished":-2,"newWordsNeeded":4,"isTruncated":true,"reviewTruncated":true,"pendingReviewTotal":7000,"effectivePendingReviewCount":7000,"hasExactReviewCount":true,"items":[{"isNew":false},{"isNew":false}]})")
            << "d · 已完成 -2/10 · 待新学 0 · 待复习 7000 · 还需加入 4 词 · 列表展示 2 词" << 0.0
            << "已统计全部 7000 个待复习词（因墨墨同时间接口限制，列表展示其中 2 词），可正常搜索或加入新学";
        // Without an exact count the 99 is ignored: the single listed review is shown with a plus
        // sign, meaning at least that many.
        QTest::newRow("reviews cut, not exact")
            << plan(R"({"day":"d","newWordsNeeded":4,"isTruncated":true,"reviewTruncated":true,"hasExactReviewCount":false,"effectivePendingReviewCount":99,"items":[{"isNew":false}]})")
            << "d · 已完成 0/0 · 待新学 0 · 待复习 1+ · 还需加入 4 词 · 最多读取 5000 条" << 0.0
            << "当前待复习超过 5000 词（已分页读取 5 页），可正常搜索或加入新学";
        // Only the new words carry the plus sign, as only their list was cut. A needed count of 0
        // is still worded, unlike the null in the sync row.
        QTest::newRow("new words cut")
            << plan(R"({"day":"d","newWordsNeeded":0,"isTruncated":true,"newTruncated":true,"items":[{"isNew":true}]})")
            << "d · 已完成 0/0 · 待新学 1+ · 待复习 0 · 还需加入 0 词 · 最多读取 5000 条" << 0.0
            << "当前待新学超过 1000 词（墨墨接口单类最多返回 1000 条），可正常搜索或加入新学";
        // isTruncated is absent, so either list flag is enough by itself to bring up the plus sign
        // and the limit note.
        QTest::newRow("both cut") << plan(R"({"reviewTruncated":true,"newTruncated":true})")
                                  << " · 已完成 0/0 · 待新学 0+ · 待复习 0+ · 最多读取 5000 条" << 0.0
                                  << "当前待新学与待复习超过单次分页上限（待复习最多分页读取 5 页共 5000 条），可正常搜索或加入新学";
        // The general flag adds the limit note but no plus sign and no hint, since it does not say
        // which list was cut. 9 of 1 is held at full progress.
        QTest::newRow("cut with neither list flag") << plan(R"({"isTruncated":true,"target":1,"finished":9})")
                                                    << " · 已完成 9/1 · 待新学 0 · 待复习 0 · 最多读取 5000 条" << 1.0 << "";
    }

    // The fetched plan hides the helper function of the same name within this slot. QCOMPARE
    // allows doubles a relative tolerance, which vanishes at zero, so rows expecting 0.0 need
    // exactly zero.
    void summary()
    {
        QFETCH(J, plan);
        QFETCH(QString, summary);
        QFETCH(double, progress);
        QFETCH(QString, hint);
        QCOMPARE(TodayPlan::summary(plan), summary);
        QCOMPARE(TodayPlan::studyProgress(plan), progress);
        QCOMPARE(TodayPlan::truncationStatusHint(plan), hint);
    }

    // Filter 0 lists everything, 1 the new words and 2 the reviews. The finished word "done"
    // appears in no row, and the order of the plan is kept.
    void dueItems_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << 0 << "" << QStringList{"apple", "Bridge", "candid"};
        QTest::newRow("new") << 1 << "" << QStringList{"apple"};
        QTest::newRow("reviews (isNew missing counts)") << 2 << "" << QStringList{"Bridge", "candid"};
        QTest::newRow("spaces only") << 0 << "   " << QStringList{"apple", "Bridge", "candid"};
        QTest::newRow("by word, any case") << 0 << "BRI" << QStringList{"Bridge"};
        QTest::newRow("by meaning") << 0 << "坦率" << QStringList{"candid"};
        QTest::newRow("by online meaning") << 0 << "桥" << QStringList{"Bridge"};
    }

    void dueItems()
    {
        QFETCH(int, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        // "done" is both new and finished, so it would show up under filters 0 and 1 if finished
        // items were not removed. "candid" has no isNew and must count as a review.
        const J today = plan(R"({"items":[{"spelling":"apple","isNew":true},{"spelling":"done","isFinished":true,"isNew":true},
                                          {"spelling":"Bridge","isNew":false},{"spelling":"candid"}]})");
        TodayPlan::Meanings meanings;
        // The keys are lower case while the plan says "Bridge", so the lookup has to ignore case.
        // The empty local meaning must not stop the search from reaching the online one.
        meanings.local = {{"candid", "adj. 坦率的"}, {"bridge", ""}};
        meanings.online = {{"bridge", "n. 桥"}};
        QStringList words;
        for (const J &item : TodayPlan::dueItems(today, filter, search, meanings))
            words.append(item["spelling"].text());
        QCOMPARE(words, shown);
    }

    void randomCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count"); // 0: refused
        // Both neighbours of the range 1 to 1000 are here, and a number too long for 64 bits,
        // which must be refused and not wrap round into the range. The text doubles as the row's
        // name.
        for (const char *refused : {"0", "1001", "1.5", "abc", "", "-3", "99999999999999999999"})
            QTest::newRow(refused) << QString(refused) << 0;
        QTest::newRow("padded") << " 25 " << 25;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("1000") << "1000" << 1000;
    }

    void randomCount()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        // 0 can stand for a refusal because "0" is itself refused, so no accepted text yields it.
        QCOMPARE(TodayPlan::randomCount(text).value_or(0), count);
    }

    // The suggestion is the number of words still needed, cut to a whole number and capped at
    // 1000: 2500 gives 1000 and 30.9 gives 30. Zero, negative, null and text values give no
    // suggestion.
    void suggestedCount_data()
    {
        QTest::addColumn<J>("plan");
        QTest::addColumn<int>("count"); // 0: none
        QTest::newRow("2500") << plan(R"({"newWordsNeeded":2500})") << 1000;
        QTest::newRow("30") << plan(R"({"newWordsNeeded":30.9})") << 30;
        QTest::newRow("0") << plan(R"({"newWordsNeeded":0})") << 0;
        QTest::newRow("negative") << plan(R"({"newWordsNeeded":-4})") << 0;
        QTest::newRow("null") << plan(R"({"newWordsNeeded":null})") << 0;
        QTest::newRow("text") << plan(R"({"newWordsNeeded":"12"})") << 0;
    }

    void suggestedCount()
    {
        QFETCH(J, plan);
        QFETCH(int, count);
        QCOMPARE(TodayPlan::suggestedRandomCount(plan).value_or(0), count);
    }

    void submissionDay()
    {
        // 16:30 UTC is 00:30 on the 18th at UTC+8, so the two calendars disagree on the date and
        // the test can tell which one is used.
        const QDateTime late = QDateTime(QDate(2026, 12, 17), QTime(16, 30), Qt::UTC);
        QCOMPARE(TodayPlan::submissionDay(J(), late), QStringLiteral("2026-12-18"));
        QCOMPARE(TodayPlan::submissionDay(plan(R"({"day":""})"), late), QStringLiteral("2026-12-18"));
        // The plan's own day wins although the clock, read at UTC+8, has already reached the 18th.
        QCOMPARE(TodayPlan::submissionDay(plan(R"({"day":"2026-12-17"})"), late), QStringLiteral("2026-12-17"));
    }

    void dashboardCounts()
    {
        const QDate today(2026, 12, 17);
        // Noon keeps each record well inside its calendar day when whole days are subtracted.
        const QDateTime noon(today, QTime(12, 0));
        const QList<SearchRecord> history{
            record("ten", noon, 10),
            record("old", noon.addDays(-8), 4),
            record("two", noon.addDays(-1), 2),
            record("once", noon.addDays(-6), 1),
        };
        // Seven days, oldest first, from the 11th to the 17th. Each record adds 1 to its day
        // whatever its count, so "ten" gives 1 and not 10. "old" falls on the 9th, before the
        // window, and is dropped.
        QCOMPARE(DashboardFigures::dailyCounts(history, today), (QList<qint64>{1, 0, 0, 0, 0, 1, 1}));
        // Here the counts themselves are added and age plays no part: 10 + 4 + 2 + 1 = 17.
        QCOMPARE(DashboardFigures::totalLookups(history), 17);
        QCOMPARE(DashboardFigures::repeatedCount(history), 2);
        QCOMPARE(DashboardFigures::days(today).first(), QDate(2026, 12, 11));
        QCOMPARE(DashboardFigures::dayLabel(QDate(2026, 12, 11), false), QStringLiteral("12/11"));
        QCOMPARE(DashboardFigures::dayLabel(today, true), QStringLiteral("今天"));
    }

    void topRepeated()
    {
        const QDateTime base(QDate(2026, 12, 17), QTime(8, 0));
        QList<SearchRecord> history;
        // w0 to w2 get a count of 5 and w3 to w6 a count of 2, each a minute later than the one
        // before. Appending in rising time order means that input order alone cannot give the
        // expected result.
        for (int i = 0; i < 7; ++i)
            history.append(record(QStringLiteral("w%1").arg(i), base.addSecs(i * 60), i < 3 ? 5 : 2));
        history.append(record("single", base, 1));
        QStringList words;
        for (const SearchRecord &top : DashboardFigures::topRepeated(history))
            words.append(top.word);
        // Higher counts come first and, among equals, the latest. The list ends after five, so w4
        // and w3 are missing although they tie with w5.
        QCOMPARE(words, (QStringList{"w2", "w1", "w0", "w6", "w5"}));
    }

    // A bar is 74 times its share of the largest count, so 50 of 100 gives 37. A count of 0 gets a
    // stub of 4, and 1 of 100, which would be 0.74, is raised to 12.
    void bars_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("largest");
        QTest::addColumn<double>("height");
        // Both are 0, so the share must not be computed by dividing. The casts are needed in all
        // rows because a plain int does not match the qint64 columns.
        QTest::newRow("none") << qint64(0) << qint64(0) << 4.0;
        QTest::newRow("equal") << qint64(1) << qint64(1) << 74.0;
        QTest::newRow("small raised") << qint64(1) << qint64(100) << 12.0;
        QTest::newRow("largest") << qint64(100) << qint64(100) << 74.0;
        QTest::newRow("half") << qint64(50) << qint64(100) << 37.0;
    }

    void bars()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, largest);
        QFETCH(double, height);
        QCOMPARE(DashboardFigures::barHeight(count, largest), height);
    }

    void countdown_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<qint64>("days");
        QTest::newRow("tomorrow") << 1 << qint64(1);
        QTest::newRow("today") << 0 << qint64(0);
        QTest::newRow("past") << -5 << qint64(0);
        QTest::newRow("in a month") << 30 << qint64(30);
    }

    void countdown()
    {
        QFETCH(int, offset);
        QFETCH(qint64, days);
        const QDate today(2026, 12, 17);
        // Days are counted between dates, not in hours. Tomorrow at 23:30 is 47.5 hours from the
        // start of today and must still be 1, and a past exam stays at 0.
        QCOMPARE(DashboardFigures::daysLeft(today, QDateTime(today.addDays(offset), QTime(23, 30))), days);
        // The name is trimmed first, so blanks alone count as no name and give the general word.
        QCOMPARE(DashboardFigures::examName("   "), QStringLiteral("考试"));
        QCOMPARE(DashboardFigures::examName(" 六级 "), QStringLiteral("六级"));
    }
};

// These rules need no window, so a core application suffices.
QTEST_GUILESS_MAIN(TestTodayPlan)
#include "tst_todayplan.moc"
