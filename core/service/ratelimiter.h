#pragma once

#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// The vocabulary service's published limits, kept on our side so that the
// user reads why a call was not made instead of the service refusing it:
// 20 requests in 10 s, 40 in 60 s and 2,000 in 5 hours, and at most 600
// created items a day (Beijing time). Thread-safe; the clock is injectable.
class RateLimiter
{
public:
    // Milliseconds since the Unix epoch.
    using Clock = std::function<qint64()>;

    struct Window
    {
        qint64 lengthMs;
        int limit;
    };
    static constexpr std::array<Window, 3> windows{{{10'000, 20}, {60'000, 40}, {5 * 3600'000, 2000}}};
    static constexpr int dailyCreations = 600;

    explicit RateLimiter(Clock clock = {});

    // For benchmarks and tests: another clock from now on.
    void setClock(Clock clock);

    // Takes one request slot, or returns the Chinese reason (nothing is
    // taken) and, when `waitMs` is given, how long until a slot frees.
    std::optional<QString> acquire(qint64 *waitMs = nullptr);
    // Takes `count` created items of today's allowance, or returns the reason.
    std::optional<QString> acquireCreations(int count);

private:
    qint64 now() const;

    Clock m_clock;
    std::mutex m_mutex;
    // Start times of the requests of the longest window, oldest first.
    std::deque<qint64> m_requests;
    qint64 m_creationDay = -1;
    int m_creations = 0;
};
