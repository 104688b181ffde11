#pragma once

#include "base/j.h"

#include <QList>
#include <QMap>
#include <QString>

// How every screen reads the sentence, cloze and mistake records the engine
// hands out. The records stay J values; these readers are the one place that
// decides what a key means, so the review sheet, the quiz and the mistake
// book always agree. Like every J read, none of them fails on a malformed
// record.

// Where a saved sentence lives. The cloud badge needs origin "cloud" (exact
// case) and a cloud id; a cloud id without that origin is a local copy of a
// published sentence that has changes of its own.
enum class SentenceOrigin { cloud, unsynced, local };
SentenceOrigin sentenceOrigin(const J &item);
// "云端", "待同步" or "本地".
QString sentenceOriginBadge(SentenceOrigin origin);
// 0 (also for a missing or non-number count) means not yet self-tested.
inline qint64 sentenceReviewCount(const J &item) { return item["reviewCount"].intValue(); }

// A mistake's weight graded for display and the "重点易错" filter.
enum class MistakeTier { heavy, consolidating, nearlyMastered };
MistakeTier mistakeTier(qint64 weight);
// "重点易错", "待巩固" or "快掌握".
QString mistakeTierLabel(MistakeTier tier);

// The two books of the mistake book. An entry names its book by category
// (any letter case); an older entry without one is placed by the reason of
// its last mistake, and may then belong to both or to neither.
bool isSpellingMistake(const J &item);
bool isSentenceMistake(const J &item);

// Only a JSON true marks the right option.
inline bool isCorrectOption(const J &option) { return option["isCorrect"].boolValue(); }

// One wrongly answered cloze question: the question and the option chosen.
struct ClozeAnswer
{
    J question;
    J option;
    friend bool operator==(const ClozeAnswer &, const ClozeAnswer &) = default;
};

// Wrong choices per distractor kind in one round ("" for an option without one).
using MistakeKinds = QMap<QString, qint64>;

// Whether a saved cloze round can be resumed: questions is a non-empty list
// and currentIndex (read as a whole number) lies before its end. A negative
// index passes; a resumed round starts such a session at its first question.
bool isResumableQuizSession(const J &session);

// The saved cloze round in the form the engine keeps: each wrong answer as
// the question's itemId and the chosen option's label, and only the mistake
// kinds counted at least once.
J::Array quizWrongRecordsJson(const QList<ClozeAnswer> &answers);
J::Object quizMistakeKindsJson(const MistakeKinds &kinds);

// A saved round read back: counts below 0 as 0, kinds below 1 dropped, and
// each wrong record matched to the last question with its itemId and to that
// question's first option with its label (both ignoring case); a record that
// matches nothing is dropped.
struct ResumedQuiz
{
    J::Array questions;
    int currentIndex = 0;
    int correctCount = 0;
    int wrongCount = 0;
    QList<ClozeAnswer> wrongRecords;
    MistakeKinds mistakeKinds;
};
ResumedQuiz resumeQuizSession(const J &session);
