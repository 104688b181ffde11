#include "core/translate/translator.h"

#include "core/methodtable.h"
#include "core/net/httpfetch.h"
#include "base/j.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <optional>

namespace {

// A translation is a few kilobytes; anything far larger is not one.
constexpr qint64 maxReplyBytes = 4 * 1024 * 1024;

MethodError networkError(const QString &message)
{
    return MethodError(QStringLiteral("network"), message);
}

// TranSmart asks each client for a key of its own making; it is an
// identifier, not a credential, made once per engine run.
const QString &clientKey()
{
    static const QString key = QStringLiteral("browser-chrome-110.0.0-Linux-%1-%2")
                                   .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))
                                   .arg(QDateTime::currentMSecsSinceEpoch());
    return key;
}

QByteArray requestBody(const QStringList &lines, TranslationDirection direction)
{
    const bool toChinese = direction == TranslationDirection::EnglishToChinese;
    const J body(J::Object{
        {QStringLiteral("header"), J(J::Object{
             {QStringLiteral("fn"), "auto_translation"},
             {QStringLiteral("client_key"), clientKey()},
         })},
        {QStringLiteral("type"), "plain"},
        {QStringLiteral("model_category"), "normal"},
        {QStringLiteral("source"), J(J::Object{
             {QStringLiteral("lang"), toChinese ? "en" : "zh"},
             {QStringLiteral("text_list"), J::strings(lines)},
         })},
        {QStringLiteral("target"), J(J::Object{{QStringLiteral("lang"), toChinese ? "zh" : "en"}})},
    });
    return body.encode().value_or(QByteArray());
}

// The translated lines of a TranSmart reply, or nullopt when it is not one.
std::optional<QStringList> translatedLines(const QByteArray &body)
{
    const std::optional<J> reply = J::decode(body);
    if (!reply || !reply->isObject())
        return std::nullopt;
    if ((*reply)["header"]["ret_code"].text() != QLatin1String("succ"))
        return std::nullopt;
    const J &list = (*reply)["auto_translation"];
    if (!list.isArray())
        return std::nullopt;
    QStringList lines;
    for (const J &line : list.arrayValue()) {
        if (!line.isString())
            return std::nullopt;
        lines.append(line.text());
    }
    return lines;
}

MethodError failureOf(const HttpFetchResult &reply)
{
    if (reply.status >= 400)
        return networkError(QStringLiteral("翻译服务暂时不可用（HTTP %1），请稍后重试。").arg(reply.status));
    if (reply.error == QNetworkReply::SslHandshakeFailedError)
        return networkError(QStringLiteral("无法与翻译服务建立安全连接，请稍后重试。"));
    return networkError(QStringLiteral("无法连接翻译服务，请检查网络连接后重试。"));
}

} // namespace

namespace Translator {

std::optional<TranslationDirection> parseDirection(const QString &direction)
{
    if (direction == QLatin1String("en|zh-CN"))
        return TranslationDirection::EnglishToChinese;
    if (direction == QLatin1String("zh-CN|en"))
        return TranslationDirection::ChineseToEnglish;
    return std::nullopt;
}

QString translate(const TranslationConfig &config, const QString &text, TranslationDirection direction,
                  std::stop_token stop)
{
    // Lines travel as a list, so the translation keeps the paragraph breaks;
    // blank lines are kept out of the request and put back afterwards.
    QStringList lines = text.split(QLatin1Char('\n'));
    QStringList sent;
    for (QString &line : lines) {
        line = line.trimmed();
        if (!line.isEmpty())
            sent.append(line);
    }
    if (sent.isEmpty())
        return {};

    QNetworkRequest request(config.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The service serves browsers; a browser's agent string is what its peers send.
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                     "Chrome/110.0.0.0 Safari/537.36"));

    const HttpFetchResult reply = httpFetch(request, requestBody(sent, direction), config.timeout, maxReplyBytes, stop);
    if (reply.cancelled)
        throw cancelledError();
    // An oversized reply is aborted, which Qt reports like a cancelled
    // operation: tell it apart before the time-out check.
    if (reply.tooLarge)
        throw networkError(QStringLiteral("翻译服务返回了无法识别的结果，请稍后重试。"));
    if (reply.timedOut || reply.error == QNetworkReply::OperationCanceledError
        || reply.error == QNetworkReply::TimeoutError)
        throw networkError(QStringLiteral("翻译服务响应超时，请稍后重试。"));
    if (reply.error != QNetworkReply::NoError)
        throw failureOf(reply);

    const std::optional<QStringList> translated = translatedLines(reply.body);
    if (!translated)
        throw networkError(QStringLiteral("翻译服务返回了无法识别的结果，请稍后重试。"));
    if (translated->size() != sent.size())
        return translated->join(QLatin1Char('\n'));

    // Put each translated line where its source line stood.
    qsizetype next = 0;
    for (QString &line : lines) {
        if (!line.isEmpty())
            line = translated->at(next++);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace Translator
