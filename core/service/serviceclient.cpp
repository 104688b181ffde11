/*
 * Carries every request to the vocabulary service: send checks its input, takes a slot from the
 * limiter, runs the HTTP exchange and returns the payload or throws a MethodError. Callers branch
 * on the error's code, so the codes matter as much as the texts. The limiter and the remembered
 * word ids belong to the client and are shared by all of its callers, the ids under their own
 * mutex. Creations are not counted by send; whoever creates something calls countCreations first.
 */
#include "core/service/serviceclient.h"

#include "core/methodtable.h"
#include "core/net/httpfetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <thread>

namespace {

// Word books are the largest replies: far below this.
constexpr qint64 maxReplyBytes = 8 * 1024 * 1024;
constexpr qsizetype maxRememberedWords = 4096;

MethodError failure(const char *code, const QString &message)
{
    return MethodError(QString::fromLatin1(code), message);
}

MethodError timeoutError()
{
    return failure("service_timeout", QStringLiteral("墨墨服务响应超时，请稍后重试。"));
}

// A Bearer token is visible ASCII; anything else could bend the header.
bool isHeaderSafe(const QString &token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// "not_found" is the code that vocabularyId and the sentence methods catch, so 404 must keep it. A
// 3xx status ends in the last return, since redirects are not followed.
MethodError statusError(int status)
{
    switch (status) {
    case 401:
        return failure("unauthorized", QStringLiteral("墨墨登录已失效，请重新登录。"));
    case 403:
        return failure("permission_denied", QStringLiteral("墨墨拒绝了这次操作（没有权限）。"));
    case 404:
        return failure("not_found", QStringLiteral("墨墨上找不到要操作的内容，请刷新后重试。"));
    case 429:
        return failure("rate_limited", QStringLiteral("墨墨的请求太频繁，请稍后再试。"));
    default:
        break;
    }
    if (status == 400 || status == 409 || status == 422)
        return failure("refused", QStringLiteral("墨墨拒绝了这次请求（HTTP %1）。").arg(status));
    if (status >= 500)
        return failure("service", QStringLiteral("墨墨服务暂时不可用（HTTP %1），请稍后重试。").arg(status));
    return failure("service", QStringLiteral("墨墨拒绝了这次请求（HTTP %1）。").arg(status));
}

} // namespace

ServiceClient::ServiceClient(ServiceConfig config, RateLimiter::Clock clock)
    : m_config(std::move(config))
    , m_limiter(std::move(clock))
{
}

// Uses the steady clock, so a change of the system time does not move a deadline.
ServiceClient::Deadline ServiceClient::deadlineIn(std::chrono::milliseconds budget)
{
    return std::chrono::steady_clock::now() + budget;
}

J ServiceClient::send(const QString &token, const Call &call, Deadline deadline, std::stop_token stop)
{
    using namespace std::chrono;
    // These checks come before takeSlot, so a call that cannot be made uses up no request slot.
    if (stop.stop_requested())
        throw cancelledError();
    if (!m_config.isUsable())
        throw failure("service_config", QStringLiteral("墨墨服务地址设置无效，请检查 QUIVERA_VOCABULARY_SERVICE_URL。"));
    if (!isHeaderSafe(token))
        throw failure("unauthorized", QStringLiteral("墨墨登录凭证无效，请重新登录。"));
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left <= milliseconds(0))
        throw timeoutError();
    takeSlot(call.paced, deadline, stop);

    QUrl url = m_config.base;
    // Appends to the base's own path, so a service address with a path prefix keeps it.
    url.setPath(url.path() + call.path);
    if (!call.query.isEmpty())
        url.setQuery(call.query);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quivera.Core"));
    // A redirect could carry the token elsewhere: treat it as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::optional<QByteArray> body;
    if (call.body) {
        body = call.body->encode();
        if (!body)
            throw failure("invalid_params", QStringLiteral("请求内容无法编码。"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    }

    const HttpFetchResult reply =
        httpExchange(request, call.verb, body, std::min(left, m_config.requestTimeout), maxReplyBytes, stop);
    // Checked before the reply is judged: a cancelled transfer would otherwise be reported as a
    // timeout by the OperationCanceledError test below.
    if (stop.stop_requested())
        throw cancelledError();
    // First: a reply stopped for its size is aborted, which also reads as a
    // cancelled transfer.
    if (reply.tooLarge)
        throw failure("bad_reply", QStringLiteral("墨墨返回的数据过大。"));
    if (reply.timedOut || reply.error == QNetworkReply::TimeoutError
        || reply.error == QNetworkReply::OperationCanceledError)
        throw timeoutError();
    // Status 0 means that no HTTP answer arrived, so only the network error can tell what
    // happened.
    if (reply.status == 0) {
        if (reply.error == QNetworkReply::SslHandshakeFailedError)
            throw failure("network", QStringLiteral("墨墨服务的安全证书未通过验证，连接已中止。"));
        throw failure("network", QStringLiteral("无法连接墨墨服务，请检查网络后重试。"));
    }
    if (reply.status < 200 || reply.status >= 300)
        throw statusError(reply.status);

    const std::optional<J> decoded = J::decode(reply.body);
    if (!decoded || !decoded->isObject())
        throw failure("bad_reply", QStringLiteral("墨墨返回的数据无法识别，请稍后重试。"));
    // The service wraps its payload as {success, data, errors}; a refusal may
    // come as HTTP 200 with success false.
    if ((*decoded)["success"].isBool() && !(*decoded)["success"].boolValue())
        throw failure("service", QStringLiteral("墨墨未能完成这次操作，请稍后重试。"));
    // Unwraps the payload: {"success": true, "data": {"voc": {}}} returns {"voc": {}}. Without an
    // object in "data" the whole reply is returned, so callers must check for the fields they
    // need.
    if ((*decoded)["data"].isObject())
        return (*decoded)["data"];
    return *decoded;
}

// Shorthand for a POST with a JSON object; `paced` decides whether a full window makes it wait or
// throw.
J ServiceClient::post(const QString &token, const QString &resource, J::Object body, Deadline deadline,
                     std::stop_token stop, bool paced)
{
    Call call;
    call.verb = "POST";
    call.path = memoPath(resource);
    call.body = J(std::move(body));
    call.paced = paced;
    return send(token, call, deadline, stop);
}

void ServiceClient::takeSlot(bool paced, Deadline deadline, std::stop_token stop)
{
    using namespace std::chrono;
    // Asks again after each sleep, because another thread may have taken the freed slot or a
    // longer window may be full as well.
    for (;;) {
        qint64 waitMs = 0;
        const std::optional<QString> refused = m_limiter.acquire(&waitMs);
        if (!refused)
            return;
        const auto wait = milliseconds(waitMs);
        // Waiting is for paced calls alone, and only when the wait is within maxPacingWait and
        // ends before the deadline; otherwise the limiter's reason is thrown at once.
        if (!paced || wait > maxPacingWait || steady_clock::now() + wait >= deadline)
            throw failure("rate_limited", *refused);
        // Sleeps in short steps so that a cancellation is heard at once.
        const auto until = steady_clock::now() + wait;
        while (steady_clock::now() < until) {
            if (stop.stop_requested())
                throw cancelledError();
            // The shorter of 50 ms and the time left, so the last step does not run past the end
            // of the wait.
            std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(50), until - steady_clock::now()));
        }
    }
}

// Must come before the creating request: it throws "rate_limited" when the day's allowance cannot
// hold `count` more.
void ServiceClient::countCreations(int count)
{
    if (const std::optional<QString> refused = m_limiter.acquireCreations(count))
        throw failure("rate_limited", *refused);
}

// Returns the service's id for a word, or an empty string when the service does not know it. Other
// failures are thrown and not remembered, so the next call asks again.
QString ServiceClient::vocabularyId(const QString &token, const QString &spelling, Deadline deadline, std::stop_token stop)
{
    // Lower case makes "Apple" and "apple" share one remembered id.
    const QString key = spelling.toLower();
    {
        // The lock is released before the request, so a slow lookup does not hold up other words.
        // Two threads may then ask for the same word; the later insert replaces the earlier one.
        std::lock_guard lock(m_vocabularyMutex);
        if (const auto it = m_vocabularyIds.constFind(key); it != m_vocabularyIds.cend())
            return it.value();
    }
    Call call;
    call.path = memoPath(QStringLiteral("/vocabulary"));
    // Encoded by hand because QUrlQuery leaves "+" as it is, which many servers read as a space;
    // "a&b" goes out as "a%26b" and stays one value.
    call.query.addQueryItem(QStringLiteral("spelling"), QString::fromLatin1(QUrl::toPercentEncoding(spelling)));
    QString id;
    try {
        id = send(token, call, deadline, stop)["voc"]["id"].text();
    } catch (const MethodError &error) {
        if (error.code() != QLatin1String("not_found"))
            throw;
    }
    std::lock_guard lock(m_vocabularyMutex);
    if (m_vocabularyIds.size() >= maxRememberedWords)
        m_vocabularyIds.clear();
    // An empty id is stored as well, so an unknown word is not looked up again until the map is
    // cleared.
    m_vocabularyIds.insert(key, id);
    return id;
}

// Counts the characters only, not the map's own overhead: a 5-letter word with a 24-character id
// adds (5 + 24) * 2 = 58 bytes.
ServiceClient::Remembered ServiceClient::remembered()
{
    std::lock_guard lock(m_vocabularyMutex);
    Remembered result;
    result.count = m_vocabularyIds.size();
    for (auto it = m_vocabularyIds.cbegin(); it != m_vocabularyIds.cend(); ++it)
        result.bytes += (it.key().size() + it.value().size()) * qint64(sizeof(QChar));
    return result;
}

// A lookup already under way can still add its id after this returns.
void ServiceClient::forgetVocabularyIds()
{
    std::lock_guard lock(m_vocabularyMutex);
    m_vocabularyIds.clear();
}
