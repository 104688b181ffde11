/*
 * Moves sentences from the old JSON file into the context_sentences table, with the file's suffix
 * as the record of how far the move got. importLegacySentences() renames the file, has recordsIn()
 * decode it and writeAll() insert the rows, and renames it again once the transaction is
 * committed. fromRecord() splits a record between typed columns and a JSON remainder, so members
 * that fit no column are kept. The last rename must follow the commit: a stop in between leaves
 * the file to go on from.
 */
#include "core/store/legacysentences.h"

#include "base/j.h"
#include "core/methodtable.h"
#include "core/store/sentencestore.h"
#include "core/store/studydatabase.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace {

// A sentence file this large is not ours: moved aside, not read.
constexpr qint64 maxFileBytes = qint64(64) * 1024 * 1024;

// The members of an old record with a column of their own, when of the kind
// the column holds; anything else stays in "extra" as it came.
struct Imported
{
    QString id;
    QString word;
    QString sentence;
    QString translation;
    QString source;
    QString matchedForm;
    QByteArray tags = "[]";
    qint64 reviewCount = 0;
    QString origin = QStringLiteral("local");
    QString cloudId;
    double createdAt = 0;
    double updatedAt = 0;
    J::Object extra;
};

Imported fromRecord(const J &record, double now)
{
    Imported row;
    // Set before the loop, so a numeric time in the record overrides them and a missing one means
    // the time of import.
    row.createdAt = now;
    row.updatedAt = now;
    for (auto it = record.objectValue().cbegin(); it != record.objectValue().cend(); ++it) {
        const QString &key = it.key();
        const J &value = it.value();
        // Leaves the target untouched and returns false when the value is not a string, which
        // sends the member to extra.
        const auto text = [&](QString &into) {
            if (!value.isString())
                return false;
            into = value.text();
            return true;
        };
        bool taken = false;
        // An empty id is not taken: it goes to extra, and the row gets a fresh id after the loop.
        if (key == QLatin1String("id"))
            taken = text(row.id) && !row.id.isEmpty();
        else if (key == QLatin1String("word"))
            taken = text(row.word);
        else if (key == QLatin1String("sentence"))
            taken = text(row.sentence);
        else if (key == QLatin1String("translation"))
            taken = text(row.translation);
        else if (key == QLatin1String("source"))
            taken = text(row.source);
        else if (key == QLatin1String("matchedForm"))
            taken = text(row.matchedForm);
        else if (key == QLatin1String("origin"))
            taken = text(row.origin);
        else if (key == QLatin1String("cloudId"))
            taken = text(row.cloudId);
        else if (key == QLatin1String("tags")) {
            // Taken whole or not at all: ["a", 1] goes to extra and the column stays [].
            taken = value.isArray()
                && std::all_of(value.arrayValue().cbegin(), value.arrayValue().cend(), [](const J &tag) { return tag.isString(); });
            if (taken)
                row.tags = value.encode().value_or("[]");
        } else if (key == QLatin1String("reviewCount")) {
            taken = value.isNumber() && value.doubleValue() >= 0;
            row.reviewCount = taken ? value.intValue() : 0;
        } else if (key == QLatin1String("createdAt") || key == QLatin1String("updatedAt")) {
            taken = value.isNumber();
            if (taken)
                (key == QLatin1String("createdAt") ? row.createdAt : row.updatedAt) = value.doubleValue();
        }
        if (!taken)
            row.extra.insert(key, value);
    }
    // A record without an id gets a new one on each import, so only same_key recognises it when
    // the file is read again.
    if (row.id.isEmpty())
        row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return row;
}

std::optional<J::Array> recordsIn(const QString &path)
{
    QFile file(path);
    if (file.size() > maxFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<J> document = J::decode(file.readAll());
    if (!document)
        return std::nullopt;
    const J &items = document->isArray() ? *document : (*document)["items"];
    if (!items.isArray())
        return std::nullopt;
    J::Array records;
    for (const J &item : items.arrayValue()) {
        if (item.isObject())
            records.append(item);
    }
    return records;
}

// Runs inside the caller's transaction and leaves the rollback to it: on false, some rows may
// already be inserted. An empty list returns true, so such a file counts as imported.
bool writeAll(sqlite3 *db, const J::Array &records)
{
    try {
        StudyStatement known(db, "SELECT 1 FROM context_sentences WHERE id = ?1 OR same_key = ?2 LIMIT 1");
        StudyStatement insert(db, "INSERT INTO context_sentences (id, word, sentence, translation, source, matched_form,"
                                  " tags, review_count, origin, cloud_id, created_at, updated_at, same_key, extra)"
                                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
        const double now = studyClockNow();
        for (const J &record : records) {
            const Imported row = fromRecord(record, now);
            const QString key = sameSentenceKey(row.word, row.sentence);
            // The query also sees rows inserted earlier in this loop, so of two equal records in
            // the file the first wins.
            if (known.reset().bind(1, row.id).bind(2, key).next())
                continue;
            insert.reset()
                .bind(1, row.id)
                .bind(2, row.word)
                .bind(3, row.sentence)
                .bind(4, row.translation)
                .bind(5, row.source)
                .bind(6, row.matchedForm)
                .bind(7, QString::fromUtf8(row.tags))
                .bind(8, row.reviewCount)
                .bind(9, row.origin)
                .bind(10, row.cloudId)
                .bind(11, row.createdAt)
                .bind(12, row.updatedAt)
                .bind(13, key)
                .bind(14, QString::fromUtf8(J(row.extra).encode().value_or("{}")))
                .run();
        }
        return true;
    } catch (const MethodError &) {
        return false;
    }
}

// `path` renamed to `target`, or to `target` with a number when that is
// taken; the name it got, or empty when the rename failed.
QString renameFree(const QString &path, const QString &target)
{
    // The symlink test is needed because exists() follows links and is false for a dangling one.
    // Taken names are numbered from 2: x.migrated, then x.migrated-2, then x.migrated-3.
    QString free = target;
    for (int n = 2; QFileInfo::exists(free) || QFileInfo(free).isSymLink(); ++n)
        free = target + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, free) ? free : QString();
}

} // namespace

QString legacySentenceFileName()
{
    return QStringLiteral("context-sentences.json");
}

std::optional<QString> importLegacySentences(sqlite3 *db, const QString &profileFolder)
{
    const QString json = profileFolder + QLatin1Char('/') + legacySentenceFileName();
    // A .migrating file goes first; a plain one beside it waits for a later call.
    const QString pending = json + QStringLiteral(".migrating");
    if (!QFileInfo::exists(pending)) {
        if (!QFileInfo::exists(json))
            return std::nullopt;
        if (!QFile::rename(json, pending))
            return QStringLiteral("旧的例句文件暂时无法迁移，已原样保留，下次启动时重试。");
    }

    // A file that cannot be read now (its rights, a failing disk) is not a
    // damaged one: it stays for the next start.
    if (QFile probe(pending); !probe.open(QIODevice::ReadOnly))
        return QStringLiteral("旧的例句文件暂时无法读取，已原样保留，下次启动时重试。");
    const std::optional<J::Array> records = recordsIn(pending);
    if (!records) {
        const QString aside = renameFree(
            pending, json + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        if (aside.isEmpty())
            return QStringLiteral("旧的例句文件已损坏，未能迁移，已原样保留。");
        return QStringLiteral("旧的例句文件已损坏，未能迁移，已移到一旁（%1）。").arg(QFileInfo(aside).fileName());
    }

    // IMMEDIATE takes SQLite's write lock now, so a busy database fails here and not halfway. The
    // caller must have no transaction open on db, as SQLite refuses a nested one. After a failure
    // the remaining steps are skipped.
    bool done = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    done = done && writeAll(db, *records);
    done = done && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done) {
        // The message is read before ROLLBACK, which would replace it.
        qWarning("Quivera.Core: saved sentences not moved into the study database: %s", sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return QStringLiteral("旧的例句暂时无法迁移到新的学习记录，原文件已保留，下次启动时重试。");
    }
    // The result is not checked: if the file keeps its .migrating name, the next start reads it
    // again and skips the rows already there.
    renameFree(pending, json + QStringLiteral(".migrated"));
    return std::nullopt;
}
