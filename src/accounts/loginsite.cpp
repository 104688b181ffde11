/*
 * Builds the token page's address, judges which addresses the login may visit, and reduces a typed
 * account name to one comparable form. The host checks build on isSiteOrigin(), which looks at
 * scheme, credentials and port but not at the host. Hosts are compared whole, so a subdomain of a
 * listed host is refused.
 */
#include "accounts/loginsite.h"

#include <QRegularExpression>

LoginSite LoginSite::official()
{
    LoginSite site;
    site.loginHost = QStringLiteral("accounts.maimemo.com");
    site.apiHost = QStringLiteral("open.maimemo.com");
    site.siteHost = QStringLiteral("www.maimemo.com");
    return site;
}

QUrl LoginSite::startUrl() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(apiHost);
    // The official address carries no port; http on port 8080 gets ":8080".
    if (port != 443 || scheme != u"https")
        url.setPort(port);
    url.setPath(tokenPath.toString());
    return url;
}

bool LoginSite::isSiteOrigin(const QUrl &url) const
{
    // A password without a user name counts too: neither belongs in an
    // address of the login.
    return url.isValid() && url.scheme() == scheme && url.userName().isEmpty() && url.password().isEmpty()
        && (url.port() == -1 || url.port() == port);
}

bool LoginSite::isTokenDocument(const QUrl &url) const
{
    return isSiteOrigin(url) && url.host() == apiHost && url.path() == tokenPath;
}

bool LoginSite::allowsNavigation(const QUrl &url) const
{
    // This has neither the site's scheme nor a host, so it has to pass before the origin check
    // refuses it.
    if (url.toString() == u"about:blank")
        return true;
    if (!isSiteOrigin(url) || url.host().isEmpty())
        return false;
    const QString host = url.host();
    return host == loginHost || host == apiHost || host == siteHost;
}

bool LoginSite::isInteractionPage(const QUrl &url) const
{
    return isSiteOrigin(url) && url.host() == loginHost && url.path().startsWith(interactionPath);
}

QString LoginSite::normalizedIdentity(const QString &typed)
{
    static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9 ()-]+$"));
    const QString value = typed.trimmed().toLower();
    if (email.match(value).hasMatch())
        return value;
    if (!phone.match(value).hasMatch())
        return {};
    QString digits;
    for (const QChar c : value) {
        if (c.isDigit())
            digits += c;
    }
    if (digits.size() < 7 || digits.size() > 18)
        return {};
    // Drops the country code: "+86" and eleven digits make thirteen, of which the last eleven are
    // kept.
    if (digits.size() == 13 && digits.startsWith(QLatin1String("86")))
        digits.remove(0, 2);
    return digits;
}
