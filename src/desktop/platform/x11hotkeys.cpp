/*
 * Registers global hot keys as key grabs on the X root window and reports their presses through
 * pressed(). registerKey() turns a key code into a keysym and then into a keycode of the current
 * keyboard, grabs it, and remembers both the grab and the request. drain() compares incoming
 * presses with the grabs; when the keyboard mapping changes it has regrabAll() replay the
 * remembered requests. All this uses a connection of its own, and without one registration answers
 * Unsupported.
 */
#include "hotkeyregistrar.h"
#include "x11support.h"

#include "base/nativeshortcut.h"

#include <QMap>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>

// Codes from 0x20 up are taken as keysyms already; lower ones index the table. Code 8 gives 'c',
// whose keysym is 0x63, while code 10 has no entry and gives 0, which registerKey() answers with
// BadKey.
quint32 HotKeyRegistrar::keysymFor(quint32 keyCode)
{
    if (keyCode >= 0x20)
        return keyCode;
    // The US-layout key codes the stored defaults use.
    static constexpr std::array<char, 32> keys{'a', 's', 'd', 'f', 'h', 'g', 'z', 'x', 'c', 'v', 0,   'b', 'q', 'w', 'e', 'r',
                                               'y', 't', '1', '2', '3', '4', '6', '5', '=', '9', '7', '-', '8', '0', ']', 'o'};
    const char key = keys[keyCode];
    if (key == 0)
        return 0;
    switch (key) {
    case '=':
        return XK_equal;
    case '-':
        return XK_minus;
    case ']':
        return XK_bracketright;
    default:
        return quint32(key); // Latin-1 keysyms equal their characters
    }
}

namespace {

const QString waylandMessage =
    QStringLiteral("当前桌面（Wayland）不允许软件注册全局快捷键。请在 X11 会话中使用，或在系统设置里为「quivera --lookup」自行添加快捷键。");

class X11HotKeys final : public HotKeyRegistrar
{
public:
    explicit X11HotKeys(QObject *parent)
        : HotKeyRegistrar(parent)
    {
        // When either check fails m_display stays null, which the other methods read as "no hot
        // keys here".
        if (!X11::session())
            return;
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        readLockMasks();
    }
    ~X11HotKeys() override
    {
        if (!m_display)
            return;
        // Releasing the grabs needs the open connection, and the notifier must be gone before its
        // socket is closed.
        unregisterAll();
        delete m_notifier;
        XCloseDisplay(m_display);
    }

    Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) override
    {
        // An id holds one key at a time: its old grab is released before the new key is tried, so
        // a failure below leaves the id without a key.
        unregisterKey(id);
        if (!m_display)
            return Result::Unsupported;
        const quint32 keysym = keysymFor(keyCode);
        const KeyCode code = keysym ? XKeysymToKeycode(m_display, KeySym(keysym)) : 0;
        // Either the key code has no keysym or no key of the current layout carries it.
        if (code == 0)
            return Result::BadKey;
        const Grab grab{code, xMask(modifiers)};
        if (!this->grab(grab))
            return Result::Taken;
        m_grabs.insert(id, grab);
        m_keys.insert(id, {keyCode, modifiers});
        // Xlib may have queued events while waiting for the grab's answer;
        // the socket would not announce those.
        QTimer::singleShot(0, this, [this] { drain(); });
        return Result::Registered;
    }

    void unregisterKey(quint32 id) override
    {
        m_keys.remove(id);
        const auto it = m_grabs.find(id);
        if (it == m_grabs.end())
            return;
        ungrab(*it);
        m_grabs.erase(it);
        XFlush(m_display);
    }

    void unregisterAll() override
    {
        // Without a connection nothing was ever grabbed, so this loop does not run and the null
        // display is not used.
        for (const Grab &grab : std::as_const(m_grabs))
            ungrab(grab);
        m_grabs.clear();
        m_keys.clear();
        if (m_display)
            XFlush(m_display);
    }

    QString unsupportedMessage() const override
    {
        if (m_display)
            return {};
        return X11::session() ? QStringLiteral("无法连接到 X 服务器，全局快捷键不可用。") : waylandMessage;
    }

private:
    struct Grab
    {
        // The mask holds the requested modifiers without the lock bits; variants() supplies those
        // when grabbing and releasing.
        KeyCode code = 0;
        unsigned int mask = 0;
    };

    // Option maps to Mod1 and command to Mod4, the usual places of Alt and Super. Control with
    // shift gives 4 | 1 = 5.
    static unsigned int xMask(quint32 modifiers)
    {
        unsigned int mask = 0;
        if (modifiers & NativeShortcut::control)
            mask |= ControlMask;
        if (modifiers & NativeShortcut::option)
            mask |= Mod1Mask;
        if (modifiers & NativeShortcut::shift)
            mask |= ShiftMask;
        if (modifiers & NativeShortcut::command)
            mask |= Mod4Mask;
        return mask;
    }

    // The modifier bits of Num Lock (and Scroll Lock), which the server
    // reports with every key while they are on.
    void readLockMasks()
    {
        m_numLock = 0;
        XModifierKeymap *map = XGetModifierMapping(m_display);
        if (!map)
            return;
        const KeyCode num = XKeysymToKeycode(m_display, XK_Num_Lock);
        // The map has eight rows, one per modifier, of max_keypermod keycodes each, with 0 in
        // empty slots. Num Lock found in row 4 gives 1 << 4, which is Mod2Mask; found in no row,
        // it leaves the mask at 0.
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
                if (code != 0 && code == num)
                    m_numLock = 1u << modifier;
            }
        }
        XFreeModifiermap(map);
    }

    // A grab fires only for the exact modifier state, so a hot key needs one grab for each
    // combination of Caps Lock and Num Lock. With m_numLock at 0 some entries repeat, which is
    // harmless because a client may grab its own combination again.
    std::array<unsigned int, 4> variants() const { return {0u, unsigned(LockMask), m_numLock, LockMask | m_numLock}; }

    // All variants must succeed. If another client holds even one of them, the server answers with
    // an error, which the trap records instead of letting it end the process.
    bool grab(const Grab &grab)
    {
        const Window root = DefaultRootWindow(m_display);
        X11::ErrorTrap trap(m_display);
        for (unsigned int extra : variants())
            XGrabKey(m_display, grab.code, grab.mask | extra, root, False, GrabModeAsync, GrabModeAsync);
        if (trap.error() == 0)
            return true;
        // Taken: release whichever variants we did get.
        for (unsigned int extra : variants())
            XUngrabKey(m_display, grab.code, grab.mask | extra, root);
        return false;
    }

    void ungrab(const Grab &grab)
    {
        const Window root = DefaultRootWindow(m_display);
        X11::ErrorTrap trap(m_display);
        for (unsigned int extra : variants())
            XUngrabKey(m_display, grab.code, grab.mask | extra, root);
    }

    void drain()
    {
        // The event's state also carries lock and pointer button bits, which must not spoil the
        // comparison: Control with Num Lock on Mod2 arrives as 0x14, and masking leaves 0x04, the
        // stored mask.
        const unsigned int relevant = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MappingNotify) {
                // Xlib's cached mapping has to be renewed first, since regrabAll() looks keycodes
                // up in it.
                XRefreshKeyboardMapping(&event.xmapping);
                regrabAll();
                continue;
            }
            if (event.type != KeyPress)
                continue;
            for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
                if (it->code == event.xkey.keycode && it->mask == (event.xkey.state & relevant)) {
                    // The loop ends right after the signal, so the iterator is not used again if a
                    // slot changes the registrations.
                    emit pressed(it.key(), quint32(event.xkey.time));
                    break;
                }
            }
        }
    }

    // After a keyboard layout change the same keysyms may sit on other keys.
    void regrabAll()
    {
        // The old grabs are released while m_numLock still has the value they were made with;
        // after readLockMasks() the variants could differ and some grabs would stay behind.
        for (const Grab &grab : std::as_const(m_grabs))
            ungrab(grab);
        readLockMasks();
        m_grabs.clear();
        // A copy, because registerKey() removes and inserts entries of m_keys while this loop
        // runs.
        const auto keys = m_keys;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            registerKey(it.key(), it->first, it->second);
    }

    Display *m_display = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    unsigned int m_numLock = 0;
    QMap<quint32, Grab> m_grabs;
    // The requests as they came in, key code and modifiers by id; m_grabs holds the keycodes
    // derived from them, which a new layout makes stale.
    QMap<quint32, std::pair<quint32, quint32>> m_keys;
};

} // namespace

std::unique_ptr<HotKeyRegistrar> HotKeyRegistrar::create(QObject *parent)
{
    return std::make_unique<X11HotKeys>(parent);
}
