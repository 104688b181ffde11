/*
 * Makes a classic mouse wheel move a short list by whole rows instead of by the scroll area's own
 * distance. install() puts a filter on the area's viewport; for a wheel event it asks step() for a
 * distance, moves the scroll bar and consumes the event, or lets the event go on when step() gives
 * none.
 */
#include "shell/sidebarwheelpaging.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QInputDevice>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

// Sits on the list's viewport, which every wheel event over the list
// reaches: the rows themselves leave wheel events to their parent.
class WheelPager final : public QObject
{
public:
    explicit WheelPager(QAbstractScrollArea *area)
        : QObject(area)
        , m_area(area)
    {
        area->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || !m_area || watched != m_area->viewport())
            return false;
        return page(*static_cast<QWheelEvent *>(event));
    }

private:
    bool page(QWheelEvent &event)
    {
        QWidget *viewport = m_area->viewport();
        QScrollBar *bar = m_area->verticalScrollBar();
        if (!viewport->rect().contains(event.position().toPoint()))
            return false;
        const int height = viewport->height();
        // The bar's maximum is the content height that doesn't fit, so adding it to the viewport
        // height gives the whole content.
        const auto change = SidebarWheelPaging::step(event.angleDelta(), SidebarWheelPaging::isClassicWheel(event),
                                                     height, height + bar->maximum());
        if (!change)
            return false;
        // At either end the value stays put but the event is still consumed, so nothing behind the
        // list scrolls.
        bar->setValue(std::clamp(bar->value() + *change, bar->minimum(), bar->maximum()));
        event.accept();
        return true;
    }

    QPointer<QAbstractScrollArea> m_area;
};

} // namespace

namespace SidebarWheelPaging {

int pageRows(int viewportHeight)
{
    if (viewportHeight <= 0)
        return 0;
    // The added pixel lets a viewport one pixel short of two steps count as two rows; one lower
    // than a single step still pages by one row. From three rows on, 0 leaves the wheel to
    // ordinary scrolling.
    const int rows = std::max(1, (viewportHeight + 1) / rowStep);
    return rows < 3 ? rows : 0;
}

bool isClassicWheel(const QWheelEvent &event)
{
    const QInputDevice *device = event.device();
    const bool touchpad = device && device->type() == QInputDevice::DeviceType::TouchPad;
    return event.pixelDelta().isNull() && !touchpad;
}

std::optional<int> step(QPoint angleDelta, bool classic, int viewportHeight, int contentHeight)
{
    const int dx = angleDelta.x();
    const int dy = angleDelta.y();
    if (!classic || dy == 0 || std::abs(dy) <= std::abs(dx))
        return std::nullopt;
    const int rows = pageRows(viewportHeight);
    if (rows == 0 || contentHeight <= viewportHeight)
        return std::nullopt;
    // Only the sign of the delta counts, so one event moves one page; a positive delta goes
    // towards the top.
    const int distance = rows * rowStep;
    return dy > 0 ? -distance : distance;
}

void install(QAbstractScrollArea *area)
{
    if (area)
        new WheelPager(area);
}

} // namespace SidebarWheelPaging
