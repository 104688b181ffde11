/*
 * Puts together the day's plan from several study queries, sifts a list of words down to those
 * that could still be added, and adds a batch by id. The ids that "study.candidates" returns are
 * the kind "study.addBatch" takes, and both go through `plannedIds`; the second check matters
 * because the plan may have changed in between. Nothing is kept here between calls. A reply that
 * the result hinges on is checked and fails as "bad_reply", while some lookups that only add
 * detail may fail without losing the rest.
 */
#include "core/service/servicemethods.h"

#include "core/params.h"
#include "core/service/notepads.h"
#include "core/service/notepadtext.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

// Today's plan, new-word candidates and adding a batch of them, over the
// service's study API. Lists of words go in pieces of the service's own
// maximum (1000), paced so that a long run waits for the request limits
// instead of failing half way.

namespace {

using Session = AccountState::Session;
using Deadline = ServiceClient::Deadline;

// Also the largest batch that `batchIds` accepts, and the length at which `todayPlan` takes a list
// to be cut off.
constexpr int maxStudyRows = 1000;
// The words one candidate request looks at: five pieces of 1000.
constexpr qsizetype maxCandidateWords = 5000;
constexpr qsizetype maxInputLength = 200000;
// The words of a partly taken batch named in its summary.
constexpr qsizetype maxNamedWords = 12;
// China keeps one offset all year, so a constant serves and no time zone database is needed.
constexpr qint64 beijingOffsetSeconds = 8 * 3600;

J post(ServiceClient &client, const QString &token, const QString &resource, J::Object body, Deadline deadline,
       std::stop_token stop)
{
    return client.post(token, resource, std::move(body), deadline, stop, true);
}

MethodError badReply()
{
    return MethodError(QStringLiteral("bad_reply"), QStringLiteral("墨墨返回的学习数据无法识别，请稍后重试。"));
}

// The study day follows Beijing time, whatever zone the computer is in. At 17:00 UTC on 1 May the
// shifted clock reads 01:00 on 2 May, so the result is 2 May.
QDate beijingToday()
{
    return QDateTime::currentDateTimeUtc().addSecs(beijingOffsetSeconds).date();
}

// Calls `piece` in order on the calling thread: 2500 items make pieces of 1000, 1000 and 500. An
// empty list makes no call, so nothing is sent for it, and an exception from one piece stops the
// rest.
template<typename Piece>
void inPieces(const QStringList &items, Piece &&piece)
{
    for (qsizetype at = 0; at < items.size(); at += maxStudyRows)
        piece(items.mid(at, maxStudyRows));
}

// The ids among `ids` that the user's plan holds already: in today's items
// or with a study record (planned or learned before).
QSet<QString> plannedIds(ServiceClient &client, const QString &token, const QStringList &ids, Deadline deadline,
                         std::stop_token stop)
{
    // Each piece costs two requests, so the 5000 words of a full candidate list take ten. A piece
    // has no more ids than the row limit, so a reply with one row per id is not cut off.
    QSet<QString> planned;
    inPieces(ids, [&](const QStringList &piece) {
        const J today = post(client, token, QStringLiteral("/study/get_today_items"),
                             {{QStringLiteral("voc_ids"), J::strings(piece)}, {QStringLiteral("limit"), maxStudyRows}},
                             deadline, stop);
        for (const J &item : today["today_items"].arrayValue())
            planned.insert(item["voc_id"].text());
        const J records = post(client, token, QStringLiteral("/study/query_study_records"),
                               {{QStringLiteral("voc_ids"), J::strings(piece)}, {QStringLiteral("limit"), maxStudyRows}},
                               deadline, stop);
        for (const J &record : records["records"].arrayValue())
            planned.insert(record["voc_id"].text());
    });
    return planned;
}

J planItem(const J &item)
{
    const bool isNew = item["is_new"].boolValue();
    return J(J::Object{
        {QStringLiteral("id"), item["voc_id"].text()},
        {QStringLiteral("spelling"), item["voc_spelling"].text()},
        {QStringLiteral("isNew"), isNew},
        {QStringLiteral("isFinished"), item["is_finished"].boolValue()},
        {QStringLiteral("kind"), isNew ? QStringLiteral("新学") : QStringLiteral("复习")},
        {QStringLiteral("order"), item["order"].intValue()},
    });
}

// Fetches one kind of item, new words or reviews, so that each has its own limit of 1000 rows. A
// reply without the list is an error, as it must not pass for an empty day, which `todayPlan` may
// report as needing a sync.
J todayItems(ServiceClient &client, const QString &token, bool isNew, Deadline deadline, std::stop_token stop)
{
    const J reply = post(client, token, QStringLiteral("/study/get_today_items"),
                         {{QStringLiteral("is_new"), isNew}, {QStringLiteral("limit"), maxStudyRows}}, deadline, stop);
    if (!reply["today_items"].isArray())
        throw badReply();
    return reply["today_items"];
}

// The plan: today's items in study order, the service's progress, and what
// the lists leave out. The service answers at most 1000 items of each kind;
// beyond that the review total comes from the study records due by the end
// of today (Beijing time). The new words still missing are the day's total
// less the words already in it, when both are known.
J todayPlan(ServiceClient &client, const QString &token, Deadline deadline, std::stop_token stop)
{
    const J progress = post(client, token, QStringLiteral("/study/get_study_progress"), {}, deadline, stop)["progress"];
    const J fresh = todayItems(client, token, true, deadline, stop);
    const J reviews = todayItems(client, token, false, deadline, stop);
    const qsizetype newCount = fresh.arrayValue().size();
    const qsizetype reviewCount = reviews.arrayValue().size();
    // Exactly 1000 rows count as truncated too, because a list that just fits looks the same as
    // one that was cut.
    const bool newTruncated = newCount >= maxStudyRows;
    const bool reviewTruncated = reviewCount >= maxStudyRows;

    J::Array items;
    for (const J &item : fresh.arrayValue())
        items.append(planItem(item));
    for (const J &item : reviews.arrayValue())
        items.append(planItem(item));
    // Merges new words and reviews by the service's order. The sort is stable, so on equal numbers
    // new words stay ahead of reviews and rows of one kind keep the order they came in.
    std::stable_sort(items.begin(), items.end(),
                     [](const J &a, const J &b) { return a["order"].intValue() < b["order"].intValue(); });

    const qint64 target = progress["total"].intValue();
    const qint64 finished = progress["finished"].intValue();
    // Before the phone app opened today the service has no plan to give.
    const bool needsSync = items.isEmpty() && target == 0;

    // Null means that no separate total was obtained: either the review list was complete and its
    // length is the total, or the count below failed. `exact` tells the two apart.
    J pendingReviewTotal;
    if (reviewTruncated) {
        // The text carries the +08:00 offset, so it names the same instant wherever it is read.
        // The query sets no start, so overdue reviews from earlier days are counted as well.
        const QDateTime endOfToday(beijingToday(), QTime(23, 59, 59), QTimeZone(int(beijingOffsetSeconds)));
        try {
            const J counted = post(client, token, QStringLiteral("/study/query_study_records"),
                                   {{QStringLiteral("next_study_date"),
                                     J(J::Object{{QStringLiteral("end"), endOfToday.toString(Qt::ISODate)}})},
                                    {QStringLiteral("as_count"), true}},
                                   deadline, stop);
            // The reviews already listed are a lower bound: a count of 950 beside 1000 listed rows
            // is raised to 1000, while 1300 stays 1300.
            if (counted["count"].isNumber())
                pendingReviewTotal = J(std::max<qint64>(counted["count"].intValue(), reviewCount));
        } catch (const MethodError &error) {
            // The list stands without its total; an account problem does not.
            if (error.code() == QLatin1String("unauthorized") || error.code() == QLatin1String("cancelled"))
                throw;
        }
    }
    const bool exact = !reviewTruncated || !pendingReviewTotal.isNull();

    // Stays null when the number cannot be worked out: no plan yet, a cut list of new words, or a
    // review total that is not known.
    J newWordsNeeded;
    if (!needsSync && !newTruncated && exact) {
        const qint64 reviewTotal = pendingReviewTotal.isNull() ? reviewCount : pendingReviewTotal.intValue();
        // With a target of 100, 20 new words and 50 reviews, 30 are still needed. With a target of
        // 60 the difference is -10 and the answer is 0.
        newWordsNeeded = J(std::max<qint64>(0, target - newCount - reviewTotal));
    }

    // `hasExactReviewCount` is null when the review list was complete, since the question does not
    // arise then; otherwise it says whether the separate count succeeded.
    return J(J::Object{
        {QStringLiteral("day"), beijingToday().toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("items"), J(std::move(items))},
        {QStringLiteral("target"), target},
        {QStringLiteral("finished"), finished},
        {QStringLiteral("newWordsNeeded"), newWordsNeeded},
        {QStringLiteral("needsSync"), needsSync},
        {QStringLiteral("isTruncated"), newTruncated || reviewTruncated},
        {QStringLiteral("newTruncated"), newTruncated},
        {QStringLiteral("reviewTruncated"), reviewTruncated},
        {QStringLiteral("pendingReviewTotal"), pendingReviewTotal},
        {QStringLiteral("effectivePendingReviewCount"), pendingReviewTotal},
        {QStringLiteral("hasExactReviewCount"), reviewTruncated ? J(exact) : J()},
    });
}

// Typed words: one per line or between commas (either width) or semicolons.
QStringList typedWords(const QString &input)
{
    // Tabs and the Chinese enumeration comma separate as well, but a space does not, so phrases
    // survive. "apple, ice  cream" gives "apple" and "ice cream", the double space being reduced
    // by `simplified`.
    static const QRegularExpression separators(QStringLiteral("[\\r\\n\\x{2028}\\x{2029},，;；、\\t]+"));
    QStringList words;
    for (const QString &part : input.split(separators, Qt::SkipEmptyParts)) {
        const QString word = part.simplified();
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

// The new words among `spellings` (once each, ignoring case): the ones the
// service knows and the plan does not hold yet, as {id, spelling}; the
// rest are counted in `excluded`.
J candidates(ServiceClient &client, const QString &token, const QStringList &spellings, Deadline deadline,
             std::stop_token stop)
{
    // Works in three passes: drop repeats and oversized input, look the rest up at the service,
    // then take out what the plan holds. Input order is kept. The words returned plus `excluded`
    // add up to the number of different spellings given.
    QStringList wanted;
    QSet<QString> seen;
    qint64 excluded = 0;
    for (const QString &spelling : spellings) {
        const QString key = spelling.toLower();
        // A repeat is skipped without being counted: "Run" and "run" are one word, and the first
        // spelling stands.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // Too long a word, or one beyond the first 5000, is counted and does not fail the request:
        // 5200 different words of normal length leave 200 excluded here.
        if (spelling.size() > maxWordParamLength || wanted.size() >= maxCandidateWords)
            ++excluded;
        else
            wanted.append(spelling);
    }

    QHash<QString, J> known; // by lower-case spelling: {id, spelling}
    // The replies are matched by spelling and not by position, so words the service leaves out do
    // not shift the others. Lower-case keys let "apple" find an entry spelled "Apple".
    inPieces(wanted, [&](const QStringList &piece) {
        const J reply = post(client, token, QStringLiteral("/vocabulary/query"),
                             {{QStringLiteral("spellings"), J::strings(piece)}}, deadline, stop);
        for (const J &voc : reply["voc"].arrayValue()) {
            if (!voc["id"].text().isEmpty())
                known.insert(voc["spelling"].text().toLower(), voc);
        }
    });
    QStringList ids;
    for (const QString &spelling : wanted) {
        if (const auto it = known.constFind(spelling.toLower()); it != known.cend())
            ids.append((*it)["id"].text());
    }
    const QSet<QString> planned = plannedIds(client, token, ids, deadline, stop);

    J::Array words;
    QSet<QString> listed;
    for (const QString &spelling : wanted) {
        const auto it = known.constFind(spelling.toLower());
        const QString id = it == known.cend() ? QString() : (*it)["id"].text();
        // An empty id means that the service does not know the word. The `listed` test catches two
        // different spellings that lead to the same id, so an id is offered once.
        if (id.isEmpty() || planned.contains(id) || listed.contains(id)) {
            ++excluded;
            continue;
        }
        listed.insert(id);
        // `it` is valid here, because a word that was not found has an empty id and was skipped
        // above. The service's spelling is preferred to the typed one.
        const QString serviceSpelling = (*it)["spelling"].text();
        words.append(J(J::Object{{QStringLiteral("id"), id},
                                 {QStringLiteral("spelling"), serviceSpelling.isEmpty() ? spelling : serviceSpelling}}));
    }
    return J(J::Object{{QStringLiteral("words"), J(std::move(words))}, {QStringLiteral("excluded"), excluded}});
}

// Checks the whole batch before anything is sent, so one malformed id refuses all of it. The size
// limit lets `addBatch` send the words, and later ask for their records, in a single request each.
QStringList batchIds(const J &params)
{
    static const QRegularExpression validId(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    const J &ids = params["ids"];
    if (!ids.isArray())
        throw invalidParams(QStringLiteral("缺少要添加的单词。"));
    QStringList list;
    for (const J &id : ids.arrayValue()) {
        if (!id.isString() || !validId.match(id.text()).hasMatch())
            throw invalidParams(QStringLiteral("单词编号无效。"));
        // Repeats go before the size check, so 1001 ids with one repeated still pass as 1000.
        if (!list.contains(id.text()))
            list.append(id.text());
    }
    if (list.isEmpty())
        throw invalidParams(QStringLiteral("缺少要添加的单词。"));
    if (list.size() > maxStudyRows)
        throw invalidParams(QStringLiteral("一次最多添加 1000 个单词。"));
    return list;
}

// The day must exist in the calendar, so 30 February is refused. It ends up in the summary text
// only; the request that adds the words does not carry it.
QString batchDay(const J &params)
{
    const QString day = requireString(params, "day", 10);
    if (!QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
        throw invalidParams(QStringLiteral("学习日期无效。"));
    return day;
}

// Of 15 spellings the first 12 are named, followed by " 等" ("and others"); exactly 12 are named
// without it.
QString namedWords(const QStringList &spellings)
{
    QString text = spellings.mid(0, maxNamedWords).join(QStringLiteral("、"));
    if (spellings.size() > maxNamedWords)
        text += QStringLiteral(" 等");
    return text;
}

// Adds the ids that the plan does not hold yet, in one request. The service
// answers only how many it took; when that is short of the batch, the study
// records say which went in, and the summary names them.
J addBatch(ServiceClient &client, const QString &token, const QStringList &ids, const QString &day, Deadline deadline,
           std::stop_token stop)
{
    // Read afresh, since the ids may come from an older candidate list. It also sets the baseline
    // for a partial add: an id left in `toAdd` had no study record at this point.
    const QSet<QString> planned = plannedIds(client, token, ids, deadline, stop);
    QStringList toAdd;
    for (const QString &id : ids) {
        if (!planned.contains(id))
            toAdd.append(id);
    }
    // Of 10 ids with 3 already planned, 7 are sent and `skipped` is 3, which the summary of a full
    // add mentions as well.
    const qint64 skipped = ids.size() - toAdd.size();
    const QString skippedText = skipped > 0 ? QStringLiteral("，%1 个已在计划中").arg(skipped) : QString();
    // Returns before the request, so an empty word list is not sent.
    if (toAdd.isEmpty()) {
        return J(J::Object{{QStringLiteral("summary"), QStringLiteral("所选的 %1 个单词都已在学习计划中").arg(ids.size())},
                           {QStringLiteral("added"), J(J::Array{})},
                           {QStringLiteral("skipped"), skipped}});
    }

    J::Array words;
    for (const QString &id : toAdd)
        words.append(J(J::Object{{QStringLiteral("id"), id}}));
    const J reply = post(client, token, QStringLiteral("/study/add_words"),
                         {{QStringLiteral("words"), J(std::move(words))}, {QStringLiteral("advance"), false}}, deadline,
                         stop);
    if (!reply["added_count"].isNumber())
        throw badReply();
    // Kept within what was sent, so a count above the batch is taken as all of it and a negative
    // one as none: 9 reported for 7 sent becomes 7.
    const qint64 addedCount = std::clamp<qint64>(reply["added_count"].intValue(), 0, toAdd.size());
    if (addedCount == toAdd.size()) {
        return J(J::Object{{QStringLiteral("summary"),
                            QStringLiteral("已将 %1 个新词加入 %2 的学习计划%3").arg(addedCount).arg(day, skippedText)},
                           {QStringLiteral("added"), J::strings(toAdd)},
                           {QStringLiteral("skipped"), skipped}});
    }

    // Part of the batch went in: find out which.
    QStringList added;
    QStringList addedSpellings;
    // These ids had no record before the request, so one that has a record now is taken to have
    // gone in.
    try {
        QHash<QString, QString> recorded; // id → spelling
        const J records = post(client, token, QStringLiteral("/study/query_study_records"),
                               {{QStringLiteral("voc_ids"), J::strings(toAdd)}, {QStringLiteral("limit"), maxStudyRows}},
                               deadline, stop);
        for (const J &record : records["records"].arrayValue())
            recorded.insert(record["voc_id"].text(), record["voc_spelling"].text());
        // Goes through `toAdd` and not the records, so the words are named in the order of the
        // request.
        for (const QString &id : toAdd) {
            if (recorded.contains(id)) {
                added.append(id);
                addedSpellings.append(recorded.value(id));
            }
        }
    } catch (const MethodError &error) {
        // By now the service has answered the add, so a failed lookup must not look like a failed
        // add: the answer gives `addedCount` in place of the `added` list. "unauthorized" still
        // goes up so that `forAccount` can attach the account key, and "cancelled" so that the
        // call ends.
        if (error.code() == QLatin1String("unauthorized") || error.code() == QLatin1String("cancelled"))
            throw;
        return J(J::Object{
            {QStringLiteral("summary"), QStringLiteral("墨墨只加入了 %1 / %2 个新词（单词上限不足或已添加过），暂时无法确认是哪些")
                                            .arg(addedCount)
                                            .arg(toAdd.size())},
            {QStringLiteral("addedCount"), addedCount},
            {QStringLiteral("skipped"), skipped}});
    }
    // Uses the number of ids found in the records and not `addedCount`, so the figure agrees with
    // the words named after it and with `added`.
    QString summary = QStringLiteral("墨墨只加入了 %1 / %2 个新词（单词上限不足或已添加过）").arg(added.size()).arg(toAdd.size());
    if (!added.isEmpty())
        summary += QStringLiteral("：") + namedWords(addedSpellings);
    return J(J::Object{{QStringLiteral("summary"), summary},
                       {QStringLiteral("added"), J::strings(added)},
                       {QStringLiteral("skipped"), skipped}});
}

} // namespace

// The handlers and `budget` refer to the account, which must outlive the table. Each call of
// `budget` starts a new deadline, so a handler calls it once and shares the result among its
// exchanges.
void registerStudyPlanMethods(MethodTable &table, EngineServices &services)
{
    AccountState &account = services.account;
    const auto budget = [&account] { return ServiceClient::deadlineIn(account.client.config().methodBudget); };

    table.add(QStringLiteral("study.todayPlan"), Execution::Concurrent, [&account, budget](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            return todayPlan(account.client, session.token, budget(), call.stop);
        });
    });

    // {"notepadId"}: the book's words; {"input"}: typed words.
    table.add(QStringLiteral("study.candidates"), Execution::Concurrent, [&account, budget](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            // Set before the notepad is fetched, so reading the book and sifting its words share
            // one budget.
            const Deadline deadline = budget();
            QStringList spellings;
            // When both parameters are present the notepad wins and "input" is not read.
            if (const std::optional<QString> book = optionalString(params, "notepadId", 128)) {
                const J notepad = Notepads::get(account.client, session.token, Notepads::checkedId(*book), deadline, call.stop);
                spellings = NotepadText::entries(notepad["content"].text());
            } else {
                spellings = typedWords(requireString(params, "input", maxInputLength));
            }
            return candidates(account.client, session.token, spellings, deadline, call.stop);
        });
    });

    table.add(QStringLiteral("study.addBatch"), Execution::Concurrent, [&account, budget](const J &params, const CallContext &call) {
        return forAccount(account, params, [&](const Session &session) {
            // Ids and day are checked before the deadline starts and before the service is asked,
            // so bad parameters cost no request.
            const QStringList ids = batchIds(params);
            const QString day = batchDay(params);
            return addBatch(account.client, session.token, ids, day, budget(), call.stop);
        });
    });
}
