#pragma once

#include <QWebEnginePage>

// A page that opens no window, shows no script dialog, logs nothing of the
// site's console and picks no files; what it may navigate to is left to
// each page of ours.
class QuietWebPage : public QWebEnginePage
{
public:
    QuietWebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

protected:
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    // The site's console output is not ours to log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
};

// What every page of ours (the Haici window, the login window) refuses of
// the sites it shows: certificate errors, feature permissions, file-system
// access, full screen, protocol handlers and credentials asked by the site or
// a proxy. Built into each web-engine module, so the kit itself stays free of
// the web engine.
namespace WebPagePolicy {

// Answers every such request of `page` with a refusal; the connections live
// as long as `context` does.
void refuseRequests(QWebEnginePage *page, QObject *context);

} // namespace WebPagePolicy
