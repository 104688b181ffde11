#include "core/translate/translationconfig.h"

TranslationConfig TranslationConfig::fromEnvironment()
{
    TranslationConfig config;
    const QUrl url(qEnvironmentVariable("QUIVERA_TRANSLATE_URL").trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool customEndpoint = url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url != defaultEndpoint();
    if (customEndpoint)
        config.endpoint = url;

    config.providerLabel = qEnvironmentVariable("QUIVERA_TRANSLATION_PROVIDER").trimmed();
    if (config.providerLabel.isEmpty())
        config.providerLabel = customEndpoint ? QStringLiteral("在线翻译") : defaultProviderLabel();
    return config;
}
