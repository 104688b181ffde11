#pragma once

#include "model/flashcardprogress.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

// The queue under a flash-card session: the cleaned word list dealt out in
// groups of at most ten, the ratings that decide when a word comes back, and
// the rebuilding of a session from saved progress after the list changed.
// Knows nothing of screens, the engine or files.
struct FlashcardPractice
{
    enum class Answer { known, vague, forgotten };

    static constexpr int groupSize = 10;

    QStringList words;
    qint64 cursor = 0;
    qint64 groupNumber = 0;
    qint64 groupWordCount = 0;
    QStringList queue;
    bool restored = false;

    // A fresh practice over `words` deals its first group; a saved snapshot
    // that fits the list is restored instead (no group is dealt then).
    FlashcardPractice(const QStringList &words, const std::optional<FlashcardProgressSnapshot> &saved);

    // Deals the next group when the current one is done; false when a group
    // is still running or the list is finished.
    bool startNextGroup();
    // Rates the current card (the first of the queue).
    void answer(Answer rating);
    // Whether a reset would throw something away.
    bool hasProgress() const;

    bool finished() const { return queue.isEmpty() && cursor >= words.size(); }
    qint64 finishedCount() const { return cursor - queue.size(); }

    FlashcardProgressSnapshot snapshot(const QDateTime &now) const;

    // Trimmed, without blanks, without repeats ignoring case (the first kept).
    static QStringList normalize(const QStringList &words);

private:
    bool tryRestore(const FlashcardProgressSnapshot &saved, const QStringList &incoming);
};
