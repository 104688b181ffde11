#include "copykeywatch.h"
#include "x11support.h"

#include <QGuiApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace {

const QString waylandMessage = QStringLiteral("当前桌面（Wayland）不允许软件监听按键，连续两次 Ctrl+C 查词不可用。");
const QString noRecordMessage = QStringLiteral("X 服务器没有 RECORD 扩展，连续两次 Ctrl+C 查词不可用。");

// The RECORD watch: a context on the control connection, its data read on a
// second connection whose socket a notifier watches. Only key presses and
// releases are recorded; of those only the C key and the modifier keys are
// looked at, and nothing of them is kept but the modifiers held and the time
// of the last C.
class X11CopyKeyWatch final : public CopyKeyWatch
{
public:
    using CopyKeyWatch::CopyKeyWatch;
    ~X11CopyKeyWatch() override { stop(); }

    bool start() override
    {
        if (m_data)
            return true;
        if (!unsupportedMessage().isEmpty())
            return false;
        m_control = XOpenDisplay(nullptr);
        m_data = XOpenDisplay(nullptr);
        if (!m_control || !m_data) {
            closeDisplays();
            return false;
        }
        readKeys();
        XRecordRange *range = XRecordAllocRange();
        if (!range) {
            closeDisplays();
            return false;
        }
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
        XRecordClientSpec clients = XRecordAllClients;
        m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
        XFree(range);
        if (!m_context) {
            closeDisplays();
            return false;
        }
        XSync(m_control, False);
        if (!XRecordEnableContextAsync(m_data, m_context, &X11CopyKeyWatch::intercept, reinterpret_cast<XPointer>(this))) {
            XRecordFreeContext(m_control, m_context);
            m_context = 0;
            closeDisplays();
            return false;
        }
        XFlush(m_data);
        waitUntilEnabled();
        m_notifier = new QSocketNotifier(ConnectionNumber(m_data), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (m_data)
                XRecordProcessReplies(m_data);
        });
        XRecordProcessReplies(m_data);
        return true;
    }

    void stop() override
    {
        if (!m_data)
            return;
        delete m_notifier;
        m_notifier = nullptr;
        XRecordDisableContext(m_control, m_context);
        XSync(m_control, False);
        XRecordProcessReplies(m_data);
        XRecordFreeContext(m_control, m_context);
        XSync(m_control, False);
        m_context = 0;
        closeDisplays();
        m_held.clear();
        m_cDown = false;
        m_lastRelease = -1;
    }

    bool running() const override { return m_data != nullptr; }

    QString unsupportedMessage() const override
    {
        if (!X11::session())
            return waylandMessage;
        int major = 0, minor = 0;
        if (!XRecordQueryVersion(X11::display(), &major, &minor))
            return noRecordMessage;
        return {};
    }

private:
    // The context is enabled on the data connection, on the server's own
    // time: a key pressed through another connection just after start()
    // could come first and be missed. Wait (briefly) until it is on.
    void waitUntilEnabled()
    {
        for (int tries = 0; tries < 100; ++tries) {
            XRecordState *state = nullptr;
            const bool enabled = XRecordGetContext(m_control, m_context, &state) && state && state->enabled;
            if (state)
                XRecordFreeState(state);
            if (enabled)
                return;
            XRecordProcessReplies(m_data);
            QThread::msleep(5);
        }
    }

    void closeDisplays()
    {
        if (m_data)
            XCloseDisplay(m_data);
        if (m_control)
            XCloseDisplay(m_control);
        m_data = nullptr;
        m_control = nullptr;
    }

    void readKeys()
    {
        m_c = XKeysymToKeycode(m_control, XK_c);
        m_ctrl.clear();
        m_shift.clear();
        m_other.clear();
        XModifierKeymap *map = XGetModifierMapping(m_control);
        if (!map)
            return;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                const int code = map->modifiermap[modifier * map->max_keypermod + k];
                if (code == 0)
                    continue;
                if (modifier == ControlMapIndex)
                    m_ctrl.insert(code);
                else if (modifier == ShiftMapIndex)
                    m_shift.insert(code);
                else if (modifier != LockMapIndex) {
                    // Alt, Super and the like (Num Lock does not count).
                    if (code != XKeysymToKeycode(m_control, XK_Num_Lock))
                        m_other.insert(code);
                }
            }
        }
        XFreeModifiermap(map);
    }

    static void intercept(XPointer self, XRecordInterceptData *data)
    {
        auto *watch = reinterpret_cast<X11CopyKeyWatch *>(self);
        if (data->category == XRecordFromServer && data->data_len * 4 >= 8)
            watch->key(data->data[0] & 0x7f, data->data[1], *reinterpret_cast<const CARD32 *>(data->data + 4));
        XRecordFreeData(data);
    }

    void key(int type, int code, quint32 time)
    {
        const bool press = type == KeyPress;
        if (m_ctrl.contains(code) || m_shift.contains(code) || m_other.contains(code)) {
            if (press)
                m_held.insert(code);
            else
                m_held.remove(code);
            return;
        }
        if (code != m_c)
            return;
        if (!press) {
            m_cDown = false;
            m_lastRelease = time;
            return;
        }
        // A held key repeats as release + press with one time stamp, or as
        // presses without a release.
        const bool repeat = m_cDown || m_lastRelease == qint64(time);
        m_cDown = true;
        if (repeat)
            return;
        bool ctrl = false, other = false;
        for (int held : std::as_const(m_held)) {
            ctrl = ctrl || m_ctrl.contains(held);
            other = other || m_other.contains(held);
        }
        if (!ctrl || other)
            return;
        // Our own windows see their keys themselves.
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            return;
        emit copyPressed(unwrap(time));
    }

    // The server's 32-bit millisecond clock, continued past its wrap.
    qint64 unwrap(quint32 time)
    {
        if (m_lastTime >= 0 && time < quint32(m_lastTime & 0xffffffff) && (m_lastTime & 0xffffffff) - time > 0x80000000u)
            m_epoch += qint64(1) << 32;
        m_lastTime = qint64(time);
        return m_epoch + time;
    }

    Display *m_control = nullptr;
    Display *m_data = nullptr;
    XRecordContext m_context = 0;
    QSocketNotifier *m_notifier = nullptr;
    int m_c = 0;
    QSet<int> m_ctrl, m_shift, m_other, m_held;
    bool m_cDown = false;
    qint64 m_lastRelease = -1;
    qint64 m_lastTime = -1;
    qint64 m_epoch = 0;
};

} // namespace

std::unique_ptr<CopyKeyWatch> CopyKeyWatch::create(QObject *parent)
{
    return std::make_unique<X11CopyKeyWatch>(parent);
}
