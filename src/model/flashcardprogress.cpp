/*
 * Turns a flash-card snapshot into JSON and back, and saves, loads and removes it as a profile
 * file. These three operations build the file name through one function from the active account
 * and the scope, so a snapshot is found again only under the same pair. Reading is all or nothing:
 * one unusable member discards the whole snapshot.
 */
#include "model/flashcardprogress.h"

#include "model/appmodel.h"
#include "base/profilefiles.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cmath>

// Flash-card progress files: one per practice scope (a word book's
// "notepad-<id>"), else one per account, in the profile folder. The scope
// reaches the file name only as letters, digits, "-" and "_".

namespace {

// A single item that is not a string rejects the whole list. An empty array gives an empty list,
// which is not the same as none.
std::optional<QStringList> stringList(const J &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    for (const J &item : value.arrayValue()) {
        if (!item.isString())
            return std::nullopt;
        texts.append(item.text());
    }
    return texts;
}

// Numbers are held as doubles. The bound lies just under 2^53, up to which a double holds every
// whole number exactly, so 3.0 passes, 3.5 does not, and the cast stays in range.
std::optional<qint64> wholeNumber(const J &value)
{
    if (!value.isNumber())
        return std::nullopt;
    const double number = value.doubleValue();
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

} // namespace

// With the cursor at 20 and 5 words queued, 15 are finished. fromJson does not compare the two, so
// a file may hold a queue longer than its cursor; that counts as 0.
qint64 FlashcardProgressSnapshot::finishedCount() const
{
    return std::max<qint64>(0, cursor - queue.size());
}

J FlashcardProgressSnapshot::toJson() const
{
    J::Object members{
        {QStringLiteral("words"), J::strings(words)},
        {QStringLiteral("cursor"), J(cursor)},
        {QStringLiteral("groupNumber"), J(groupNumber)},
        {QStringLiteral("groupWordCount"), J(groupWordCount)},
        {QStringLiteral("queue"), J::strings(queue)},
    };
    // Left out when unset; fromJson reads the missing member as unset again.
    if (updatedAt)
        members.insert(QStringLiteral("updatedAt"), dateToJson(*updatedAt));
    return J(std::move(members));
}

std::optional<FlashcardProgressSnapshot> FlashcardProgressSnapshot::fromJson(const J &value)
{
    const auto words = stringList(value["words"]);
    const auto queue = stringList(value["queue"]);
    const auto cursor = wholeNumber(value["cursor"]);
    const auto groupNumber = wholeNumber(value["groupNumber"]);
    const auto groupWordCount = wholeNumber(value["groupWordCount"]);
    // The lookups above may come before the object check because indexing any other kind yields
    // null, which both helpers reject.
    if (!value.isObject() || !words || !queue || !cursor || !groupNumber || !groupWordCount)
        return std::nullopt;
    FlashcardProgressSnapshot snapshot{*words, *cursor, *groupNumber, *groupWordCount, *queue, std::nullopt};
    // Missing or null is accepted, but a date that is present and unreadable rejects the snapshot.
    if (const J &date = value["updatedAt"]; !date.isNull()) {
        snapshot.updatedAt = dateFromJson(date);
        if (!snapshot.updatedAt)
            return std::nullopt;
    }
    return snapshot;
}

// A scope that is not empty takes precedence, and the account then plays no part in the name:
// "notepad-12" gives "flashcards-scope-notepad-12.json".
QString AppModel::flashcardProgressName(const QString &accountID, const std::optional<QString> &scope)
{
    if (scope && !scope->isEmpty()) {
        QString kept;
        // By code point, so letters outside the BMP stay whole.
        for (const char32_t c : scope->toUcs4()) {
            // Other characters, path separators and dots among them, are dropped, not replaced:
            // "notepad/7" becomes "notepad7".
            if (QChar::isLetterOrNumber(c) || c == U'-' || c == U'_')
                kept.append(QString::fromUcs4(&c, 1));
        }
        return QStringLiteral("flashcards-scope-") + (kept.isEmpty() ? QStringLiteral("default") : kept)
            + QStringLiteral(".json");
    }
    const QUuid uuid = QUuid::fromString(accountID);
    // The length of 36 admits the dashed form without braces, which fromString alone would not
    // insist on. Upper-casing below lets IDs that differ only in case share one file.
    if (accountID.size() != 36 || uuid.isNull())
        return QStringLiteral("flashcards-default.json");
    return QStringLiteral("flashcards-") + uuid.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

bool AppModel::saveFlashcardProgress(const FlashcardProgressSnapshot &snapshot, const std::optional<QString> &scope)
{
    // The result of writeProfile tests true on failure, hence the negation.
    if (!writeProfile(snapshot.toJson(), flashcardProgressName(m_activeAccountID, scope)))
        return true;
    setStatus(QStringLiteral("本地资料暂时无法保存。"));
    return false;
}

void AppModel::clearFlashcardProgress(const std::optional<QString> &scope)
{
    QFile::remove(QDir(m_env.profile).filePath(flashcardProgressName(m_activeAccountID, scope)));
}

std::optional<FlashcardProgressSnapshot> AppModel::loadFlashcardProgress(const std::optional<QString> &scope) const
{
    // Read directly: a file that does not decode is simply no progress.
    QFile file(QDir(m_env.profile).filePath(flashcardProgressName(m_activeAccountID, scope)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<J> value = J::decode(file.readAll());
    if (!value)
        return std::nullopt;
    return FlashcardProgressSnapshot::fromJson(*value);
}
