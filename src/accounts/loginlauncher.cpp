/*
 * Registers the account page and the login view with the settings window, and loads the login
 * module when a login view is first wanted. createView() hands the work to that module, or falls
 * back to a small notice that points to the manual import.
 */
#include "accounts/loginlauncher.h"

#include "accounts/accountsettings.h"
#include "accounts/loginmodule.h"
#include "model/appmodel.h"
#include "settings/settingspages.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/webmodule.h"

#include <QDebug>
#include <QLabel>
#include <QPluginLoader>
#include <QVBoxLayout>

namespace {

LoginModule *loginModule()
{
    // Loaded once and kept for the rest of the run; the module itself keeps
    // no state between windows.
    static std::unique_ptr<QPluginLoader> loader;
    static LoginModule *module = nullptr;
    // Only success is remembered: after a failed load the next login view tries again with a new
    // loader.
    if (!module) {
        loader = WebModules::load(QStringLiteral("libquivera_login.so"));
        // The cast gives null both when nothing was loaded and when the plugin has another
        // interface, so one test covers both.
        module = qobject_cast<LoginModule *>(loader->instance());
        if (!module)
            qWarning().noquote() << "Login module:" << loader->errorString();
    }
    return module;
}

QWidget *unavailableView(AppModel &model, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setFixedSize(420, 200);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    // Closing goes through the model's showLogin flag, which LoginFlow also checks.
    column->addWidget(new DialogHeader(QStringLiteral("登录墨墨官方账号"), [&model] { model.setShowLogin(false); }, view));
    auto *text = new QLabel(QStringLiteral("登录窗口暂时无法打开，可改用“手动导入授权”。"), view);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text, 1);
    return view;
}

} // namespace

void LoginLauncher::install()
{
    SettingsPages::registerPage(QStringLiteral("墨墨账号"), [](const SettingsPageContext &context, QWidget *parent) {
        return new AccountSettings(context.model, parent);
    });
    SettingsPages::registerLoginView(
        [](AppModel &model, QWidget *parent) { return createView(model, LoginSite::official(), parent); });
}

QWidget *LoginLauncher::createView(AppModel &model, const LoginSite &site, QWidget *parent)
{
    if (LoginModule *module = loginModule())
        return module->createView(model, site, parent);
    return unavailableView(model, parent);
}
