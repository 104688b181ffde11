/*
 * Keeps example sentences in a JSON file that is read whole and, on a save, rewritten whole.
 * save() loads the records, looks for one with the same word and sentence, then changes it in
 * place or appends a new one and writes the list back; list() only loads. These two methods take
 * the mutex, and load() and write() count on it being held, since one thread cannot lock a
 * std::mutex twice. Failures come out as MethodError.
 */
#include "core/store/contextsentencestore.h"

#include "core/methodtable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace {

// A sentence file this large is not ours; it is moved aside, not read.
constexpr qint64 maxFileBytes = qint64(64) * 1024 * 1024;

MethodError storeError(const QString &message)
{
    return MethodError(QStringLiteral("store"), message);
}

// Both ends are UTC, so the local zone and clock changes do not shift it. Milliseconds become the
// fraction: 2001-01-01T00:01:00.500Z gives 60.5.
double secondsSince2001()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

// Entries with equal keys are one sentence: " Run " with "I  run" gives "run", a newline, "i run".
// Only the sentence has inner white space collapsed; the word is just trimmed.
QString sameSentenceKey(const QString &word, const QString &sentence)
{
    return word.trimmed().toLower() + QLatin1Char('\n') + sentence.simplified().toLower();
}

// The records of a decoded file, or nullopt when it is not a sentence file.
std::optional<J::Array> recordsOf(const J &document)
{
    const J &items = document.isArray() ? document : document["items"];
    if (!items.isArray())
        return std::nullopt;
    J::Array records;
    for (const J &item : items.arrayValue()) {
        if (item.isObject())
            records.append(item);
    }
    return records;
}

} // namespace

ContextSentenceStore::ContextSentenceStore(QString profileFolder)
    : m_folder(std::move(profileFolder))
{
}

QString ContextSentenceStore::path() const
{
    return m_folder + QLatin1Char('/') + fileName();
}

J::Array ContextSentenceStore::list() const
{
    std::lock_guard lock(m_mutex);
    return load(false);
}

J::Array ContextSentenceStore::load(bool moveAsideWhenBad) const
{
    QFile file(path());
    if (!file.exists())
        return {};
    std::optional<J::Array> records;
    // A file over the limit leaves records unset and so takes the same road as one that does not
    // decode.
    if (file.size() <= maxFileBytes) {
        // Throws instead of giving an empty list: save() would otherwise replace a file full of
        // sentences with a single new one.
        if (!file.open(QIODevice::ReadOnly))
            throw storeError(QStringLiteral("无法读取例句文件，请检查用户资料文件夹的权限。"));
        const std::optional<J> document = J::decode(file.readAll());
        file.close();
        if (document)
            records = recordsOf(*document);
    }
    if (records)
        return *records;
    if (moveAsideWhenBad) {
        const QString aside = path() + QStringLiteral(".bad-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        // save() must stop here, or its write() would replace the only copy.
        if (!QFile::rename(path(), aside))
            throw storeError(QStringLiteral("例句文件已损坏且无法移到一旁，为免丢失数据，本次未保存。"));
        qWarning("Quivera.Core: the saved-sentence file did not decode; moved aside");
    }
    return {};
}

void ContextSentenceStore::write(const J::Array &items) const
{
    const QFileInfo folder(m_folder);
    if (!folder.exists()) {
        if (!QDir().mkpath(m_folder))
            throw storeError(QStringLiteral("无法创建用户资料文件夹，例句未保存。"));
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const std::optional<QByteArray> bytes
        = J(J::Object{{QStringLiteral("version"), 1}, {QStringLiteral("items"), J(items)}}).encode();
    QSaveFile file(path());
    // bytes is tested first, so a failed encode is never dereferenced; a short write counts as
    // failure too.
    if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        throw storeError(QStringLiteral("无法写入例句文件，例句未保存。"));
    }
    // Set before commit(), so the file has owner-only rights when it takes its final name.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit())
        throw storeError(QStringLiteral("无法写入例句文件，例句未保存。"));
}

J ContextSentenceStore::save(const Entry &entry)
{
    std::lock_guard lock(m_mutex);
    J::Array items = load(true);
    const double now = secondsSince2001();
    const QString key = sameSentenceKey(entry.word, entry.sentence);

    for (J &item : items) {
        if (sameSentenceKey(item["word"].text(), item["sentence"].text()) != key)
            continue;
        // Starts from the old record, so its id, createdAt, tags and unknown members survive.
        J::Object record = item.objectValue();
        const auto replace = [&record](const char *name, const QString &value) {
            if (!value.trimmed().isEmpty())
                record.insert(QString::fromLatin1(name), value);
        };
        replace("translation", entry.translation);
        replace("source", entry.source);
        replace("matchedForm", entry.matchedForm);
        record.insert(QStringLiteral("updatedAt"), now);
        item = J(record);
        write(items);
        return item;
    }

    // Checked after the search, so a full list still takes updates; with 19999 records one more
    // fits, with 20000 none.
    if (items.size() >= maxItems)
        throw storeError(QStringLiteral("收藏的例句已达 %1 条上限，请先删除一些再保存。").arg(maxItems));
    const J record(J::Object{
        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("word"), entry.word},
        {QStringLiteral("sentence"), entry.sentence},
        {QStringLiteral("translation"), entry.translation},
        {QStringLiteral("source"), entry.source},
        {QStringLiteral("matchedForm"), entry.matchedForm},
        {QStringLiteral("tags"), J(J::Array{})},
        {QStringLiteral("reviewCount"), 0},
        {QStringLiteral("origin"), "local"},
        {QStringLiteral("cloudId"), ""},
        {QStringLiteral("createdAt"), now},
        {QStringLiteral("updatedAt"), now},
    });
    items.append(record);
    write(items);
    return record;
}
