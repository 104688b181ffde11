// The permission centre's cache and the 系统权限 page's states, against a
// scripted probe.

#include "desktop/permissionspage.h"
#include "fakeplatform.h"
#include "modelharness.h"

#include <QLabel>
#include <QtTest>

#include "ui/kit/styledbutton.h"

using namespace std::chrono_literals;

class TestPermissions : public QObject
{
    Q_OBJECT

    std::chrono::milliseconds m_now{1000};
    FakePermissionProbe *m_probe = nullptr;

    std::unique_ptr<PermissionCenter> makeCenter(PermissionCenter::Snapshot state)
    {
        auto probe = std::make_unique<FakePermissionProbe>();
        probe->state = state;
        m_probe = probe.get();
        return std::make_unique<PermissionCenter>(std::move(probe), [this] { return m_now; });
    }

    static QLabel *labelNamed(QWidget &page, const QString &name)
    {
        for (auto *label : page.findChildren<QLabel *>())
            if (label->accessibleName() == name)
                return label;
        return nullptr;
    }
    static StyledButton *buttonNamed(QWidget &page, const QString &name)
    {
        for (auto *button : page.findChildren<StyledButton *>())
            if (button->accessibleName() == name)
                return button;
        return nullptr;
    }

private slots:
    void snapshotCachesForTwoSeconds()
    {
        auto center = makeCenter({true, true, false});
        // The first question always probes.
        QCOMPARE(center->snapshot(false), (PermissionCenter::Snapshot{true, true, false}));
        QCOMPARE(m_probe->probes, 1);
        m_probe->state = {false, true, true};
        m_now += 1999ms;
        QCOMPARE(center->snapshot(false), (PermissionCenter::Snapshot{true, true, false}));
        QCOMPARE(m_probe->probes, 1);
        m_now += 1ms;
        QCOMPARE(center->snapshot(false), (PermissionCenter::Snapshot{false, true, true}));
        QCOMPARE(m_probe->probes, 2);
        // A refresh never uses the cache, and restarts its two seconds.
        m_probe->state = {true, false, false};
        QCOMPARE(center->snapshot(true), (PermissionCenter::Snapshot{true, false, false}));
        m_probe->state = {false, false, false};
        m_now += 1500ms;
        QCOMPARE(center->snapshot(false), (PermissionCenter::Snapshot{true, false, false}));
        QCOMPARE(m_probe->probes, 3);
    }

    void switchingAccessibilityOnProbesAgain()
    {
        auto center = makeCenter({false, true, true});
        QVERIFY(!center->snapshot(false).accessibility);
        QCOMPARE(center->openSettings(PermissionCenter::Kind::accessibility), QString());
        QCOMPARE(m_probe->enables, 1);
        QVERIFY(center->snapshot(false).accessibility);
        // Screen and key watch cannot be switched: they explain.
        QVERIFY(!center->openSettings(PermissionCenter::Kind::screen).isEmpty());
        QVERIFY(center->openSettings(PermissionCenter::Kind::keyWatch).contains(QStringLiteral("RECORD")));
    }

    void pageStates()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        int applied = 0;
        model.applySystemPreferences = [&] { ++applied; };

        auto center = makeCenter({true, true, true});
        PermissionsPage page(model, *center);
        page.resize(560, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Shown: probed, and the preferences follow (becoming active may
        // refresh once more).
        QVERIFY(m_probe->probes >= 1);
        QCOMPARE(applied, m_probe->probes);
        const int shownApplied = applied;
        for (const QString &name : {QStringLiteral("辅助功能：已允许"), QStringLiteral("屏幕截取：已允许"),
                                    QStringLiteral("按键监听：已允许")})
            QVERIFY2(labelNamed(page, name), qPrintable(name));
        // Everything granted: no note, nothing to explain.
        QVERIFY(!labelNamed(page, QStringLiteral("权限说明"))->isVisible());
        QVERIFY(!buttonNamed(page, QStringLiteral("查看说明：屏幕截取"))->isVisible());
        QVERIFY(buttonNamed(page, QStringLiteral("辅助功能设置：辅助功能"))->isVisible());

        // The accessibility bus switched off outside: a refresh shows it, with
        // the note.
        m_probe->state.accessibility = false;
        m_probe->state.keyWatch = false;
        buttonNamed(page, QStringLiteral("刷新权限状态"))->click();
        QCOMPARE(applied, shownApplied + 1);
        QVERIFY(labelNamed(page, QStringLiteral("辅助功能：待系统确认")));
        QVERIFY(labelNamed(page, QStringLiteral("按键监听：待系统确认")));
        QLabel *note = labelNamed(page, QStringLiteral("权限说明"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), PermissionsPage::note());
        QVERIFY(buttonNamed(page, QStringLiteral("查看说明：按键监听"))->isVisible());

        // Explaining the key watch puts its reason in the note.
        buttonNamed(page, QStringLiteral("查看说明：按键监听"))->click();
        QVERIFY(note->text().contains(QStringLiteral("RECORD")));
        // Switching accessibility on: granted after the refresh that follows.
        buttonNamed(page, QStringLiteral("开启辅助功能：辅助功能"))->click();
        QVERIFY(labelNamed(page, QStringLiteral("辅助功能：已允许")));
        QCOMPARE(page.message(), QString());
    }

    void anotherApplicationAnswers_data()
    {
        // The registry's applications by process id (0: unknown), which of
        // them answer, and the verdict; this process is 7.
        QTest::addColumn<QList<int>>("processes");
        QTest::addColumn<QList<bool>>("answering");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("asked");
        QTest::newRow("none") << QList<int>{} << QList<bool>{} << false << 0;
        QTest::newRow("only this process") << QList<int>{7} << QList<bool>{true} << false << 0;
        QTest::newRow("first other answers") << QList<int>{7, 3, 4} << QList<bool>{true, true, true} << true << 1;
        QTest::newRow("third other answers") << QList<int>{3, 7, 4, 5} << QList<bool>{false, true, false, true}
                                             << true << 3;
        QTest::newRow("fourth is never asked") << QList<int>{3, 4, 5, 6} << QList<bool>{false, false, false, true}
                                               << false << 3;
        QTest::newRow("unknown process counts as another") << QList<int>{0} << QList<bool>{true} << true << 1;
    }

    void anotherApplicationAnswers()
    {
        QFETCH(QList<int>, processes);
        QFETCH(QList<bool>, answering);
        QFETCH(bool, allowed);
        QFETCH(int, asked);
        QList<AccessibilityCheck::Application> applications;
        for (int i = 0; i < processes.size(); ++i)
            applications.append({QStringLiteral(":1.%1").arg(i), QStringLiteral("/org/a11y/atspi/accessible/root")});
        const auto index = [](const AccessibilityCheck::Application &a) { return a.bus.mid(3).toInt(); };
        int questions = 0;
        const bool answer = AccessibilityCheck::otherApplicationAnswers(
            applications, 7,
            [&](const AccessibilityCheck::Application &a) -> std::optional<qint64> {
                const int pid = processes.at(index(a));
                return pid == 0 ? std::nullopt : std::optional<qint64>(pid);
            },
            [&](const AccessibilityCheck::Application &a) {
                ++questions;
                return answering.at(index(a));
            });
        QCOMPARE(answer, allowed);
        QCOMPARE(questions, asked);
    }

    void chipColours()
    {
        QCOMPARE(PermissionsPage::chip(true).text, QStringLiteral("已允许"));
        QCOMPARE(PermissionsPage::chip(false).text, QStringLiteral("待系统确认"));
        QCOMPARE(PermissionsPage::chip(true).textColor, QColor::fromRgbF(0.06f, 0.56f, 0.37f));
        QCOMPARE(PermissionsPage::chip(false).tint, QColor::fromRgbF(0.96f, 0.62f, 0.04f));
    }
};

QTEST_MAIN(TestPermissions)
#include "tst_permissions.moc"
