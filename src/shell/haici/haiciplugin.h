#pragma once

#include "shell/haici/haicimodule.h"

#include <QObject>

#include <memory>

class HaiciView;
class QWebEngineProfile;

// The module's root object: the Haici window, made on the first show() with
// a web profile of its own that keeps nothing on disk and shares nothing
// with any other web view of the application.
class HaiciPlugin : public QObject, public HaiciModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HaiciModule_iid)
    Q_INTERFACES(HaiciModule)
public:
    HaiciPlugin();
    ~HaiciPlugin() override;

    void setAllowed(std::function<bool(const QUrl &)> allowed) override;
    void show(const QUrl &page) override;

private:
    std::function<bool(const QUrl &)> m_allowed;
    // Declared before the window, so the window and its page go first.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<HaiciView> m_window;
};
