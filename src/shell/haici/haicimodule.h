#pragma once

#include <QtPlugin>
#include <QUrl>

#include <functional>

// What the Haici module offers the application. The module holds the web
// engine; the application reaches it only through this interface, after
// loading it on the first use.
class HaiciModule
{
public:
    virtual ~HaiciModule() = default;

    // The site rule every navigation of the window must pass. Set once,
    // before the first show().
    virtual void setAllowed(std::function<bool(const QUrl &)> allowed) = 0;

    // Shows the window on `page`, creating it on the first call; an empty
    // page keeps the page the window shows. A second call reuses the window:
    // its size, place and history stay.
    virtual void show(const QUrl &page) = 0;
};

#define HaiciModule_iid "app.quivera.HaiciModule/1"
Q_DECLARE_INTERFACE(HaiciModule, HaiciModule_iid)
