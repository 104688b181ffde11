#pragma once

#include "base/j.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

// Where a flash-card session stands, as saved between sessions: the whole
// word list in its order, how far groups have been dealt, and the words of
// the current group still to answer.
struct FlashcardProgressSnapshot
{
    QStringList words;
    qint64 cursor = 0;
    qint64 groupNumber = 1;
    qint64 groupWordCount = 0;
    QStringList queue;
    std::optional<QDateTime> updatedAt;

    // Words finished: cursor − queue length, never below 0.
    qint64 finishedCount() const;

    J toJson() const;
    // None when a required member is missing or of the wrong kind.
    static std::optional<FlashcardProgressSnapshot> fromJson(const J &value);

    friend bool operator==(const FlashcardProgressSnapshot &, const FlashcardProgressSnapshot &) = default;
};
