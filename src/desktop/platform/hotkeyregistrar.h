#pragma once

#include <QObject>
#include <QString>

#include <memory>

// System-wide hot keys. Modifiers use the stored shortcut mask
// (NativeShortcut: control 0x1000, option/Alt 0x0800, shift 0x0200,
// command/Super 0x0100); only the registrar knows the window system's bits.
// Key codes are X keysyms; values below 0x20, which no keysym uses, are the
// US-layout key codes of the built-in defaults (1 S, 2 D, 3 F …).
class HotKeyRegistrar : public QObject
{
    Q_OBJECT
public:
    enum class Result {
        Registered,
        Taken,       // another application holds the combination
        Unsupported, // this desktop has no global hot keys (Wayland)
        BadKey,      // no key on this keyboard for the key code
    };

    using QObject::QObject;

    // Registers `id` for the combination, replacing what `id` held before.
    // A combination that is taken leaves nothing of itself behind.
    virtual Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) = 0;
    virtual void unregisterKey(quint32 id) = 0;
    virtual void unregisterAll() = 0;
    // Empty when global hot keys work here; else what to tell the user.
    virtual QString unsupportedMessage() const = 0;

    // The keysym for a stored key code (see above); 0 when unknown.
    static quint32 keysymFor(quint32 keyCode);

    // XGrabKey on the root window; the Wayland stand-in answers Unsupported.
    static std::unique_ptr<HotKeyRegistrar> create(QObject *parent = nullptr);

signals:
    // A registered combination was pressed; `time` is the window system's
    // time stamp of the press (for focus requests).
    void pressed(quint32 id, quint32 time);
};
