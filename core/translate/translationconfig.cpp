/*
 * Builds the translation settings from two environment variables, falling back to defaults for
 * each.
 */
#include "core/translate/translationconfig.h"

#include "core/net/httpfetch.h"

TranslationConfig TranslationConfig::fromEnvironment()
{
    TranslationConfig config;
    const QUrl url(qEnvironmentVariable("QUIVERA_TRANSLATE_URL").trimmed(), QUrl::StrictMode);
    // The default address given explicitly does not count as custom, so it keeps the default
    // provider name.
    const bool customEndpoint = isHttpAddress(url) && url != defaultEndpoint();
    if (customEndpoint)
        config.endpoint = url;

    config.providerLabel = qEnvironmentVariable("QUIVERA_TRANSLATION_PROVIDER").trimmed();
    if (config.providerLabel.isEmpty())
        config.providerLabel = customEndpoint ? QStringLiteral("在线翻译") : defaultProviderLabel();
    return config;
}
