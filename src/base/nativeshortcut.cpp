/*
 * Converts a hot key to and from JSON and supplies the built-in ones. Decoding is all or nothing:
 * a single unusable member gives nullopt, never a half-filled record.
 */
#include "nativeshortcut.h"

#include <cmath>

namespace {

std::optional<quint32> unsigned32(const J &value)
{
    if (!value.isNumber())
        return std::nullopt;
    const double number = value.doubleValue();
    // The range must be checked before the cast, which is undefined for values that do not fit.
    // 2.5 and -1 are refused, NaN fails because it never equals itself, and infinity exceeds the
    // upper limit.
    if (std::trunc(number) != number || number < 0 || number > 4294967295.0)
        return std::nullopt;
    return quint32(number);
}

} // namespace

J NativeShortcut::toJson() const
{
    return J(J::Object{
        {QStringLiteral("keyCode"), J(qint64(keyCode))},
        {QStringLiteral("modifiers"), J(qint64(modifiers))},
        {QStringLiteral("label"), J(label)},
    });
}

std::optional<NativeShortcut> NativeShortcut::fromJson(const J &value)
{
    const auto keyCode = unsigned32(value["keyCode"]);
    const auto modifiers = unsigned32(value["modifiers"]);
    const J &label = value["label"];
    if (!keyCode || !modifiers || !label.isString())
        return std::nullopt;
    return NativeShortcut{*keyCode, *modifiers, label.text()};
}

const QMap<QString, NativeShortcut> &NativeShortcut::defaults()
{
    // Built on the first call and shared afterwards, so callers hold a reference that stays valid.
    // The mask control | option is 0x1000 + 0x800 = 0x1800.
    static const QMap<QString, NativeShortcut> map{
        {QStringLiteral("search"), {3, control | option, labelFromSymbols(u"⌃⌥F")}},
        {QStringLiteral("clipboard"), {2, control | option, labelFromSymbols(u"⌃⌥D")}},
        {QStringLiteral("screenshot"), {1, control | option, labelFromSymbols(u"⌃⌥S")}},
    };
    return map;
}

QString NativeShortcut::labelFromSymbols(QStringView symbols)
{
    QString label;
    for (const QChar c : symbols) {
        switch (c.unicode()) {
        case 0x2303: // ⌃
            label += QStringLiteral("Ctrl+");
            break;
        case 0x2325: // ⌥
            label += QStringLiteral("Alt+");
            break;
        case 0x21E7: // ⇧
            label += QStringLiteral("Shift+");
            break;
        case 0x2318: // ⌘
            label += QStringLiteral("Super+");
            break;
        // Anything that is not one of the four symbols, such as the key's letter, is copied
        // unchanged.
        default:
            label += c;
        }
    }
    return label;
}
