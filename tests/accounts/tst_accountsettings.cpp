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
#include <QToolButton>

namespace {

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
    QWidget *widget() override { return &m_widget; }
    void attach(LoginFlow &) override {}
    QUrl url() const override { return {}; }
    bool isLoading() const override { return false; }
    void load(const QUrl &) override {}
    void stop() override {}
    void clearData(std::function<void()> done) override { done(); }
    void readContent(std::function<void(const QVariant &)>) override {}
    void detachScripts() override {}

private:
    QWidget m_widget;
};

} // namespace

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
        QVERIFY(!page.reloginButton()->isEnabled());
        QVERIFY(!page.removeButton()->isEnabled());
        QVERIFY(!page.renameButton()->isEnabled());
        QVERIFY(!page.logoutButton()->isEnabled());

        // The import is collapsed; blanks cannot be imported.
        QVERIFY(page.importPanel()->isHidden());
        page.importToggle()->click();
        QVERIFY(!page.importPanel()->isHidden());
        QCOMPARE(page.tokenField()->echoMode(), QLineEdit::Password);
        page.tokenField()->setText(QStringLiteral(" \n\t "));
        QVERIFY(!page.importButton()->isEnabled());
        page.tokenField()->setText(QStringLiteral(" token "));
        QVERIFY(page.importButton()->isEnabled());

        page.loginButton()->click();
        QVERIFY(model.showLogin());
        QVERIFY(!model.loginTarget());

        // Every control can be found by its name.
        for (QWidget *control : page.findChildren<QWidget *>()) {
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
        model.setAccounts({account(QStringLiteral("A"), QStringLiteral("li@example.cn")),
                           account(QStringLiteral("B"), QStringLiteral("13812345678"), true)});
        model.setActiveAccountID(QStringLiteral("A"));
        AccountSettings page(model);
        QCOMPARE(page.selected(), QStringLiteral("A"));
        QCOMPARE(page.accountName()->text(), QStringLiteral("li@example.cn"));
        QCOMPARE(page.nameField()->text(), QStringLiteral("li@example.cn"));
        QCOMPARE(page.picker()->options().size(), 2);
        QCOMPARE(page.picker()->options()[1].label, QStringLiteral("138****5678 · 需要登录"));

        page.pick(QStringLiteral("B"));
        QCOMPARE(page.selected(), QStringLiteral("B"));
        QCOMPARE(page.nameField()->text(), QStringLiteral("138****5678"));
        QCOMPARE(model.activeAccountID(), QStringLiteral("A"));
        QVERIFY(page.reloginButton()->isEnabled());
        page.reloginButton()->click();
        QVERIFY(model.loginTarget());
        QCOMPARE(model.loginTarget()->id, QStringLiteral("B"));
        QVERIFY(model.showLogin());

        // The selection follows the active account wherever it changes.
        model.setActiveAccountID(QString());
        QCOMPARE(page.selected(), QString());
        QCOMPARE(page.picker()->selectedLabel(), QStringLiteral("请选择账号"));
        QVERIFY(!page.reloginButton()->isEnabled());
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
        const std::optional<Notice> notice = model.notice();
        QVERIFY(notice);
        QCOMPARE(notice->title, QStringLiteral("移除账号？"));
        QCOMPARE(notice->message, QStringLiteral("只移除本机登录信息，助记与查词历史会保留。"));
        QCOMPARE(notice->confirm, std::optional<QString>(QStringLiteral("移除")));
        QVERIFY(notice->destructive);
        QVERIFY(notice->action);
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
            LoginView view(model, LoginSite::official(), std::make_unique<StillHost>());
            QVERIFY(view.findChild<QLabel *>() != nullptr);
            bool officialCaption = false;
            for (QLabel *label : view.findChildren<QLabel *>())
                officialCaption = officialCaption || label->text() == QStringLiteral("墨墨官方登录 · https://accounts.maimemo.com");
            QVERIFY(officialCaption);
            QCOMPARE(view.statusLabel()->text(), QStringLiteral("正在打开墨墨官方登录页…"));
            QVERIFY(view.browser()->isHidden());
            QVERIFY(view.retryButton()->isEnabled());
            QCOMPARE(view.size(), LoginView::fittedSize(view.screen()->availableGeometry()));
            view.cancelButton()->click();
            QVERIFY(!model.showLogin());
        }
        model.setLoginTarget(model.accounts().constFirst());
        model.setShowLogin(true);
        LoginView view(model, LoginSite::official(), std::make_unique<StillHost>());
        bool targetCaption = false;
        for (QLabel *label : view.findChildren<QLabel *>())
            targetCaption = targetCaption || label->text() == QStringLiteral("请使用 138****5678 登录墨墨");
        QVERIFY(targetCaption);
        QCOMPARE(LoginView::fittedSize(std::nullopt), QSize(740, 760));
        QCOMPARE(LoginView::fittedSize(QRect(0, 0, 1280, 720)), QSize(740, 655));
    }
};

QTEST_MAIN(TestAccountSettings)
#include "tst_accountsettings.moc"
