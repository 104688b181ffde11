#pragma once

#include "accounts/loginview.h"

#include <QObject>
#include <QPointer>

#include <memory>

class LoginChannel;
class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// The login's web page on Qt WebEngine: an off-the-record profile of its own
// (never the Haici window's), the identity and token scripts with their
// channel in a script world the service's pages cannot reach, and every
// navigation, redirect and frame put to the flow. Certificate errors,
// permissions, downloads, new windows, authentication prompts and script
// dialogs are all refused. Nothing the page says is logged.
class LoginEngineHost final : public QObject, public LoginWebHost
{
    Q_OBJECT
public:
    explicit LoginEngineHost(LoginSite site);
    ~LoginEngineHost() override;

    QWidget *widget() override;
    void attach(LoginFlow &flow) override;

    QUrl url() const override;
    bool isLoading() const override { return m_loading; }
    void load(const QUrl &url) override;
    void stop() override;
    void clearData(std::function<void()> done) override;
    void readContent(std::function<void(const QVariant &content)> done) override;
    void detachScripts() override;

private:
    void build();
    void discard();

    const LoginSite m_site;
    QPointer<LoginFlow> m_flow;
    QPointer<QWebEngineView> m_view;
    // Made and discarded together, the page always before its profile.
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    LoginChannel *m_channelObject = nullptr;
    bool m_loading = false;
    bool m_detached = false;
};
