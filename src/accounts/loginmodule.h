#pragma once

#include "accounts/loginsite.h"

#include <QtPlugin>

class AppModel;
class QWidget;

// What the login module offers the application: the login window's content
// on a web page of its own. The module holds the web engine; the application
// reaches it only through this interface, after loading it on first use.
class LoginModule
{
public:
    virtual ~LoginModule() = default;

    // A new LoginView on a fresh off-the-record web profile of its own,
    // loading `site`'s token page at once. Deleting the view deletes the page
    // and then the profile, and with them every trace of the login.
    virtual QWidget *createView(AppModel &model, const LoginSite &site, QWidget *parent) = 0;
};

#define LoginModule_iid "app.quivera.LoginModule/1"
Q_DECLARE_INTERFACE(LoginModule, LoginModule_iid)
