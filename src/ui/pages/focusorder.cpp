#include "ui/pages/focusorder.h"

#include <QHash>
#include <QLayout>
#include <QSet>
#include <QWidget>

namespace {

bool isTabStop(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

void collect(QWidget *widget, QList<QWidget *> &stops);
void collectInside(QWidget *widget, QList<QWidget *> &stops);

void collectLayout(QLayout *layout, QList<QWidget *> &stops, QSet<QWidget *> &placed)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget()) {
            if (!widget->isWindow() && !placed.contains(widget)) {
                placed.insert(widget);
                collect(widget, stops);
            }
        } else if (QLayout *inner = item->layout()) {
            collectLayout(inner, stops, placed);
        }
    }
}

void collect(QWidget *widget, QList<QWidget *> &stops)
{
    // A stop's own insides (a text field's, a list's) are its business.
    if (isTabStop(widget)) {
        stops.append(widget);
        return;
    }
    collectInside(widget, stops);
}

void collectInside(QWidget *widget, QList<QWidget *> &stops)
{
    // The laid-out children in layout order, then any others.
    QSet<QWidget *> placed;
    if (QLayout *layout = widget->layout())
        collectLayout(layout, stops, placed);
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !placed.contains(child))
            collect(child, stops);
    }
}

} // namespace

QList<QWidget *> tabStopsInLayoutOrder(QWidget *root)
{
    QList<QWidget *> stops;
    collectInside(root, stops);
    return stops;
}

void orderTabStops(QWidget *root)
{
    const QList<QWidget *> stops = tabStopsInLayoutOrder(root);
    if (stops.size() < 2)
        return;
    // Where each stop stands in the chain now, counted from the first one.
    QHash<QWidget *, int> wanted;
    wanted.reserve(stops.size());
    for (int i = 0; i < stops.size(); ++i)
        wanted.insert(stops.at(i), i);
    // In order means one after the other, with no other stop between two
    // of them (a stop's own insides aside).
    int last = 0;
    int seen = 1;
    bool inOrder = true;
    for (QWidget *widget = stops.first()->nextInFocusChain(); widget != stops.first() && seen < stops.size();
         widget = widget->nextInFocusChain()) {
        const auto found = wanted.constFind(widget);
        if (found == wanted.constEnd()) {
            if (isTabStop(widget) && !stops.at(last)->isAncestorOf(widget)) {
                inOrder = false;
                break;
            }
            continue;
        }
        if (*found != last + 1) {
            inOrder = false;
            break;
        }
        last = *found;
        ++seen;
    }
    if (inOrder && seen == stops.size())
        return;
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}
