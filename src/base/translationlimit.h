#pragma once

#include <QString>

// The longest text one paragraph translation takes, in UTF-16 units, and
// what a longer one is refused with. The application refuses it before any
// other work on it (a megabyte pasted would otherwise be laid out and sent);
// the engine refuses it again for any other caller.
inline constexpr qsizetype maxTranslationLength = 5000;

inline QString translationTooLongMessage()
{
    return QStringLiteral("文字过长（超过 %1 个字符），请分段翻译。").arg(maxTranslationLength);
}
