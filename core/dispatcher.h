#pragma once

#include "core/methodtable.h"

#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// Turns request lines into exactly one reply line each: decodes the line,
// finds the method, runs it inline or on the worker pool, and honours
// "cancel". The sink receives each reply (compact JSON, no line feed), one
// call at a time, from whichever thread finished the request.
class Dispatcher
{
public:
    using ReplySink = std::function<void(const QByteArray &line)>;

    // `table` must outlive the dispatcher.
    Dispatcher(const MethodTable &table, ReplySink sink, int maxWorkers = 16);
    // Waits for every handler to return (after cancelling them all).
    ~Dispatcher();

    Dispatcher(const Dispatcher &) = delete;
    Dispatcher &operator=(const Dispatcher &) = delete;

    // What one request may cost: no method takes more (the longest texts are
    // word lists of a million characters), and the values a line may decode
    // to bound its memory whatever its shape.
    static constexpr qsizetype maxRequestBytes = qsizetype(8) * 1024 * 1024;
    static constexpr qsizetype maxRequestValues = 250'000;

    // One request line, from the single reading thread. A trailing CR is fine.
    // A line that is no request is answered "invalid_request" when the "id"
    // of the request it was meant to be can be read near its start, and
    // skipped otherwise.
    void handleLine(QByteArrayView line);
    // A line longer than maxRequestBytes, of which the reader kept only the
    // start: refused under the id found there, before the rest arrives.
    void handleOversizedLine(QByteArrayView head);

    // Input has ended: answers every request still in flight with
    // "cancelled", refuses new concurrent work, and waits at most `timeout`
    // for the handlers to return. False when some handler is still running.
    bool shutdown(std::chrono::milliseconds timeout);

    // Concurrent requests started and not yet answered.
    int runningCount() const;

private:
    struct Running;

    void refuse(QByteArrayView line, const QString &message);
    void cancel(const QString &id);
    void stopAll(bool answer);
    void runConcurrent(const QString &id, const QString &method, const Method &entry, J params);
    MethodResult invoke(const Method &entry, const J &params, const CallContext &call) const;
    void finish(const QString &id, const std::shared_ptr<Running> &running, const QByteArray &reply);
    void send(const QByteArray &reply);

    const MethodTable &m_table;
    ReplySink m_sink;

    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Running>> m_running;
    bool m_closing = false;

    std::mutex m_sinkMutex;
    QThreadPool m_pool;
};

// Reply lines, for the dispatcher and for tests that check them.
QByteArray successReply(const QString &id, const MethodResult &result);
QByteArray errorReply(const QString &id, const MethodError &error);
