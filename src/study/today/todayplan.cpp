/*
 * Turns the plan's JSON into the texts, numbers and lists the sheet shows, without keeping any
 * state. Flags are read strictly and a missing field is told apart from a false one, since several
 * rules fall back to the listed items when a total is absent. The due list, the summary and the
 * truncation hint share the same notion of an unfinished item, so their counts agree.
 */
#include "study/today/todayplan.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace TodayPlan {

namespace {

// Only a JSON boolean true counts; a missing field, a number or a string reads as false.
bool isTrue(const J &value, const char *key)
{
    return value[key].isBool() && value[key].boolValue();
}

bool present(const J &value, const char *key)
{
    return !value[key].isNull();
}

struct Counts
{
    qint64 fresh = 0;
    qint64 listReviews = 0;
    qint64 reviewValue = 0;
    bool exact = true;
};

// Splits the unfinished items into new words and reviews: 30 items with 12 new give 12 and 18. The
// plan's own review count, when present, replaces the 18 in reviewValue only.
Counts counts(const J &plan)
{
    Counts c;
    const J::Array items = unfinished(plan);
    for (const J &item : items)
        c.fresh += isTrue(item, "isNew");
    c.listReviews = items.size() - c.fresh;
    c.reviewValue = present(plan, "effectivePendingReviewCount") ? plan["effectivePendingReviewCount"].intValue()
                                                                  : c.listReviews;
    // Without an explicit flag, the count is taken as exact unless the review list was cut.
    c.exact = present(plan, "hasExactReviewCount") ? isTrue(plan, "hasExactReviewCount") : !isTrue(plan, "reviewTruncated");
    return c;
}

} // namespace

J::Array unfinished(const J &plan)
{
    J::Array items;
    for (const J &item : plan["items"].arrayValue()) {
        // An item without the flag counts as unfinished.
        if (!isTrue(item, "isFinished"))
            items.append(item);
    }
    return items;
}

double studyProgress(const J &plan)
{
    if (plan.isNull())
        return 0;
    const qint64 target = plan["target"].isNumber() ? plan["target"].intValue() : 0;
    // A target below 1 or not a number is divided as 1, which avoids dividing by zero: 0 finished
    // gives 0, 3 finished gives 1. With a target of 40, 10 finished gives 0.25.
    const double denominator = target >= 1 ? double(target) : 1.0;
    return std::clamp(double(plan["finished"].intValue()) / denominator, 0.0, 1.0);
}

QString summary(const J &plan)
{
    if (plan.isNull())
        return QStringLiteral("今日学习进度待获取");
    const Counts c = counts(plan);
    const QString fresh = QString::number(c.fresh) + (isTrue(plan, "newTruncated") ? QStringLiteral("+") : QString());
    // An inexact count shows the listed reviews with a plus sign, so 988 listed reads "988+".
    const QString reviews = c.exact ? QString::number(c.reviewValue) : QString::number(c.listReviews) + QStringLiteral("+");
    QString tail;
    if (!present(plan, "newWordsNeeded")) {
        tail = isTrue(plan, "needsSync") ? QStringLiteral("新词缺口待同步") : QStringLiteral("最多读取 5000 条");
    } else {
        // For a cut plan the tail adds the reading limit when a shown count is only a lower bound,
        // and otherwise how many reviews are listed.
        const QString needed = QStringLiteral("还需加入 %1 词").arg(plan["newWordsNeeded"].intValue());
        if (!isTrue(plan, "isTruncated"))
            tail = needed;
        else if (!c.exact || isTrue(plan, "newTruncated"))
            tail = needed + QStringLiteral(" · 最多读取 5000 条");
        else
            tail = needed + QStringLiteral(" · 列表展示 %1 词").arg(c.listReviews);
    }
    return plan["day"].text() + QStringLiteral(" · 已完成 ") + QString::number(plan["finished"].intValue()) + u'/'
           + QString::number(plan["target"].intValue()) + QStringLiteral(" · 待新学 ") + fresh + QStringLiteral(" · 待复习 ")
           + reviews + QStringLiteral(" · ") + tail;
}

QString truncationStatusHint(const J &plan)
{
    const bool reviewCut = isTrue(plan, "reviewTruncated");
    const bool newCut = isTrue(plan, "newTruncated");
    if (reviewCut && newCut)
        return QStringLiteral("当前待新学与待复习超过单次分页上限（待复习最多分页读取 5 页共 5000 条），可正常搜索或加入新学");
    if (newCut)
        return QStringLiteral("当前待新学超过 1000 词（墨墨接口单类最多返回 1000 条），可正常搜索或加入新学");
    if (!reviewCut)
        return QString();
    // Without a total for the reviews, the hint can only say that there are more than were read.
    if (!present(plan, "pendingReviewTotal"))
        return QStringLiteral("当前待复习超过 5000 词（已分页读取 5 页），可正常搜索或加入新学");
    qint64 listed = 0;
    for (const J &item : unfinished(plan))
        listed += !isTrue(item, "isNew");
    return QStringLiteral("已统计全部 %1 个待复习词（因墨墨同时间接口限制，列表展示其中 %2 词），可正常搜索或加入新学")
        .arg(plan["pendingReviewTotal"].intValue())
        .arg(listed);
}

std::optional<int> randomCount(const QString &text)
{
    // ASCII digits with an optional sign, so "+5" passes and "5.0" or "1e3" does not.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    // ok is false when the digits overflow 64 bits; such input is refused like 0 or 1001.
    if (!ok || value < 1 || value > 1000)
        return std::nullopt;
    return int(value);
}

std::optional<int> suggestedRandomCount(const J &plan)
{
    const J &needed = plan["newWordsNeeded"];
    if (!needed.isNumber() || needed.intValue() < 1)
        return std::nullopt;
    // Capped before the narrowing to int: 1500 missing words suggest 1000.
    return int(std::min<qint64>(needed.intValue(), 1000));
}

QString submissionDay(const J &plan, const QDateTime &now)
{
    const QString day = plan["day"].text();
    if (!day.isEmpty())
        return day;
    // 28800 seconds is eight hours, so 17:00 UTC already yields the next day's date.
    return now.toTimeZone(QTimeZone(28800)).date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool matches(const QString &word, const QString &query, const Meanings &meanings)
{
    const QString wanted = query.trimmed();
    if (wanted.isEmpty())
        return true;
    // Both meaning tables are keyed by lower-cased word. A missing key gives an empty string,
    // which cannot contain the non-empty query.
    const QString key = word.toLower();
    return word.contains(wanted, Qt::CaseInsensitive) || meanings.local.value(key).contains(wanted, Qt::CaseInsensitive)
           || meanings.online.value(key).contains(wanted, Qt::CaseInsensitive);
}

J::Array dueItems(const J &plan, int filter, const QString &search, const Meanings &meanings)
{
    J::Array items;
    for (const J &item : unfinished(plan)) {
        const bool isNew = isTrue(item, "isNew");
        // Filter 1 drops reviews, 0 drops nothing, and another value drops new words.
        if ((filter == 1 && !isNew) || (filter != 0 && filter != 1 && isNew))
            continue;
        if (matches(item["spelling"].text(), search, meanings))
            items.append(item);
    }
    return items;
}

} // namespace TodayPlan
