// The screens offscreen, driven by their controls: the today's-study sheet
// from opening to an addition, the learning dashboard's figures and word
// buttons, and the data-and-cache settings page.

#include "modelharness.h"

#include "base/preferences.h"
#include "settings/cachesettings.h"
#include "study/today/learningdashboardview.h"
#include "study/today/todaystudy.h"
#include "study/today/todaystudyview.h"
#include "study/today/wordlist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// Searches the descendants of root, not root itself, and returns the first of type T with that
// exact accessible name, or null. Tests use the null result to show that something is absent.
template<typename T = QWidget>
T *named(QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>()) {
        // isVisibleTo ignores whether root itself is on screen, but skips widgets hidden by
        // themselves or by a parent below root, such as those on a page not currently shown.
        if (widget->accessibleName() == name && widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}

// A failed QVERIFY2 returns from this helper only, so the calling test records the failure and
// still runs its next line.
void click(QWidget *root, const QString &name)
{
    auto *button = named<QAbstractButton>(root, name);
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isEnabled(), qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Each id is the spelling with a "v-" prefix, so "novel" becomes id "v-novel"; the addition test
// looks for these ids in the request sent.
J words(const QStringList &spellings)
{
    J::Array list;
    for (const QString &spelling : spellings)
        list.append(J(J::Object{{"id", "v-" + spelling}, {"spelling", spelling}}));
    return J(std::move(list));
}

// Answers the sheet's requests on a later turn, by method.
TodayStudy::Request answering(QHash<QString, J> answers, QStringList *sent)
{
    // The answers are copied into the closure, but sent is a bare pointer, so the list must
    // outlive the requester.
    return [answers, sent](const QString &method, J::Object params, quint64,
                           std::function<void(const J &, const std::optional<CoreFailure> &)> reply, CancelToken) {
        // Each entry is the method, a space and the encoded params, so tests can match the method
        // with startsWith and the arguments with contains.
        sent->append(method + u' ' + QString::fromUtf8(J(params).encode().value_or("")));
        // A method without an entry gets a default J as a successful result, not a failure.
        const J result = answers.value(method);
        // The zero timer fires from the event loop, so a test has to wait with qWaitFor before it
        // reads what a reply changed.
        QTimer::singleShot(0, [reply, result] { reply(result, std::nullopt); });
    };
}

SearchRecord record(const QString &word, qint64 count, int daysAgo = 0)
{
    return SearchRecord{word, QDateTime::currentDateTime().addDays(-daysAgo), count};
}

} // namespace

// Each test builds its own harness and model before its view; locals are destroyed in reverse
// order, so the view goes before the model it was given.
class TestTodayViews : public QObject
{
    Q_OBJECT

private slots:
    // Opening shows the plan; the selection page reads a book, selects all
    // shown and adds them after the confirmation.
    void todaySheetFromOpeningToAddition()
    {
        ModelHarness h;
        AppModel &model = h.create();
        model.setLoggedIn(true);
        model.setSheet(AppSheet::todayPlan);
        // Apple is the one new item and bridge the one review, which gives the two counts of 1 in
        // the summary; target 4 and finished 1 give "1/4".
        const J plan = J::Object{{"day", "2026-12-17"}, {"target", 4}, {"finished", 1}, {"newWordsNeeded", 2},
                                 {"items", J::Array{J::Object{{"id", "v-apple"}, {"spelling", "apple"}, {"isNew", true}, {"kind", "新学"}},
                                                    J::Object{{"id", "v-bridge"}, {"spelling", "bridge"}, {"kind", "复习"}}}}};
        QStringList sent;
        TodayStudyView view(model, 900);
        view.study().requester = answering(
            {{"study.todayPlan", plan},
             {"notepads.list", J::Array{J::Object{{"id", "b1"}, {"title", "四级"}}}},
             {"dictionary.batch", J::Array{J::Object{{"word", "apple"}, {"meaning", "n. 苹果"}}}},
             {"study.candidates", J::Object{{"words", words({"novel", "fresh"})}}},
             {"study.addBatch", J::Object{{"summary", "已将 2 个新词加入 2026-12-17 的学习计划"}}}},
            &sent);
        QStringList asked;
        // Takes the place of the confirmation and accepts, keeping the title and message for the
        // check further down.
        view.askAdd = [&asked](const QString &title, const QString &message) {
            asked = {title, message};
            return true;
        };
        view.show();
        // Both halves matter: not being busy could also be true before loading starts, while a
        // non-null plan shows that the reply has arrived.
        QVERIFY(QTest::qWaitFor([&] { return !view.study().busy && !view.study().plan.isNull(); }));
        QCOMPARE(view.findChild<QLabel *>("todaySummary")->text(),
                 QStringLiteral("2026-12-17 · 已完成 1/4 · 待新学 1 · 待复习 1 · 还需加入 2 词"));
        auto *due = named<WordListView>(&view, "待学词汇列表");
        QCOMPARE(due->model()->rowCount(), 2);
        // The plan's items carry no meaning, so "n. 苹果" here comes from the dictionary.batch
        // answer, joined to the spelling and the kind.
        QCOMPARE(due->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("apple，n. 苹果，新学"));

        click(&view, "待复习");
        QCOMPARE(due->model()->rowCount(), 1);
        click(&view, "加入新学");
        QVERIFY(named(&view, "选择云词本"));
        // The field starts at the plan's newWordsNeeded, which is 2.
        QCOMPARE(named<QLineEdit>(&view, "随机选词数量")->text(), QStringLiteral("2"));
        click(&view, "读取词本");
        QVERIFY(QTest::qWaitFor([&] { return view.study().candidates.size() == 2 && !view.study().busy; }));
        click(&view, "全选当前结果");
        QCOMPARE(view.study().selected.size(), 2);
        click(&view, "确认添加");
        // Adding ends with a fresh plan request. The one sent on opening cannot satisfy this,
        // because later requests have followed it in the list.
        QVERIFY(QTest::qWaitFor([&] { return sent.last().startsWith("study.todayPlan") && !view.study().busy; }));
        QCOMPARE(asked, (QStringList{TodayStudyView::confirmTitle(), TodayStudyView::confirmMessage(2)}));
        QCOMPARE(view.findChild<QLabel *>("todayStatus")->text(), QStringLiteral("已将 2 个新词加入 2026-12-17 的学习计划"));
        // The candidates arrived as novel, fresh, but the ids are sent in sorted order, together
        // with the plan's day.
        QVERIFY(std::any_of(sent.cbegin(), sent.cend(), [](const QString &line) {
            return line.startsWith("study.addBatch") && line.contains(R"(["v-fresh","v-novel"])") && line.contains("2026-12-17");
        }));
    }

    // Covered meanings open one by one on a click and close again.
    void concealedMeanings()
    {
        ModelHarness h;
        AppModel &model = h.create();
        model.setLoggedIn(true);
        QStringList sent;
        TodayStudyView view(model, 900);
        view.study().requester = answering(
            {{"study.todayPlan", J::Object{{"items", J::Array{J::Object{{"id", "v-apple"}, {"spelling", "apple"}}}}}},
             {"notepads.list", J::Array{}},
             {"dictionary.batch", J::Array{J::Object{{"word", "apple"}, {"meaning", "n. 苹果"}}}}},
            &sent);
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return !view.study().busy && !view.study().plan.isNull(); }));
        named<QAbstractButton>(&view, "遮住释义")->click();
        auto *due = named<WordListView>(&view, "待学词汇列表");
        const QModelIndex first = due->model()->index(0, 0);
        // The accessible text hides the meaning too, so a screen reader does not give away a
        // covered word.
        QCOMPARE(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("apple，点击查看释义"));
        const QRect row = due->visualRect(first);
        // A point 40 pixels past the word column falls on the meaning, the part of the row that
        // reacts to the click.
        const QPoint meaning(row.left() + WordListView::wordColumn + 40, row.center().y());
        // Item views take mouse events on their viewport, and visualRect gives its coordinates
        // there.
        QTest::mouseClick(due->viewport(), Qt::LeftButton, {}, meaning);
        QCOMPARE(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("apple，n. 苹果"));
        QTest::mouseClick(due->viewport(), Qt::LeftButton, {}, meaning);
        QCOMPARE(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("apple，点击查看释义"));
    }

    // The model's sheet shows whether closing went through: it stays todayPlan while writing is
    // set and is empty once a close is accepted.
    void closeIsRefusedWhileWriting()
    {
        ModelHarness h;
        AppModel &model = h.create();
        model.setSheet(AppSheet::todayPlan);
        TodayStudyView view(model, std::nullopt);
        QCOMPARE(view.height(), 760);
        view.study().writing = true;
        view.close();
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::todayPlan));
        view.study().writing = false;
        view.close();
        QCOMPARE(model.sheet(), std::nullopt);
    }

    void dashboardFigures()
    {
        ModelHarness h;
        AppModel &model = h.create();
        // Within 7 days fall ten, two and once, hence 3; the counts 10 + 2 + 4 + 1 make 17 over
        // four words; ten and old reach 3 lookups, hence 2; ten and once are today's 2.
        model.setHistory({record("ten", 10), record("two", 2, 1), record("old", 4, 8), record("once", 1)});
        model.setStubbornTotal(57);
        model.preferences().setShowCountdown(true);
        // A name of blanks counts as none, so the card falls back to "考试".
        model.preferences().setExamName("  ");
        model.preferences().setExamDate(QDateTime::currentDateTime().addDays(1));
        model.setSheet(AppSheet::dashboard);
        LearningDashboardView view(model);
        view.show();
        QVERIFY(named(&view, "近 7 天查词：3，查过的词"));
        QVERIFY(named(&view, "累计查词：17，共 4 个不同词"));
        QVERIFY(named(&view, "反复查词：2，查询 ≥ 3 次"));
        QVERIFY(named(&view, "卡片已掌握：0，顽固词共 57"));
        QVERIFY(named(&view, "目标考试：考试，还剩 1 天"));
        QWidget *chart = named(&view, "近 7 天查词趋势图");
        QVERIFY(chart->accessibleDescription().endsWith("今天 2 个词"));
        QVERIFY(named(&view, "ten · 10 次"));
        // The word buttons start at 2 lookups, so a word looked up once has none.
        QVERIFY(!named(&view, "once · 1 次"));

        // The open view follows the preference without being rebuilt.
        model.preferences().setShowCountdown(false);
        QVERIFY(!named(&view, "目标考试：考试，还剩 1 天"));
        // Choosing a word also closes the dashboard sheet.
        click(&view, "two · 2 次");
        QCOMPARE(model.sheet(), std::nullopt);
    }

    void dashboardWithoutHistory()
    {
        ModelHarness h;
        AppModel &model = h.create();
        LearningDashboardView view(model);
        view.show();
        QVERIFY(named(&view, "近 7 天查词：0，查过的词"));
        // With no stubborn total set, the caption names the source of the figure instead of a
        // total.
        QVERIFY(named(&view, "卡片已掌握：0，来自卡片自测"));
        bool emptyText = false;
        for (QLabel *label : view.findChildren<QLabel *>())
            emptyText |= label->isVisibleTo(&view) && label->text() == QStringLiteral("暂无重复查询 2 次以上的单词，继续查词积累吧！");
        QVERIFY(emptyText);
    }

    // The page measures on opening, asks before clearing, and reports.
    void cachePage()
    {
        ModelHarness h;
        // The 2048 bytes are what the page shows as "2.0 KB".
        h.script("cache.stats", J::Object{{"result", J::Object{{"memoryCount", 2}, {"memoryBytes", 2048}}}});
        AppModel &model = h.ready();
        model.setHistory({record("apple", 2)});
        QStringList reports;
        CacheSettings page(model, [&reports](const QString &text) { reports.append(text); });
        QStringList asked;
        bool answer = false;
        // Captures answer by reference, so the test can refuse first and accept later with the
        // same callback.
        page.ask = [&](const QString &title, const QString &message, const QString &action) {
            asked = {title, message, action};
            return answer;
        };
        page.show();
        QVERIFY(QTest::qWaitFor([&] { return page.items().size() == 7; }));
        QVERIFY(named(&page, "1 条记录"));
        QVERIFY(named(&page, "2 项缓存 · 2.0 KB"));
        QVERIFY(!named<QAbstractButton>(&page, "清除我的例句（本机缓存）")->isEnabled());

        click(&page, "一键清除全部");
        // Only the two categories that hold something are listed, the one history record and the
        // two cached entries.
        QCOMPARE(asked, (QStringList{"清除全部缓存",
                                     "将一并清除以下 2 类本机缓存与记录：\n查词历史与次数、网络与临时缓存\n\n不会退出墨墨账号，也不会删除本地助记或云端词本。",
                                     "全部清除"}));
        // A refusal must leave the history whole and report nothing.
        QVERIFY(reports.isEmpty());
        QCOMPARE(model.history().size(), 1);

        answer = true;
        click(&page, "清除查词历史与次数");
        QCOMPARE(asked.first(), QStringLiteral("清除查词历史与次数"));
        QVERIFY(QTest::qWaitFor([&] { return !page.busy() && !reports.isEmpty(); }));
        QCOMPARE(reports, QStringList{"已清除查词历史与次数。"});
        // The row's figure may be measured again after the report is made, so it gets its own
        // wait.
        QVERIFY(QTest::qWaitFor([&] { return named(&page, "暂无记录") != nullptr; }));

        click(&page, "刷新统计");
        QVERIFY(QTest::qWaitFor([&] { return reports.size() == 2; }));
        QCOMPARE(reports.last(), QStringLiteral("已刷新缓存统计。"));
    }
};

// QTEST_MAIN supplies the QApplication that widgets need and runs the private slots; the moc
// include below is required because the Q_OBJECT class lives in a source file.
QTEST_MAIN(TestTodayViews)
#include "tst_todayviews.moc"
