/*
 * Reads and writes cloud word books through ServiceClient::send and hands them on as uniform book
 * objects. Ids are checked by checkedId before they enter a path. A reply with a single book
 * passes through bookFromReply, which refuses one without an id, while list filters the items
 * itself and remove drops the reply. Nothing is kept between calls: token, deadline and stop token
 * come from the caller, and failures leave as MethodError.
 */
#include "core/service/notepads.h"

#include "core/methodtable.h"
#include "core/params.h"

#include <QRegularExpression>

namespace Notepads {

namespace {

// A page of the list; an account has a few dozen books at most, so the
// page cap only stops a service that never ends its list.
constexpr int pageSize = 100;
// At 100 items a page the last request has offset 4900, so list looks at 5000 items at most.
constexpr int maxPages = 50;

QString bookPath(const QString &id)
{
    return ServiceClient::memoPath(QStringLiteral("/notepads/") + id);
}

J book(const J &notepad)
{
    J::Object result;
    // Fields outside this list are dropped, so a new one must be added here before callers can see
    // it.
    for (const char *key : {"id", "title", "brief", "content", "type", "status", "created_time", "updated_time"})
        result.insert(QString::fromLatin1(key), notepad[key].text());
    result.insert(QStringLiteral("tags"), J::strings(notepad["tags"].texts()));
    return J(std::move(result));
}

J bookFromReply(const J &payload)
{
    const J &notepad = payload["notepad"];
    if (!notepad.isObject() || notepad.idText().isEmpty())
        throw MethodError(QStringLiteral("bad_reply"), QStringLiteral("墨墨返回的云词本数据无法识别，请稍后重试。"));
    return book(notepad);
}

// Every field is sent on each write, so a caller must pass the present value of whatever it does
// not mean to change. create relies on the empty status turning into UNPUBLISHED.
J notepadBody(const QString &status, const QStringList &tags, const QString &title, const QString &brief,
              const QString &content)
{
    return J(J::Object{
        {QStringLiteral("status"), status.isEmpty() ? QStringLiteral("UNPUBLISHED") : status},
        {QStringLiteral("content"), content},
        {QStringLiteral("title"), title},
        {QStringLiteral("brief"), brief},
        {QStringLiteral("tags"), J::strings(tags)},
    });
}

} // namespace

QString checkedId(const QString &id)
{
    // Slash and dot are not in the class, so an id such as "../x" throws before a path is built
    // from it.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    if (!valid.match(id).hasMatch())
        throw invalidParams(QStringLiteral("云词本编号无效。"));
    return id;
}

J::Array list(ServiceClient &client, const QString &token, Deadline deadline, std::stop_token stop)
{
    J::Array books;
    for (int page = 0; page < maxPages; ++page) {
        ServiceClient::Call call;
        call.path = ServiceClient::memoPath(QStringLiteral("/notepads"));
        call.query.addQueryItem(QStringLiteral("limit"), QString::number(pageSize));
        call.query.addQueryItem(QStringLiteral("offset"), QString::number(page * pageSize));
        const J payload = client.send(token, call, deadline, stop);
        if (!payload["notepads"].isArray())
            throw MethodError(QStringLiteral("bad_reply"), QStringLiteral("墨墨返回的云词本列表无法识别，请稍后重试。"));
        const J::Array &items = payload["notepads"].arrayValue();
        for (const J &item : items) {
            if (item.isObject() && !item.idText().isEmpty() && item["status"].text() != QLatin1String("DELETED"))
                books.append(book(item));
        }
        // Counts the raw page, not the books kept: 100 items with 3 deleted give 97 books and
        // still lead to offset 100. A total of exactly 200 costs a third request, which comes back
        // empty.
        if (items.size() < pageSize)
            break;
    }
    return books;
}

J get(ServiceClient &client, const QString &token, const QString &id, Deadline deadline, std::stop_token stop)
{
    ServiceClient::Call call;
    call.path = bookPath(checkedId(id));
    return bookFromReply(client.send(token, call, deadline, stop));
}

J create(ServiceClient &client, const QString &token, const QString &title, const QString &content,
         Deadline deadline, std::stop_token stop)
{
    // Taken before the send, so a used-up day throws without a request; a send that fails later
    // does not give the item back.
    client.countCreations(1);
    ServiceClient::Call call;
    call.verb = "POST";
    call.path = ServiceClient::memoPath(QStringLiteral("/notepads"));
    call.body = J(J::Object{{QStringLiteral("notepad"), notepadBody(QString(), {}, title, QString(), content)}});
    return bookFromReply(client.send(token, call, deadline, stop));
}

J update(ServiceClient &client, const QString &token, const J &current, const QString &title, const QString &brief,
         const QString &content, Deadline deadline, std::stop_token stop)
{
    const QString id = checkedId(current.idText());
    ServiceClient::Call call;
    call.verb = "POST";
    call.path = bookPath(id);
    // Status and tags are copied from `current`, so a stale object would write its old values
    // back.
    call.body = J(J::Object{
        {QStringLiteral("id"), id},
        {QStringLiteral("notepad"), notepadBody(current["status"].text(), current["tags"].texts(), title, brief, content)},
    });
    return bookFromReply(client.send(token, call, deadline, stop));
}

void remove(ServiceClient &client, const QString &token, const QString &id, Deadline deadline, std::stop_token stop)
{
    ServiceClient::Call call;
    call.verb = "DELETE";
    call.path = bookPath(checkedId(id));
    // Success is the absence of an exception; a book that is already gone throws "not_found".
    client.send(token, call, deadline, stop);
}

} // namespace Notepads
