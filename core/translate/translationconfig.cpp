#include "core/translate/translationconfig.h"

TranslationConfig TranslationConfig::fromEnvironment()
{
    TranslationConfig config;
    config.providerLabel = qEnvironmentVariable("QUIVERA_TRANSLATION_PROVIDER").trimmed();
    if (config.providerLabel.isEmpty())
        config.providerLabel = QStringLiteral("在线翻译");
    return config;
}
