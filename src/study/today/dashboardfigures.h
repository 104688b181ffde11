#pragma once

#include "base/records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The learning dashboard's figures, from the lookup history, the flash-card
// progress and the exam preferences. A word counts once, on the day of its
// latest lookup.
namespace DashboardFigures {

// The seven days up to `today`, oldest first.
QList<QDate> days(const QDate &today);
// Per day of days(): the records whose latest lookup fell on it (local time).
QList<qint64> dailyCounts(const QList<SearchRecord> &history, const QDate &today);
qint64 totalLookups(const QList<SearchRecord> &history);
// Records looked up 3 times or more.
qint64 repeatedCount(const QList<SearchRecord> &history);
// Up to five records looked up twice or more: most lookups first, then the
// latest lookup first.
QList<SearchRecord> topRepeated(const QList<SearchRecord> &history);
// Whole days from `today` to the exam's day; 0 for a past day.
qint64 daysLeft(const QDate &today, const QDateTime &examDate);
// The name shown: trimmed, "考试" when blank.
QString examName(const QString &name);

// The chart's bar for a count: 4 for none, else count × 74 / the largest
// count (1 when all are 0), at least 12.
double barHeight(qint64 count, qint64 largest);
// The label under a day's bar: "今天" for the last, else "MM/dd".
QString dayLabel(const QDate &day, bool isToday);

} // namespace DashboardFigures
