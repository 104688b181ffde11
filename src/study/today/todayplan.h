#pragma once

#include "base/j.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Reading today's plan as the engine sends it ("study.todayPlan") and the
// sheet's other pure rules: the counts and texts shown, the due list, the
// search, the random-pick count and the day of a submission.
namespace TodayPlan {

// The plan's items not finished today, in order (non-objects included).
J::Array unfinished(const J &plan);
// finished / target, within 0…1; 0 for no plan.
double studyProgress(const J &plan);
// The summary line; "今日学习进度待获取" for no plan.
QString summary(const J &plan);
// The status hint for a plan whose lists were cut; empty otherwise.
QString truncationStatusHint(const J &plan);

// The random-pick count typed: 1…1000, else none.
std::optional<int> randomCount(const QString &text);
// The count the plan suggests for the random pick: min(missing new words,
// 1000) when at least 1; none otherwise.
std::optional<int> suggestedRandomCount(const J &plan);
// The day sent with a submission: the plan's "day" when it has one, else
// the date at UTC+8 at `now`.
QString submissionDay(const J &plan, const QDateTime &now);

// Short meanings by lower-cased word: the batch's and those found online.
struct Meanings
{
    QHash<QString, QString> local;
    QHash<QString, QString> online;
};
// The search rule: an empty (trimmed) query matches; otherwise the word or
// one of its meanings contains it, ignoring case.
bool matches(const QString &word, const QString &query, const Meanings &meanings);

// The due items shown: filter 0 all, 1 new only, other reviews only; then
// the search.
J::Array dueItems(const J &plan, int filter, const QString &search, const Meanings &meanings);

} // namespace TodayPlan
