/*
 * Records tour targets as a dynamic property on widgets and later gathers their rectangles by
 * walking the widget tree depth first. The root's own mark is not looked at, only those of its
 * descendants.
 */
#include "ui/kit/tourtargets.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *markProperty = "quiveraTourTarget";

// Whether an ancestor of `widget` below `root` carries `target` too.
bool insideSameTarget(const QWidget *widget, const QWidget *root, TourTarget target)
{
    // Stops short of the root, so a root marked with the same target does not suppress the widgets
    // inside it.
    for (const QWidget *up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
        if (TourTargets::markOf(up) == target)
            return true;
    }
    return false;
}

void visit(const QWidget *root, const QWidget *widget, QHash<TourTarget, QRect> &found)
{
    for (QObject *child : widget->children()) {
        auto *childWidget = qobject_cast<QWidget *>(child);
        // Skipping a child skips its whole subtree. isHidden() rather than isVisible() is asked,
        // so children of a root not yet shown still count.
        if (!childWidget || childWidget->isHidden() || childWidget->isWindow())
            continue;
        if (const std::optional<TourTarget> target = TourTargets::markOf(childWidget);
            target && !insideSameTarget(childWidget, root, *target))
            found.insert(*target, QRect(childWidget->mapTo(root, QPoint(0, 0)), childWidget->size()));
        visit(root, childWidget, found);
    }
}

} // namespace

void TourTargets::mark(QWidget *widget, TourTarget target)
{
    widget->setProperty(markProperty, int(target));
}

std::optional<TourTarget> TourTargets::markOf(const QWidget *widget)
{
    const QVariant value = widget->property(markProperty);
    // Validity is tested, not the number, so a target whose value is 0 still counts as a mark.
    if (!value.isValid())
        return std::nullopt;
    return TourTarget(value.toInt());
}

QHash<TourTarget, QRect> TourTargets::collect(const QWidget *root)
{
    QHash<TourTarget, QRect> found;
    if (root)
        visit(root, root, found);
    return found;
}
