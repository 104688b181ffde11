#include "core/dispatcher.h"

#include "core/params.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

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

// How far into a line that is no request its "id" is looked for.
constexpr qsizetype requestHeadBytes = 4096;

// What can be read of a request at the start of a line that does not decode.
struct RequestHead
{
    std::optional<QString> id;
    bool isCancel = false;
};

// Reads the top-level members at the start of a line, in order, up to the
// first that cannot be read: the fault is usually further on (trailing text,
// deep or broken params), and "id" comes first in the application's requests.
// Values other than "id" and "method" are only stepped over, strings and
// brackets matched, without building anything.
class RequestHeadReader
{
public:
    explicit RequestHeadReader(QByteArrayView line)
        : m_p(line.data())
        , m_end(line.data() + std::min(line.size(), requestHeadBytes))
    {
    }

    RequestHead read()
    {
        RequestHead head;
        skipSpace();
        if (!eat('{'))
            return head;
        for (;;) {
            skipSpace();
            const std::optional<QString> name = string();
            skipSpace();
            if (!name || !eat(':'))
                return head;
            skipSpace();
            const bool isId = *name == u"id";
            if (isId || *name == u"method") {
                const std::optional<QString> text = string();
                // As in a decoded request, the last "id" counts, and one
                // that is not a string leaves nothing to answer.
                if (isId)
                    head.id = text;
                else
                    head.isCancel = text && *text == u"cancel";
                if (!text && !skipValue())
                    return head;
            } else if (!skipValue()) {
                return head;
            }
            skipSpace();
            if (!eat(','))
                return head;
        }
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool eat(char c)
    {
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // Past a string literal at m_p, escapes and all; false when none ends
    // within the head.
    bool skipString()
    {
        if (!eat('"'))
            return false;
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '"')
                return true;
            if (c == '\\' && m_p < m_end)
                ++m_p;
        }
        return false;
    }

    // A string literal at m_p, read by the strict decoder; nullopt (and
    // nothing consumed) when there is none.
    std::optional<QString> string()
    {
        const char *start = m_p;
        if (!skipString()) {
            m_p = start;
            return std::nullopt;
        }
        const std::optional<J> value = J::decode(QByteArrayView(start, m_p));
        if (!value) {
            m_p = start;
            return std::nullopt;
        }
        return value->text();
    }

    bool skipValue()
    {
        if (m_p == m_end)
            return false;
        if (*m_p == '"')
            return skipString();
        if (*m_p != '[' && *m_p != '{') {
            const char *start = m_p;
            while (m_p < m_end && !std::strchr(",}] \t\r\n", *m_p))
                ++m_p;
            return m_p > start && m_p < m_end;
        }
        int depth = 0;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++m_p;
            if (c == '[' || c == '{')
                ++depth;
            else if ((c == ']' || c == '}') && --depth == 0)
                return true;
        }
        return false;
    }

    const char *m_p;
    const char *m_end;
};

// The Chinese reason a line is refused, for the application to show.
QString undecodableMessage(const J::DecodeError &error, qsizetype lineSize)
{
    switch (error.kind) {
    case J::DecodeError::Kind::InvalidUtf8:
        return QStringLiteral("请求无效：第 %1 个字节起的内容不是 UTF-8 文字。").arg(error.offset + 1);
    case J::DecodeError::Kind::TooDeep:
        return QStringLiteral("请求无效：数组和对象的嵌套超过了 512 层。");
    case J::DecodeError::Kind::TooManyValues:
        return QStringLiteral("请求过大：其中的值超过 %L1 个，请分批发送。").arg(Dispatcher::maxRequestValues);
    case J::DecodeError::Kind::Syntax:
        break;
    }
    if (error.offset >= lineSize)
        return QStringLiteral("请求无效：JSON 文本不完整。");
    return QStringLiteral("请求无效：不是正确的 JSON（第 %1 个字节处出错）。").arg(error.offset + 1);
}

} // namespace

QByteArray successReply(const QString &id, const MethodResult &result)
{
    if (result.isWritten())
        return envelope(id, "result", result.json());
    if (const std::optional<QByteArray> encoded = result.value().encode())
        return envelope(id, "result", *encoded);
    // Only a non-finite number or runaway nesting fails to encode: a fault of
    // the handler.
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
    if (line.size() > maxRequestBytes) {
        handleOversizedLine(line.first(requestHeadBytes));
        return;
    }
    J::DecodeError error;
    const std::optional<J> request = J::decode(line, error, maxRequestValues);
    if (!request) {
        refuse(line, undecodableMessage(error, line.size()));
        return;
    }
    if (!request->isObject() || !(*request)[u"id"].isString()) {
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

void Dispatcher::handleOversizedLine(QByteArrayView head)
{
    refuse(head, QStringLiteral("请求过大：超过 %1 MB，请分批发送。").arg(maxRequestBytes / (1024 * 1024)));
}

void Dispatcher::refuse(QByteArrayView line, const QString &message)
{
    const RequestHead head = RequestHeadReader(line).read();
    // A cancel is never answered, a well-formed one no more than a broken one.
    if (!head.id || head.isCancel) {
        qWarning("Quivera.Core: skipped an input line that is not a request (%lld bytes)", qlonglong(line.size()));
        return;
    }
    qWarning("Quivera.Core: refused a request that could not be read (%lld bytes)", qlonglong(line.size()));
    send(errorReply(*head.id, MethodError(QStringLiteral("invalid_request"), message)));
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
