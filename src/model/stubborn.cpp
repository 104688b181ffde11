/*
 * Fetches a word list, checks it, caches it per account and turns it into the order the title bar
 * steps through. Replies and cache files both pass snapshotFromJson before installStubborn filters
 * the rows and either keeps the running shuffle or calls reorderStubborn. The filtered rows stay
 * in m_stubbornWords as received, m_stubbornOrder holds them sorted or shuffled, and
 * m_stubbornIndex is a position in that order. While m_stubbornLoading is set no second request
 * starts, so the reply handler has to clear it unless the account changed.
 */
#include "model/appmodel.h"

#include "base/preferences.h"
#include "base/profilefiles.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

// The stubborn-word list: fetched for the active account at most every 15
// minutes, kept per account in "stubborn-<UUID>.json", ordered by the sort
// setting, and rotated through by the title bar.

namespace {

constexpr qint64 freshSeconds = 900;
// After a failed fetch, an unforced refresh waits this long before it asks again.
constexpr qint64 retrySeconds = 65;
// Compared with graphemeCount rather than the string's size; 100 is accepted, 101 drops the row.
constexpr qsizetype maxSpellingLength = 100;
const QString incompleteMessage = QStringLiteral("顽固单词数据不完整，请稍后刷新。");

QString spelling(const J &row)
{
    return row["spelling"].text();
}

// A row's next review as an RFC 3339 date with its zone; none otherwise.
std::optional<QDateTime> reviewDate(const J &row)
{
    // The pattern insists on a zone because Qt also parses ISO dates without one and would read
    // them as local time. "2024-05-01T08:00:00+08:00" passes, "2024-05-01" does not.
    static const QRegularExpression rfc3339(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = row["nextStudyDate"].text();
    if (!rfc3339.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The pattern checks only the shape: a month of 13 matches it and is turned away here.
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// Writes the same three keys that snapshotFromJson reads. Change the two together, or saved files
// stop loading.
J snapshotToJson(const StubbornSnapshot &snapshot)
{
    return J(J::Object{
        {QStringLiteral("words"), J(snapshot.words)},
        {QStringLiteral("total"), J(snapshot.total)},
        {QStringLiteral("complete"), J(snapshot.complete)},
    });
}

// The checks a reply and a cache file share: "words" an array of the rows,
// "total" a whole 64-bit number not below the rows, "complete" a Boolean.
std::optional<StubbornSnapshot> snapshotFromJson(const J &value)
{
    const J &words = value["words"];
    const J &total = value["total"];
    const J &complete = value["complete"];
    if (!value.isObject() || !words.isArray() || !total.isNumber() || !complete.isBool())
        return std::nullopt;
    // Tested as a double first, because casting an out-of-range double to qint64 is undefined. A
    // total of 12.5 fails the trunc test, and a total of 3 with five rows fails the last one.
    const double count = total.doubleValue();
    // 2^63 itself is out of range, and it is exactly representable.
    if (!std::isfinite(count) || std::trunc(count) != count || count < -9223372036854775808.0
        || count >= 9223372036854775808.0 || count < double(words.arrayValue().size()))
        return std::nullopt;
    return StubbornSnapshot{words.arrayValue(), qint64(count), complete.boolValue()};
}

} // namespace

std::optional<QString> AppModel::stubbornCacheName(const QString &accountID)
{
    const QUuid uuid = QUuid::fromString(accountID);
    // Only the plain 36-character form: braces or anything else never reach
    // a file name.
    if (accountID.size() != 36 || uuid.isNull())
        return std::nullopt;
    // Upper case gives one file per account however the ID's letters are cased.
    return QStringLiteral("stubborn-") + uuid.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

void AppModel::setStubbornSnapshot(const std::optional<StubbornSnapshot> &value)
{
    assign(m_stubbornSnapshot, value, &AppModel::stubbornSnapshotChanged);
}

void AppModel::setLastStubbornFetch(const std::optional<QDateTime> &value)
{
    assign(m_lastStubbornFetch, value, &AppModel::lastStubbornFetchChanged);
}

// A list from disk does not count as a fetch: m_lastStubbornFetch stays as it was. A missing or
// malformed file leaves the current list in place.
void AppModel::showCachedStubborn(const QString &accountID)
{
    const std::optional<QString> name = stubbornCacheName(accountID);
    if (!name)
        return;
    const J cached = readProfile(*name, m_env.profile);
    if (cached.isNull())
        return;
    if (const std::optional<StubbornSnapshot> snapshot = snapshotFromJson(cached))
        installStubborn(*snapshot);
}

// Forcing skips the age and retry limits, but not the login check or the one-request rule. The
// callback runs on the early returns too, so a caller can wait on it without knowing whether a
// request went out.
void AppModel::refreshStubborn(bool force, Done done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (!m_loggedIn || m_stubbornLoading)
        return finish();
    const QDateTime now = m_env.scheduler.now();
    if (!force) {
        if (m_nextStubbornRetry && *m_nextStubbornRetry > now)
            return finish();
        // After a fetch at 12:00:00, a call at 12:14:59 is 899 seconds later and stops here; one
        // at 12:15:00 goes through.
        if (m_lastStubbornFetch && m_lastStubbornFetch->secsTo(now) < freshSeconds)
            return finish();
    }
    // Taken before sending, so the reply is filed under the account that asked for it.
    const std::optional<QString> cacheName = stubbornCacheName(m_activeAccountID);
    setStubbornLoading(true);
    setStubbornHint(QString());
    const CancelToken task = restart(m_stubbornTask);
    const qint64 version = m_accountVersion;

    send(QStringLiteral("stubborn"), {}, 240, task,
         [this, task, version, cacheName, finish](const J &reply, std::optional<CoreFailure> failure) {
             // An account change has reset this state already.
             if (m_accountVersion != version)
                 return finish();
             // The account is still the same, so nobody else has cleared the loading flag. Left
             // set, it would block every later refresh.
             if (task.isCancelled()) {
                 setStubbornLoading(false);
                 m_stubbornTask = CancelToken();
                 return finish();
             }
             const std::optional<StubbornSnapshot> snapshot =
                 failure ? std::nullopt : snapshotFromJson(reply);
             // A reply that fails the checks becomes a failure, which lets the last branch read
             // failure->message without testing it.
             if (!failure && !snapshot)
                 failure = CoreFailure{QStringLiteral("stubborn"), incompleteMessage};

             if (snapshot) {
                 // Set even when the list is incomplete and gets dropped below, so that reply also
                 // starts the 15-minute wait.
                 setLastStubbornFetch(m_env.scheduler.now());
                 m_nextStubbornRetry.reset();
                 // An incomplete list never replaces a complete one.
                 if (snapshot->complete || !m_stubbornSnapshot || !m_stubbornSnapshot->complete) {
                     if (cacheName)
                         saveProfile(*cacheName, [value = snapshotToJson(*snapshot)] { return value; });
                     // Also sets the hint: empty for a complete list, the row count for a partial
                     // one.
                     installStubborn(*snapshot);
                 } else {
                     setStubbornHint(QStringLiteral("本次只收到 %1/%2 个单词，仍显示上次的列表。")
                                         .arg(snapshot->words.size())
                                         .arg(snapshot->total));
                 }
             } else {
                 // With the fetch time gone, only the retry time holds back the next refresh. If a
                 // forced refresh fails at 12:05:00 after a success at 12:00:00, the next unforced
                 // one may go at 12:06:05, not at 12:15:00.
                 setLastStubbornFetch(std::nullopt);
                 m_nextStubbornRetry = m_env.scheduler.now().addSecs(retrySeconds);
                 setStubbornHint(m_stubbornSnapshot ? QStringLiteral("刷新未完成，仍显示上次的列表。") + failure->message
                                                    : failure->message);
             }
             setStubbornLoading(false);
             m_stubbornTask = CancelToken();
             finish();
         });
}

void AppModel::installStubborn(const StubbornSnapshot &snapshot)
{
    // Read before the order and index change, since stubbornCurrent depends on both.
    const QString previous = stubbornCurrent();
    QStringList oldKeys;
    for (const J &row : m_stubbornOrder)
        oldKeys.append(spelling(row).toLower());

    setStubbornSnapshot(snapshot);
    J::Array rows;
    QSet<QString> seen;
    for (const J &row : snapshot.words) {
        const J &value = row["spelling"];
        if (!value.isString())
            continue;
        const QString text = value.text();
        if (text.isEmpty() || graphemeCount(text) > maxSpellingLength)
            continue;
        // Duplicates are found without regard to case and the first row wins: of "Export" and
        // "export", only "Export" stays.
        const QString key = text.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        rows.append(row);
    }
    setStubbornWords(rows);
    // The total is kept as received, while the rows have been filtered, so it can exceed the
    // number of words shown.
    setStubbornTotal(snapshot.total);
    setStubbornHint(snapshot.complete ? QString()
                                      : QStringLiteral("已获取 %1/%2 个单词。").arg(rows.size()).arg(snapshot.total));

    // Sets compare without order, so the same words sent in another sequence still count as
    // unchanged.
    const QSet<QString> oldSet(oldKeys.cbegin(), oldKeys.cend());
    if (m_preferences->stubbornSort() == u"random" && !oldKeys.isEmpty() && oldSet == seen) {
        // The same words: keep the shuffled order and the current word.
        QHash<QString, J> byKey;
        for (const J &row : rows)
            byKey.insert(spelling(row).toLower(), row);
        // The old sequence is filled with the new rows, so changed dates and other fields come
        // through. Equal sets mean that every old key is found in byKey.
        J::Array order;
        for (const QString &key : oldKeys)
            order.append(byKey.value(key));
        setStubbornOrder(order);
        qsizetype index = 0;
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (spelling(order.at(i)).compare(previous, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        setStubbornIndex(int(index));
        return;
    }
    reorderStubborn(previous);
}

// Rebuilds the order from m_stubbornWords for the current sort setting and keeps the given word
// current if it is still listed. If it is not, the rotation starts at the first row.
void AppModel::reorderStubborn(const QString &keeping)
{
    // Reset before the order is replaced, so the old index never points past the end of a shorter
    // list.
    setStubbornIndex(0);
    J::Array order = m_stubbornWords;
    const QString sort = m_preferences->stubbornSort();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool random = sort == u"random";
    if (sort == u"alphabetical") {
        const bool descending = m_preferences->alphabetDescending();
        std::stable_sort(order.begin(), order.end(), [&](const J &a, const J &b) {
            const int c = collator.compare(spelling(a), spelling(b));
            // Equal spellings must give false in both directions, as std::stable_sort requires a
            // strict ordering. Negating the ascending test would break that.
            return descending ? c > 0 : c < 0;
        });
    } else if (random) {
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    } else {
        // By the next review; rows without a readable date come last.
        std::stable_sort(order.begin(), order.end(), [&](const J &a, const J &b) {
            const std::optional<QDateTime> da = reviewDate(a);
            const std::optional<QDateTime> db = reviewDate(b);
            if (da.has_value() != db.has_value())
                return da.has_value();
            // QDateTime compares instants, so 08:00+08:00 and 00:00Z on the same day are equal and
            // fall through to the spelling, as do two rows without dates.
            if (da && *da != *db)
                return *da < *db;
            return collator.compare(spelling(a), spelling(b)) < 0;
        });
    }

    qsizetype found = -1;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (spelling(order.at(i)).compare(keeping, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    // In a shuffle the kept word moves to the front, so index 0 shows it and all the others are
    // still to come.
    if (found >= 0 && random)
        order.swapItemsAt(0, found);
    setStubbornOrder(order);
    // A sorted order must not be disturbed, so the index moves instead: keeping "port" in export,
    // import, port gives 2.
    if (found >= 0 && !random)
        setStubbornIndex(int(found));
}

// Empties only the list in memory; the hint, the fetch time and the cache files stay.
void AppModel::clearStubbornList()
{
    setStubbornSnapshot(std::nullopt);
    setStubbornWords({});
    setStubbornOrder({});
    setStubbornIndex(0);
    setStubbornTotal(0);
}

// Removes the files of all accounts in the profile, not just the active one. Clearing the fetch
// time keeps the old fetch from holding back a new one.
void AppModel::clearStubbornCaches()
{
    const QDir profile(m_env.profile);
    for (const QString &name : profile.entryList({QStringLiteral("stubborn-*.json")}, QDir::Files | QDir::Hidden))
        QFile::remove(profile.filePath(name));
    clearStubbornList();
    setStubbornHint(QString());
    setLastStubbornFetch(std::nullopt);
}

QString AppModel::stubbornCurrent() const
{
    // Covers an empty list as well as an index not yet adjusted to a new order.
    if (m_stubbornIndex < 0 || m_stubbornIndex >= m_stubbornOrder.size())
        return {};
    return m_stubbornOrder.at(m_stubbornIndex)["spelling"].text();
}

void AppModel::nextStubborn()
{
    // One word has nothing to rotate to, and the reshuffle below needs at least two rows for its
    // random bound to be positive.
    if (m_stubbornOrder.size() < 2)
        return;
    if (m_stubbornIndex + 1 < m_stubbornOrder.size()) {
        setStubbornIndex(m_stubbornIndex + 1);
        return;
    }
    const QString previous = stubbornCurrent();
    setStubbornIndex(0);
    // Sorted lists simply wrap around to the first word.
    if (m_preferences->stubbornSort() != u"random")
        return;
    J::Array order = m_stubbornOrder;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    // Never show the same word twice in a row across a reshuffle.
    if (order.first()["spelling"].text() == previous) {
        // Never picks 0, which would leave the repeat in front: with five words, bounded(4) gives
        // 0 to 3, so the partner is 1 to 4.
        const qsizetype other = 1 + QRandomGenerator::global()->bounded(order.size() - 1);
        order.swapItemsAt(0, other);
    }
    setStubbornOrder(order);
}
