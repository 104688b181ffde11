/*
 * Plays the remote service from memory, so a test can set up its state, run the engine against it
 * and then look at what was changed or asked. A request is first parsed and logged in `requests`,
 * then matched against `faults`, then checked for an accepted token, and only then handed to
 * route200, which reads and changes the public members. Because of that order the log holds
 * refused requests as well, and a fault answers whatever the token is. The members have no
 * locking: the test and the request handling share one thread.
 */
#pragma once

#include "base/j.h"
#include "../support/fakehttpserver.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

// A stand-in for the vocabulary service's open API on 127.0.0.1, under
// "/open" as the real one: word books, the vocabulary, today's items, study
// records, notes and phrases in memory, answered in the service's envelope
// ({"success", "data"}). Faults are injected per route. Lives on the test's
// thread like FakeHttpServer.
class FakeVocabService : public FakeHttpServer
{
public:
    struct Book
    {
        // With a constructor the test can write {id, title, content} and leave the rest out; type
        // and revision then keep their defaults.
        Book(QString bookId, QString bookTitle, QString bookContent, QString bookBrief = {})
            : id(std::move(bookId))
            , title(std::move(bookTitle))
            , content(std::move(bookContent))
            , brief(std::move(bookBrief))
        {
        }

        QString id;
        QString title;
        QString content;
        QString brief;
        // Reported as it stands in the book's JSON; no route here changes it.
        QString type = QStringLiteral("NOTEPAD");
        int revision = 1;
    };

    // What a route answers instead of its normal reply.
    struct Fault
    {
        // With the default status and a null body the route still does its normal work, and only
        // the delay applies.
        QByteArray status = "200 OK";
        // Null and empty differ: a null body means the normal reply, or a failure envelope when
        // the status is not 200, while an empty but non-null one is sent as it is.
        QByteArray body;
        int delayMs = 0;
        // Never answer at all.
        bool silent = false;
        // Send only this much of the body, then stall.
        qsizetype sentBytes = -1;
    };

    // One parsed request as the log keeps it. The path has the common prefix and the query taken
    // off, and a body that is missing or not JSON becomes a default J.
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QByteArray authorization;
        J body;
    };

    // Bearer tokens the service accepts.
    QSet<QString> tokens{QStringLiteral("tok-valid")};
    // Listed in this order by GET /notepads. Appending or removing can move the elements, so a
    // pointer from book() must not be kept across such a change.
    QList<Book> books;
    // Spellings without a vocabulary id.
    QSet<QString> unknownWords;
    // Spellings in today's items (lower case).
    QStringList today;
    // Study records by lower-case spelling: {voc_spelling, study_count,
    // next_study_date, tags}.
    QMap<QString, J> records;
    // Words that "add_words" adds only to the plan seen after a sync.
    bool addNeedsSync = false;
    // Makes "add_words" skip each word and still answer 200, with an added_count of 0.
    bool refuseAdd = false;
    // Notes and phrases by vocabulary id.
    QMap<QString, J::Array> notes;
    QMap<QString, J::Array> phrases;
    // Ids given to created phrases ("p1", "p2", …).
    int phraseSerial = 0;
    // The fewest words a written book may keep; a write with fewer is refused.
    int minimumWords = 1;
    // Rows left out of the stubborn list while its count includes them.
    int stubbornShortBy = 0;
    // "METHOD /path" below /open/api/v1/memo (e.g. "POST /notepads/b1"), or
    // just the method and the route's first segment ("GET /notepads").
    QMap<QString, Fault> faults;

    // Filled before faults and tokens are looked at, so an empty list proves that nothing reached
    // the service at all.
    QList<Request> requests;

    // The port is the one the server listens on, so the address differs between instances.
    // answer() expects clients to add /api/v1/memo to it.
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/open").arg(port())); }

    // The id is the lower-case spelling behind "v-", so "Apple" and "apple" share "v-apple". The
    // add_words route gets the spelling back by dropping those two characters, so both places must
    // change together.
    static QString vocabularyId(const QString &spelling) { return QStringLiteral("v-") + spelling.toLower(); }

    // Gives a pointer into `books` for changing the book in place, or null when no book has the
    // id.
    Book *book(const QString &id)
    {
        for (Book &candidate : books) {
            if (candidate.id == id)
                return &candidate;
        }
        return nullptr;
    }

    // How many requests went to a route ("POST /notepads/b1").
    int count(const QString &route) const
    {
        // The route must match exactly: "POST /notepads" does not count a write to /notepads/b1.
        // Each comparison adds 0 or 1.
        int n = 0;
        for (const Request &request : requests)
            n += QString::fromLatin1(request.method) + u' ' + request.path == route;
        return n;
    }

    // Keyed by the lower-case spelling, so a second record for the same word replaces the first.
    // `sticking` decides whether the stubborn query finds it.
    void addRecord(const QString &spelling, int studyCount, const QString &next, bool sticking)
    {
        records.insert(spelling.toLower(), J(J::Object{
            {"voc_id", vocabularyId(spelling)}, {"voc_spelling", spelling}, {"study_count", studyCount},
            {"next_study_date", next}, {"tags", sticking ? "STICKING" : ""}}));
    }

protected:
    std::optional<Reply> answer(const QByteArray &head, const QByteArray &body) override
    {
        Request request;
        const QList<QByteArray> lines = head.split('\n');
        // value() gives an empty part where the request line is too short, so a malformed request
        // ends in a refusal instead of an out-of-range access.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QUrl target(QString::fromLatin1(first.value(1)));
        const QString prefix = QStringLiteral("/open/api/v1/memo");
        // "/open/api/v1/memo/notepads/b1?x=1" becomes "/notepads/b1". A path without the prefix
        // stays whole and so matches no route.
        request.path = target.path().startsWith(prefix) ? target.path().mid(prefix.size()) : target.path();
        request.query = QUrlQuery(target);
        for (const QByteArray &line : lines) {
            // 14 is the length of "authorization:"; header names are compared without regard to
            // case.
            if (line.toLower().startsWith("authorization:"))
                request.authorization = line.mid(14).trimmed();
        }
        request.body = J::decode(body).value_or(J());
        requests.append(request);

        const QString route = QString::fromLatin1(request.method) + u' ' + request.path;
        // The section up to the first segment turns "/notepads/b1" into "/notepads", so one fault
        // can cover a whole family of routes.
        const QString family = QString::fromLatin1(request.method) + u' ' + request.path.section(u'/', 0, 1);
        // The exact route wins over its family, so a single book can fail differently from the
        // others.
        const auto fault = faults.contains(route) ? faults.constFind(route) : faults.constFind(family);
        if (fault != faults.cend()) {
            if (fault->silent)
                return std::nullopt;
            // The normal work is done now and only its reply is held back, so a delayed write has
            // taken effect even if the client gives up waiting. The token is not checked on this
            // way.
            if (fault->body.isNull() && fault->status.startsWith("200")) {
                Reply reply = route200(request);
                reply.delayMs = fault->delayMs;
                return reply;
            }
            // An error status without a body of its own still gets a well-formed failure envelope,
            // with the code "fault".
            Reply reply{fault->status, fault->body.isNull() ? failureBody("fault") : fault->body, fault->delayMs};
            reply.sentBytes = fault->sentBytes;
            return reply;
        }
        // "Bearer " is 7 characters, so "Bearer tok-valid" is looked up as "tok-valid".
        if (!request.authorization.startsWith("Bearer ")
            || !tokens.contains(QString::fromLatin1(request.authorization.mid(7))))
            return Reply{"401 Unauthorized", failureBody("unauthorized")};
        return route200(request);
    }

private:
    static QByteArray envelope(const J::Object &data)
    {
        return *J(J::Object{{"success", true}, {"data", J(data)}, {"errors", J(J::Array{})}}).encode();
    }

    // The code doubles as the message, and there is no "data" member at all.
    static QByteArray failureBody(const char *code)
    {
        return *J(J::Object{{"success", false},
                            {"errors", J(J::Array{J(J::Object{{"code", code}, {"msg", code}})})}})
                    .encode();
    }

    // The list route passes false for `withContent`, so a client has to fetch the single book to
    // see its text.
    static J notepadJson(const Book &book, bool withContent)
    {
        // The revision fills the milliseconds, padded to three digits: revision 1 gives .001Z and
        // the first write .002Z. Two versions of a book can thus be told apart even when their
        // text is equal.
        J::Object object{{"id", book.id}, {"type", book.type}, {"creator", 192}, {"status", "UNPUBLISHED"},
                         {"title", book.title}, {"brief", book.brief}, {"tags", J(J::Array{})},
                         {"created_time", "2026-01-01T00:00:00.000Z"},
                         {"updated_time", QStringLiteral("2026-01-01T00:00:00.%1Z").arg(book.revision, 3, 10, QChar(u'0'))}};
        if (withContent) {
            object.insert("content", book.content);
            object.insert("list", J(J::Array{}));
        }
        return J(std::move(object));
    }

    // The service keeps at least one word in a book.
    bool hasWord(const QString &content) const
    {
        // Blank lines and lines starting with # are no words: "# A\nApple\n" counts 1. \R takes
        // \r\n as a single break.
        int words = 0;
        for (const QString &line : content.split(QRegularExpression(QStringLiteral("\\R")))) {
            if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(u'#'))
                ++words;
        }
        return words >= minimumWords;
    }

    // Routes are tried from top to bottom and each one returns when it applies; a method that no
    // block handles falls through to the final 404.
    Reply route200(const Request &request)
    {
        const QString &path = request.path;
        const J &body = request.body;
        if (request.method == "GET" && path == QLatin1String("/vocabulary")) {
            // Full decoding turns percent escapes back into characters, so spellings with spaces
            // or non-Latin letters compare correctly.
            const QString spelling = request.query.queryItemValue(QStringLiteral("spelling"), QUrl::FullyDecoded);
            if (spelling.isEmpty() || unknownWords.contains(spelling.toLower()))
                return {"404 Not Found", failureBody("not_found")};
            return {"200 OK", envelope({{"voc", J(J::Object{{"id", vocabularyId(spelling)}, {"spelling", spelling}})}})};
        }
        if (request.method == "GET" && path == QLatin1String("/notepads")) {
            const int offset = request.query.queryItemValue(QStringLiteral("offset")).toInt();
            const int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt();
            J::Array page;
            // A missing limit reads as 0 and becomes 10. With 12 books, offset 10 gives the last
            // two, and offset 12 an empty page.
            for (int i = offset; i < books.size() && i < offset + (limit > 0 ? limit : 10); ++i)
                page.append(notepadJson(books[i], false));
            return {"200 OK", envelope({{"notepads", J(page)}})};
        }
        if (request.method == "POST" && path == QLatin1String("/notepads")) {
            const J &notepad = body["notepad"];
            if (!hasWord(notepad["content"].text()))
                return {"400 Bad Request", failureBody("notepad_content_empty")};
            // The number is taken from the list's size before the append, so the first book
            // created in an empty service is "nb100".
            books.append(Book{QStringLiteral("nb%1").arg(books.size() + 100), notepad["title"].text(), notepad["content"].text(),
                              notepad["brief"].text()});
            return {"200 OK", envelope({{"notepad", notepadJson(books.back(), true)}})};
        }
        if (path.startsWith(QLatin1String("/notepads/"))) {
            // "/notepads/" is 10 characters long, so what remains is the id.
            Book *found = book(path.mid(10));
            if (!found)
                return {"404 Not Found", failureBody("not_found")};
            if (request.method == "GET")
                return {"200 OK", envelope({{"notepad", notepadJson(*found, true)}})};
            if (request.method == "POST") {
                const J &notepad = body["notepad"];
                // A write replaces the whole book, so the client has to send all of its fields and
                // repeat the id from the path. Nothing is changed until these checks have passed.
                if (body["id"].text() != found->id || !notepad["title"].isString() || !notepad["brief"].isString()
                    || !notepad["status"].isString() || !notepad["tags"].isArray())
                    return {"400 Bad Request", failureBody("invalid")};
                if (!hasWord(notepad["content"].text()))
                    return {"400 Bad Request", failureBody("notepad_content_empty")};
                found->title = notepad["title"].text();
                found->brief = notepad["brief"].text();
                found->content = notepad["content"].text();
                // Moves updated_time on, which marks copies loaded earlier as old.
                ++found->revision;
                return {"200 OK", envelope({{"notepad", notepadJson(*found, true)}})};
            }
            if (request.method == "DELETE") {
                // Both copies are taken before the removal, because `found` points into the list
                // that removeIf changes.
                const J gone = notepadJson(*found, true);
                const QString id = found->id;
                books.removeIf([&id](const Book &candidate) { return candidate.id == id; });
                return {"200 OK", envelope({{"notepad", gone}})};
            }
        }
        if (request.method == "GET" && (path == QLatin1String("/notes") || path == QLatin1String("/phrases"))) {
            const QString id = request.query.queryItemValue(QStringLiteral("voc_id"));
            // An id without entries gives an empty list and not a 404.
            if (path == QLatin1String("/notes"))
                return {"200 OK", envelope({{"notes", J(notes.value(id))}})};
            return {"200 OK", envelope({{"phrases", J(phrases.value(id))}})};
        }
        if (request.method == "POST" && path == QLatin1String("/phrases")) {
            const J &phrase = body["phrase"];
            if (phrase["voc_id"].text().isEmpty() || phrase["phrase"].text().isEmpty() || !phrase["tags"].isArray())
                return {"400 Bad Request", failureBody("invalid")};
            J::Object created = phrase.objectValue();
            // The serial only grows, so an id is not handed out again after its phrase is deleted.
            created.insert("id", QStringLiteral("p%1").arg(++phraseSerial));
            created.insert("status", "PUBLISHED");
            // The vocabulary id is already the map key, so the stored phrase does without it.
            created.remove("voc_id");
            phrases[phrase["voc_id"].text()].append(J(created));
            return {"200 OK", envelope({{"phrase", J(created)}})};
        }
        if (path.startsWith(QLatin1String("/phrases/"))) {
            const QString id = path.mid(9);
            // The path names only the phrase, not its word, so the lists of all words are
            // searched.
            for (auto it = phrases.begin(); it != phrases.end(); ++it) {
                for (qsizetype i = 0; i < it->size(); ++i) {
                    if ((*it)[i]["id"].text() != id)
                        continue;
                    const J found = (*it)[i];
                    if (request.method == "DELETE") {
                        // The loop is left at once, so neither index nor iterator is used after
                        // the removal.
                        it->removeAt(i);
                        return {"200 OK", envelope({{"phrase", found}})};
                    }
                    if (request.method == "POST" && body["id"].text() == id) {
                        // The sent phrase replaces the stored one whole: fields left out are lost,
                        // and only id and status are put back here.
                        J::Object updated = body["phrase"].objectValue();
                        updated.insert("id", id);
                        updated.insert("status", "PUBLISHED");
                        (*it)[i] = J(updated);
                        return {"200 OK", envelope({{"phrase", J(updated)}})};
                    }
                    return {"400 Bad Request", failureBody("invalid")};
                }
            }
            return {"404 Not Found", failureBody("not_found")};
        }
        if (request.method == "POST" && path == QLatin1String("/study/get_today_items")) {
            // Answers just for the spellings asked about, so an empty result means that none of
            // them is in today's items.
            J::Array items;
            for (const QString &spelling : body["spellings"].texts()) {
                if (today.contains(spelling.toLower()))
                    items.append(J(J::Object{{"voc_id", vocabularyId(spelling)}, {"voc_spelling", spelling.toLower()},
                                             {"order", 1}, {"is_new", true}, {"is_finished", false}}));
            }
            return {"200 OK", envelope({{"today_items", J(items)}})};
        }
        if (request.method == "POST" && path == QLatin1String("/study/query_study_records")) {
            J::Array rows;
            // Two kinds of query share this route: by spelling, or by tag across all records. The
            // map is sorted, so a tag query lists rows in spelling order.
            if (body["spellings"].isArray()) {
                for (const QString &spelling : body["spellings"].texts()) {
                    if (records.contains(spelling.toLower()))
                        rows.append(records.value(spelling.toLower()));
                }
            } else {
                for (const J &record : records) {
                    if (body["tags"].text().isEmpty() || record["tags"].text() == body["tags"].text())
                        rows.append(record);
                }
            }
            // Taken before any rows are cut off, so the count can exceed the list. With 3 sticking
            // records and stubbornShortBy 2, the count is 3 and the list has 1 row.
            const int count = int(rows.size());
            // A count and its rows never come in one reply: this one leaves the rows empty, and
            // the list reply says 0 for the count.
            if (body["as_count"].boolValue())
                return {"200 OK", envelope({{"records", J(J::Array{})}, {"count", count}})};
            // The lower bound of 0 matters, since mid() takes a negative length as "everything
            // that is left".
            if (body["tags"].text() == QLatin1String("STICKING"))
                rows = rows.mid(0, std::max(0, count - stubbornShortBy));
            return {"200 OK", envelope({{"records", J(rows)}, {"count", 0}})};
        }
        if (request.method == "POST" && path == QLatin1String("/study/add_words")) {
            int added = 0;
            for (const J &word : body["words"].arrayValue()) {
                // Undoes vocabularyId: "v-fresh" becomes "fresh".
                const QString spelling = word["id"].text().mid(2);
                if (refuseAdd || spelling.isEmpty() || today.contains(spelling))
                    continue;
                ++added;
                // The word then shows up as a record with a study count of 0 but stays out of
                // today's items, as if it were waiting for a sync.
                if (addNeedsSync)
                    addRecord(spelling, 0, QString(), false);
                else
                    today.append(spelling);
            }
            return {"200 OK", envelope({{"added_count", added}})};
        }
        return {"404 Not Found", failureBody("no_route")};
    }
};
