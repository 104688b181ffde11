// Notices and the update announcement as the delegate shows them: one
// notice at a time, the newer one after, the action only on the first
// button; the announcement only when nothing is in the way, once, with its
// first button doing what it says.

#include "shelltestkit.h"

#include "app/quiverawindow.h"
#include "base/preferences.h"

#include <QTest>

// Drives the application delegate through a test shell whose presenter records what it is asked to
// show. Each test launches its own Shell, changes the model or the update service, reads the
// presenter's lists, and answers an entry by calling its finished callback with a button index.
// Notices appear on a later turn of the event loop, so tests wait for them; the announcement
// appears within the call that prompts it, so it is checked at once. The declaration here lets an
// optional string be a column of test data.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestNotices : public QObject
{
    Q_OBJECT

private:
    // Builds a notice whose message follows from its title, so 第一条 gets 第一条的说明. Leaving out
    // confirm gives the alert a single button, and leaving out the action means that closing it
    // runs nothing.
    static Notice notice(const QString &title, std::optional<QString> confirm = std::nullopt,
                         std::function<void()> action = nullptr)
    {
        return {.title = title,
                .message = title + QStringLiteral("的说明"),
                .confirm = confirm,
                .destructive = false,
                .action = action};
    }

private slots:
    void shownOnALaterTurn()
    {
        Shell shell;
        QVERIFY(shell.launch());
        shell.model->setNotice(notice(QStringLiteral("操作未完成")));
        // Not while the code that posted it still runs.
        QCOMPARE(shell.presenter->notices.size(), 0);
        QTRY_COMPARE(shell.presenter->notices.size(), 1);
        QCOMPARE(shell.presenter->notices[0].host, shell.delegate->window());
        QCOMPARE(shell.presenter->notices[0].alert.buttons, QStringList{"知道了"});
    }

    void oneAtATime()
    {
        Shell shell;
        QVERIFY(shell.launch());
        AppModel &model = *shell.model;
        model.setNotice(notice(QStringLiteral("第一条")));
        QTRY_COMPARE(shell.presenter->notices.size(), 1);
        model.setNotice(notice(QStringLiteral("第二条")));
        // The model already holds the second notice while the first is still on screen, so the two
        // differ for a while.
        const QUuid second = model.notice()->id;
        // Turns the event loop before counting; without it the count would still be 1 even if a
        // second alert had been queued.
        QTest::qWait(20);
        QCOMPARE(shell.presenter->notices.size(), 1);

        // Closing the first leaves the second in the model, and shows it.
        shell.presenter->notices[0].finished(0);
        QTRY_COMPARE(shell.presenter->notices.size(), 2);
        QCOMPARE(shell.presenter->notices[1].alert.title, QStringLiteral("第二条"));
        QVERIFY(model.notice());
        // Closing an alert may clear only the notice it was showing. If it cleared whatever the
        // model holds, the second would be lost before anyone saw it.
        QCOMPARE(model.notice()->id, second);

        shell.presenter->notices[1].finished(0);
        QTRY_VERIFY(!model.notice());
        QTest::qWait(20);
        // Entries stay in the presenter's list after they are closed, so the count is the number
        // of alerts ever shown.
        QCOMPARE(shell.presenter->notices.size(), 2);
    }

    void actionOnlyOnTheFirstButton_data()
    {
        QTest::addColumn<std::optional<QString>>("confirm");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("runs");
        const std::optional<QString> go = QStringLiteral("前往系统设置");
        QTest::newRow("confirm") << go << 0 << true;
        QTest::newRow("cancel") << go << 1 << false;
        // An index of -1 stands for an alert closed without any button, which counts as a refusal.
        QTest::newRow("dismissed") << go << -1 << false;
        // With no confirm text the only button is the acknowledging one. It is still button 0, so
        // it runs the action.
        QTest::newRow("知道了 with an action") << std::optional<QString>() << 0 << true;
    }

    void actionOnlyOnTheFirstButton()
    {
        QFETCH(std::optional<QString>, confirm);
        QFETCH(int, button);
        QFETCH(bool, runs);
        Shell shell;
        QVERIFY(shell.launch());
        int actions = 0;
        shell.model->setNotice(notice(QStringLiteral("需要权限"), confirm, [&actions] { ++actions; }));
        QTRY_COMPARE(shell.presenter->notices.size(), 1);
        if (confirm)
            QCOMPARE(shell.presenter->notices[0].alert.buttons, (QStringList{*confirm, "取消"}));
        shell.presenter->notices[0].finished(button);
        // The notice leaves the model whichever way it is answered; the action count is read only
        // after that.
        QTRY_VERIFY(!shell.model->notice());
        QCOMPARE(actions, runs ? 1 : 0);
    }

    void actionPostingANotice()
    {
        Shell shell;
        QVERIFY(shell.launch());
        AppModel &model = *shell.model;
        // The action replaces the model's notice while its own alert is being closed, so the
        // clearing that goes with closing must leave the new one alone.
        model.setNotice(notice(QStringLiteral("第一条"), QStringLiteral("继续"), [&model] {
            model.setNotice(Notice{.title = QStringLiteral("接着的一条"), .message = QString()});
        }));
        QTRY_COMPARE(shell.presenter->notices.size(), 1);
        shell.presenter->notices[0].finished(0);
        QTRY_COMPARE(shell.presenter->notices.size(), 2);
        QTest::qWait(20);
        // Shown once, not once by the action and again after it.
        QCOMPARE(shell.presenter->notices.size(), 2);
        QCOMPARE(shell.presenter->notices[1].alert.title, QStringLiteral("接着的一条"));
    }

    void updateWaitsForTheWay()
    {
        Shell shell;
        QVERIFY(shell.launch());
        AppModel &model = *shell.model;
        shell.updates->setLatestVersion(QStringLiteral("2.7.0"));

        // Announced during a tour step: held back.
        model.setTourIndex(2);
        // Calls the hook directly, standing in for the update service reporting a new version.
        model.updates().onAvailable();
        QVERIFY(shell.delegate->updatePending());
        QCOMPARE(shell.presenter->updates.size(), 0);

        // Then a sheet, then a hidden window, then a notice.
        model.setTourIndex(std::nullopt);
        model.setSheet(AppSheet::history);
        // Stands in for one tick of the retry timer. Each refused call must leave the announcement
        // pending, or it would never be shown.
        shell.delegate->promptUpdate();
        model.setSheet(std::nullopt);
        // The window stays hidden from here until show() below, so the prompt made after the
        // notice has gone is still refused.
        shell.delegate->window()->hide();
        shell.delegate->promptUpdate();
        model.setNotice(notice(QStringLiteral("操作未完成")));
        shell.delegate->promptUpdate();
        // A notice is shown even though the window is hidden; only the announcement waits for it.
        QTRY_COMPARE(shell.presenter->notices.size(), 1);
        shell.presenter->notices[0].finished(0);
        QTRY_VERIFY(!model.notice());
        shell.delegate->promptUpdate();
        // One count covers the first announcement and the four prompts since, because the list
        // keeps whatever was shown.
        QCOMPARE(shell.presenter->updates.size(), 0);

        // The next tick with the way clear shows it, once.
        shell.delegate->show();
        shell.delegate->promptUpdate();
        QCOMPARE(shell.presenter->updates.size(), 1);
        // Showing the announcement uses up the pending mark, which is why the next prompt adds
        // nothing.
        QVERIFY(!shell.delegate->updatePending());
        shell.delegate->promptUpdate();
        QCOMPARE(shell.presenter->updates.size(), 1);
        QCOMPARE(shell.presenter->updates[0].host, shell.delegate->window());
        QCOMPARE(shell.presenter->updates[0].alert.title, QStringLiteral("发现新版 2.7.0"));
    }

    void updateTimerRetries()
    {
        Shell shell;
        QVERIFY(shell.launch());
        shell.model->setSheet(AppSheet::history);
        shell.model->updates().onAvailable();
        shell.model->setSheet(std::nullopt);
        // Nobody asks again: the repeating timer does.
        QTRY_COMPARE_WITH_TIMEOUT(shell.presenter->updates.size(), 1, 10'000);
    }

    void updateWithoutAPackage()
    {
        Shell shell;
        QVERIFY(shell.launch());
        // Set before the announcement, so that the alert's switch starts from it and the answer
        // can be seen to save it.
        shell.model->preferences().setAutomaticDownloads(true);
        shell.model->updates().onAvailable();
        QCOMPARE(shell.presenter->updates.size(), 1);
        // With no package to install, the first button can only lead to the download page.
        QCOMPARE(shell.presenter->updates[0].alert.buttons, (QStringList{"前往下载页面", "稍后"}));
        shell.presenter->updates[0].finished(0);
        QTRY_COMPARE(shell.presenter->opened.size(), 1);
        QCOMPARE(shell.presenter->opened[0], QUrl("https://github.com/Orvalen/Quivera/releases/latest"));
        // The switch's setting is saved whatever the answer.
        QCOMPARE(shell.harness.settings.value(QStringLiteral("automaticDownloads")), std::optional<SettingValue>(true));
        QCOMPARE(shell.model->sheet(), std::nullopt);
    }

    void updateWithAPackage_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opensSettings");
        QTest::addColumn<int>("installs");
        QTest::newRow("update and restart") << false << 0 << true << 1;
        // Both this row and the one above open the settings, but here an update is already under
        // way, so the button must not start a second install.
        QTest::newRow("see the update while one runs") << true << 0 << true << 0;
        QTest::newRow("later") << false << 1 << false << 0;
    }

    void updateWithAPackage()
    {
        QFETCH(bool, busy);
        QFETCH(int, button);
        QFETCH(bool, opensSettings);
        QFETCH(int, installs);
        Shell shell;
        QVERIFY(shell.launch());
        shell.updates->setHasPackage(true);
        shell.updates->setDownloaded(QStringLiteral("/tmp/Quivera-2.7.0-linux-x86_64.tar.gz"));
        // The preparing phase counts as busy. It decides the first button even though a download
        // is ready.
        if (busy)
            shell.updates->setPhase(UpdateService::Phase::preparing);
        shell.model->updates().onAvailable();
        QCOMPARE(shell.presenter->updates.size(), 1);
        QCOMPARE(shell.presenter->updates[0].alert.buttons[0], busy ? QStringLiteral("查看更新") : QStringLiteral("更新并重启"));
        shell.presenter->updates[0].finished(button);
        // A fixed wait and not a wait for a condition, since the "later" row expects that nothing
        // happens.
        QTest::qWait(20);
        QCOMPARE(shell.model->sheet() == AppSheet::settings, opensSettings);
        if (opensSettings) {
            QCOMPARE(shell.model->settingsPage(), QStringLiteral("软件更新"));
            // The model names the settings sheet and page first; the window itself may follow on a
            // later turn.
            QTRY_VERIFY(shell.delegate->settingsWindow());
        }
        QCOMPARE(shell.updates->installs, installs);
        QCOMPARE(shell.presenter->opened.size(), 0);
    }
};

// A full application object is needed here because the delegate creates real windows.
QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
