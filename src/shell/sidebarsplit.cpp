/*
 * Lays out two panes with a grip between them and turns drags and accessibility actions into a new
 * division of the height. The lasting state is the upper pane's share; a running drag adds an
 * offset to it, and both go through heights(), which clamps the result. The grip calls dragTo()
 * while the pointer moves and endDrag() on release, which folds the offset into the share and
 * emits splitChanged(). That signal also tells accessibility clients, which see the grip as a
 * slider, about the new value.
 */
#include "shell/sidebarsplit.h"

#include "ui/kit/buttonstyles.h"
#include "ui/kit/palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString gripName = QStringLiteral("调整单词建议和最近查词的高度");
constexpr qreal keyboardStep = 20;
constexpr QSizeF capsule{30, 3};

// The strip between the panes: hover colour, resize cursor, drag.
class Grip final : public QWidget
{
public:
    explicit Grip(SidebarSplit *split)
        : QWidget(split)
        , m_split(split)
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(gripName);
        Palette::watch(this);
    }

    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = m_hovered || m_split->dragOffset() != 0;
        QRectF bar(QPointF(0, 0), capsule);
        bar.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(active ? Palette::deep() : Palette::splitGrip());
        painter.drawRoundedRect(bar, capsule.height() / 2, capsule.height() / 2);
    }

    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }

    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Global coordinates, because the grip moves with the drag and a position inside it would
        // shift along.
        m_pressY = event->globalPosition().y();
        m_dragging = false;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressY)
            return;
        const qreal offset = event->globalPosition().y() - *m_pressY;
        // A drag starts after one point of movement.
        if (!m_dragging && std::abs(offset) < 1)
            return;
        // Once started, a drag also follows offsets below one point, so it can return to where it
        // began.
        m_dragging = true;
        m_split->dragTo(offset);
        update();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressY || event->button() != Qt::LeftButton)
            return;
        const qreal offset = event->globalPosition().y() - *m_pressY;
        m_pressY.reset();
        // A plain click never reached one point of movement, so it leaves the share alone and
        // emits nothing.
        if (m_dragging)
            m_split->endDrag(offset);
        m_dragging = false;
        update();
    }

private:
    SidebarSplit *m_split;
    bool m_hovered = false;
    bool m_dragging = false;
    std::optional<qreal> m_pressY;
};

// The grip as an adjustable slider: its value is the upper pane's
// percentage; increase and decrease move it by 20 points.
class GripAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit GripAccessible(QWidget *grip)
        : QAccessibleWidget(grip, QAccessible::Slider, gripName)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(split()->percentage()) + QLatin1Char('%');
        if (t == QAccessible::Name)
            return gripName;
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }

    void doAction(const QString &name) override
    {
        // The step is in pixels of height, not percent: a split 400 high that isn't short shares
        // 380, so from an even division the upper pane goes from 190 to 210, limits aside, and the
        // value reads 55%. Other action names are ignored.
        if (name == QAccessibleActionInterface::increaseAction())
            split()->adjust(keyboardStep);
        else if (name == QAccessibleActionInterface::decreaseAction())
            split()->adjust(-keyboardStep);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QVariant currentValue() const override { return split()->percentage(); }
    // Only the two adjustments move the grip.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // Holds while the grip remains a direct child of the split given to its constructor.
    SidebarSplit *split() const { return static_cast<SidebarSplit *>(widget()->parentWidget()); }
};

QAccessibleInterface *gripAccessibleFactory(const QString &, QObject *object)
{
    // Grip has no Q_OBJECT, so the class name passed in can't tell it from a plain QWidget and the
    // cast decides. Null leaves other objects to the remaining factories.
    auto *grip = dynamic_cast<Grip *>(object);
    return grip ? new GripAccessible(grip) : nullptr;
}

} // namespace

SidebarSplit::Metrics SidebarSplit::metrics(bool isShort)
{
    return isShort ? Metrics{18 + SidebarRowStyle::height, 14} : Metrics{24 + SidebarRowStyle::height, 20};
}

qreal SidebarSplit::boundedHeight(qreal proposed, qreal available, qreal minimumPane)
{
    // The upper limit is applied last and wins if the two cross. With 380 available and a minimum
    // of 60, 350 becomes 320 and 10 becomes 60.
    return std::min(std::max(proposed, minimumPane), available - minimumPane);
}

SidebarSplit::Heights SidebarSplit::heights(qreal total, qreal topShare, qreal dragOffset, bool isShort)
{
    const Metrics m = metrics(isShort);
    Heights result;
    // At least two minimum panes, even when the total is smaller, so the limits can't cross and
    // callers may divide by it.
    result.available = std::max(total - m.grip, qreal(2 * m.minimumPane));
    result.resting = boundedHeight(topShare * result.available, result.available, m.minimumPane);
    result.top = boundedHeight(result.resting + dragOffset, result.available, m.minimumPane);
    return result;
}

SidebarSplit::SidebarSplit(QWidget *top, QWidget *bottom, QWidget *parent)
    : QWidget(parent)
    , m_top(top)
    , m_bottom(bottom)
{
    // Factories are global to the process, so one installation serves every split.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(gripAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    m_top->setParent(this);
    m_bottom->setParent(this);
    m_grip = new Grip(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMinimumHeight(metrics(m_short).minimumTotal());
    connect(this, &SidebarSplit::splitChanged, this, [this] {
        QAccessibleValueChangeEvent event(m_grip, percentage());
        QAccessible::updateAccessibility(&event);
    });
}

void SidebarSplit::setShort(bool isShort)
{
    if (m_short == isShort)
        return;
    m_short = isShort;
    setMinimumHeight(metrics(m_short).minimumTotal());
    updateGeometry();
    relayout();
}

SidebarSplit::Heights SidebarSplit::currentHeights() const
{
    return heights(height(), m_topShare, m_dragOffset, m_short);
}

void SidebarSplit::adjust(qreal points)
{
    const Heights h = currentHeights();
    m_topShare = boundedHeight(h.resting + points, h.available, metrics(m_short).minimumPane) / h.available;
    relayout();
    emit splitChanged();
}

int SidebarSplit::percentage() const
{
    const Heights h = currentHeights();
    return h.available > 0 ? int(100 * h.top / h.available) : 0;
}

void SidebarSplit::dragTo(qreal offset)
{
    // Kept unclamped, so after a pull past the limit the pane moves again only once the pointer is
    // back within it.
    m_dragOffset = offset;
    relayout();
}

void SidebarSplit::endDrag(qreal offset)
{
    // Starts from resting, since top already contains the running offset and would count it twice;
    // the offset is cleared before relayout for the same reason.
    const Heights h = currentHeights();
    m_topShare = boundedHeight(h.resting + offset, h.available, metrics(m_short).minimumPane) / h.available;
    m_dragOffset = 0;
    relayout();
    emit splitChanged();
}

QSize SidebarSplit::minimumSizeHint() const
{
    return {0, metrics(m_short).minimumTotal()};
}

QSize SidebarSplit::sizeHint() const
{
    return {0, metrics(m_short).minimumTotal()};
}

void SidebarSplit::resizeEvent(QResizeEvent *)
{
    // Clamping in a small window doesn't touch m_topShare, so a split that grows again gets its
    // old division back.
    relayout();
}

void SidebarSplit::relayout()
{
    const Heights h = currentHeights();
    const int top = int(std::lround(h.top));
    const int grip = metrics(m_short).grip;
    // The bottom is what remains after rounding the top, so no pixel is lost: 401 high with a grip
    // of 20 shares 381, half is 190.5, the top gets 191 and the bottom 190, and 191 + 20 + 190 =
    // 401.
    const int bottom = int(std::lround(h.available)) - top;
    m_top->setGeometry(0, 0, width(), top);
    m_grip->setGeometry(0, top, width(), grip);
    m_bottom->setGeometry(0, top + grip, width(), bottom);
    // The grip's colour depends on the offset, which can change without moving the grip.
    m_grip->update();
}
