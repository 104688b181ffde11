#pragma once

#include <QString>

// How paragraph translation is configured. For now only the name the
// application shows after "翻译来源 ".
struct TranslationConfig
{
    QString providerLabel;

    // QUIVERA_TRANSLATION_PROVIDER when set and not blank, else "在线翻译".
    static TranslationConfig fromEnvironment();
};
