#pragma once

#include "accounts/loginmodule.h"

#include <QObject>

// The login module's root object. It keeps nothing: each view it makes has
// its own web profile.
class LoginPlugin final : public QObject, public LoginModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LoginModule_iid)
    Q_INTERFACES(LoginModule)
public:
    QWidget *createView(AppModel &model, const LoginSite &site, QWidget *parent) override;
};
