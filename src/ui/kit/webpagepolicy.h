#pragma once

class QObject;
class QWebEnginePage;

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
