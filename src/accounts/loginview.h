#pragma once

#include "accounts/loginflow.h"

#include <QWidget>

#include <memory>

class AppModel;
class QLabel;
class QProgressBar;
class StyledButton;

// The web page the login window shows, with the view that shows it. The
// login window owns it; it feeds the page's events to the flow it is
// attached to and lets the flow drive the page.
class LoginWebHost : public LoginSurface
{
public:
    // The widget showing the page; the window takes it into its layout.
    virtual QWidget *widget() = 0;
    // Called once, before anything is loaded.
    virtual void attach(LoginFlow &flow) = 0;
};

// The login window's content: the header "登录墨墨官方账号", who to log in
// as, the service's pages while they need the user (a status text
// otherwise), and the buttons "重新打开" and "取消". The flow starts loading
// at once; closing the window ends it and discards the page with all its
// cookies and site data.
class LoginView final : public QWidget
{
    Q_OBJECT
public:
    LoginView(AppModel &model, LoginSite site, std::unique_ptr<LoginWebHost> host, QWidget *parent = nullptr);
    ~LoginView() override;

    LoginFlow &flow() const { return *m_flow; }
    // The window's fixed size for a screen's available area, or for none.
    static QSize fittedSize(const std::optional<QRect> &available);

    QLabel *statusLabel() const { return m_status; }
    StyledButton *retryButton() const { return m_retry; }
    StyledButton *cancelButton() const { return m_cancel; }
    QWidget *browser() const;

private:
    void sync();
    void restyle();

    AppModel &m_model;
    std::unique_ptr<LoginWebHost> m_host;
    std::unique_ptr<LoginFlow> m_flow;
    QLabel *m_caption = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_browserArea = nullptr;
    QProgressBar *m_progress = nullptr;
    StyledButton *m_retry = nullptr;
    StyledButton *m_cancel = nullptr;
};
