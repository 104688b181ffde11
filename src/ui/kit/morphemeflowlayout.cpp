/*
 * Places items from left to right in rows, wraps when the next one does not fit, centres each
 * vertically in its row and can stretch the last one over the remaining width. The row breaking is
 * static and knows items only by index and a Measure callback: buildRows() serves both
 * sizeThatFits(), which answers size questions, and placements(), which yields the rects that
 * setGeometry() applies. The layout side passes in its non-empty items with measureItem() as the
 * callback and caches heights by width until invalidate().
 */
#include "ui/kit/morphemeflowlayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

double rowWidth(const MorphemeFlowLayout::Row &row, double spacing)
{
    // Without this, an empty row would come out as minus one spacing.
    if (row.isEmpty())
        return 0;
    // There is one gap fewer than entries: three entries of 20 with spacing 6 make 72.
    double width = spacing * double(row.size() - 1);
    for (const auto &entry : row)
        width += entry.width;
    return width;
}

double rowHeight(const MorphemeFlowLayout::Row &row)
{
    double height = 0;
    for (const auto &entry : row)
        height = std::max(height, entry.height);
    return height;
}

// A Qt item offered a width: expanding items take it, wrapping items shrink to
// it, everything else keeps its ideal width (and may overflow the row).
QSizeF measureItem(const QLayoutItem *item, std::optional<double> proposed)
{
    const QSize hint = item->sizeHint();
    const QSize minimum = item->minimumSize();
    const QSize maximum = item->maximumSize();
    double width = hint.width();
    // Without a finite proposal the item keeps its ideal width.
    if (proposed && std::isfinite(*proposed)) {
        if (item->expandingDirections() & Qt::Horizontal)
            width = *proposed;
        else if (item->hasHeightForWidth() && width > *proposed)
            width = *proposed;
    }
    // std::clamp needs a lower bound no greater than the upper one, so the maximum is raised to
    // the minimum where an item reports them the other way round.
    width = std::clamp(width, double(minimum.width()), double(std::max(minimum.width(), maximum.width())));
    double height = hint.height();
    if (item->hasHeightForWidth()) {
        const int forWidth = item->heightForWidth(int(std::ceil(width)));
        // A negative answer means the item has no height for this width; the hint's height then
        // stays.
        if (forWidth >= 0)
            height = forWidth;
    }
    return {width, height};
}

} // namespace

// Breaks the items into rows in their given order. During the loop x is the width used in the
// current row, without a trailing gap. The result has at least one row, which is empty when count
// is 0.
QList<MorphemeFlowLayout::Row> MorphemeFlowLayout::buildRows(const Params &params, int count, double available,
                                                             std::optional<double> childProposal,
                                                             bool stretchLast, const Measure &measure)
{
    QList<Row> rows(1);
    double x = 0;
    for (int index = 0; index < count; ++index) {
        Row *row = &rows.last();
        if (index == count - 1 && stretchLast) {
            // With 200 available, 120 used and spacing 8, the room is 72. A lastMinWidth of 100
            // moves the last item to a new row with all 200; a lastMinWidth of 60 keeps it here
            // with 72.
            const double room = row->isEmpty() ? available : available - x - params.spacing;
            double given = 0;
            if (!row->isEmpty() && params.lastMinWidth > room) {
                rows.append(Row{});
                row = &rows.last();
                x = 0;
                given = available;
            } else {
                // The floor of 1 keeps the width positive even where nothing is left of the row.
                given = std::max(room, 1.0);
            }
            const double height = measure(index, given).height();
            if (!row->isEmpty())
                x += params.spacing;
            row->append({given, height});
            x += given;
            continue;
        }

        const QSizeF size = measure(index, childProposal);
        const Entry entry{size.width(), size.height()};
        // The first item of a row is accepted however wide it is, so an oversized item gets a row
        // to itself and no empty row is left before it.
        if (row->isEmpty()) {
            row->append(entry);
            x = entry.width;
            continue;
        }
        // With 100 available, spacing 8 and widths 40, 50 and 30, the second item ends at 98 and
        // stays; the third would end at 136 and wraps, which starts x afresh at 30.
        x += params.spacing;
        if (x + entry.width > available) {
            rows.append(Row{entry});
            x = entry.width;
        } else {
            row->append(entry);
            x += entry.width;
        }
    }
    return rows;
}

QSizeF MorphemeFlowLayout::sizeThatFits(const Params &params, int count, std::optional<double> proposedWidth,
                                        const Measure &measure)
{
    // No width, or an infinite one, puts everything in a single row and turns stretching off, as
    // there is no edge to stretch to.
    const bool finite = proposedWidth && std::isfinite(*proposedWidth);
    const double available = finite ? *proposedWidth : unbounded;
    const auto rows = buildRows(params, count, available, finite ? proposedWidth : std::nullopt,
                                params.expandLast && finite, measure);

    double width = 0;
    double height = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        width = std::max(width, rowWidth(rows[i], params.spacing));
        height += rowHeight(rows[i]);
        if (i > 0)
            height += params.lineSpacing;
    }
    // A finite proposal is returned as the width even when the rows are narrower or wider.
    return {finite ? *proposedWidth : width, height};
}

// Returns one rect per item in item order, which setGeometry() relies on to pair them up.
QList<QRectF> MorphemeFlowLayout::placements(const Params &params, int count, const QRectF &bounds,
                                             const Measure &measure)
{
    const double available = bounds.width();
    const auto rows = buildRows(params, count, available, available, params.expandLast, measure);

    QList<QRectF> rects;
    rects.reserve(count);
    double y = bounds.top();
    for (const Row &row : rows) {
        const double height = rowHeight(row);
        double x = bounds.left();
        for (const Entry &entry : row) {
            // An entry of height 20 in a row of 30 sits 5 down. An item wider than the bounds is
            // cut to their width.
            rects.append(QRectF(x, y + (height - entry.height) * 0.5, std::min(available, entry.width),
                                entry.height));
            x += entry.width + params.spacing;
        }
        y += height + params.lineSpacing;
    }
    return rects;
}

MorphemeFlowLayout::MorphemeFlowLayout(QWidget *parent)
    : MorphemeFlowLayout(Params{}, parent)
{
}

MorphemeFlowLayout::MorphemeFlowLayout(Params params, QWidget *parent)
    : QLayout(parent)
    , m_params(params)
{
    setContentsMargins(0, 0, 0, 0);
}

MorphemeFlowLayout::~MorphemeFlowLayout()
{
    // The layout owns the items given to addItem(); takeAt() hands that ownership back, so they
    // are deleted here.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void MorphemeFlowLayout::setParams(const Params &params)
{
    m_params = params;
    invalidate();
}

int MorphemeFlowLayout::spacing() const
{
    return int(std::lround(m_params.spacing));
}

void MorphemeFlowLayout::setSpacing(int spacing)
{
    m_params.spacing = spacing;
    invalidate();
}

void MorphemeFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int MorphemeFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *MorphemeFlowLayout::itemAt(int index) const
{
    // Gives null for an index out of range, which is how Qt's loops over a layout find the end.
    return m_items.value(index);
}

QLayoutItem *MorphemeFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations MorphemeFlowLayout::expandingDirections() const
{
    return {};
}

// Items that report themselves empty, such as those of hidden widgets, take neither room nor
// spacing. Indexes passed to a Measure refer to this filtered list, not to m_items.
QList<QLayoutItem *> MorphemeFlowLayout::visibleItems() const
{
    QList<QLayoutItem *> items;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            items.append(item);
    }
    return items;
}

MorphemeFlowLayout::Measure MorphemeFlowLayout::measureFor(const QList<QLayoutItem *> &items) const
{
    // The lambda holds its own copy of the list but not of the items, which must outlive it.
    return [items](int index, std::optional<double> proposed) { return measureItem(items[index], proposed); };
}

int MorphemeFlowLayout::heightForWidth(int width) const
{
    if (const auto known = m_heights.constFind(width); known != m_heights.constEnd())
        return *known;
    const QMargins margins = contentsMargins();
    const auto items = visibleItems();
    // Margins wider than the offered width leave 0 rather than a negative width.
    const double inner = std::max(0, width - margins.left() - margins.right());
    const QSizeF size = sizeThatFits(m_params, int(items.size()), inner, measureFor(items));
    const int height = int(std::ceil(size.height())) + margins.top() + margins.bottom();
    // A window being resized asks about every width on the way.
    if (m_heights.size() >= 16)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

void MorphemeFlowLayout::invalidate()
{
    // Cached heights depend on the parameters and on the items' hints, so they go whenever either
    // may have changed.
    m_heights.clear();
    QLayout::invalidate();
}

QSize MorphemeFlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const auto items = visibleItems();
    // Asked without a width, this measures all items side by side in one row.
    const QSizeF size = sizeThatFits(m_params, int(items.size()), std::nullopt, measureFor(items));
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())))
           + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize MorphemeFlowLayout::minimumSize() const
{
    // Any width that holds the widest item works: the rest wraps.
    const QMargins margins = contentsMargins();
    int width = 0;
    for (const QLayoutItem *item : visibleItems())
        width = std::max(width, item->minimumSize().width());
    width += margins.left() + margins.right();
    // The height belongs to this narrowest width, with the wrapping it causes.
    return {width, heightForWidth(width)};
}

void MorphemeFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const auto items = visibleItems();
    const QRectF bounds = QRectF(rect).marginsRemoved(QMarginsF(contentsMargins()));
    const auto rects = placements(m_params, int(items.size()), bounds, measureFor(items));
    // Rows are built in exact values; only the final edges are rounded, so
    // neighbours never overlap or drift apart by accumulated rounding.
    for (qsizetype i = 0; i < items.size() && i < rects.size(); ++i) {
        const QRectF &r = rects[i];
        const int left = int(std::lround(r.left()));
        const int top = int(std::lround(r.top()));
        const int right = int(std::lround(r.right()));
        const int bottom = int(std::lround(r.bottom()));
        // The size comes from the rounded edges: left 10.4 and width 20.3 give 10 to 31, so an
        // item starting at 30.7 begins exactly there.
        items[i]->setGeometry(QRect(left, top, right - left, bottom - top));
    }
}
