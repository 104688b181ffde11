/*
 * Registers the notepad methods, which turn request parameters into calls on `Notepads` and
 * `NotepadText` within the account session that `forAccount` supplies. Changes to an existing book
 * check their parameters first, then take that book's lock in `account.books`, fetch the current
 * book and write or delete it before the lock goes. Adding and removing words share `changeBook`,
 * which merges an edit into the text just fetched. Saving a whole book and deleting one instead
 * compare the caller's copy with the fetched one and stop on a conflict. Listing, reading and
 * creating take no lock, and `notepads.edit` works on text alone.
 */
#include "core/service/notepads.h"
#include "core/service/notepadtext.h"
#include "core/service/servicemethods.h"

#include "core/params.h"

#include <functional>
#include <optional>

namespace {

using Session = AccountState::Session;

constexpr qsizetype maxTitle = 200;
constexpr qsizetype maxBrief = 4000;
// 4,194,304. It bounds a book's text in `notepads.update` and `notepads.edit`, and in the latter
// the list of words to remove as well.
constexpr qsizetype maxContent = 4 * 1024 * 1024;
// Counts the items as sent to `notepads.addWords`, before unusable ones are dropped: 1000 pass,
// 1001 are refused.
constexpr qsizetype maxWords = 1000;

// Returned rather than thrown, so each caller writes the `throw`. The same error serves our own
// checks and a refusal by the service.
MethodError emptyNotepad()
{
    return MethodError(QStringLiteral("empty_notepad"), QStringLiteral("云词本至少需要保留一个单词。"));
}

// The time runs from this call, so a method that makes several requests calls it once and passes
// the same deadline to each; calling it per request would give each one the full budget.
ServiceClient::Deadline budget(const AccountState &account)
{
    return ServiceClient::deadlineIn(account.client.config().methodBudget);
}

// The book's id from an "original" book object.
QString originalId(const J &params)
{
    // The caller sends back the book object it loaded, not just an id, because `checkUnchanged`
    // needs its "updated_time" later.
    const J &original = params["original"];
    if (!original.isObject())
        throw invalidParams(QStringLiteral("参数“original”不是云词本。"));
    return Notepads::checkedId(original.idText());
}

// One entry line from a "word" parameter, or "invalid_params".
QString entryParam(const J &params)
{
    const QString word = NotepadText::entryWord(requireNonEmptyString(params, "word", maxWordParamLength));
    if (word.isEmpty())
        throw invalidParams(QStringLiteral("参数“word”不能作为云词本中的一行。"));
    return word;
}

// Reads the book, edits its text and writes it back whole, one writer per
// book at a time. `edit` returns the new text, or nullopt to leave the book
// as it is (nothing is written).
J changeBook(AccountState &account, const Session &session, const QString &id, std::stop_token stop,
             const std::function<std::optional<QString>(const QString &content)> &edit,
             bool refusalMeansLastWord = false)
{
    // The token keeps equal ids of two sessions from blocking each other. `notepads.update` and
    // `notepads.delete` must build the key in exactly this way, checked id included, or they would
    // no longer exclude the edits made here.
    const QString key = session.token + u'\n' + Notepads::checkedId(id);
    if (!account.books.acquire(key, stop))
        throw cancelledError();
    // Built only after `acquire` has succeeded, since its destructor releases the key: made
    // earlier, a cancelled wait would free a book another call holds. It lasts until the return or
    // throw, so the write is finished before the next writer reads.
    const BookLocks::Hold hold(account.books, key);
    // Started after the wait for the lock, so queueing behind another writer uses up none of the
    // time shared by the read and the write.
    const ServiceClient::Deadline deadline = budget(account);
    const J current = Notepads::get(account.client, session.token, id, deadline, stop);
    // Runs with the lock held. It may throw, as the removal does, and then nothing is written and
    // the lock is released.
    const std::optional<QString> content = edit(current["content"].text());
    if (!content)
        return current;
    try {
        // Title and brief come from the copy just fetched, so a change of words leaves them as
        // they are.
        return Notepads::update(account.client, session.token, current, current["title"].text(),
                                current["brief"].text(), *content, deadline, stop);
    } catch (const MethodError &error) {
        // A removal the service will not take: its rule on a book's last
        // words, which may be stricter than what we check here.
        if (refusalMeansLastWord && error.code() == QLatin1String("refused"))
            throw emptyNotepad();
        // Other errors, and a refusal during an add, reach the caller unchanged.
        throw;
    }
}

// The book as loaded may be stale: refuse to overwrite or delete a book
// that was changed elsewhere since (the service itself has no such check).
void checkUnchanged(const J &original, const J &current)
{
    // Compared as plain text, so a difference in either direction is a conflict. If either side
    // has no time there is nothing to compare and the change goes ahead.
    const QString loaded = original["updated_time"].text();
    const QString now = current["updated_time"].text();
    if (!loaded.isEmpty() && !now.isEmpty() && loaded != now)
        throw MethodError(QStringLiteral("conflict"), QStringLiteral("云词本已在别处修改，请重新载入后再保存。"));
}

// "added" appears only when a count is passed, and a count of 0 is still sent.
J notepadReply(const J &book, std::optional<int> added = std::nullopt)
{
    J::Object reply{{QStringLiteral("notepad"), book}};
    if (added)
        reply.insert(QStringLiteral("added"), *added);
    return J(std::move(reply));
}

} // namespace

void registerNotepadMethods(MethodTable &table, EngineServices &services)
{
    // The handlers capture this reference, so the account state must outlive the table.
    AccountState &account = services.account;

    table.add(QStringLiteral("notepads.list"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            return J(Notepads::list(account.client, session.token, budget(account), call.stop));
        });
    });

    table.add(QStringLiteral("notepads.get"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            const QString id = requireString(params, "id", 128);
            return Notepads::get(account.client, session.token, id, budget(account), call.stop);
        });
    });

    table.add(QStringLiteral("notepads.create"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            QString title = requireString(params, "title", maxTitle).trimmed();
            if (title.isEmpty())
                title = QStringLiteral("我的生词本");
            // Optional here: a missing word becomes an empty string, and one that `entryWord`
            // turns down is not an error as it is in `entryParam`.
            const QString word = NotepadText::entryWord(optionalString(params, "word", maxWordParamLength).value_or(QString()));
            const J book = Notepads::create(account.client, session.token, title, word, budget(account), call.stop);
            return J(J::Object{{QStringLiteral("id"), book.idText()}, {QStringLiteral("notepad"), book}});
        });
    });

    table.add(QStringLiteral("notepads.update"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            const QString id = originalId(params);
            const QString title = requireString(params, "title", maxTitle).trimmed();
            const QString brief = requireString(params, "brief", maxBrief);
            const QString content = requireString(params, "content", maxContent);
            if (title.isEmpty())
                throw invalidParams(QStringLiteral("云词本名称不能为空。"));
            if (NotepadText::entries(content).isEmpty())
                throw emptyNotepad();
            const QString key = session.token + u'\n' + id;
            if (!account.books.acquire(key, call.stop))
                throw cancelledError();
            const BookLocks::Hold hold(account.books, key);
            const ServiceClient::Deadline deadline = budget(account);
            const J current = Notepads::get(account.client, session.token, id, deadline, call.stop);
            // Done under the lock, so no other change made through `account.books` can come
            // between the comparison and the write.
            checkUnchanged(params["original"], current);
            return Notepads::update(account.client, session.token, current, title, brief, content, deadline, call.stop);
        });
    });

    table.add(QStringLiteral("notepads.delete"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            const QString id = originalId(params);
            const QString key = session.token + u'\n' + id;
            if (!account.books.acquire(key, call.stop))
                throw cancelledError();
            const BookLocks::Hold hold(account.books, key);
            const ServiceClient::Deadline deadline = budget(account);
            try {
                // Both the fetch and the comparison can throw: "not_found" counts as success,
                // while "conflict" passes through and the book is kept.
                checkUnchanged(params["original"], Notepads::get(account.client, session.token, id, deadline, call.stop));
            } catch (const MethodError &error) {
                // Already gone: what was asked for holds.
                if (error.code() == QLatin1String("not_found"))
                    return J();
                throw;
            }
            Notepads::remove(account.client, session.token, id, deadline, call.stop);
            return J();
        });
    });

    table.add(QStringLiteral("notepads.addWords"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            const QString id = requireString(params, "id", 128);
            if (!params["words"].isArray() || params["words"].arrayValue().size() > maxWords)
                throw invalidParams(QStringLiteral("参数“words”须是至多 %1 个单词的列表。").arg(maxWords));
            QStringList words;
            for (const J &item : params["words"].arrayValue()) {
                // Items that are not strings, are too long or make no entry line are skipped, so
                // ["apple", 5] goes on with one word rather than failing the request.
                const QString word = item.isString() && item.text().size() <= maxWordParamLength
                                       ? NotepadText::entryWord(item.text()) : QString();
                if (!word.isEmpty())
                    words.append(word);
            }
            // Declared outside the edit because the reply needs it after `changeBook` returns;
            // when it stays 0 the book is not written.
            int added = 0;
            const J book = changeBook(account, session, id, call.stop, [&](const QString &content) -> std::optional<QString> {
                const QString changed = NotepadText::withWords(content, words, &added);
                return added > 0 ? std::optional<QString>(changed) : std::nullopt;
            });
            return notepadReply(book, added);
        });
    });

    // The hover card's bookmark is the same single-word add as the word page's.
    for (const char *name : {"notepads.add", "notepads.addHover"}) {
        table.add(QString::fromLatin1(name), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
            return forAccount(account, params, [&](const Session &session) {
                const QString id = requireString(params, "id", 128);
                const QString word = entryParam(params);
                const J book = changeBook(account, session, id, call.stop, [&](const QString &content) -> std::optional<QString> {
                    int added = 0;
                    const QString changed = NotepadText::withWords(content, {word}, &added);
                    return added > 0 ? std::optional<QString>(changed) : std::nullopt;
                });
                return notepadReply(book);
            });
        });
    }

    table.add(QStringLiteral("notepads.remove"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            const QString id = requireString(params, "id", 128);
            const QString word = entryParam(params);
            const J book = changeBook(account, session, id, call.stop, [&](const QString &content) -> std::optional<QString> {
                int removed = 0;
                const QString changed = NotepadText::withoutWords(content, {word}, &removed);
                // Nothing matched, so the book is returned as fetched, without a write.
                if (removed == 0)
                    return std::nullopt;
                // The service keeps at least one word in a book.
                if (NotepadText::entries(changed).isEmpty())
                    throw emptyNotepad();
                return changed;
            }, true);
            return notepadReply(book);
        });
    });

    // Only text work, but it belongs to the account's editor: scoped like the rest.
    table.add(QStringLiteral("notepads.edit"), Execution::Inline, [&account](const J &params, const CallContext &) {
        return forAccount(account, params, [&](const Session &) {
            const QString content = requireString(params, "content", maxContent);
            const QString words = requireString(params, "words", maxContent);
            if (requireString(params, "action", 32) != QLatin1String("remove"))
                throw invalidParams(QStringLiteral("参数“action”只能是“remove”。"));
            // One word per line, blank lines ignored.
            QStringList list;
            for (const QString &line : NotepadText::lines(words)) {
                if (!line.trimmed().isEmpty())
                    list.append(line.trimmed());
            }
            // The new text is only returned, not saved, and may have no entries left;
            // `notepads.update` turns such text down when it is sent for saving.
            return J(J::Object{{QStringLiteral("content"), NotepadText::withoutWords(content, list, nullptr)}});
        });
    });
}
