/*
 * Answers where one word stands in the user's study plan, adds it, lists the stubborn words, and
 * reads or publishes a word's cloud notes and sentences. The handlers registered at the end take a
 * session, set one deadline for the whole method and hand it down with the stop token through all
 * its exchanges. Notes and sentences are looked up by the service's word id, so a spelling goes
 * through `vocabularyId` first. Replies are then reshaped into the application's own field names.
 * The functions hold no state themselves; what concurrent calls share is the account's client,
 * with its rate limits and remembered ids.
 */
#include "core/service/servicemethods.h"

#include "core/morphemes/noteanalyser.h"
#include "core/params.h"

#include <QSet>

#include <algorithm>

namespace {

using Session = AccountState::Session;
using Deadline = ServiceClient::Deadline;

// The service's own limit on one study query.
constexpr int maxStudyRows = 1000;

// Leaves `paced` at its default of false: when the short request windows are full, the call fails
// as "rate_limited" instead of waiting for a slot.
J post(ServiceClient &client, const QString &token, const QString &resource, J::Object body, Deadline deadline,
       std::stop_token stop)
{
    return client.post(token, resource, std::move(body), deadline, stop);
}

// The first row of `rows` whose "voc_spelling" is `word` ignoring case.
const J *rowFor(const J &rows, const QString &word)
{
    // The result points into `rows`, so the reply that holds them must outlive it.
    for (const J &row : rows.arrayValue()) {
        if (row["voc_spelling"].text().compare(word, Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

// Looks for the word itself among the returned rows, so a row for some other spelling does not
// count as a match, while "Run" does for "run".
bool inToday(ServiceClient &client, const QString &token, const QString &word, Deadline deadline, std::stop_token stop)
{
    const J reply = post(client, token, QStringLiteral("/study/get_today_items"),
                         {{QStringLiteral("spellings"), J::strings({word})}, {QStringLiteral("limit"), 10}}, deadline, stop);
    return rowFor(reply["today_items"], word) != nullptr;
}

// Where the word stands in the user's plan: "AlreadyToday" (in today's
// words), "AlreadyLearned" (studied before), "Planned" (in the plan, not yet
// studied), "Missing" (the service does not know the word) or "NotAdded".
QString studyStatus(ServiceClient &client, const QString &token, const QString &word, Deadline deadline,
                    std::stop_token stop)
{
    // Asked first because today's list takes precedence: a word in it that also has a study record
    // is reported as "AlreadyToday", not as learned or planned.
    if (inToday(client, token, word, deadline, stop))
        return QStringLiteral("AlreadyToday");
    const J records = post(client, token, QStringLiteral("/study/query_study_records"),
                           {{QStringLiteral("spellings"), J::strings({word})}, {QStringLiteral("limit"), 10}}, deadline, stop);
    if (const J *record = rowFor(records["records"], word)) {
        // One sign of study is enough. A record with a count of 0 but a first study date is
        // "AlreadyLearned"; with a count of 0 and both dates empty it is "Planned".
        const bool studied = (*record)["study_count"].intValue() > 0 || !(*record)["first_study_date"].text().isEmpty()
            || !(*record)["last_study_date"].text().isEmpty();
        return studied ? QStringLiteral("AlreadyLearned") : QStringLiteral("Planned");
    }
    // "NotAdded" therefore implies that the service has an id for the word, which `addToToday`
    // relies on.
    return client.vocabularyId(token, word, deadline, stop).isEmpty() ? QStringLiteral("Missing") : QStringLiteral("NotAdded");
}

// Sends the word to the service when its status is "NotAdded"; any other status goes back
// unchanged, so repeating the call for a planned word adds nothing. With `verifyOnly` no add is
// sent at all: the status is read again and translated for a word that was added earlier.
QString addToToday(ServiceClient &client, const QString &token, const QString &word, bool verifyOnly,
                   Deadline deadline, std::stop_token stop)
{
    const QString status = studyStatus(client, token, word, deadline, stop);
    if (verifyOnly) {
        // A word reported added earlier shows up once the phone app synced.
        if (status == QLatin1String("AlreadyToday"))
            return QStringLiteral("Added");
        // Known to the service but not in the plan yet, so the earlier add still waits for the
        // sync. "AlreadyLearned", "Planned" and "Missing" pass through as they are.
        return status == QLatin1String("NotAdded") ? QStringLiteral("PendingVerification") : status;
    }
    if (status != QLatin1String("NotAdded"))
        return status;
    // `studyStatus` has just looked this id up and the client remembers it, so this normally costs
    // no further exchange.
    const QString id = client.vocabularyId(token, word, deadline, stop);
    const J reply = post(client, token, QStringLiteral("/study/add_words"),
                         {{QStringLiteral("words"), J(J::Array{J(J::Object{{QStringLiteral("id"), id}})})},
                          {QStringLiteral("advance"), false}},
                         deadline, stop);
    if (reply["added_count"].intValue() < 1)
        return QStringLiteral("NotAdded");
    // The plan changes on the service only after the phone app's sync.
    return inToday(client, token, word, deadline, stop) ? QStringLiteral("Added") : QStringLiteral("SyncRequired");
}

// Asks the same question twice, first for the rows and then for their count, because the rows
// alone cannot show whether the list was cut off. With 1200 stubborn words, 1000 rows and a count
// of 1200 give a `total` of 1200 and `complete` false.
J stubbornWords(ServiceClient &client, const QString &token, Deadline deadline, std::stop_token stop)
{
    const J records = post(client, token, QStringLiteral("/study/query_study_records"),
                           {{QStringLiteral("tags"), QStringLiteral("STICKING")}, {QStringLiteral("limit"), maxStudyRows}},
                           deadline, stop);
    const J counted = post(client, token, QStringLiteral("/study/query_study_records"),
                           {{QStringLiteral("tags"), QStringLiteral("STICKING")}, {QStringLiteral("as_count"), true}},
                           deadline, stop);
    // Both replies are checked before the list is built, so a malformed one is an error and does
    // not pass for a short or empty list.
    if (!records["records"].isArray() || !counted["count"].isNumber())
        throw MethodError(QStringLiteral("bad_reply"), QStringLiteral("墨墨返回的顽固单词数据无法识别，请稍后重试。"));
    J::Array words;
    for (const J &record : records["records"].arrayValue()) {
        const QString spelling = record["voc_spelling"].text().trimmed();
        // A row without a spelling is left out of the words, but it still counts as received when
        // `complete` is worked out below.
        if (spelling.isEmpty())
            continue;
        words.append(J(J::Object{
            {QStringLiteral("spelling"), spelling},
            {QStringLiteral("vocId"), record["voc_id"].text()},
            {QStringLiteral("nextStudyDate"), record["next_study_date"].text()},
            {QStringLiteral("lastStudyDate"), record["last_study_date"].text()},
            {QStringLiteral("studyCount"), record["study_count"].intValue()},
        }));
    }
    const qint64 count = counted["count"].intValue();
    // The two queries run one after the other and may disagree. The larger number wins, so the
    // total is not below the words listed: a count of 2 with 3 words gives 3.
    const qint64 total = std::max<qint64>(count, words.size());
    // Short of the service's own count: a partial answer (or more than one
    // query returns), which the application keeps apart from a full list.
    const bool complete = count <= qint64(records["records"].arrayValue().size());
    return J(J::Object{
        {QStringLiteral("words"), J(std::move(words))},
        {QStringLiteral("total"), total},
        {QStringLiteral("complete"), complete},
    });
}

// The "cloud-" prefix marks the application's id, so note "12" becomes "cloud-12", while `cloudId`
// keeps the bare "12" that an update sends back to the service. The breakdown, remaining text and
// linkable word fields start out empty; "notes.cloud" passes the list on to
// `NoteAnalyser::withAnalysis`.
J cloudNote(const J &note)
{
    const QString id = note["id"].text();
    return J(J::Object{
        {QStringLiteral("id"), QStringLiteral("cloud-") + id},
        {QStringLiteral("cloudId"), id},
        {QStringLiteral("noteType"), note["note_type"].text()},
        {QStringLiteral("text"), note["note"].text()},
        {QStringLiteral("origin"), QStringLiteral("cloud")},
        {QStringLiteral("breakdowns"), J(J::Array{})},
        {QStringLiteral("remainingText"), QString()},
        {QStringLiteral("linkableWords"), J(J::Array{})},
    });
}

// The highlighted part of a phrase: the service sends [[start, end], …]
// (or [{start, end}]), end excluded.
QString matchedForm(const J &phrase)
{
    const QString text = phrase["phrase"].text();
    // Further highlighted ranges are ignored.
    const J &first = phrase["highlight"].arrayValue().value(0);
    const qint64 start = first.isArray() ? first.arrayValue().value(0).intValue() : first["start"].intValue();
    const qint64 end = first.isArray() ? first.arrayValue().value(1).intValue() : first["end"].intValue();
    // A range that is empty, reversed or past the end gives an empty string and not a clipped
    // piece. In "The cat sat", [4, 7] gives "cat", but [4, 20] gives nothing.
    if (start < 0 || end <= start || end > text.size())
        return QString();
    return text.mid(start, end - start);
}

// `word` is the one asked for, since it is not read from the phrase, and the review count is a
// fixed 0. The id is built as in `cloudNote`.
J cloudSentence(const J &phrase, const QString &word)
{
    const QString id = phrase["id"].text();
    return J(J::Object{
        {QStringLiteral("id"), QStringLiteral("cloud-") + id},
        {QStringLiteral("word"), word},
        {QStringLiteral("sentence"), phrase["phrase"].text()},
        {QStringLiteral("translation"), phrase["interpretation"].text()},
        {QStringLiteral("source"), phrase["origin"].text()},
        {QStringLiteral("matchedForm"), matchedForm(phrase)},
        {QStringLiteral("tags"), J::strings(phrase["tags"].texts())},
        {QStringLiteral("reviewCount"), 0},
        {QStringLiteral("origin"), QStringLiteral("cloud")},
        {QStringLiteral("cloudId"), id},
    });
}

// The saved sentences with the word's cloud sentences after them; a cloud
// sentence already held locally (same cloud id) is not repeated.
J::Array withCloudSentences(J::Array items, const J::Array &phrases, const QString &word)
{
    // Starts with the cloud ids of the saved sentences and grows with each phrase appended, so a
    // phrase that comes twice in one reply is also listed once.
    QSet<QString> held;
    for (const J &item : items) {
        if (!item["cloudId"].text().isEmpty())
            held.insert(item["cloudId"].text());
    }
    for (const J &phrase : phrases) {
        const QString id = phrase["id"].text();
        // A phrase without an id is dropped, as it could not be told from one already held.
        if (!phrase.isObject() || id.isEmpty() || held.contains(id) || phrase["status"].text() == QLatin1String("DELETED"))
            continue;
        held.insert(id);
        items.append(cloudSentence(phrase, word));
    }
    return items;
}

} // namespace

// A word that the service does not know gives an empty list without asking for notes;
// `publishCloudNote` treats the same case as an error.
J::Array cloudNotes(ServiceClient &client, const QString &token, const QString &word, Deadline deadline, std::stop_token stop)
{
    const QString vocId = client.vocabularyId(token, word, deadline, stop);
    if (vocId.isEmpty())
        return {};
    ServiceClient::Call call;
    call.path = ServiceClient::memoPath(QStringLiteral("/notes"));
    // QUrlQuery leaves a "+" as it is, so the id is percent-encoded beforehand to arrive
    // unchanged.
    call.query.addQueryItem(QStringLiteral("voc_id"), QString::fromLatin1(QUrl::toPercentEncoding(vocId)));
    const J reply = client.send(token, call, deadline, stop);
    J::Array notes;
    for (const J &note : reply["notes"].arrayValue()) {
        if (note.isObject() && !note["id"].text().isEmpty() && note["status"].text() != QLatin1String("DELETED"))
            notes.append(cloudNote(note));
    }
    return notes;
}

// Creates a note when `cloudId` is empty and otherwise updates that one. The answer is the word's
// whole list of notes, read again after the write, so it shows what the service now holds. An
// exception from that second read does not mean that nothing was written.
J::Array publishCloudNote(ServiceClient &client, const QString &token, const QString &word, const QString &cloudId,
                          const QString &noteType, const QString &text, ServiceClient::Deadline deadline,
                          std::stop_token stop)
{
    ServiceClient::Call call;
    call.verb = "POST";
    const J::Object note{{QStringLiteral("note_type"), noteType}, {QStringLiteral("note"), text}};
    // A new note has to name the word it belongs to, hence the lookup here; an update is addressed
    // by the note's own id and skips it.
    if (cloudId.isEmpty()) {
        const QString vocId = client.vocabularyId(token, word, deadline, stop);
        if (vocId.isEmpty())
            throw MethodError(QStringLiteral("not_found"), QStringLiteral("墨墨词库中没有「%1」，无法发布助记。").arg(word));
        J::Object created = note;
        created.insert(QStringLiteral("voc_id"), vocId);
        call.path = ServiceClient::memoPath(QStringLiteral("/notes"));
        call.body = J(J::Object{{QStringLiteral("note"), J(std::move(created))}});
    } else {
        // Encoded in the path, where a "/" in the id would otherwise start a new segment; the body
        // below carries the id as it is.
        call.path = ServiceClient::memoPath(QStringLiteral("/notes/")
                                            + QString::fromLatin1(QUrl::toPercentEncoding(cloudId)));
        call.body = J(J::Object{{QStringLiteral("id"), cloudId}, {QStringLiteral("note"), J(note)}});
    }
    client.send(token, call, deadline, stop);
    return cloudNotes(client, token, word, deadline, stop);
}

// The handlers keep references to `services` and its account, so both must outlive the table.
// `forAccount` checks the session before the inner function reads the other parameters, so a stale
// key is reported ahead of a bad word.
void registerStudyMethods(MethodTable &table, EngineServices &services)
{
    AccountState &account = services.account;

    table.add(QStringLiteral("study.status"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            const QString word = requireNonEmptyString(params, "word", maxWordParamLength).trimmed();
            // One budget for all the exchanges of `studyStatus` together, by default 75 s; they do
            // not get a fresh one each.
            const Deadline deadline = ServiceClient::deadlineIn(account.client.config().statusBudget);
            return J(J::Object{{QStringLiteral("status"), studyStatus(account.client, session.token, word, deadline, call.stop)}});
        });
    });

    table.add(QStringLiteral("study.add"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            const QString word = requireNonEmptyString(params, "word", maxWordParamLength).trimmed();
            // Read before the deadline is set and before the service is asked, so a bad parameter
            // costs no request.
            const bool verifyOnly = optionalBool(params, "verifyOnly", false);
            const Deadline deadline = ServiceClient::deadlineIn(account.client.config().methodBudget);
            return J(J::Object{{QStringLiteral("status"),
                                addToToday(account.client, session.token, word, verifyOnly, deadline, call.stop)}});
        });
    });

    table.add(QStringLiteral("stubborn"), Execution::Concurrent, [&account](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            return stubbornWords(account.client, session.token,
                                 ServiceClient::deadlineIn(account.client.config().methodBudget), call.stop);
        });
    });

    table.add(QStringLiteral("notes.cloud"), Execution::Concurrent, [&account, &services](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            const QString word = requireNonEmptyString(params, "word", maxWordParamLength).trimmed();
            return J(NoteAnalyser::withAnalysis(
                services.morphemes, word,
                cloudNotes(account.client, session.token, word,
                           ServiceClient::deadlineIn(account.client.config().methodBudget), call.stop)));
        });
    });

    // Sent without an account key: it answers the saved sentences, with the
    // word's cloud sentences when an account is bound.
    table.add(QStringLiteral("contextSentences.cloud"), Execution::Concurrent,
              [&account, &services](const J &params, const CallContext &call) {
        const QString word = requireNonEmptyString(params, "word", maxWordParamLength).trimmed();
        // Fetched before the session is looked at, because without an account these sentences are
        // the whole answer.
        J::Array items = services.contextSentences.list();
        // Not run through `forAccount`, as the request has no key to quote: an "unauthorized" from
        // the service goes up as it is. With an account bound, a failed exchange fails the method;
        // it does not fall back to the saved sentences alone.
        const std::optional<Session> session = account.currentSession();
        if (!session)
            return J(J::Object{{QStringLiteral("items"), J(std::move(items))}});
        const Deadline deadline = ServiceClient::deadlineIn(account.client.config().methodBudget);
        const QString vocId = account.client.vocabularyId(session->token, word, deadline, call.stop);
        J::Array phrases;
        // For a word the service does not know, `phrases` stays empty and the saved sentences come
        // back unchanged.
        if (!vocId.isEmpty()) {
            ServiceClient::Call request;
            request.path = ServiceClient::memoPath(QStringLiteral("/phrases"));
            request.query.addQueryItem(QStringLiteral("voc_id"), QString::fromLatin1(QUrl::toPercentEncoding(vocId)));
            phrases = account.client.send(session->token, request, deadline, call.stop)["phrases"].arrayValue();
        }
        return J(J::Object{{QStringLiteral("items"), J(withCloudSentences(std::move(items), phrases, word))}});
    });
}
