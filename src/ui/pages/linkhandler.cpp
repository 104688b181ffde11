/*
 * Finds who takes a clicked link and decodes the app's own links. install() hangs a named child
 * object with the handler on a widget; open() climbs from the clicked widget through its parents,
 * asks each for such a child and falls back to openOutside() when the window has none. The route()
 * overloads connect link-showing widgets to open(). appSchemeWord() stands apart from that path:
 * it turns a link into its word and opens nothing.
 */
#include "ui/pages/linkhandler.h"

#include "base/records.h"
#include "ui/kit/linkedtext.h"

#include <QDesktopServices>
#include <QLabel>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QWidget>

namespace {

// install() names the child with this and scopeOf() looks it up by the same name.
const QString scopeName = QStringLiteral("quivera-link-handler");

// The handler a widget installed, kept as a child object so it goes with it.
class LinkScope final : public QObject
{
public:
    LinkScope(LinkHandler::Handler handler, QObject *parent) : QObject(parent), handler(std::move(handler))
    {
        setObjectName(scopeName);
    }

    LinkHandler::Handler handler;
};

LinkScope *scopeOf(const QWidget *widget)
{
    // Direct children only, or a handler installed on a widget further down would be taken for
    // this one's. LinkScope has no Q_OBJECT, so qobject_cast could not tell it from a plain
    // QObject.
    return dynamic_cast<LinkScope *>(widget->findChild<QObject *>(scopeName, Qt::FindDirectChildrenOnly));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding that can fail, as QUrl's cannot: a "%" without two hex
// digits, or bytes that are not UTF-8, give nullopt.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded.append(bytes[i]);
            continue;
        }
        // Two more bytes must follow the "%": in "%4" i is 0 and the size 2, so it fails, while
        // "%41" gives 4 * 16 + 1 = 65, an "A".
        if (i + 2 >= bytes.size())
            return std::nullopt;
        const int high = hexValue(bytes[i + 1]);
        const int low = hexValue(bytes[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded.append(char(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(decoded);
    if (utf8.hasError())
        return std::nullopt;
    return result;
}

// The scheme as written; QUrl folds it to lower case.
std::optional<QString> rawScheme(const QString &link)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch match = scheme.match(link);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace

namespace LinkHandler {

void install(QWidget *scope, Handler handler)
{
    if (LinkScope *existing = scopeOf(scope)) {
        existing->handler = std::move(handler);
        return;
    }
    new LinkScope(std::move(handler), scope);
}

void open(QWidget *origin, const QString &link)
{
    for (QWidget *widget = origin; widget; widget = widget->parentWidget()) {
        // A scope with an empty handler is passed over and the search goes on upwards.
        if (LinkScope *scope = scopeOf(widget); scope && scope->handler) {
            // The handler may close what holds the link; keep it alive for the call.
            const Handler handler = scope->handler;
            handler(link);
            return;
        }
        // Tested after the scope, so a handler on the window itself still counts.
        if (widget->isWindow())
            break;
    }
    openOutside(link);
}

bool openOutside(const QString &link)
{
    const QUrl url(link);
    // QUrl gives the scheme in lower case, so "HTTP:" passes as well.
    const QString scheme = url.scheme();
    const bool allowed = scheme == QLatin1String("http") || scheme == QLatin1String("https")
                         || scheme == QLatin1String("mailto");
    if (!allowed || !url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

std::optional<QString> appSchemeWord(const QString &link)
{
    // A link without a scheme gives nullopt, which also differs from the name and ends here.
    if (rawScheme(link) != QStringLiteral("quivera"))
        return std::nullopt;
    const QUrl url(link);
    if (!url.isValid())
        return std::nullopt;
    // FullyEncoded leaves the escapes in place for the strict decoder. The path "/a%2520b" becomes
    // "/a%20b" here and "/a b" in the second pass, which gives the word "a b".
    const std::optional<QString> path = percentDecoded(url.path(QUrl::FullyEncoded));
    if (!path)
        return std::nullopt;
    const std::optional<QString> decoded = percentDecoded(*path);
    if (!decoded)
        return std::nullopt;
    // The first character is measured as a whole grapheme, normally the leading slash. An empty
    // path gives an empty word, not nullopt.
    return decoded->mid(leftGraphemes(*decoded, 1).size());
}

void route(LinkedText *text)
{
    // With the widget as context the connection ends when the widget goes, so the captured pointer
    // stays valid.
    QObject::connect(text, &LinkedText::linkActivated, text, [text](const QString &link) { open(text, link); });
}

void route(QLabel *label)
{
    // A label that opens external links itself does not emit linkActivated() for them.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [label](const QString &link) { open(label, link); });
}

} // namespace LinkHandler
