/*
 * Cleans a lookup text in one pass over its code points, dropping or replacing characters by
 * Unicode category, then trims the result.
 */
#include "base/querytext.h"

#include <QList>

#include <algorithm>

namespace {

// The full-width block mirrors printable ASCII ("！" … "～") at this distance.
constexpr char32_t fullWidthFirst = 0xFF01;
constexpr char32_t fullWidthLast = 0xFF5E;
constexpr char32_t fullWidthOffset = 0xFEE0;

bool isHan(char32_t c)
{
    return QChar::script(c) == QChar::Script_Han;
}

} // namespace

QString normalizedQuery(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    // Decided for the whole text beforehand: a single Han character anywhere turns off folding for
    // all the others.
    const bool han = std::any_of(codePoints.cbegin(), codePoints.cend(), [](uint c) { return isHan(c); });
    QString cleaned;
    cleaned.reserve(text.size());
    for (const uint code : codePoints) {
        char32_t c = code;
        switch (QChar::category(c)) {
        case QChar::Other_Format: // zero-width, soft hyphen, byte-order mark, direction marks
            continue;
        case QChar::Other_Control:
            if (QChar::isSpace(c))
                cleaned.append(QLatin1Char(' '));
            continue;
        default:
            break;
        }
        if (!han) {
            // Full-width "ａ" is 0xFF41; minus 0xFEE0 that is 0x61, "a". The ideographic space,
            // 0x3000, lies outside this block and needs the next branch.
            if (c >= fullWidthFirst && c <= fullWidthLast)
                c -= fullWidthOffset;
            else if (QChar::category(c) == QChar::Separator_Space) // no-break and ideographic spaces
                c = U' ';
        }
        cleaned.append(QChar::fromUcs4(c));
    }
    return cleaned.trimmed();
}
