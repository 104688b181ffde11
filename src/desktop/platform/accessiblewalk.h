#pragma once

#include "screentext.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

// One element of another application's accessibility tree, as the word
// search sees it. The AT-SPI reader wraps its objects in this; tests build
// trees of their own. Every call may fail (nothing) when the peer does not
// answer or the element lacks the interface.
class AccessibleNode
{
public:
    virtual ~AccessibleNode() = default;

    // A password field (its text is never read).
    virtual bool isSecret() = 0;
    // A button, which draws its name centred in its box, not across it.
    virtual bool centresName() { return false; }
    // The text interface: its length and the offset at a point are counted
    // in code points, as the bus counts them.
    virtual std::optional<int> characterCount() = 0;
    virtual std::optional<int> offsetAtPoint(QPointF point) = 0;
    virtual std::optional<QString> text() = 0;
    // The screen rectangle of the code points [start, end).
    virtual std::optional<QRectF> rangeExtents(int start, int end) = 0;
    virtual std::optional<QString> name() = 0;
    virtual std::optional<QString> description() = 0;
    // The element's own rectangle on the screen.
    virtual std::optional<QRectF> bounds() = 0;
    virtual int childCount() = 0;
    virtual std::unique_ptr<AccessibleNode> child(int index) = 0;
};

namespace AccessibleWalk {

// Search limits.
constexpr int maxDepth = 4;              // the element at the point is depth 0
constexpr int maxChildren = 40;          // children looked at per element
constexpr int maxPositionText = 199999;  // longer texts are not searched by position
constexpr qreal maxWordBoxWidth = 600;   // an element whose own text is the word
constexpr qreal maxWordBoxHeight = 140;
constexpr int maxLabelText = 500;         // longer names are not labels

// Tells the walk when its time is up; the walk then answers nothing.
class Budget
{
public:
    virtual ~Budget() = default;
    virtual bool expired() const = 0;
};

// The English word at `point` in `node` or its descendants, depth first.
std::optional<ScreenWord> read(AccessibleNode &node, QPointF point, const Budget &budget, int depth = 0);

// The word of `text` around UTF-16 `index`, if its rectangle (grown by one
// on every side) holds the point; only the first word at the index is tried.
std::optional<ScreenWord> wordAt(const QString &text, int index, AccessibleNode &node, QPointF point);

// Code point offset ↔ UTF-16 index in `text` (clamped to the text).
int utf16Index(const QString &text, int codePoints);
int codePointOffset(const QString &text, int utf16Index);

} // namespace AccessibleWalk
