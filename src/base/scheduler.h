#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

// Time as the model sees it: the current date and delayed main-thread calls.
// The application uses QtScheduler; tests use ManualScheduler and move time
// by hand, so debounces, countdowns and time-outs run without waiting.
class Scheduler
{
public:
    using CallId = quint64;
    virtual ~Scheduler() = default;

    virtual QDateTime now() const = 0;
    // Monotonic time for measuring intervals: unlike now(), it never jumps
    // when the wall clock is changed.
    virtual std::chrono::milliseconds elapsed() const = 0;
    // Calls `callback` once after `delay` (a negative delay counts as none),
    // on the main thread. Returns an id for cancel(); cancelling a call that
    // already ran does nothing.
    virtual CallId after(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    virtual void cancel(CallId id) = 0;
};

class QtScheduler final : public Scheduler
{
public:
    QtScheduler();
    ~QtScheduler() override;

    QDateTime now() const override;
    std::chrono::milliseconds elapsed() const override;
    CallId after(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel(CallId id) override;

private:
    struct Timers;
    std::unique_ptr<Timers> m_timers;
};

class ManualScheduler final : public Scheduler
{
public:
    explicit ManualScheduler(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));

    QDateTime now() const override { return m_now; }
    std::chrono::milliseconds elapsed() const override { return std::chrono::milliseconds(m_start.msecsTo(m_now)); }
    CallId after(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel(CallId id) override;

    // Moves time forward, running every call that falls due, in time order
    // (calls made for the same moment run in the order they were scheduled).
    void advance(std::chrono::milliseconds by);
    std::size_t pendingCount() const { return m_calls.size(); }

private:
    struct Call
    {
        QDateTime due;
        std::function<void()> callback;
    };
    QDateTime m_start;
    QDateTime m_now;
    CallId m_nextId = 1;
    std::map<CallId, Call> m_calls;
};
