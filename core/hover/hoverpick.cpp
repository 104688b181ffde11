/*
 * Chooses the recognised word that the pointer rests on. The "hover.pick" handler checks the point
 * and the list, turns well-formed items into candidates and passes them to pickHoverWord(), which
 * keeps the best one in a single pass. Boxes that hold the point outrank boxes that are merely
 * near it, and distance and then confidence decide within each group. No state is kept between
 * calls.
 */
#include "core/hover/hoverpick.h"

#include "core/params.h"

#include <QLineF>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// The pointer may sit on the gap between two letters or a pixel off the box.
constexpr qreal insideMargin = 2;
// How far from its box a word may still be chosen when no box holds the point.
constexpr qreal reach = 6;
// A capture of 440 × 90 points holds a few dozen words; far more is not a
// recognition result.
constexpr qsizetype maxCandidates = 2000;

// Letters, with single apostrophes or hyphens between them: "don't" and "mother-in-law" pass,
// "co-" and "3rd" do not.
bool englishWord(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]+(?:['\u2019-][A-Za-z]+)*$"));
    return text.size() <= 60 && pattern.match(text).hasMatch();
}

// Zero within the box, else the straight distance to its nearest edge or corner. For a box
// spanning x 10 to 50 and y 10 to 20, the point (55, 23) gives dx 5, dy 3 and about 5.83, just
// within `reach`.
qreal distanceToRect(QPointF p, const QRectF &r)
{
    const qreal dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const qreal dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

// Throws unless the member is a finite number, so the distance comparisons never meet a NaN
// coordinate.
double number(const J &value, const char *name)
{
    const J &member = value[name];
    if (!member.isNumber())
        throw invalidParams(QStringLiteral("参数 %1 必须是数字。").arg(QLatin1String(name)));
    const double v = member.doubleValue();
    if (!std::isfinite(v))
        throw invalidParams(QStringLiteral("参数 %1 必须是有限的数字。").arg(QLatin1String(name)));
    return v;
}

J rectJson(const QRectF &r)
{
    return J(J::Object{{QStringLiteral("x"), r.x()},
                       {QStringLiteral("y"), r.y()},
                       {QStringLiteral("width"), r.width()},
                       {QStringLiteral("height"), r.height()}});
}

} // namespace

std::optional<HoverPick> pickHoverWord(QPointF point, const QList<HoverCandidate> &candidates)
{
    // Points into `candidates`, which stays unchanged until the result is copied out.
    const HoverCandidate *best = nullptr;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    bool bestInside = false;
    for (const HoverCandidate &candidate : candidates) {
        // Negative sizes are dropped, but a zero-sized box stays: the margin grows it to 4 by 4,
        // so it can still hold the point.
        if (!englishWord(candidate.word) || candidate.bounds.width() < 0 || candidate.bounds.height() < 0)
            continue;
        const bool inside = candidate.bounds.adjusted(-insideMargin, -insideMargin, insideMargin, insideMargin)
                                .contains(point);
        // The two distances measure different things, to the centre inside and to the edge
        // outside, so they are compared only between candidates of the same kind.
        const qreal distance = inside ? QLineF(point, candidate.bounds.center()).length()
                                      : distanceToRect(point, candidate.bounds);
        if (!inside && distance > reach)
            continue;
        // A box holding the point beats an outside one at any distance: inside at 30 from its
        // centre wins over outside at 3 from its edge. On a complete tie the earlier candidate
        // stays.
        const bool better = !best || (inside && !bestInside)
            || (inside == bestInside
                && (distance < bestDistance
                    || (distance == bestDistance && candidate.confidence > best->confidence)));
        if (better) {
            best = &candidate;
            bestDistance = distance;
            bestInside = inside;
        }
    }
    if (!best)
        return std::nullopt;
    return HoverPick{best->word, best->bounds};
}

void registerHoverMethods(MethodTable &table)
{
    table.add(QStringLiteral("hover.pick"), Execution::Inline, [](const J &params, const CallContext &) {
        const J &point = params["point"];
        if (!point.isObject())
            throw invalidParams(QStringLiteral("参数 point 必须是对象。"));
        const QPointF at(number(point, "x"), number(point, "y"));
        const J &list = params["candidates"];
        if (!list.isArray())
            throw invalidParams(QStringLiteral("参数 candidates 必须是数组。"));
        // Checked before the list is reserved and copied, which bounds the work done on the
        // reading thread.
        if (list.arrayValue().size() > maxCandidates)
            throw invalidParams(QStringLiteral("候选词过多。"));
        QList<HoverCandidate> candidates;
        candidates.reserve(list.arrayValue().size());
        for (const J &item : list.arrayValue()) {
            const J &bounds = item["bounds"];
            // A candidate that is not well formed simply takes no part.
            if (!item["word"].isString() || !bounds.isObject())
                continue;
            try {
                candidates.append(HoverCandidate{
                    item["word"].text(), item["confidence"].doubleValue(),
                    QRectF(number(bounds, "x"), number(bounds, "y"), number(bounds, "width"), number(bounds, "height"))});
            } catch (const MethodError &) {
                continue;
            }
        }
        const std::optional<HoverPick> pick = pickHoverWord(at, candidates);
        if (!pick)
            return J();
        return J(J::Object{{QStringLiteral("word"), pick->word}, {QStringLiteral("bounds"), rectJson(pick->bounds)}});
    });
}
