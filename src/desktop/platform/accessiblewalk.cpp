#include "accessiblewalk.h"

#include <QRegularExpression>

namespace AccessibleWalk {

int utf16Index(const QString &text, int codePoints)
{
    int index = 0;
    for (int seen = 0; seen < codePoints && index < text.size(); ++seen)
        index += (text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) ? 2 : 1;
    return index;
}

int codePointOffset(const QString &text, int utf16)
{
    utf16 = qBound(0, utf16, int(text.size()));
    int offset = 0;
    for (int i = 0; i < utf16; ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++offset;
    }
    return offset;
}

namespace {

bool holds(const std::optional<QRectF> &bounds, QPointF point)
{
    // QRectF::contains counts the right and bottom edges; the word search
    // treats a rectangle as half-open like the screen's pixels.
    return bounds && bounds->width() > 0 && bounds->height() > 0 && point.x() >= bounds->left()
           && point.x() < bounds->right() && point.y() >= bounds->top() && point.y() < bounds->bottom();
}

// A label: no text interface, its name is its visible text on one line. With
// no character extents to ask for, the word under the point is the one at the
// point's share of the label's width.
std::optional<ScreenWord> labelWordAt(const std::optional<QString> &name, const std::optional<QRectF> &box, QPointF point)
{
    if (!name || !holds(box, point) || box->height() >= maxWordBoxHeight)
        return std::nullopt;
    const QString text = name->trimmed();
    if (text.isEmpty() || text.size() > maxLabelText || text.contains(u'\n'))
        return std::nullopt;
    const qreal share = (point.x() - box->left()) / box->width();
    const int index = qBound(0, int(share * text.size()), int(text.size()) - 1);
    auto matches = ScreenText::wordPattern().globalMatch(text);
    int words = 0;
    std::optional<ScreenWord> found;
    while (matches.hasNext()) {
        const auto match = matches.next();
        ++words;
        if (index < match.capturedStart() || index >= match.capturedEnd())
            continue;
        const qreal unit = box->width() / text.size();
        found = ScreenWord{match.captured(),
                           QRectF(box->left() + unit * match.capturedStart(), box->top(), unit * match.capturedLength(),
                                  box->height()),
                           1};
    }
    // A one-word name is the element's own text, read with its own limits.
    if (words < 2)
        return std::nullopt;
    return found;
}

} // namespace

std::optional<ScreenWord> wordAt(const QString &text, int index, AccessibleNode &node, QPointF point)
{
    auto matches = ScreenText::wordPattern().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const int start = int(match.capturedStart());
        const int end = int(match.capturedEnd());
        if (index < start || index >= end)
            continue;
        // Only the first word holding the index is tried.
        const auto box = node.rangeExtents(codePointOffset(text, start), codePointOffset(text, end));
        if (box && holds(box->adjusted(-1, -1, 1, 1), point))
            return ScreenWord{match.captured(), *box, 1};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ScreenWord> read(AccessibleNode &node, QPointF point, const Budget &budget, int depth)
{
    if (depth > maxDepth || budget.expired())
        return std::nullopt;
    if (node.isSecret())
        return std::nullopt;

    // The character under the point.
    const auto count = node.characterCount();
    if (count && *count <= maxPositionText) {
        const auto offset = node.offsetAtPoint(point);
        if (offset && *offset >= 0 && !budget.expired()) {
            const auto value = node.text();
            if (value && value->size() <= maxPositionText) {
                if (auto word = wordAt(*value, utf16Index(*value, *offset), node, point))
                    return word;
            }
        }
    }

    // The element's own text, when it is one word in a small box.
    std::optional<QRectF> box;
    bool boxRead = false;
    const auto ownWord = [&](const std::optional<QString> &raw) -> std::optional<ScreenWord> {
        if (!raw)
            return std::nullopt;
        const QString trimmed = raw->trimmed();
        if (trimmed.size() > 60 || !ScreenText::englishWord(trimmed))
            return std::nullopt;
        if (!boxRead) {
            box = node.bounds();
            boxRead = true;
        }
        if (!holds(box, point) || box->width() >= maxWordBoxWidth || box->height() >= maxWordBoxHeight)
            return std::nullopt;
        return ScreenWord{trimmed, *box, 1};
    };
    if (budget.expired())
        return std::nullopt;
    // Only short texts can be one word; a long one is not fetched at all.
    if (count && *count <= 61) {
        if (auto word = ownWord(node.text()))
            return word;
    }
    if (auto word = ownWord(node.name()))
        return word;
    if (auto word = ownWord(node.description()))
        return word;
    // A button's words cannot be placed by their share of its width (its
    // text sits in the middle, its width unknown): guessing would name the
    // wrong word, so the pixels are left to be read instead.
    if (!count && !budget.expired() && !node.centresName()) {
        if (!boxRead) {
            box = node.bounds();
            boxRead = true;
        }
        if (auto word = labelWordAt(node.name(), box, point))
            return word;
    }

    // The children under the point.
    const int children = qMin(node.childCount(), maxChildren);
    for (int i = 0; i < children; ++i) {
        if (budget.expired())
            return std::nullopt;
        auto child = node.child(i);
        if (!child || !holds(child->bounds(), point))
            continue;
        if (auto word = read(*child, point, budget, depth + 1))
            return word;
    }
    return std::nullopt;
}

} // namespace AccessibleWalk
