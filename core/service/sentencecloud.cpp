/*
 * Registers the two methods that keep a saved sentence and its cloud copy in step. Publishing goes
 * from the session to the local store, then to the service, and last ties the returned cloud id to
 * the local record. Deleting runs the other way, service first, so a failure there leaves the
 * local record in place. The handlers hold references into `services`, which must therefore
 * outlive the table's use of them.
 */
#include "core/service/servicemethods.h"

#include "core/params.h"
#include "core/store/storemethods.h"

#include <QRegularExpression>

namespace {

using Deadline = ServiceClient::Deadline;

// Returns the session by value, so one call works with the same token from start to end.
AccountState::Session boundSession(AccountState &account)
{
    const std::optional<AccountState::Session> session = account.currentSession();
    if (!session)
        throw MethodError(QStringLiteral("auth"), QStringLiteral("请先登录墨墨账号。"));
    return *session;
}

QString checkedCloudId(const QString &id)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    if (!valid.match(id).hasMatch())
        throw invalidParams(QStringLiteral("云端例句编号无效。"));
    return id;
}

// The id is checked here, so both the update and the delete path throw on a malformed one before
// sending.
QString phrasePath(const QString &cloudId)
{
    return ServiceClient::memoPath(QStringLiteral("/phrases/") + checkedCloudId(cloudId));
}

// Shared by update and creation; creation adds "voc_id" to it.
J phraseBody(const J &record)
{
    return J(J::Object{
        {QStringLiteral("phrase"), record["sentence"].text()},
        {QStringLiteral("interpretation"), record["translation"].text()},
        {QStringLiteral("tags"), J::strings(record["tags"].texts())},
        {QStringLiteral("origin"), record["source"].text()},
    });
}

// Writes the record to the service: an update of its cloud copy, or a new
// phrase when it has none (or the copy is gone). Returns the cloud id.
QString publish(ServiceClient &client, const QString &token, const J &record, Deadline deadline, std::stop_token stop)
{
    const QString cloudId = record["cloudId"].text();
    if (!cloudId.isEmpty()) {
        ServiceClient::Call call;
        call.verb = "POST";
        call.path = phrasePath(cloudId);
        call.body = J(J::Object{{QStringLiteral("id"), cloudId}, {QStringLiteral("phrase"), phraseBody(record)}});
        try {
            client.send(token, call, deadline, stop);
            return cloudId;
        } catch (const MethodError &error) {
            // Only a missing copy falls through to creation. After a timeout, say, the update may
            // have gone through, and creating then would leave two copies.
            if (error.code() != QLatin1String("not_found"))
                throw;
        }
    }
    const QString word = record["word"].text();
    const QString vocId = client.vocabularyId(token, word, deadline, stop);
    // An empty id means the service does not know the word. Checked before countCreations, so such
    // a word uses none of the day's allowance.
    if (vocId.isEmpty())
        throw MethodError(QStringLiteral("not_found"), QStringLiteral("墨墨词库中没有「%1」，这条例句无法同步。").arg(word));
    client.countCreations(1);
    J::Object phrase = phraseBody(record).objectValue();
    phrase.insert(QStringLiteral("voc_id"), vocId);
    ServiceClient::Call call;
    call.verb = "POST";
    call.path = ServiceClient::memoPath(QStringLiteral("/phrases"));
    call.body = J(J::Object{{QStringLiteral("phrase"), J(std::move(phrase))}});
    // The id is the only link between the record and its cloud copy, so a reply without one counts
    // as a failure.
    const QString created = client.send(token, call, deadline, stop)["phrase"]["id"].text();
    if (created.isEmpty())
        throw MethodError(QStringLiteral("bad_reply"), QStringLiteral("墨墨返回的例句数据无法识别，请稍后重试。"));
    return created;
}

} // namespace

void registerSentenceCloudMethods(MethodTable &table, EngineServices &services)
{
    AccountState &account = services.account;
    SentenceStore &store = services.contextSentences;

    // Saved here first, so a failure at the service loses nothing; then
    // written to the service and marked as a cloud sentence.
    table.add(QStringLiteral("contextSentences.publish"), Execution::Concurrent,
              [&account, &services, &store](const J &params, const CallContext &call) {
        // Comes before the save, so a user who is not logged in gets "auth" and nothing is stored.
        const AccountState::Session session = boundSession(account);
        const SentenceStore::Edit edit = sentenceEdit(params, services.dictionary);
        // phrasePath would refuse a malformed id too, but only after store.update had already
        // written the record.
        if (!edit.cloudId.isEmpty())
            checkedCloudId(edit.cloudId);
        J record = store.update(edit);
        // One deadline covers up to three requests: the update, the word lookup and the creation.
        const QString cloudId = publish(account.client, session.token, record,
                                        ServiceClient::deadlineIn(account.client.config().methodBudget), call.stop);
        store.setCloud(record.idText(), cloudId);
        // Read again after setCloud so that the reply shows the stored state; `record` steps in if
        // the sentence has been removed meanwhile.
        return sentencesReply(store, store.find(record.idText()).value_or(record), params);
    });

    // Deleted at the service (a copy already gone there counts as deleted),
    // then here.
    table.add(QStringLiteral("contextSentences.deleteCloud"), Execution::Concurrent,
              [&account, &store](const J &params, const CallContext &call) {
        const AccountState::Session session = boundSession(account);
        const QString cloudId = requireNonEmptyString(params, "cloudId", 200).trimmed();
        const QString id = optionalString(params, "id", 200).value_or(QString()).trimmed();
        ServiceClient::Call request;
        request.verb = "DELETE";
        request.path = phrasePath(cloudId);
        try {
            account.client.send(session.token, request, ServiceClient::deadlineIn(account.client.config().methodBudget),
                                call.stop);
        } catch (const MethodError &error) {
            // "not_found" is let through so that the local record can still be removed when an
            // earlier delete reached the service but did not finish here.
            if (error.code() != QLatin1String("not_found"))
                throw;
        }
        // Without an id only the cloud copy is deleted.
        if (!id.isEmpty())
            store.remove(id);
        return sentencesReply(store, std::nullopt, J(J::Object{}));
    });
}
