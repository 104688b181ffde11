/*
 * Takes the service address from the environment, checks it and stores it in the form that `base`
 * promises. An unset or blank variable keeps the default, while a refused one leaves an empty
 * `base`, for which `isUsable` is false.
 */
#include "core/service/serviceconfig.h"

#include <QHostAddress>

bool ServiceConfig::isAcceptableBase(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    // A host name other than "localhost" is not an address literal, so this stays null and is
    // refused without a DNS lookup.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

ServiceConfig ServiceConfig::fromEnvironment()
{
    ServiceConfig config;
    const QString configured = qEnvironmentVariable("QUIVERA_VOCABULARY_SERVICE_URL").trimmed();
    if (configured.isEmpty())
        return config;
    QUrl url(configured, QUrl::StrictMode);
    if (!isAcceptableBase(url)) {
        // Never fall back to another address than the one asked for.
        qWarning("Quivera.Core: QUIVERA_VOCABULARY_SERVICE_URL is not an https (or loopback http) address");
        config.base = QUrl();
        return config;
    }
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    config.base = url;
    return config;
}
