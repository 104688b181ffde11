#pragma once

#include "base/j.h"
#include "core/service/ratelimiter.h"
#include "core/service/serviceconfig.h"

#include <QHash>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>

// The engine's client of the vocabulary service's open API: one blocking
// exchange per call, from a worker thread, with the token as a Bearer
// header. Every failure is a MethodError with a Chinese message:
// "unauthorized" (401), "permission_denied" (403), "not_found" (404),
// "rate_limited" (429 or our own limits), "refused" (400, 409, 422: the
// service would not take what was sent), "service" (5xx, anything else),
// "service_timeout", "network", "bad_reply", "cancelled". The token is never
// logged and never part of a message. Thread-safe.
class ServiceClient
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    struct Call
    {
        QByteArray verb = "GET";
        // Below the API root, e.g. "/api/v1/memo/notepads".
        QString path;
        QUrlQuery query;
        // Sent as the JSON body when set.
        std::optional<J> body;
        // One of a run of calls: when the short request windows are full, it
        // waits up to `maxPacingWait` for a slot instead of failing.
        bool paced = false;
    };

    static constexpr std::chrono::milliseconds maxPacingWait{12000};

    explicit ServiceClient(ServiceConfig config = ServiceConfig::fromEnvironment(), RateLimiter::Clock clock = {});

    const ServiceConfig &config() const { return m_config; }
    // For tests: another address or shorter time-outs. Not while calls run.
    void setConfig(ServiceConfig config) { m_config = std::move(config); }
    // For tests and benchmarks: the rate limits' clock.
    void setRateClock(RateLimiter::Clock clock) { m_limiter.setClock(std::move(clock)); }

    // A deadline `budget` from now.
    static Deadline deadlineIn(std::chrono::milliseconds budget);

    // One exchange; returns the reply's payload (the "data" member of the
    // service's envelope, or the whole object when there is none).
    J send(const QString &token, const Call &call, Deadline deadline, std::stop_token stop);

    // A POST of `body` to `resource` below the memo API ("/study/…").
    J post(const QString &token, const QString &resource, J::Object body, Deadline deadline, std::stop_token stop,
           bool paced = false);

    // Takes `count` of today's created items, or throws "rate_limited".
    void countCreations(int count);

    // The service's id of a word, or an empty string when it does not know
    // it. Remembered for the engine's lifetime.
    QString vocabularyId(const QString &token, const QString &spelling, Deadline deadline, std::stop_token stop);

    // The remembered ids as a cache: how many, and about how many bytes.
    struct Remembered
    {
        qint64 count = 0;
        qint64 bytes = 0;
    };
    Remembered remembered();
    void forgetVocabularyIds();

    static QString memoPath(const QString &resource) { return QStringLiteral("/api/v1/memo") + resource; }

private:
    // Takes a request slot, waiting for one when `paced` allows it.
    void takeSlot(bool paced, Deadline deadline, std::stop_token stop);

    ServiceConfig m_config;
    RateLimiter m_limiter;
    std::mutex m_vocabularyMutex;
    QHash<QString, QString> m_vocabularyIds;
};
