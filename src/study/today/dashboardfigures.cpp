/*
 * Turns the lookup history and exam settings into the dashboard's numbers and labels, with
 * functions that keep no state and take today's date as an argument. dailyCounts follows the order
 * of days, so the two lists can be paired index by index.
 */
#include "study/today/dashboardfigures.h"

#include <algorithm>

namespace DashboardFigures {

QList<QDate> days(const QDate &today)
{
    QList<QDate> list;
    for (int offset = -6; offset <= 0; ++offset)
        list.append(today.addDays(offset));
    return list;
}

QList<qint64> dailyCounts(const QList<SearchRecord> &history, const QDate &today)
{
    const QList<QDate> shown = days(today);
    QList<qint64> counts(shown.size(), 0);
    for (const SearchRecord &record : history) {
        // The time is made local before its date is taken, so a lookup counts on the user's own
        // day. A date outside the seven days gives -1 and is skipped.
        const qsizetype at = shown.indexOf(record.date.toLocalTime().date());
        if (at >= 0)
            ++counts[at];
    }
    return counts;
}

qint64 totalLookups(const QList<SearchRecord> &history)
{
    qint64 total = 0;
    for (const SearchRecord &record : history)
        total += record.count;
    return total;
}

qint64 repeatedCount(const QList<SearchRecord> &history)
{
    return std::count_if(history.cbegin(), history.cend(), [](const SearchRecord &record) { return record.count >= 3; });
}

QList<SearchRecord> topRepeated(const QList<SearchRecord> &history)
{
    QList<SearchRecord> repeated;
    for (const SearchRecord &record : history) {
        if (record.count >= 2)
            repeated.append(record);
    }
    // Records equal in both count and date keep their history order.
    std::stable_sort(repeated.begin(), repeated.end(), [](const SearchRecord &a, const SearchRecord &b) {
        return a.count != b.count ? a.count > b.count : a.date > b.date;
    });
    return repeated.mid(0, 5);
}

qint64 daysLeft(const QDate &today, const QDateTime &examDate)
{
    if (!examDate.isValid() || !today.isValid())
        return 0;
    return std::max<qint64>(0, today.daysTo(examDate.toLocalTime().date()));
}

QString examName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("考试") : trimmed;
}

double barHeight(qint64 count, qint64 largest)
{
    if (count <= 0)
        return 4;
    // With a largest count of 10, a count of 10 gives 74, 3 gives 22.2, and 1 would give 7.4 but
    // is raised to 12.
    return std::max(12.0, double(count) * 74.0 / double(std::max<qint64>(largest, 1)));
}

QString dayLabel(const QDate &day, bool isToday)
{
    return isToday ? QStringLiteral("今天") : day.toString(QStringLiteral("MM/dd"));
}

} // namespace DashboardFigures
