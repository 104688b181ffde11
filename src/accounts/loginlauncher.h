#pragma once

#include "accounts/loginsite.h"

class AppModel;
class QWidget;

// The account screens of the settings window: the 墨墨账号 page and the
// login window, whose web page lives in a module loaded the first time the
// window opens (so the web engine costs nothing at start).
namespace LoginLauncher {

// Plugs the account page and the login view into the settings window.
void install();

// The login window's content for `site`: a LoginView from the login module,
// or, when the module cannot be loaded, a view that says so and can only be
// closed.
QWidget *createView(AppModel &model, const LoginSite &site, QWidget *parent);

} // namespace LoginLauncher
