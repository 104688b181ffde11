/*
 * Keeps example sentences in the context_sentences table and hands them out as JSON text, as
 * records or as sources for cloze questions. Apart from clear, each store method opens its own
 * session, and the helpers work in the session they are given, so a method can read back its own
 * write before it commits. Saving and updating recognise a repeated sentence by its same_key
 * column, so code that changes a word or sentence must write that key too. Full records are read
 * by column number, which ties every query for them to one column order.
 */
#include "core/store/sentencestore.h"

#include "base/jsontext.h"
#include "core/methodtable.h"
#include "core/store/studydatabase.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace {

// What a cloze question reads of a sentence: these columns, in this order.
#define CLOZE_COLUMNS "id, word, sentence, translation, source, matched_form"

// The values go into Source by position, and all of them are text, so a swapped pair would still
// compile. The column list above, these numbers and the order of the fields in Source have to
// change together.
ClozeBuilder::Source clozeSource(StudyStatement &row)
{
    return {row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5)};
}

// Text that does not decode, or decodes to something other than an array, gives an empty array, so
// a record's tags are an array in every case.
J tagsFrom(const QByteArray &json)
{
    const std::optional<J> tags = J::decode(json);
    return tags && tags->isArray() ? *tags : J(J::Array{});
}

J recordAt(const StudyStatement &row)
{
    J::Object record;
    const QByteArray extra = row.bytes(12);
    // An empty value and "{}" are both at most two bytes long, so rows without members of their
    // own skip the decoding.
    if (extra.size() > 2) {
        if (const std::optional<J> members = J::decode(extra); members && members->isObject())
            record = members->objectValue();
    }
    // The columns go in after the imported members, so for a name found in both, such as "id", the
    // column's value is the later one.
    record.insert(QStringLiteral("id"), row.text(0));
    record.insert(QStringLiteral("word"), row.text(1));
    record.insert(QStringLiteral("sentence"), row.text(2));
    record.insert(QStringLiteral("translation"), row.text(3));
    record.insert(QStringLiteral("source"), row.text(4));
    record.insert(QStringLiteral("matchedForm"), row.text(5));
    record.insert(QStringLiteral("tags"), tagsFrom(row.bytes(6)));
    record.insert(QStringLiteral("reviewCount"), row.integer(7));
    record.insert(QStringLiteral("origin"), row.text(8));
    record.insert(QStringLiteral("cloudId"), row.text(9));
    record.insert(QStringLiteral("createdAt"), row.real(10));
    record.insert(QStringLiteral("updatedAt"), row.real(11));
    return J(std::move(record));
}

// One record as JSON text straight from its row, for the list: no J value
// between the stored UTF-8 and the reply. A record with imported members of
// its own goes through J.
void writeRecord(JsonText &out, const StudyStatement &row)
{
    // The same size test as in recordAt, so both agree on which rows carry extra members. If
    // encoding fails, "{}" is written, which keeps the surrounding array valid JSON.
    if (row.view(12).size() > 2) {
        out.raw(recordAt(row).encode().value_or("{}"));
        return;
    }
    // These names and their order of columns mirror recordAt. A list can mix records from both
    // paths, so a member added to one has to be added to the other.
    out.beginObject();
    out.key("id").string(row.view(0));
    out.key("word").string(row.view(1));
    out.key("sentence").string(row.view(2));
    out.key("translation").string(row.view(3));
    out.key("source").string(row.view(4));
    out.key("matchedForm").string(row.view(5));
    out.key("tags").beginArray();
    // An empty tag list is recognised by its stored text and needs no decoding; update writes
    // exactly "[]" for it.
    if (const QByteArrayView tags = row.view(6); tags != "[]") {
        for (const J &tag : tagsFrom(tags.toByteArray()).arrayValue())
            out.string(tag.text());
    }
    out.endArray();
    out.key("reviewCount").number(row.integer(7));
    out.key("origin").string(row.view(8));
    out.key("cloudId").string(row.view(9));
    out.key("createdAt").real(row.real(10));
    out.key("updatedAt").real(row.real(11));
    out.endObject();
}

// Takes the caller's session so that save and update can read the row they have just written while
// their transaction is still open.
std::optional<J> findIn(StudyDatabase::Session &session, const QString &id)
{
    StudyStatement &query = session.statement(
        "SELECT id, word, sentence, translation, source, matched_form, tags, review_count, origin, cloud_id, created_at,"
        " updated_at, extra FROM context_sentences WHERE id = ?1");
    query.bind(1, id);
    if (!query.next())
        return std::nullopt;
    return recordAt(query);
}

// Built here and thrown by the callers, update and review, so that both report a missing sentence
// in the same way.
MethodError notFound()
{
    return MethodError(QStringLiteral("not_found"), QStringLiteral("没有找到这条例句，它可能已被删除。"));
}

// Called only before an insert, within the same transaction, so a full store still lets existing
// sentences be changed. The sentence that brings the count to maxItems is accepted; the next one
// is refused.
void checkRoom(StudyDatabase::Session &session)
{
    StudyStatement &count = session.statement("SELECT count(*) FROM context_sentences");
    if (count.next() && count.integer(0) >= SentenceStore::maxItems)
        throw MethodError(QStringLiteral("store"),
                          QStringLiteral("收藏的例句已达 %1 条上限，请先删除一些再保存。").arg(SentenceStore::maxItems));
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// Seconds since the start of 2001 in UTC, with milliseconds as the fraction: a quarter of a second
// into 2 January 2001 is 86400.25. It follows the system clock, so setting that back makes later
// stamps smaller.
double studyClockNow()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

// Ignores case, outer blanks and the kind or number of blanks inside the sentence: " Run " with "I
// run daily." gives "run", a line break, "i run daily.". The result is stored in same_key, so
// after a change to this rule new keys would no longer match those of rows already saved.
QString sameSentenceKey(const QString &word, const QString &sentence)
{
    return word.trimmed().toLower() + QLatin1Char('\n') + sentence.simplified().toLower();
}

SentenceStore::SentenceStore(StudyDatabase &database)
    : m_database(database)
{
}

QByteArray SentenceStore::listJson(qint64 offset, qint64 limit, qint64 *total)
{
    StudyDatabase::Session session(m_database);
    if (total) {
        StudyStatement &count = session.statement("SELECT count(*) FROM context_sentences");
        *total = count.next() ? count.integer(0) : 0;
    }
    StudyStatement &query = session.statement(
        "SELECT id, word, sentence, translation, source, matched_form, tags, review_count, origin, cloud_id, created_at,"
        " updated_at, extra FROM context_sentences ORDER BY seq LIMIT ?1 OFFSET ?2");
    // SQLite takes a negative LIMIT as no limit, so any negative value is passed as -1; a negative
    // offset starts at the first row.
    query.bind(1, limit < 0 ? qint64(-1) : limit).bind(2, std::max<qint64>(offset, 0));
    JsonText out;
    out.beginArray();
    // Each row goes into the text as it is read, so the whole list is never held as records.
    while (query.next())
        writeRecord(out, query);
    out.endArray();
    return out.take();
}

J::Array SentenceStore::list()
{
    StudyDatabase::Session session(m_database);
    StudyStatement &query = session.statement(
        "SELECT id, word, sentence, translation, source, matched_form, tags, review_count, origin, cloud_id, created_at,"
        " updated_at, extra FROM context_sentences ORDER BY seq");
    J::Array records;
    while (query.next())
        records.append(recordAt(query));
    return records;
}

J::Array SentenceStore::byIds(const QStringList &ids)
{
    StudyDatabase::Session session(m_database);
    J::Array records;
    // The result follows the order of the ids. Unknown ids are left out, so it can be shorter and
    // its places need not match theirs; an id given twice gives its record twice.
    for (const QString &id : ids) {
        if (std::optional<J> record = findIn(session, id))
            records.append(std::move(*record));
    }
    return records;
}

std::vector<ClozeBuilder::Source> SentenceStore::clozeSources(const QStringList &ids)
{
    StudyDatabase::Session session(m_database);
    // One read transaction around all the lookups, so that they see the same state of the table
    // even when another connection writes in between.
    const StudyDatabase::Transaction reading(session, StudyDatabase::Transaction::Mode::Read);
    StudyStatement &query = session.statement(
        "SELECT " CLOZE_COLUMNS " FROM context_sentences WHERE id = ?1");
    std::vector<ClozeBuilder::Source> sources;
    for (const QString &id : ids) {
        // The statement is used again for each id and has to be reset before it takes a new value.
        // Ids without a row are skipped, so callers match the results by itemId and not by place.
        query.reset().bind(1, id);
        if (query.next())
            sources.push_back(clozeSource(query));
    }
    return sources;
}

std::vector<ClozeBuilder::Source> SentenceStore::leastReviewed(qsizetype limit)
{
    StudyDatabase::Session session(m_database);
    // With INDEXED BY, SQLite refuses the statement if that index cannot be used, instead of
    // quietly sorting the whole table. Renaming or dropping the index therefore breaks this query.
    StudyStatement &query = session.statement("SELECT " CLOZE_COLUMNS " FROM context_sentences"
                                              " INDEXED BY context_sentences_by_reviews ORDER BY review_count LIMIT ?1");
    query.bind(1, qint64(limit));
    std::vector<ClozeBuilder::Source> sources;
    while (query.next())
        sources.push_back(clozeSource(query));
    return sources;
}

// Hands out sentences level by level, a level being one value of review_count, lowest first and in
// random order within it. With counts 0, 0 and 1, a request for three gives the two unreviewed
// ones in either order, then the third. The draw remembers the level, what was taken from it and
// where to go on, so the next call continues there; fewer than asked for come back once the levels
// run out.
std::vector<ClozeBuilder::Source> SentenceStore::drawForRound(RoundDraw &draw, qsizetype count, std::mt19937 &random)
{
    // Random row numbers, each kept when its row is of the level and not met
    // yet: an even draw over the level's rows, a few point reads a sentence
    // while the level is a fair part of the list. After this many misses in
    // a row (a small level, a list with wide gaps in its numbers, a level
    // nearly used up) the rest of the level is read from its index instead.
    constexpr int maxMisses = 32;
    std::vector<ClozeBuilder::Source> sources;
    StudyDatabase::Session session(m_database);
    const StudyDatabase::Transaction reading(session, StudyDatabase::Transaction::Mode::Read);
    StudyStatement &row = session.statement(
        "SELECT " CLOZE_COLUMNS " FROM context_sentences WHERE seq = ?1");
    // Looked for in the small index rather than among the rows themselves.
    StudyStatement &probe = session.statement(
        "SELECT 1 FROM context_sentences INDEXED BY context_sentences_by_reviews WHERE review_count = ?1 AND seq = ?2");
    // The sentence at `seq`, when it is still there.
    const auto take = [&sources, &row](qint64 seq) {
        row.reset().bind(1, seq);
        if (row.next())
            sources.push_back(clozeSource(row));
    };
    while (qsizetype(sources.size()) < count && !draw.finished) {
        if (!draw.level) {
            // Looks for the lowest level above the one last finished, so gaps cost nothing: after
            // level 0 it goes straight to 3 when no sentence has 1 or 2 reviews.
            StudyStatement &next = session.statement(
                "SELECT review_count FROM context_sentences WHERE review_count > ?1 ORDER BY review_count LIMIT 1");
            next.bind(1, draw.after);
            if (!next.next()) {
                // Kept in the draw, so later calls return an empty result without searching again.
                draw.finished = true;
                break;
            }
            draw.level = next.integer(0);
            // Both belong to one level. A leftover rest would skip the random picks and hand out
            // rows of the level before.
            draw.taken.clear();
            draw.rest.reset();
        }
        if (!draw.rest) {
            StudyStatement &span = session.statement(
                "SELECT (SELECT seq FROM context_sentences ORDER BY seq LIMIT 1),"
                " (SELECT seq FROM context_sentences ORDER BY seq DESC LIMIT 1)");
            span.next();
            std::uniform_int_distribution<qint64> pick(span.integer(0), span.integer(1));
            // Counts misses in a row, not in total. If half the numbers in the span belong to the
            // level, 32 misses running are about one in four billion; if only one in a hundred
            // does, it happens about 72 percent of the time and the index takes over.
            int misses = 0;
            while (qsizetype(sources.size()) < count && misses < maxMisses) {
                const qint64 seq = pick(random);
                // The set is asked first, which saves a query for numbers already drawn. A number
                // with no row, or with a row of another level, counts as a miss as well.
                if (!draw.taken.contains(seq) && probe.reset().bind(1, *draw.level).bind(2, seq).next()) {
                    draw.taken.insert(seq);
                    take(seq);
                    misses = 0;
                } else {
                    ++misses;
                }
            }
            // Fewer misses than the limit means the loop ended because enough were found. The rest
            // stays unset, so the next call goes on with random picks in this level.
            if (misses < maxMisses)
                break;
            StudyStatement &level = session.statement("SELECT seq FROM context_sentences WHERE review_count = ?1");
            level.bind(1, *draw.level);
            std::vector<qint64> rest;
            while (level.next()) {
                // Leaves out what the random picks already gave, so no row of the level is handed
                // out twice. The list may end up empty, which closes the level below.
                if (!draw.taken.contains(level.integer(0)))
                    rest.push_back(level.integer(0));
            }
            std::shuffle(rest.begin(), rest.end(), random);
            draw.rest = std::move(rest);
        }
        // One gone since the level was read is passed over.
        while (qsizetype(sources.size()) < count && !draw.rest->empty()) {
            // The list is shuffled, so its last place is as random as its first, and removing from
            // the end moves no other elements.
            take(draw.rest->back());
            draw.rest->pop_back();
        }
        if (draw.rest->empty()) {
            // The number is noted before the level is cleared, since the search for the next level
            // starts from it. If more sentences are wanted, the loop goes on there within the same
            // call.
            draw.after = *draw.level;
            draw.level.reset();
        }
    }
    return sources;
}

std::optional<J> SentenceStore::find(const QString &id)
{
    StudyDatabase::Session session(m_database);
    return findIn(session, id);
}

J SentenceStore::save(const Entry &entry)
{
    StudyDatabase::Session session(m_database);
    // Lookup, room check, write and reading back form one transaction; when checkRoom throws, the
    // commit is not reached.
    StudyDatabase::Transaction transaction(session);
    const double now = studyClockNow();
    const QString key = sameSentenceKey(entry.word, entry.sentence);

    // Should several rows share the key, the one with the lowest seq is taken, so repeated saves
    // keep meeting the same record.
    StudyStatement &same = session.statement("SELECT id FROM context_sentences WHERE same_key = ?1 ORDER BY seq LIMIT 1");
    same.bind(1, key);
    QString id;
    if (same.next()) {
        // The stored word and sentence are left alone, so saving "run" over "Run" keeps "Run".
        // Tags and review count stay too.
        id = same.text(0);
        // A blank value keeps what the record holds.
        session.statement("UPDATE context_sentences SET"
                          " translation = CASE WHEN trim(?2) = '' THEN translation ELSE ?2 END,"
                          " source = CASE WHEN trim(?3) = '' THEN source ELSE ?3 END,"
                          " matched_form = CASE WHEN trim(?4) = '' THEN matched_form ELSE ?4 END,"
                          " updated_at = ?5 WHERE id = ?1")
            .bind(1, id)
            .bind(2, entry.translation)
            .bind(3, entry.source)
            .bind(4, entry.matchedForm)
            .bind(5, now)
            .run();
    } else {
        checkRoom(session);
        id = newId();
        // Both time columns use the same value, so a new record starts with equal created and
        // updated times. Columns not named here take the table's defaults.
        session.statement("INSERT INTO context_sentences (id, word, sentence, translation, source, matched_form,"
                          " created_at, updated_at, same_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8)")
            .bind(1, id)
            .bind(2, entry.word)
            .bind(3, entry.sentence)
            .bind(4, entry.translation)
            .bind(5, entry.source)
            .bind(6, entry.matchedForm)
            .bind(7, now)
            .bind(8, key)
            .run();
    }
    // Read back rather than built from the entry, so the reply also has the values that were kept
    // or filled in by the table.
    J record = findIn(session, id).value_or(J());
    transaction.commit();
    return record;
}

J SentenceStore::update(const Edit &edit)
{
    StudyDatabase::Session session(m_database);
    StudyDatabase::Transaction transaction(session);
    const double now = studyClockNow();
    // Stored as JSON text. If encoding fails, the tags become an empty list and the rest of the
    // edit is still written.
    const QByteArray tags = J::strings(edit.tags).encode().value_or("[]");
    QString id = edit.id;
    // A new sentence already saved (a second press of save, a retried
    // publish) is the same record.
    if (id.isEmpty()) {
        // Only an edit without an id is matched by its sentence; an edit with one goes to that
        // record even when its new text is found elsewhere.
        StudyStatement &same = session.statement("SELECT id FROM context_sentences WHERE same_key = ?1 ORDER BY seq LIMIT 1");
        same.bind(1, sameSentenceKey(edit.word, edit.sentence));
        if (same.next())
            id = same.text(0);
    }
    const bool created = id.isEmpty();
    if (created) {
        checkRoom(session);
        id = newId();
    }
    // One numbering for both: ?1 id … ?10 the same-sentence key.
    StudyStatement &write = session.statement(
        created ? "INSERT INTO context_sentences (id, word, sentence, translation, source, matched_form, tags, cloud_id,"
                  " created_at, updated_at, same_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?10)"
                : "UPDATE context_sentences SET word = ?2, sentence = ?3, translation = ?4, source = ?5, matched_form = ?6,"
                  " tags = ?7, cloud_id = CASE WHEN ?8 = '' THEN cloud_id ELSE ?8 END, updated_at = ?9, same_key = ?10"
                  " WHERE id = ?1");
    // Unlike save, an update writes blank values over the old ones; only a blank cloudId leaves
    // the stored one in place.
    write.bind(1, id)
        .bind(2, edit.word)
        .bind(3, edit.sentence)
        .bind(4, edit.translation)
        .bind(5, edit.source)
        .bind(6, edit.matchedForm)
        .bind(7, QString::fromUtf8(tags))
        .bind(8, edit.cloudId)
        .bind(9, now)
        .bind(10, sameSentenceKey(edit.word, edit.sentence))
        .run();
    // No changed row means that the id given does not exist. The count has to be asked before
    // another write in this session, and the exception leaves before the commit.
    if (!created && session.changes() == 0)
        throw notFound();
    J record = findIn(session, id).value_or(J());
    transaction.commit();
    return record;
}

// Marks the sentence as a cloud one and stores its cloud id. An unknown id changes no row and
// raises no error, unlike in update.
void SentenceStore::setCloud(const QString &id, const QString &cloudId)
{
    StudyDatabase::Session session(m_database);
    session.statement("UPDATE context_sentences SET origin = 'cloud', cloud_id = ?2, updated_at = ?3 WHERE id = ?1")
        .bind(1, id)
        .bind(2, cloudId)
        .bind(3, studyClockNow())
        .run();
}

bool SentenceStore::remove(const QString &id)
{
    StudyDatabase::Session session(m_database);
    session.statement("DELETE FROM context_sentences WHERE id = ?1").bind(1, id).run();
    // False when no row had this id, so removing a sentence a second time is not an error.
    return session.changes() > 0;
}

J SentenceStore::review(const QString &id)
{
    StudyDatabase::Session session(m_database);
    // The count is raised and returned by one statement, so two reviews at once cannot both report
    // the same number: from 4, one gets 5 and the other 6. Only reviewed_at is stamped; updated_at
    // stays, as the text has not changed.
    StudyStatement &update = session.statement(
        "UPDATE context_sentences SET review_count = review_count + 1, reviewed_at = ?2 WHERE id = ?1 RETURNING review_count");
    update.bind(1, id).bind(2, studyClockNow());
    if (!update.next())
        throw notFound();
    // Read before the statement is run on, because its row is available only while the statement
    // stands on it.
    const qint64 count = update.integer(0);
    update.run();
    return J(J::Object{{QStringLiteral("id"), id}, {QStringLiteral("reviewCount"), count}});
}

qint64 SentenceStore::clear()
{
    // Emptying goes through the database object, which is told the store by name; no session is
    // opened here first.
    return m_database.clear(QStringLiteral("contextSentences"));
}
