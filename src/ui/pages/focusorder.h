#pragma once

#include <QList>

class QWidget;

// The widgets under `root` that Tab can stop at, in the order they are laid
// out: each layout's items in turn (top to bottom, leading to trailing), then
// any child outside a layout in the order it was made. Hidden and disabled
// ones are included: Tab passes over them by itself. A stop's children are
// left to it.
QList<QWidget *> tabStopsInLayoutOrder(QWidget *root);

// Puts the window's focus chain for the widgets under `root` into layout
// order. A widget made after its neighbours (a row shown for the first time,
// chips for a new word, a list filled when its reply arrives) joins the chain
// at its end, so Tab would reach it last; pages call this after they change.
// The chain is read first and changed only when it is out of order.
void orderTabStops(QWidget *root);
