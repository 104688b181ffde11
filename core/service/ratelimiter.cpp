/*
 * Keeps a log of request times for the sliding windows and a counter for the day's creations, both
 * guarded by one mutex. A refusal changes neither the log nor the counter, so a caller may simply
 * ask again later.
 */
#include "core/service/ratelimiter.h"

#include <QDateTime>

#include <algorithm>

namespace {

// The service counts its day in Beijing time.
constexpr qint64 beijingOffsetMs = 8 * 3600'000;
constexpr qint64 dayMs = 24 * 3600'000;

QString waitText(qint64 ms)
{
    // Rounds up so that a retry is not too early: 1001 ms reads as 2 seconds, and 121 seconds as 3
    // minutes.
    const qint64 seconds = std::max<qint64>(1, (ms + 999) / 1000);
    if (seconds < 120)
        return QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("%1 分钟").arg((seconds + 59) / 60);
}

} // namespace

RateLimiter::RateLimiter(Clock clock)
    : m_clock(std::move(clock))
{
}

void RateLimiter::setClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
    // Times from the old clock mean nothing to the new one, and the binary search in acquire needs
    // ascending times. The creation count stays.
    m_requests.clear();
}

// Called with m_mutex held, since setClock may replace m_clock.
qint64 RateLimiter::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<QString> RateLimiter::acquire(qint64 *waitMs)
{
    std::lock_guard lock(m_mutex);
    const qint64 at = now();
    // Relies on `windows` being sorted with the longest last; older times are dropped by it.
    const qint64 longest = windows.back().lengthMs;
    while (!m_requests.empty() && m_requests.front() <= at - longest)
        m_requests.pop_front();
    for (const Window &window : windows) {
        // The requests inside this window are the newest ones.
        const auto first = std::upper_bound(m_requests.begin(), m_requests.end(), at - window.lengthMs);
        const qint64 inside = m_requests.end() - first;
        // With 20 requests at 0, 100, ... 1900 ms and `at` 5000, the 20th newest is 0, so the wait
        // is 0 + 10000 - 5000 = 5000 ms. A later window may still be full after that, so the
        // caller must acquire again.
        if (inside >= window.limit) {
            // A slot frees when the oldest request inside the window leaves it.
            const qint64 wait = *(m_requests.end() - window.limit) + window.lengthMs - at;
            if (waitMs)
                *waitMs = wait;
            const QString span = window.lengthMs == 60'000 ? QStringLiteral("分钟")
                               : window.lengthMs < 3600'000 ? QStringLiteral(" %1 秒").arg(window.lengthMs / 1000)
                                                            : QStringLiteral(" %1 小时").arg(window.lengthMs / 3600'000);
            return QStringLiteral("墨墨的请求次数已到上限（每%1最多 %2 次），请 %3后再试。")
                .arg(span)
                .arg(window.limit)
                .arg(waitText(wait));
        }
    }
    m_requests.push_back(at);
    return std::nullopt;
}

std::optional<QString> RateLimiter::acquireCreations(int count)
{
    std::lock_guard lock(m_mutex);
    // The shift makes the day number change at 16:00 UTC, which is midnight in Beijing.
    const qint64 day = (now() + beijingOffsetMs) / dayMs;
    if (day != m_creationDay) {
        m_creationDay = day;
        m_creations = 0;
    }
    // All or nothing: with 598 used, 3 more are refused and 2 still pass.
    if (m_creations + count > dailyCreations)
        return QStringLiteral("今天在墨墨创建的内容已达上限（每天最多 %1 条），请明天再试。").arg(dailyCreations);
    m_creations += count;
    return std::nullopt;
}
