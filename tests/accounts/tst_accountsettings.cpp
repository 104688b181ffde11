// The 墨墨账号 page and the login window's content, offscreen against the
// fake engine: what each shows, what is enabled when, and what the buttons
// and the picker ask of the model.
#include "accounts/accountsettings.h"
#include "accounts/loginview.h"
#include "modelharness.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/styledbutton.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// The identity is set to the name, so a label made from either field reads the same. needsLogin is
// passed just for the accounts that must log in again.
SavedAccount account(const QString &id, const QString &name, bool needsLogin = false)
{
    SavedAccount saved;
    saved.id = id;
    saved.name = name;
    saved.identity = name;
    saved.needsLogin = needsLogin;
    return saved;
}

// A surface that shows a plain widget and loads nothing.
class StillHost final : public LoginWebHost
{
public:
    // The widget is a member, not a heap object, so it has to go with the host before a parent
    // widget it was placed in deletes its children.
    QWidget *widget() override { return &m_widget; }
    void attach(LoginFlow &) override {}
    // The address stays empty and no load is reported even after load(), so a view on this host
    // does not get past its opening state by itself.
    QUrl url() const override { return {}; }
    bool isLoading() const override { return false; }
    void load(const QUrl &) override {}
    void stop() override {}
    // Runs `done` before returning, so whatever the caller does after clearing happens within the
    // same call. The callback must not be empty, since calling an empty std::function throws.
    void clearData(std::function<void()> done) override { done(); }
    // Drops the callback: a caller that waits for the page's content gets no answer.
    void readContent(std::function<void(const QVariant &)>) override {}
    void detachScripts() override {}

private:
    QWidget m_widget;
};

} // namespace

// Each test prepares a model through its own harness and then builds the page or view on it, in
// that order. Being declared later, the page is destroyed first, while the model it was built on
// still exists.
class TestAccountSettings : public QObject
{
    Q_OBJECT

private slots:
    void withoutAccounts()
    {
        ModelHarness harness;
        AppModel &model = harness.ready();
        AccountSettings page(model);
        QCOMPARE(page.accountName()->text(), QStringLiteral("还未登录墨墨账号"));
        QCOMPARE(page.accountStatus()->text(), QStringLiteral("未登录"));
        QCOMPARE(page.picker()->selectedLabel(), QStringLiteral("请选择账号"));
        // Logging in again, removing and renaming act on the selected account, logging out on the
        // active one; here there is neither.
        QVERIFY(!page.reloginButton()->isEnabled());
        QVERIFY(!page.removeButton()->isEnabled());
        QVERIFY(!page.renameButton()->isEnabled());
        QVERIFY(!page.logoutButton()->isEnabled());

        // The import is collapsed; blanks cannot be imported.
        QVERIFY(page.importPanel()->isHidden());
        page.importToggle()->click();
        // isHidden() is asked rather than isVisible(): the page itself is not shown, so
        // isVisible() would be false for its children either way.
        QVERIFY(!page.importPanel()->isHidden());
        QCOMPARE(page.tokenField()->echoMode(), QLineEdit::Password);
        page.tokenField()->setText(QStringLiteral(" \n\t "));
        QVERIFY(!page.importButton()->isEnabled());
        // Blanks around a token do not count against it: "token" remains, which is enough to
        // import.
        page.tokenField()->setText(QStringLiteral(" token "));
        QVERIFY(page.importButton()->isEnabled());

        page.loginButton()->click();
        QVERIFY(model.showLogin());
        // No target: this login is not tied to an account that is already saved.
        QVERIFY(!model.loginTarget());

        // Every control can be found by its name.
        for (QWidget *control : page.findChildren<QWidget *>()) {
            // Only buttons and text fields are held to this; labels and containers among the
            // children are passed over. The class name tells a failing control apart.
            if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control))
                QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
        }
    }

    // The picker lists the accounts, marks those needing a login, masks
    // phone numbers; picking one that needs a login selects it for 重新登录
    // but does not make it active.
    void pickerAndRelogin()
    {
        ModelHarness harness;
        AppModel &model = harness.ready();
        // B has a phone number for a name and also needs a login, so its one picker entry shows
        // both the mask and the mark.
        model.setAccounts({account(QStringLiteral("A"), QStringLiteral("li@example.cn")),
                           account(QStringLiteral("B"), QStringLiteral("13812345678"), true)});
        model.setActiveAccountID(QStringLiteral("A"));
        AccountSettings page(model);
        QCOMPARE(page.selected(), QStringLiteral("A"));
        QCOMPARE(page.accountName()->text(), QStringLiteral("li@example.cn"));
        QCOMPARE(page.nameField()->text(), QStringLiteral("li@example.cn"));
        QCOMPARE(page.picker()->options().size(), 2);
        // The mask keeps the first three and the last four digits: 13812345678 becomes
        // 138****5678.
        QCOMPARE(page.picker()->options()[1].label, QStringLiteral("138****5678 · 需要登录"));

        page.pick(QStringLiteral("B"));
        QCOMPARE(page.selected(), QStringLiteral("B"));
        // The name field gets the masked form too, not the stored number.
        QCOMPARE(page.nameField()->text(), QStringLiteral("138****5678"));
        QCOMPARE(model.activeAccountID(), QStringLiteral("A"));
        QVERIFY(page.reloginButton()->isEnabled());
        // The button takes its account from the page's selection, B, and not from the active
        // account, A.
        page.reloginButton()->click();
        QVERIFY(model.loginTarget());
        QCOMPARE(model.loginTarget()->id, QStringLiteral("B"));
        QVERIFY(model.showLogin());

        // The selection follows the active account wherever it changes.
        model.setActiveAccountID(QString());
        // The selection of B goes although B was not the active account. The page has followed by
        // the time the setter returns, so no waiting macro is needed.
        QCOMPARE(page.selected(), QString());
        QCOMPARE(page.picker()->selectedLabel(), QStringLiteral("请选择账号"));
        QVERIFY(!page.reloginButton()->isEnabled());
    }

    // Picking an account activates it unless it needs a login, or is the
    // active one and connected or connecting.
    void pickActivates_data()
    {
        // In every row A is active, B needs a login and C is ready. The row sets the connection
        // state and picks one of them or an unknown id.
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("activates");
        QTest::newRow("another account") << "C" << true << "已登录" << true;
        QTest::newRow("one that needs a login") << "B" << true << "已登录" << false;
        QTest::newRow("the active, connected") << "A" << true << "已登录" << false;
        // This row and the next two differ only in the status text, so with loggedIn false the
        // text decides whether picking A again starts over.
        QTest::newRow("the active, connecting") << "A" << false << "正在连接" << false;
        QTest::newRow("the active, not connected") << "A" << false << "连接未完成" << true;
        QTest::newRow("the active, store failed") << "A" << false << "本机凭证读取失败" << true;
        // Z belongs to no saved account: the page still takes it as its selection, but the model
        // stays with A.
        QTest::newRow("an unknown id") << "Z" << false << "未登录" << false;
    }
    void pickActivates()
    {
        QFETCH(QString, picked);
        QFETCH(bool, loggedIn);
        QFETCH(QString, status);
        QFETCH(bool, activates);
        ModelHarness harness;
        AppModel &model = harness.ready();
        model.setAccounts({account(QStringLiteral("A"), QStringLiteral("a@example.cn")),
                           account(QStringLiteral("B"), QStringLiteral("b@example.cn"), true),
                           account(QStringLiteral("C"), QStringLiteral("c@example.cn"))});
        model.setActiveAccountID(QStringLiteral("A"));
        model.setLoggedIn(loggedIn);
        model.setAccountStatus(status);
        AccountSettings page(model);
        // Picking A again leaves the active id at A whether or not it was activated, so the
        // version is what shows it. It is read after the setup, whose own changes must not count.
        const qint64 version = model.accountVersion();
        page.pick(picked);
        QCOMPARE(page.selected(), picked);
        QCOMPARE(model.accountVersion() != version, activates);
        QCOMPARE(model.activeAccountID(), activates ? picked : QStringLiteral("A"));
    }

    // A pasted token is checked with the service: refused, it stays in the
    // field and the failure is told; accepted, it becomes the active account
    // and the field empties.
    void tokenImport()
    {
        ModelHarness harness;
        harness.script(QStringLiteral("login.validate"),
                       J::Object{{"error", J::Object{{"code", "unauthorized"}, {"message", "墨墨授权无效，请检查后重试。"}}}});
        AppModel &model = harness.ready();
        AccountSettings page(model);
        page.importToggle()->click();
        page.tokenField()->setText(QStringLiteral("  bad-token \n"));
        page.importButton()->click();
        // The answer arrives through the event loop, so right after the click the import is still
        // running, and the disabled button keeps a second one from being started.
        QVERIFY(page.importing());
        QCOMPARE(page.importButton()->text(), QStringLiteral("正在验证…"));
        QVERIFY(!page.importButton()->isEnabled());
        QTRY_VERIFY(!page.importing());
        // Trimming applies to the request alone: "  bad-token \n" goes out as "bad-token", while
        // the next check finds the blanks still in the field.
        QCOMPARE(harness.received(QStringLiteral("login.validate")).constFirst()["params"]["token"].text(),
                 QStringLiteral("bad-token"));
        QCOMPARE(page.tokenField()->text(), QStringLiteral("  bad-token \n"));
        QVERIFY(model.notice());
        QCOMPARE(model.notice()->title, QStringLiteral("操作未完成"));
        QCOMPARE(page.importButton()->text(), QStringLiteral("验证并导入"));

        // A harness of its own gives the accepted case an empty account list and another scripted
        // answer, so the size of 1 below counts this import alone.
        ModelHarness accepting;
        accepting.scriptResult(QStringLiteral("login.validate"), J::Object{});
        AppModel &accepted = accepting.ready();
        AccountSettings second(accepted);
        second.tokenField()->setText(QStringLiteral("good-token"));
        // Called directly with the panel still collapsed: the import takes the field's text and
        // does not need the panel open.
        second.importToken();
        QTRY_VERIFY(!second.importing());
        QCOMPARE(second.tokenField()->text(), QString());
        QCOMPARE(accepted.accounts().size(), 1);
        // The account is listed when the import ends, but its activation may come later, hence the
        // wait. The id is not known beforehand and is read from the list.
        QTRY_COMPARE(accepted.activeAccountID(), accepted.accounts().constFirst().id);
        QCOMPARE(second.selected(), accepted.activeAccountID());
    }

    // 移除账号 asks first, with the removal as the destructive choice.
    void removalAsks()
    {
        ModelHarness harness;
        AppModel &model = harness.ready();
        model.setAccounts({account(QStringLiteral("A"), QStringLiteral("li@example.cn"))});
        model.setActiveAccountID(QStringLiteral("A"));
        AccountSettings page(model);
        page.removeButton()->click();
        // A copy, so the action can still be run from here if the model replaces or drops its own
        // notice.
        const std::optional<Notice> notice = model.notice();
        QVERIFY(notice);
        QCOMPARE(notice->title, QStringLiteral("移除账号？"));
        QCOMPARE(notice->message, QStringLiteral("只移除本机登录信息，助记与查词历史会保留。"));
        QCOMPARE(notice->confirm, std::optional<QString>(QStringLiteral("移除")));
        QVERIFY(notice->destructive);
        QVERIFY(notice->action);
        // Running the action stands for the user's confirmation. The removal may end later in the
        // event loop, so the list and the selection are waited for.
        notice->action();
        QTRY_VERIFY(model.accounts().isEmpty());
        QTRY_COMPARE(page.selected(), QString());
        QCOMPARE(model.activeAccountID(), QString());
    }

    // Renaming the selected account and signing out of the active one.
    void renameAndLogout()
    {
        ModelHarness harness;
        AppModel &model = harness.ready();
        model.setAccounts({account(QStringLiteral("A"), QStringLiteral("a@example.cn")),
                           account(QStringLiteral("B"), QStringLiteral("13812345678"), true)});
        model.setActiveAccountID(QStringLiteral("A"));
        model.setLoggedIn(true);
        AccountSettings page(model);
        // B is selected while A stays active, so the two buttons work on different accounts:
        // renaming on B, logging out on A.
        page.pick(QStringLiteral("B"));
        page.nameField()->setText(QStringLiteral("  我的手机号 "));
        page.renameButton()->click();
        // The outer blanks are cut before the name is stored. A name that is not a phone number is
        // shown in full, although B's identity still is one.
        QCOMPARE(model.accounts()[1].name, QStringLiteral("我的手机号"));
        QCOMPARE(page.picker()->options()[1].label, QStringLiteral("我的手机号 · 需要登录"));

        // Enabled with B selected, because logging out depends on the active account.
        QVERIFY(page.logoutButton()->isEnabled());
        page.logoutButton()->click();
        QTRY_COMPARE(model.activeAccountID(), QString());
        QCOMPARE(page.selected(), QString());
        QVERIFY(!page.logoutButton()->isEnabled());
        QCOMPARE(page.accountName()->text(), QStringLiteral("还未登录墨墨账号"));
        // Logging out clears the active id but removes neither saved account.
        QCOMPARE(model.accounts().size(), 2);
    }

    // The login window: who to log in as, the status while the page is
    // hidden, 重新打开 off while a completion runs, 取消 closes.
    void loginView()
    {
        ModelHarness harness;
        AppModel &model = harness.ready();
        model.setAccounts({account(QStringLiteral("B"), QStringLiteral("13812345678"), true)});
        model.setShowLogin(true);
        {
            // The block ends this view before the second one is built, so the two are not on the
            // model at the same time.
            LoginView view(model, LoginSite::official(), std::make_unique<StillHost>());
            QVERIFY(view.findChild<QLabel *>() != nullptr);
            bool officialCaption = false;
            // The caption is looked for by its text among all labels, so its place in the layout
            // does not matter.
            for (QLabel *label : view.findChildren<QLabel *>())
                officialCaption = officialCaption || label->text() == QStringLiteral("墨墨官方登录 · https://accounts.maimemo.com");
            QVERIFY(officialCaption);
            QCOMPARE(view.statusLabel()->text(), QStringLiteral("正在打开墨墨官方登录页…"));
            QVERIFY(view.browser()->isHidden());
            QVERIFY(view.retryButton()->isEnabled());
            // The expected size is computed from the current screen, so the check does not depend
            // on the screen the test runs with.
            QCOMPARE(view.size(), LoginView::fittedSize(view.screen()->availableGeometry()));
            view.cancelButton()->click();
            QVERIFY(!model.showLogin());
            // Closing ends the login at once: 重新打开 does nothing more.
            view.retryButton()->click();
            QCOMPARE(view.flow().status(), QStringLiteral("正在打开墨墨官方登录页…"));
            // The login site's rules allow this address, so the refusal comes from the login
            // having ended.
            QVERIFY(view.flow().decideNavigation(QUrl(QStringLiteral("https://www.maimemo.com/")), true) == false);
        }
        model.setLoginTarget(model.accounts().constFirst());
        // Cancelling the first view turned this off, so it has to be set again for the second.
        model.setShowLogin(true);
        LoginView view(model, LoginSite::official(), std::make_unique<StillHost>());
        bool targetCaption = false;
        for (QLabel *label : view.findChildren<QLabel *>())
            targetCaption = targetCaption || label->text() == QStringLiteral("请使用 138****5678 登录墨墨");
        QVERIFY(targetCaption);
        // Without a screen the full 740 by 760 is used. On 1280 by 720 the width still fits, and
        // the height comes down to 655, which is 65 less than the screen has.
        QCOMPARE(LoginView::fittedSize(std::nullopt), QSize(740, 760));
        QCOMPARE(LoginView::fittedSize(QRect(0, 0, 1280, 720)), QSize(740, 655));
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestAccountSettings)
#include "tst_accountsettings.moc"
