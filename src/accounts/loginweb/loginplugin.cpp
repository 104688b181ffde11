/*
 * Creates each login view with a new web host that the view then owns.
 */
#include "accounts/loginweb/loginplugin.h"

#include "accounts/loginview.h"
#include "accounts/loginweb/loginenginehost.h"

QWidget *LoginPlugin::createView(AppModel &model, const LoginSite &site, QWidget *parent)
{
    return new LoginView(model, site, std::make_unique<LoginEngineHost>(site), parent);
}
