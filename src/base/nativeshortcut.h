#pragma once

#include "base/j.h"

#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

// One global hot key. The key code and modifier mask keep the values the
// record has always stored (macOS virtual key codes, Carbon modifier bits);
// the X11 hot-key layer translates them when it grabs the key.
struct NativeShortcut
{
    // Carbon modifier bits.
    static constexpr quint32 command = 0x100;
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 option = 0x800;
    static constexpr quint32 control = 0x1000;

    quint32 keyCode = 0;
    quint32 modifiers = 0;
    // The name the user sees, such as "Ctrl+Alt+F".
    QString label;

    // {"keyCode": number, "modifiers": number, "label": string}; decoding
    // needs all three, with whole numbers in the unsigned 32-bit range.
    J toJson() const;
    static std::optional<NativeShortcut> fromJson(const J &value);

    // Hot keys by action name: "search", "clipboard" and "screenshot".
    static const QMap<QString, NativeShortcut> &defaults();

    // Turns the modifier symbols of a label into the words Linux desktops
    // use: "⌃⌥F" becomes "Ctrl+Alt+F" (⌘ becomes "Super+", ⇧ "Shift+").
    static QString labelFromSymbols(QStringView symbols);

    friend bool operator==(const NativeShortcut &, const NativeShortcut &) = default;
};

using ShortcutMap = QMap<QString, NativeShortcut>;

Q_DECLARE_METATYPE(NativeShortcut)
Q_DECLARE_METATYPE(ShortcutMap)
