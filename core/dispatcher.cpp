#include "core/dispatcher.h"

#include "core/params.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

const QString cancelMethod = QStringLiteral("cancel");

MethodError internalError()
{
    return MethodError(QStringLiteral("internal"), QStringLiteral("查词服务内部出错，请重试。"));
}

// Outside input may be huge; a message quotes at most this much of it.
QString clipped(const QString &text)
{
    constexpr qsizetype limit = 80;
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("…");
}

bool isBlank(QByteArrayView line)
{
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

// {"id":…,"<member>":…} around an encoded value, written directly: the
// envelope's two members need no map of their own.
QByteArray envelope(const QString &id, QByteArrayView member, const QByteArray &encodedValue)
{
    const QByteArray encodedId = *J(id).encode(); // a string always encodes
    QByteArray line;
    line.reserve(encodedId.size() + member.size() + encodedValue.size() + 12);
    line.append("{\"id\":").append(encodedId).append(",\"").append(member).append("\":").append(encodedValue);
    line.append('}');
    return line;
}

} // namespace

QByteArray successReply(const QString &id, const MethodResult &result)
{
    if (result.isWritten())
        return envelope(id, "result", result.json());
    if (const std::optional<QByteArray> encoded = result.value().encode())
        return envelope(id, "result", *encoded);
    // Only a non-finite number can fail to encode: a fault of the handler.
    qWarning("Quivera.Core: a result could not be encoded as JSON");
    return errorReply(id, internalError());
}

QByteArray errorReply(const QString &id, const MethodError &error)
{
    if (const std::optional<QByteArray> encoded = error.toJson().encode())
        return envelope(id, "error", *encoded);
    return envelope(id, "error", *internalError().toJson().encode());
}

struct Dispatcher::Running
{
    std::stop_source stop;
};

Dispatcher::Dispatcher(const MethodTable &table, ReplySink sink, int maxWorkers)
    : m_table(table)
    , m_sink(std::move(sink))
{
    m_pool.setMaxThreadCount(qMax(1, maxWorkers));
}

Dispatcher::~Dispatcher()
{
    // Nobody may be listening any more: stop the handlers without answering.
    stopAll(false);
    m_pool.waitForDone();
}

void Dispatcher::handleLine(QByteArrayView line)
{
    if (isBlank(line))
        return;
    const std::optional<J> request = J::decode(line);
    if (!request || !request->isObject() || !(*request)[u"id"].isString()) {
        // The line itself is never echoed: it may carry a token.
        qWarning("Quivera.Core: skipped an input line that is not a request (%lld bytes)", qlonglong(line.size()));
        return;
    }
    // Members are read by QStringView: a key from a C string would cost an
    // allocation on every request.
    const QString id = (*request)[u"id"].text();
    const J &methodValue = (*request)[u"method"];
    const bool isCancel = methodValue.isString() && methodValue.text() == cancelMethod;
    J params = (*request)[u"params"];
    if (params.isNull())
        params = J(J::Object{});

    // "cancel" is never answered: the application awaits nothing for it.
    if (isCancel) {
        if (params.isObject() && params[u"id"].isString())
            cancel(params[u"id"].text());
        else
            qWarning("Quivera.Core: skipped a cancel request without the id to cancel");
        return;
    }
    if (!methodValue.isString() || methodValue.text().isEmpty()) {
        send(errorReply(id, MethodError(QStringLiteral("invalid_request"), QStringLiteral("请求缺少方法名。"))));
        return;
    }
    const QString method = methodValue.text();
    if (!params.isObject()) {
        send(errorReply(id, invalidParams(QStringLiteral("方法“%1”的参数必须是一个对象。").arg(clipped(method)))));
        return;
    }
    const Method *entry = m_table.find(method);
    if (!entry) {
        send(errorReply(id, MethodError(QStringLiteral("unknown_method"),
                                        QStringLiteral("未知的方法“%1”。").arg(clipped(method)))));
        return;
    }
    {
        // Two requests under one id could not be told apart by "cancel".
        std::lock_guard lock(m_mutex);
        if (m_running.contains(id)) {
            send(errorReply(id, MethodError(QStringLiteral("invalid_request"),
                                            QStringLiteral("请求编号“%1”已在处理中。").arg(clipped(id)))));
            return;
        }
    }
    if (entry->execution == Execution::Concurrent) {
        runConcurrent(id, method, *entry, std::move(params));
        return;
    }
    const CallContext call{id, method, std::stop_token{}};
    try {
        send(successReply(id, invoke(*entry, params, call)));
    } catch (const MethodError &error) {
        send(errorReply(id, error));
    }
}

MethodResult Dispatcher::invoke(const Method &entry, const J &params, const CallContext &call) const
{
    try {
        return entry.handler(params, call);
    } catch (const MethodError &) {
        throw;
    } catch (const std::exception &error) {
        qWarning("Quivera.Core: method %s failed unexpectedly: %s", qUtf8Printable(call.method), error.what());
    } catch (...) {
        qWarning("Quivera.Core: method %s failed unexpectedly", qUtf8Printable(call.method));
    }
    throw internalError();
}

void Dispatcher::runConcurrent(const QString &id, const QString &method, const Method &entry, J params)
{
    auto running = std::make_shared<Running>();
    {
        std::unique_lock lock(m_mutex);
        if (m_closing) {
            lock.unlock();
            send(errorReply(id, cancelledError()));
            return;
        }
        m_running.insert(id, running);
    }
    m_pool.start([this, id, method, &entry, params = std::move(params), running] {
        // Cancelled while queued: already answered.
        if (running->stop.stop_requested())
            return;
        const CallContext call{id, method, running->stop.get_token()};
        QByteArray reply;
        try {
            reply = successReply(id, invoke(entry, params, call));
        } catch (const MethodError &error) {
            reply = errorReply(id, error);
        }
        finish(id, running, reply);
    });
}

void Dispatcher::finish(const QString &id, const std::shared_ptr<Running> &running, const QByteArray &reply)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_running.find(id);
        // Gone means "cancel" (or the end of input) has answered it already.
        if (it == m_running.end() || it.value() != running)
            return;
        m_running.erase(it);
    }
    send(reply);
}

void Dispatcher::cancel(const QString &id)
{
    std::shared_ptr<Running> running;
    {
        std::lock_guard lock(m_mutex);
        running = m_running.take(id);
    }
    // Unknown or finished: nothing to do, nothing to say.
    if (!running)
        return;
    running->stop.request_stop();
    send(errorReply(id, cancelledError()));
}

void Dispatcher::stopAll(bool answer)
{
    QHash<QString, std::shared_ptr<Running>> running;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        running.swap(m_running);
    }
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        it.value()->stop.request_stop();
        if (answer)
            send(errorReply(it.key(), cancelledError()));
    }
}

bool Dispatcher::shutdown(std::chrono::milliseconds timeout)
{
    stopAll(true);
    const auto milliseconds = std::clamp<qint64>(timeout.count(), 0, std::numeric_limits<int>::max());
    return m_pool.waitForDone(int(milliseconds));
}

int Dispatcher::runningCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_running.size());
}

void Dispatcher::send(const QByteArray &reply)
{
    std::lock_guard lock(m_sinkMutex);
    m_sink(reply);
}
