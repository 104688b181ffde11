#pragma once

#include "base/translationlimit.h"
#include "core/translate/translationconfig.h"

#include <QString>

#include <stop_token>

// The directions "translate" accepts.
enum class TranslationDirection { EnglishToChinese, ChineseToEnglish };

// One translation request to the configured HTTP service, made on the
// calling (worker) thread with its own network manager and event loop.
namespace Translator {

// Longest text one request may carry.
inline constexpr qsizetype maxTextLength = maxTranslationLength;

// "en|zh-CN" and "zh-CN|en"; nullopt for anything else.
std::optional<TranslationDirection> parseDirection(const QString &direction);

// The translated text, line for line. Throws MethodError with a Chinese
// message when the service cannot be reached, does not answer within the
// configured time, or answers with something other than a translation;
// throws "cancelled" as soon as `stop` is requested.
QString translate(const TranslationConfig &config, const QString &text, TranslationDirection direction,
                  std::stop_token stop);

} // namespace Translator
