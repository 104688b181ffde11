#pragma once

#include "model/tour.h"

#include <QHash>
#include <QRect>

#include <optional>

class QWidget;

// Where the guided tour's targets are on screen. A screen marks the widget
// that carries a target; the tour overlay collects the marked widgets that are
// shown under a root widget, as rectangles in the root's coordinates.
namespace TourTargets {

// Marks `widget` as carrying `target`; the mark lives as long as the widget.
void mark(QWidget *widget, TourTarget target);
// The target `widget` is marked with, if any.
std::optional<TourTarget> markOf(const QWidget *widget);

// The rectangles of the marked widgets shown under `root` (not hidden, and
// not inside a hidden widget), in `root`'s coordinates. When two shown
// widgets carry the same target, the one later in the widget tree wins; a
// marked widget inside another widget marked with the same target gives way
// to the outer one.
QHash<TourTarget, QRect> collect(const QWidget *root);

} // namespace TourTargets
