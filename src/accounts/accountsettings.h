#pragma once

#include <QWidget>

class AppModel;
class QLabel;
class QLineEdit;
class QAbstractButton;
class QuivPicker;
class StyledButton;

// The settings window's 墨墨账号 page: the current account and its status,
// logging in, switching between saved accounts (an account that needs a new
// login is selected, never activated), logging in again, signing out,
// removing and renaming them, and importing a token by hand.
class AccountSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit AccountSettings(AppModel &model, QWidget *parent = nullptr);

    QString selected() const { return m_selected; }
    bool importing() const { return m_importing; }

    // The user picks an option of the account picker.
    void pick(const QString &id);
    void importToken();

    QLabel *accountName() const { return m_accountName; }
    QLabel *accountStatus() const { return m_accountStatus; }
    StyledButton *loginButton() const { return m_login; }
    QuivPicker *picker() const { return m_picker; }
    StyledButton *reloginButton() const { return m_relogin; }
    StyledButton *logoutButton() const { return m_logout; }
    StyledButton *removeButton() const { return m_remove; }
    QLineEdit *nameField() const { return m_name; }
    StyledButton *renameButton() const { return m_rename; }
    QAbstractButton *importToggle() const { return m_importToggle; }
    QWidget *importPanel() const { return m_importPanel; }
    QLineEdit *tokenField() const { return m_token; }
    StyledButton *importButton() const { return m_import; }

private:
    void setSelected(const QString &id);
    void sync();

    AppModel &m_model;
    QString m_selected;
    bool m_importing = false;

    QLabel *m_accountName = nullptr;
    QLabel *m_accountStatus = nullptr;
    StyledButton *m_login = nullptr;
    QuivPicker *m_picker = nullptr;
    StyledButton *m_relogin = nullptr;
    StyledButton *m_logout = nullptr;
    StyledButton *m_remove = nullptr;
    QLineEdit *m_name = nullptr;
    StyledButton *m_rename = nullptr;
    QAbstractButton *m_importToggle = nullptr;
    QWidget *m_importPanel = nullptr;
    QLineEdit *m_token = nullptr;
    StyledButton *m_import = nullptr;
};
