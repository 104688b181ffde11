/*
 * Turns a captured page into a token with an optional expiry, or null. inspect first checks the
 * address, then reduces the content to text and tries it as JSON: a string is the token itself,
 * while an object is searched by key name, also inside its wrappers. Text that is not JSON is
 * tried as a bare token. A token must pass isUsableToken before it is returned.
 */
#include "core/account/logininspect.h"

#include <QDateTime>
#include <QRegularExpression>

namespace LoginInspect {

namespace {

const QStringList tokenKeys{QStringLiteral("token"), QStringLiteral("access_token"), QStringLiteral("accessToken"),
                            QStringLiteral("openapi_token"), QStringLiteral("api_token")};
const QStringList expiryKeys{QStringLiteral("expiresAt"), QStringLiteral("expires_at"), QStringLiteral("expired_at"),
                             QStringLiteral("expire_at"), QStringLiteral("expiredAt"), QStringLiteral("expireAt")};

// The text of the first <pre> element, else the whole content with its tags
// removed; the common character references decoded.
QString pageText(const QString &content)
{
    // Text without markup is returned undecoded, so an "&amp;" inside plain JSON stays as it is.
    if (!content.contains(u'<'))
        return content;
    static const QRegularExpression pre(QStringLiteral("<pre\\b[^>]*>(.*?)</pre\\s*>"),
                                        QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    const QRegularExpressionMatch match = pre.match(content);
    QString text = match.hasMatch() ? match.captured(1) : QString(content);
    // Tags go before the references are decoded, or a "&lt;" in the text could start a false tag.
    // "&amp;" is decoded last, so "&amp;lt;" ends as "&lt;" and not as "<".
    text.remove(tag);
    text.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#34;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

bool isUsableToken(const QString &token)
{
    if (token.isEmpty() || token.toUtf8().size() > maxTokenBytes)
        return false;
    for (const QChar c : token) {
        // Printable ASCII without the space; one line break or Chinese character rejects the
        // token.
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

QString rfc3339(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// An expiry as RFC 3339 UTC: an ISO 8601 date-time with a zone, or a Unix
// time in seconds or milliseconds; empty when it is neither.
QString expiryText(const J &value)
{
    if (value.isString()) {
        static const QRegularExpression strict(QStringLiteral(
            "^\\d{4}-\\d{2}-\\d{2}[Tt ]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:?\\d{2})$"));
        QString text = value.text().trimmed();
        if (!strict.match(text).hasMatch())
            return QString();
        text[10] = u'T';
        QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        return time.isValid() ? rfc3339(time) : QString();
    }
    if (value.isNumber() && value.doubleValue() > 0) {
        // 1'700'000'000'000 is over the limit below and becomes 1'700'000'000, while 1'700'000'000
        // is under it and is kept as seconds.
        qint64 number = value.intValue();
        // Milliseconds are 13 digits today, seconds 10.
        if (number > 100'000'000'000LL)
            number /= 1000;
        return rfc3339(QDateTime::fromSecsSinceEpoch(number, Qt::UTC));
    }
    return QString();
}

J resultFromObject(const J &object, int depth = 0)
{
    // The outer object has depth 0, so a token is found at most three wrappers down; the limit
    // also bounds the recursion.
    if (!object.isObject() || depth > 3)
        return J();
    for (const QString &key : tokenKeys) {
        const QString token = object[key].text().trimmed();
        if (!isUsableToken(token))
            continue;
        J::Object result{{QStringLiteral("token"), token}};
        for (const QString &expiryKey : expiryKeys) {
            const QString expiry = expiryText(object[expiryKey]);
            if (!expiry.isEmpty()) {
                result.insert(QStringLiteral("expiresAt"), expiry);
                break;
            }
        }
        // A lifetime in seconds is used only when no absolute expiry could be read, and counts
        // from this machine's clock at the time of the call.
        if (!result.contains(QStringLiteral("expiresAt")) && object["expires_in"].isNumber()
            && object["expires_in"].doubleValue() > 0) {
            result.insert(QStringLiteral("expiresAt"),
                          rfc3339(QDateTime::currentDateTimeUtc().addSecs(object["expires_in"].intValue())));
        }
        return J(std::move(result));
    }
    // Reached only when this object has no usable token of its own; "data" is searched before
    // "result".
    for (const QString &wrapper : {QStringLiteral("data"), QStringLiteral("result")}) {
        if (const J found = resultFromObject(object[wrapper], depth + 1); !found.isNull())
            return found;
    }
    return J();
}

} // namespace

bool isTokenPage(const QUrl &serviceBase, const QUrl &page)
{
    if (!serviceBase.isValid() || !page.isValid() || !page.userInfo().isEmpty())
        return false;
    // A missing port counts as the scheme's default, so an https base without a port matches a
    // page on 443. The paths are compared whole, so the base path must not end in a slash.
    return page.scheme() == serviceBase.scheme() && page.host() == serviceBase.host()
        && page.port(page.scheme() == QLatin1String("https") ? 443 : 80)
               == serviceBase.port(serviceBase.scheme() == QLatin1String("https") ? 443 : 80)
        && page.path() == serviceBase.path() + QLatin1String("/api/v1/tokens/openapi");
}

J inspect(const QUrl &serviceBase, const QString &url, const QString &content)
{
    if (!isTokenPage(serviceBase, QUrl(url, QUrl::StrictMode)))
        return J();
    const QString text = pageText(content).trimmed();
    if (text.isEmpty())
        return J();
    if (const std::optional<J> decoded = J::decode(text.toUtf8())) {
        if (decoded->isString()) {
            const QString token = decoded->text().trimmed();
            return isUsableToken(token) ? J(J::Object{{QStringLiteral("token"), token}}) : J();
        }
        return resultFromObject(*decoded);
    }
    // A bare token on its own.
    if (isUsableToken(text) && text.size() >= 16)
        return J(J::Object{{QStringLiteral("token"), text}});
    // Text under 16 characters also ends here, so a short word such as "Unauthorized" is not taken
    // for a token.
    return J();
}

} // namespace LoginInspect
