#include "atspiplugin.h"
#include "accessiblewalk.h"
#include "x11support.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// libatspi's headers use "signals" as a field name, which Qt's keyword
// would rewrite.
#undef signals
#include <atspi/atspi.h>
#define signals Q_SIGNALS

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The whole reading's time limit, and the longest single bus call.
constexpr std::chrono::milliseconds readingBudget{300};
constexpr int callTimeoutMs = 200;

class Deadline final : public AccessibleWalk::Budget
{
public:
    explicit Deadline(Clock::time_point end)
        : m_end(end)
    {
    }
    bool expired() const override { return Clock::now() >= m_end; }
    // Arms the next bus call with what is left (at most the per-call limit);
    // false when nothing is left.
    bool arm() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now()).count();
        if (left <= 0)
            return false;
        atspi_set_timeout(int(qMin<qint64>(left, callTimeoutMs)), -1);
        return true;
    }

private:
    Clock::time_point m_end;
};

// Frees what libatspi hands out.
struct Unref
{
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template<class T>
using Ref = std::unique_ptr<T, Unref>;

std::optional<QString> takeString(gchar *text, GError *error)
{
    if (error) {
        g_error_free(error);
        g_free(text);
        return std::nullopt;
    }
    if (!text)
        return std::nullopt;
    QString value = QString::fromUtf8(text);
    g_free(text);
    return value;
}

std::optional<QRectF> takeRect(AtspiRect *rect, GError *error, qreal ratio)
{
    if (error) {
        g_error_free(error);
        g_free(rect);
        return std::nullopt;
    }
    if (!rect)
        return std::nullopt;
    const QRectF value(rect->x / ratio, rect->y / ratio, rect->width / ratio, rect->height / ratio);
    g_free(rect);
    if (value.width() <= 0 || value.height() <= 0)
        return std::nullopt;
    return value;
}

class AtspiNode final : public AccessibleNode
{
public:
    AtspiNode(AtspiAccessible *accessible, const Deadline &deadline, qreal ratio)
        : m_accessible(accessible)
        , m_deadline(deadline)
        , m_ratio(ratio)
    {
    }

    AtspiAccessible *accessible() const { return m_accessible.get(); }

    bool isSecret() override
    {
        if (!m_deadline.arm())
            return true;
        return role() == ATSPI_ROLE_PASSWORD_TEXT;
    }
    bool centresName() override
    {
        const AtspiRole r = role();
        return r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON;
    }
    std::optional<int> characterCount() override
    {
        AtspiText *text = textInterface();
        if (!text || !m_deadline.arm())
            return std::nullopt;
        GError *error = nullptr;
        const int count = atspi_text_get_character_count(text, &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        return count;
    }
    std::optional<int> offsetAtPoint(QPointF point) override
    {
        AtspiText *text = textInterface();
        if (!text || !m_deadline.arm())
            return std::nullopt;
        GError *error = nullptr;
        const int offset = atspi_text_get_offset_at_point(text, int(point.x() * m_ratio), int(point.y() * m_ratio),
                                                          ATSPI_COORD_TYPE_SCREEN, &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        return offset;
    }
    std::optional<QString> text() override
    {
        AtspiText *text = textInterface();
        if (!text || !m_deadline.arm())
            return std::nullopt;
        GError *error = nullptr;
        gchar *value = atspi_text_get_text(text, 0, -1, &error);
        return takeString(value, error);
    }
    std::optional<QRectF> rangeExtents(int start, int end) override
    {
        AtspiText *text = textInterface();
        if (!text || !m_deadline.arm())
            return std::nullopt;
        GError *error = nullptr;
        AtspiRect *rect = atspi_text_get_range_extents(text, start, end, ATSPI_COORD_TYPE_SCREEN, &error);
        return takeRect(rect, error, m_ratio);
    }
    std::optional<QString> name() override
    {
        if (!m_deadline.arm())
            return std::nullopt;
        GError *error = nullptr;
        gchar *value = atspi_accessible_get_name(m_accessible.get(), &error);
        return takeString(value, error);
    }
    std::optional<QString> description() override
    {
        if (!m_deadline.arm())
            return std::nullopt;
        GError *error = nullptr;
        gchar *value = atspi_accessible_get_description(m_accessible.get(), &error);
        return takeString(value, error);
    }
    std::optional<QRectF> bounds() override
    {
        if (!m_componentRead) {
            m_componentRead = true;
            m_component.reset(atspi_accessible_get_component_iface(m_accessible.get()));
        }
        if (!m_component || !m_deadline.arm())
            return std::nullopt;
        GError *error = nullptr;
        AtspiRect *rect = atspi_component_get_extents(m_component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
        return takeRect(rect, error, m_ratio);
    }
    int childCount() override
    {
        if (!m_deadline.arm())
            return 0;
        GError *error = nullptr;
        const int count = atspi_accessible_get_child_count(m_accessible.get(), &error);
        if (error) {
            g_error_free(error);
            return 0;
        }
        return qMax(0, count);
    }
    std::unique_ptr<AccessibleNode> child(int index) override { return childNode(index); }

    std::unique_ptr<AtspiNode> childNode(int index)
    {
        if (!m_deadline.arm())
            return nullptr;
        GError *error = nullptr;
        AtspiAccessible *child = atspi_accessible_get_child_at_index(m_accessible.get(), index, &error);
        if (error) {
            g_error_free(error);
            if (child)
                g_object_unref(child);
            return nullptr;
        }
        return child ? std::make_unique<AtspiNode>(child, m_deadline, m_ratio) : nullptr;
    }

    // The element the component reports at the point, or null.
    std::unique_ptr<AtspiNode> atPoint(QPointF point)
    {
        bounds(); // reads the component interface
        if (!m_component || !m_deadline.arm())
            return nullptr;
        GError *error = nullptr;
        AtspiAccessible *hit = atspi_component_get_accessible_at_point(
            m_component.get(), int(point.x() * m_ratio), int(point.y() * m_ratio), ATSPI_COORD_TYPE_SCREEN, &error);
        if (error) {
            g_error_free(error);
            if (hit)
                g_object_unref(hit);
            return nullptr;
        }
        return hit ? std::make_unique<AtspiNode>(hit, m_deadline, m_ratio) : nullptr;
    }

    bool hasState(AtspiStateType state)
    {
        if (!m_deadline.arm())
            return false;
        Ref<AtspiStateSet> set(atspi_accessible_get_state_set(m_accessible.get()));
        return set && atspi_state_set_contains(set.get(), state);
    }

    std::optional<uint> processId()
    {
        if (!m_deadline.arm())
            return std::nullopt;
        GError *error = nullptr;
        const uint pid = atspi_accessible_get_process_id(m_accessible.get(), &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        return pid;
    }

private:
    // Read once per element.
    AtspiRole role()
    {
        if (!m_role && m_deadline.arm()) {
            GError *error = nullptr;
            const AtspiRole role = atspi_accessible_get_role(m_accessible.get(), &error);
            if (error)
                g_error_free(error);
            else
                m_role = role;
        }
        return m_role.value_or(ATSPI_ROLE_INVALID);
    }

    AtspiText *textInterface()
    {
        if (!m_textRead) {
            m_textRead = true;
            m_text.reset(atspi_accessible_get_text_iface(m_accessible.get()));
        }
        return m_text.get();
    }

    Ref<AtspiAccessible> m_accessible;
    const Deadline &m_deadline;
    qreal m_ratio;
    Ref<AtspiText> m_text;
    Ref<AtspiComponent> m_component;
    std::optional<AtspiRole> m_role;
    bool m_textRead = false;
    bool m_componentRead = false;
};

bool holds(const std::optional<QRectF> &rect, QPointF point)
{
    return rect && point.x() >= rect->left() && point.x() < rect->right() && point.y() >= rect->top()
           && point.y() < rect->bottom();
}

// The word at `point` in the application `pid` (any other application but
// this one when 0). Worker thread only.
std::optional<ScreenWord> readAt(QPointF point, uint pid, qreal ratio)
{
    const Deadline deadline(Clock::now() + readingBudget);
    if (!deadline.arm())
        return std::nullopt;
    AtspiAccessible *desktopObject = atspi_get_desktop(0);
    if (!desktopObject)
        return std::nullopt;
    AtspiNode desktop(desktopObject, deadline, ratio);
    const uint self = uint(getpid());

    std::unique_ptr<AtspiNode> best;
    bool bestActive = false;
    const int apps = qMin(desktop.childCount(), 200);
    for (int a = 0; a < apps && !deadline.expired(); ++a) {
        auto app = desktop.childNode(a);
        if (!app)
            continue;
        const auto appPid = app->processId();
        if (!appPid || *appPid == self || (pid != 0 && *appPid != pid))
            continue;
        const int windows = qMin(app->childCount(), AccessibleWalk::maxChildren);
        for (int w = 0; w < windows && !deadline.expired(); ++w) {
            auto window = app->childNode(w);
            if (!window || !holds(window->bounds(), point) || !window->hasState(ATSPI_STATE_SHOWING))
                continue;
            const bool active = window->hasState(ATSPI_STATE_ACTIVE);
            if (!best || (active && !bestActive)) {
                best = std::move(window);
                bestActive = active;
            }
        }
        if (pid != 0 && best)
            break;
    }
    if (!best)
        return std::nullopt;

    // Down to the deepest element the applications report at the point.
    std::vector<std::unique_ptr<AtspiNode>> path;
    path.push_back(std::move(best));
    for (int level = 0; level < 12 && !deadline.expired(); ++level) {
        auto hit = path.back()->atPoint(point);
        if (!hit || hit->accessible() == path.back()->accessible())
            break;
        path.push_back(std::move(hit));
    }
    // The deepest element may be a part without text of the one that holds
    // it (Qt reports a text view's viewport there, the text is the view's):
    // then its parents are read, nearest first.
    constexpr int parentsTried = 2;
    for (int i = int(path.size()) - 1; i >= 0 && i >= int(path.size()) - 1 - parentsTried; --i) {
        if (deadline.expired())
            return std::nullopt;
        if (auto word = AccessibleWalk::read(*path[size_t(i)], point, deadline))
            return word;
    }
    return std::nullopt;
}

// The process id of the top-level window at `point` (device pixels), 0 when
// unknown. Main thread (Xlib).
uint windowProcessAt(QPointF point)
{
    Display *display = X11::display();
    if (!display)
        return 0;
    X11::ErrorTrap trap(display);
    // The top-level window at the point (device pixels), in stacking order.
    const Window root = DefaultRootWindow(display);
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, root, root, int(point.x()), int(point.y()), &x, &y, &child) || !child)
        return 0;
    const Atom wmState = XInternAtom(display, "WM_STATE", True);
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", True);
    if (!wmPid)
        return 0;
    // The client window: the top-level itself or, under a window manager's
    // frame, the descendant that carries WM_STATE.
    const auto pidOf = [&](Window window) -> uint {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        uint pid = 0;
        if (XGetWindowProperty(display, window, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data && format == 32 && count == 1)
            pid = uint(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return pid;
    };
    const auto hasState = [&](Window window) {
        if (!wmState)
            return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return type != None;
    };
    if (uint pid = pidOf(child); pid != 0)
        return pid;
    std::function<uint(Window, int)> search = [&](Window window, int depth) -> uint {
        if (depth > 3)
            return 0;
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display, window, &r, &parent, &children, &n))
            return 0;
        uint found = 0;
        for (unsigned int i = n; i-- > 0 && !found;) {
            if (hasState(children[i]))
                found = pidOf(children[i]);
            else
                found = search(children[i], depth + 1);
        }
        if (children)
            XFree(children);
        return found;
    };
    const uint pid = search(child, 0);
    return trap.error() == 0 ? pid : 0;
}

// The one thread of the process that talks to libatspi, shared by every
// reader. libatspi keeps process-wide state: its connection to the
// accessibility bus (and to each application's bus), with their watches,
// time-outs and its idle source attached to the GMainContext it was handed.
// A reader that freed its own context on the way out left that state
// pointing at freed sources, and the next reader's atspi_set_main_context()
// moved the connection from the freed context, or, when the new context got
// the old one's address, attached nothing at all. So the context is made
// once and lives as long as the process, atspi_init() runs once, and the
// thread stops when the last reader goes and starts again, on the same
// context, with the next one.
class AtspiWorker
{
public:
    struct Request
    {
        QPointF point;
        uint pid = 0;
        qreal ratio = 1;
        // Posts the answer to the reader's thread; runs on the worker.
        std::function<void(std::optional<ScreenWord>)> answer;
    };

    static std::shared_ptr<AtspiWorker> acquire()
    {
        static std::weak_ptr<AtspiWorker> current;
        std::lock_guard lock(lifetime());
        std::shared_ptr<AtspiWorker> worker = current.lock();
        if (!worker) {
            // The last owner stops the thread under the same lock, so two
            // workers never run at once.
            worker.reset(new AtspiWorker, [](AtspiWorker *stopping) {
                std::lock_guard stop(lifetime());
                delete stopping;
            });
            current = worker;
        }
        return worker;
    }

    ~AtspiWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_waiting.clear();
        }
        m_wake.notify_all();
        m_thread->wait();
    }

    // Queues `owner`'s request; returns the request of the same owner that
    // was still waiting, which is answered with nothing.
    std::optional<Request> submit(const void *owner, Request request)
    {
        std::optional<Request> dropped;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
                if (it->first == owner) {
                    dropped = std::move(it->second);
                    m_waiting.erase(it);
                    break;
                }
            }
            m_waiting.emplace_back(owner, std::move(request));
        }
        m_wake.notify_all();
        return dropped;
    }

    // Drops `owner`'s waiting request and waits until a reading for it that
    // has begun has posted its answer, so the owner may go.
    void forget(const void *owner)
    {
        std::unique_lock lock(m_mutex);
        std::erase_if(m_waiting, [owner](const auto &item) { return item.first == owner; });
        m_idle.wait(lock, [&] { return m_reading != owner; });
    }

private:
    AtspiWorker()
    {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->setObjectName(QStringLiteral("Quivera accessibility"));
        m_thread->start();
    }

    static std::mutex &lifetime()
    {
        static std::mutex mutex;
        return mutex;
    }

    static GMainContext *context()
    {
        static GMainContext *const shared = g_main_context_new();
        return shared;
    }

    void run()
    {
        // libatspi's bus traffic is dispatched on this context only, never
        // on the main thread's.
        GMainContext *context = AtspiWorker::context();
        g_main_context_push_thread_default(context);
        // libatspi's cache stays as it is: with it off, libatspi, handling
        // a reply on its direct connection to a GTK program, asks that
        // program for states from inside its own dispatch and waits on its
        // own lock for good, where no time-out reaches.
        static const bool ready = [context] {
            atspi_set_main_context(context);
            return atspi_init() <= 1;
        }();
        for (;;) {
            std::pair<const void *, Request> item;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || !m_waiting.empty(); });
                if (m_quit)
                    break;
                item = std::move(m_waiting.front());
                m_waiting.pop_front();
                m_reading = item.first;
            }
            std::optional<ScreenWord> word;
            if (ready)
                word = readAt(item.second.point, item.second.pid, item.second.ratio);
            item.second.answer(std::move(word));
            {
                std::lock_guard lock(m_mutex);
                m_reading = nullptr;
            }
            m_idle.notify_all();
            // Handle what the bus sent meanwhile (cache updates), so nothing
            // piles up between readings.
            while (g_main_context_iteration(context, FALSE)) {
            }
        }
        g_main_context_pop_thread_default(context);
    }

    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<const void *, Request>> m_waiting;
    const void *m_reading = nullptr;
    bool m_quit = false;
};

// One caller's reader: at most one request waiting; a newer one answers the
// older with nothing. Answers come back on the thread that made the reader.
class AtspiReader final : public AccessibleReader
{
public:
    AtspiReader() = default;
    ~AtspiReader() override
    {
        if (m_worker)
            m_worker->forget(this);
    }

    void accessible(QPointF point, QObject *context, Done done) override
    {
        if (!m_worker)
            m_worker = AtspiWorker::acquire();
        const qreal scale = ratio();
        AtspiWorker::Request request{point, X11::session() ? windowProcessAt(point * scale) : 0, scale,
                                     poster(QPointer<QObject>(context), std::move(done))};
        if (std::optional<AtspiWorker::Request> dropped = m_worker->submit(this, std::move(request)))
            dropped->answer(std::nullopt);
    }

private:
    static qreal ratio()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->devicePixelRatio() : 1.0;
    }

    std::function<void(std::optional<ScreenWord>)> poster(QPointer<QObject> context, Done done)
    {
        return [home = &m_home, context, done = std::move(done)](std::optional<ScreenWord> word) {
            QMetaObject::invokeMethod(
                home,
                [context, done, word = std::move(word)] {
                    if (context)
                        done(word);
                },
                Qt::QueuedConnection);
        };
    }

    QObject m_home;
    std::shared_ptr<AtspiWorker> m_worker;
};

} // namespace

std::unique_ptr<AccessibleReader> AtspiPlugin::create()
{
    return std::make_unique<AtspiReader>();
}
