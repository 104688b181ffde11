#pragma once

#include <QString>
#include <QUrl>

// Where the vocabulary service's login happens, and the address rules that
// follow from it: the token page, the addresses a login page may go to, and
// the normalizing of the account name typed into the service's login form.
// The application only ever uses official(): https on port 443. Tests build
// a loopback site of their own to serve pages from this machine.
struct LoginSite
{
    QString scheme = QStringLiteral("https");
    int port = 443;
    // The service's account pages (paths under "/interaction/").
    QString loginHost;
    // The open interface, which serves the token page.
    QString apiHost;
    // The public web site, linked from the login pages.
    QString siteHost;

    static LoginSite official();

    static constexpr QStringView tokenPath = u"/open/api/v1/tokens/openapi";
    static constexpr QStringView interactionPath = u"/interaction/";

    // The token page, where the login ends.
    QUrl startUrl() const;

    // The site's scheme, no user name or password, and the site's port or
    // none.
    bool isSiteOrigin(const QUrl &url) const;
    // The token page, whatever its query or fragment.
    bool isTokenDocument(const QUrl &url) const;
    // Whether a page of the login may load `url` (links, redirects and frames
    // alike): "about:blank", or one of the service's three hosts.
    bool allowsNavigation(const QUrl &url) const;
    // An address of the login host's account pages.
    bool isInteractionPage(const QUrl &url) const;

    // The account name from the login form as the application keeps it: an
    // e-mail address in lower case, or a phone number's digits (a mainland
    // number without its country code). Empty for anything else.
    static QString normalizedIdentity(const QString &typed);
};
