#pragma once

#include "ui/kit/buttonstyles.h"

#include <QObject>
#include <QPoint>

#include <optional>

class QAbstractScrollArea;
class QWheelEvent;

// Whole-row paging of the sidebar's short lists: while a list's viewport
// shows fewer than three whole rows, one notch of a classic mouse wheel moves
// it by the rows it shows, so it never stops with a row cut in half.
// Touchpads and other precise devices keep their smooth scrolling.
namespace SidebarWheelPaging {

// One row and the one-pixel gap below it.
constexpr int rowStep = SidebarRowStyle::height + 1;

// How many rows one notch moves over a viewport `viewportHeight` high: the
// whole rows it shows (at least one), or 0 when it shows three or more, or
// has no height, and is not paged.
int pageRows(int viewportHeight);

// A notch of a wheel with steps: no pixel delta and not a touchpad.
bool isClassicWheel(const QWheelEvent &event);

// The signed change of the scroll position one wheel event asks for over a
// list `contentHeight` high in a viewport `viewportHeight` high, or nullopt
// when the event is left to normal scrolling: precise deltas, no vertical
// movement, a mostly horizontal one (|dx| ≥ |dy|), a viewport of three rows
// or more, or content that all fits. `angleDelta` as Qt reports it (positive
// y: the wheel turned away from the user, towards the list's top).
std::optional<int> step(QPoint angleDelta, bool classic, int viewportHeight, int contentHeight);

// Pages `area` by whole rows for the lifetime of the area. A notch at the
// end of the list is still taken, even though nothing moves.
void install(QAbstractScrollArea *area);

} // namespace SidebarWheelPaging
