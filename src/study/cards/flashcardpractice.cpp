/*
 * Deals a cleaned word list into groups and keeps the dealt, unfinished cards in a queue that the
 * ratings reorder. The cursor counts the words dealt so far, so the words before it are the
 * finished ones plus those still queued. startNextGroup() moves the cursor, answer() changes only
 * the queue, and snapshot() copies both for a later tryRestore().
 */
#include "study/cards/flashcardpractice.h"

#include <QHash>
#include <QSet>

#include <algorithm>

QStringList FlashcardPractice::normalize(const QStringList &words)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &word : words) {
        const QString stripped = word.trimmed();
        if (stripped.isEmpty())
            continue;
        const QString key = stripped.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(stripped);
    }
    return kept;
}

FlashcardPractice::FlashcardPractice(const QStringList &list, const std::optional<FlashcardProgressSnapshot> &saved)
    : words(normalize(list))
{
    if (saved && tryRestore(*saved, words)) {
        restored = true;
        return;
    }
    startNextGroup();
}

// Rebuilds the session as finished words, then queued ones, then the rest, so the cursor rule
// holds again for a list that may have gained or lost words. It returns false before any member is
// changed, which lets the constructor go on to deal a fresh group.
bool FlashcardPractice::tryRestore(const FlashcardProgressSnapshot &saved, const QStringList &incoming)
{
    if (incoming.isEmpty())
        return false;
    const QStringList savedWords = normalize(saved.words);
    if (savedWords.isEmpty())
        return false;

    QHash<QString, QString> current;
    for (const QString &word : incoming) {
        const QString key = word.toLower();
        if (!current.contains(key))
            current.insert(key, word);
    }
    const qint64 clamped = std::clamp<qint64>(saved.cursor, 0, savedWords.size());

    // The current list's spelling wins over the saved one; a word is placed
    // once, in the first part that names it.
    QSet<QString> placed;
    const auto take = [&](const QString &word, QStringList &into) {
        const auto found = current.constFind(word.toLower());
        if (found == current.constEnd() || placed.contains(found.key()))
            return;
        placed.insert(found.key());
        into.append(found.value());
    };

    // The queue is taken before the finished words, because the saved words before the cursor
    // include the queued ones; in the reverse order those would count as finished.
    QStringList queued;
    for (const QString &entry : saved.queue) {
        const QString stripped = entry.trimmed();
        if (!stripped.isEmpty())
            take(stripped, queued);
    }
    QStringList done;
    for (qint64 i = 0; i < clamped; ++i)
        take(savedWords[i], done);
    QStringList rest;
    for (qint64 i = clamped; i < savedWords.size(); ++i)
        take(savedWords[i], rest);
    for (const QString &word : incoming)
        take(word, rest);

    if (done.isEmpty() && queued.isEmpty())
        return false;

    // The constructor passes the words member itself as incoming, so words may be replaced only
    // after the last read of incoming.
    words = done + queued + rest;
    cursor = done.size() + queued.size();
    queue = queued;
    groupNumber = std::max<qint64>(saved.groupNumber, 1);
    groupWordCount = std::max<qint64>(queued.size(), std::min<qint64>(saved.groupWordCount, groupSize));
    return true;
}

bool FlashcardPractice::startNextGroup()
{
    if (!queue.isEmpty() || cursor >= words.size())
        return false;
    const qint64 count = std::min<qint64>(groupSize, words.size() - cursor);
    // Answering reorders this copy only; hasProgress() relies on words keeping the dealt order to
    // compare with.
    queue = words.mid(cursor, count);
    cursor += count;
    ++groupNumber;
    groupWordCount = count;
    return true;
}

// With a, b, c, d, e queued, rating a vague gives b, c, d, a, e; forgotten puts it last, and known
// drops it.
void FlashcardPractice::answer(Answer rating)
{
    if (queue.isEmpty())
        return;
    const QString word = queue.takeFirst();
    switch (rating) {
    case Answer::known:
        break;
    case Answer::vague:
        // Three other cards come first when there are that many.
        queue.insert(std::min<qsizetype>(queue.size(), 3), word);
        break;
    case Answer::forgotten:
        queue.append(word);
        break;
    }
}

bool FlashcardPractice::hasProgress() const
{
    if (restored)
        return true;
    const qint64 finishedWords = cursor - queue.size();
    if (finishedWords >= 0 && std::min<qint64>(finishedWords, words.size()) > 0)
        return true;
    if (groupNumber > 1)
        return true;
    if (words.isEmpty())
        return false;
    // A rating has already reordered the first group.
    QStringList first;
    for (const QString &word : words.mid(0, groupWordCount))
        first.append(word.toLower());
    QStringList queued;
    for (const QString &word : queue)
        queued.append(word.toLower());
    return queued != first;
}

FlashcardProgressSnapshot FlashcardPractice::snapshot(const QDateTime &now) const
{
    FlashcardProgressSnapshot saved;
    saved.words = words;
    saved.cursor = cursor;
    saved.groupNumber = groupNumber;
    saved.groupWordCount = groupWordCount;
    saved.queue = queue;
    saved.updatedAt = now;
    return saved;
}
