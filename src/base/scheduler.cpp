/*
 * Keeps callbacks to be run later under numeric ids, either on real Qt timers or on a clock moved
 * by hand. Both versions forget a call before running its callback, so a callback may schedule or
 * cancel freely, and cancelling its own id does nothing. Timed calls need a running Qt event loop;
 * manual ones run inside advance().
 */
#include "scheduler.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

// A negative delay means "as soon as possible" (a QTimer would refuse it and
// never fire), and QTimer counts in an int of milliseconds.
std::chrono::milliseconds boundedDelay(std::chrono::milliseconds delay)
{
    return std::clamp(delay, std::chrono::milliseconds(0), std::chrono::milliseconds(std::numeric_limits<int>::max()));
}

} // namespace

struct QtScheduler::Timers
{
    // Parent of the timers, so destroying this struct also drops the calls that are still pending.
    QObject context;
    CallId nextId = 1;
    std::unordered_map<CallId, QTimer *> live;
};

QtScheduler::QtScheduler() : m_timers(std::make_unique<Timers>()) {}

QtScheduler::~QtScheduler() = default;

QDateTime QtScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::milliseconds QtScheduler::elapsed() const
{
    // The steady clock's starting point is arbitrary, so only the difference between two readings
    // means anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

Scheduler::CallId QtScheduler::after(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const CallId id = m_timers->nextId++;
    auto *timer = new QTimer(&m_timers->context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    m_timers->live.emplace(id, timer);
    QObject::connect(timer, &QTimer::timeout, &m_timers->context, [this, id, timer, callback = std::move(callback)] {
        m_timers->live.erase(id);
        // The timer is still emitting its signal here, so its deletion has to wait for the event
        // loop.
        timer->deleteLater();
        callback();
    });
    timer->start(boundedDelay(delay));
    return id;
}

void QtScheduler::cancel(CallId id)
{
    const auto it = m_timers->live.find(id);
    if (it == m_timers->live.end())
        return;
    // deleteLater() acts later, so the timer is stopped first to keep it from firing in between.
    it->second->stop();
    it->second->deleteLater();
    m_timers->live.erase(it);
}

ManualScheduler::ManualScheduler(QDateTime start) : m_start(start), m_now(std::move(start)) {}

Scheduler::CallId ManualScheduler::after(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const CallId id = m_nextId++;
    // Never due before now: time only moves forward.
    m_calls.emplace(id, Call{m_now.addMSecs(std::max<qint64>(delay.count(), 0)), std::move(callback)});
    return id;
}

void ManualScheduler::cancel(CallId id)
{
    m_calls.erase(id);
}

void ManualScheduler::advance(std::chrono::milliseconds by)
{
    const QDateTime end = m_now.addMSecs(std::max<qint64>(by.count(), 0));
    // The search starts again after each callback, because callbacks change the map. With
    // advance(100 ms), a call due at 30 that schedules another 50 ms later gets that one run at
    // 80, in the same advance.
    for (;;) {
        // The earliest due call; ids break ties, so same-moment calls keep their order.
        auto next = m_calls.end();
        for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
            if (it->second.due <= end && (next == m_calls.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_calls.end())
            break;
        m_now = next->second.due;
        auto callback = std::move(next->second.callback);
        m_calls.erase(next);
        callback();
    }
    m_now = end;
}
