/*
 * Paints the kit's panels, field frames, focus rings and scroll bars, with colours read from
 * Palette as they are drawn or set again when the appearance changes. A widget gets its background
 * from an event filter that is parented to it: the filter paints on the paint event and returns
 * false, so the widget then draws over the result. Vertical scroll bars are given a proxy style
 * instead, shared between bars of equal look through a static list. The painting functions save
 * the painter's state and restore it before they return.
 */
#include "ui/kit/surfaces.h"

#include "ui/kit/palette.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>
#include <vector>

namespace {

// Draws the kit's slim vertical scroll bar: a rounded thumb inside the bar's
// margins, no arrows, no track. A style of its own rather than a style sheet:
// a sheet's bar costs a rule lookup on every paint. Horizontal bars are left
// to the platform's style. One style serves every bar of one look.
class SlimScrollStyle final : public QProxyStyle
{
public:
    explicit SlimScrollStyle(const SlimScrollBar &look) : m_look(look) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Slider options reach this style for more than the kit's bars, so the orientation is
        // settled before the look's sizes are given out.
        if (vertical(option, widget)) {
            if (metric == PM_ScrollBarExtent)
                return m_look.width;
            if (metric == PM_ScrollBarSliderMin)
                return m_look.minimumThumb;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar || bar->orientation != Qt::Vertical)
            return QProxyStyle::subControlRect(control, option, part, widget);
        // With the default look, a bar 8 wide and 200 high leaves a groove 6 wide and 192 high
        // that starts at y 4.
        const QRect groove = bar->rect.marginsRemoved(m_look.margins);
        const QRect thumb = thumbRect(*bar, groove);
        switch (part) {
        case SC_ScrollBarGroove:
            return groove;
        case SC_ScrollBarSlider:
            return thumb;
        case SC_ScrollBarSubPage:
            // The two page areas and the thumb tile the groove without gap or overlap.
            // QRect::bottom() is the last row inside, hence the + 1 below: in a groove of rows 4
            // to 195, a thumb of rows 4 to 51 leaves this area empty and the lower one 144 rows
            // from row 52.
            return QRect(groove.left(), groove.top(), groove.width(), thumb.top() - groove.top());
        case SC_ScrollBarAddPage:
            return QRect(groove.left(), thumb.bottom() + 1, groove.width(), groove.bottom() - thumb.bottom());
        default:
            // The arrows, among other parts, get an empty rectangle and so take no room from the
            // groove.
            return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar || bar->orientation != Qt::Vertical) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The painted thumb is the very rectangle subControlRect() reports, so what is seen and
        // what that method describes cannot drift apart.
        const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        if (thumb.isEmpty())
            return;
        QColor colour = Palette::muted();
        colour.setAlphaF(0.45f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        // Half the shorter side is the largest radius that still fits: a thumb 6 wide gets 3, one
        // 4 wide gets 2.
        const qreal radius = std::min<qreal>(3, std::min(thumb.width(), thumb.height()) / 2.0);
        painter->drawRoundedRect(QRectF(thumb), radius, radius);
        painter->restore();
    }

private:
    // Tells the bars this style handles from those it passes on. The widget is asked first, as an
    // option may be absent or of another type; with neither to go by the answer is false and the
    // base style decides.
    static bool vertical(const QStyleOption *option, const QWidget *widget)
    {
        if (const auto *bar = qobject_cast<const QScrollBar *>(widget))
            return bar->orientation() == Qt::Vertical;
        if (const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option))
            return slider->orientation == Qt::Vertical;
        return false;
    }

    // Where the thumb stands in the groove: as long as the visible share of
    // the range, never shorter than the look's minimum.
    QRect thumbRect(const QStyleOptionSlider &bar, const QRect &groove) const
    {
        const int room = groove.height();
        int length = room;
        // With nothing to scroll, the thumb keeps the full length of the groove.
        if (bar.maximum != bar.minimum) {
            // The sums are done in 64 bits because the range, or the page step times the room, can
            // exceed an int. For a range of 300, a page step of 100 and 192 pixels of room the
            // thumb is 100 * 192 / 400 = 48 long; for a range of 4900 it would be 3 and is raised
            // to the default minimum of 24.
            const qint64 range = qint64(bar.maximum) - bar.minimum;
            length = int(qint64(bar.pageStep) * room / (range + bar.pageStep));
            // The room caps the minimum too: in a groove 10 high the thumb is 10, not 24.
            length = std::clamp(std::max(length, m_look.minimumThumb), 0, room);
        }
        // The thumb's top can travel only over the room it does not fill. A thumb of 48 in a room
        // of 192 has 144 to travel, so position 150 of 0 to 300 puts it 72 below the groove's top.
        const int start = groove.top()
                          + sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, room - length,
                                                    bar.upsideDown);
        return {groove.left(), start, groove.width(), length};
    }

    // Must not change after construction: slimScrollStyle() hands this style to every bar whose
    // look equals the one it was made with.
    SlimScrollBar m_look;
};

// Finds the style made for an equal look or makes one. Equality covers width, margins and minimum
// thumb, so a difference in one of them is enough for a second style.
QStyle *slimScrollStyle(const SlimScrollBar &look)
{
    static std::vector<std::pair<SlimScrollBar, QStyle *>> styles;
    for (const auto &[known, style] : styles) {
        if (known == look)
            return style;
    }
    // QWidget::setStyle() does not take ownership, so the style needs an owner other than its
    // bars. The application object must exist by now.
    auto *style = new SlimScrollStyle(look);
    // Lives as long as the application, like the bars it draws.
    style->setParent(qApp);
    styles.emplace_back(look, style);
    return style;
}

// Paints the surface when its widget paints, before the widget's own
// painting, and keeps a framed field's text colours in step with the
// appearance.
class SurfacePainter final : public QObject
{
public:
    // The widget owns this object, and the connection has it as its context, so both end with the
    // widget. restyle() runs once here because the signal reports only later changes.
    SurfacePainter(QWidget *widget, bool textColours)
        : QObject(widget)
        , m_widget(widget)
        , m_textColours(textColours)
    {
        widget->installEventFilter(this);
        connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { restyle(); });
        restyle();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            // A widget can have only one active painter. This one is destroyed at the end of the
            // block, before the widget's own paint event opens another.
            QPainter painter(m_widget);
            paintControlSurface(painter, QRectF(m_widget->rect()));
        }
        return false;
    }

private:
    void restyle()
    {
        if (m_textColours) {
            // Starting from the widget's present palette keeps the roles not set here. Base and
            // Window must be clear, or the field's own fill would cover the surface painted
            // beneath it.
            QPalette colours = m_widget->palette();
            colours.setColor(QPalette::Base, Qt::transparent);
            colours.setColor(QPalette::Window, Qt::transparent);
            colours.setColor(QPalette::Text, Palette::ink());
            colours.setColor(QPalette::PlaceholderText, Palette::muted());
            m_widget->setPalette(colours);
        }
        // Needed without text colours too: the surface reads its colours while painting, so a
        // repaint is what brings in the new ones.
        m_widget->update();
    }

    QWidget *m_widget;
    bool m_textColours;
};

const char *const surfaceMark = "quiveraControlSurface";

// Marks the widget, so the surface is applied once however often asked.
bool claimSurface(QWidget *widget)
{
    // A property never set reads as an invalid variant, which converts to false. controlSurface()
    // and inputFrame() share the mark, so the first to claim a widget decides whether its text
    // colours are managed.
    if (widget->property(surfaceMark).toBool())
        return false;
    widget->setProperty(surfaceMark, true);
    return true;
}

// Fills a widget with the paper colour before it paints itself.
class PaperPainter final : public QObject
{
public:
    explicit PaperPainter(QWidget *widget) : QObject(widget), m_widget(widget)
    {
        widget->installEventFilter(this);
        Palette::watch(widget);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            QPainter painter(m_widget);
            painter.fillRect(m_widget->rect(), Palette::paper());
        }
        return false;
    }

private:
    QWidget *m_widget;
};

} // namespace

void paintRoundedPanel(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
                       qreal borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(rect, radius, radius);
        painter.fillPath(shape, fill);
    }
    if (borderWidth > 0 && border.alpha() > 0) {
        // A pen straddles the path it follows, so the path moves in by half the width to keep the
        // outline inside `rect`. The radius shrinks by the same amount to keep the curves
        // parallel: radius 8 with width 0.65 gives an inset of 0.325 and an inner radius of 7.675.
        const qreal inset = borderWidth / 2;
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inner = std::max<qreal>(0, radius - inset);
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), inner, inner);
    }
    painter.restore();
}

void paintControlSurface(QPainter &painter, const QRectF &rect)
{
    paintRoundedPanel(painter, rect, controlSurfaceRadius, Palette::control(), Palette::border(),
                      controlSurfaceBorderWidth);
}

void paperBackground(QWidget *widget)
{
    if (widget)
        new PaperPainter(widget);
}

void controlSurface(QWidget *widget)
{
    if (widget && claimSurface(widget))
        new SurfacePainter(widget, false);
}

void inputFrame(QLineEdit *field, int height)
{
    if (!field)
        return;
    field->setFrame(false);
    // QLineEdit keeps a 2-pixel margin of its own inside the text margins.
    constexpr int ownMargin = 2;
    // Both margins add up to the inset: 10 - 2 = 8 is set here and the field adds its own 2.
    field->setTextMargins(inputFrameTextInset - ownMargin, 0, inputFrameTextInset - ownMargin, 0);
    field->setFixedHeight(height);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A repeated call may change the height, but it must not stack a second painter on the field.
    if (claimSurface(field))
        new SurfacePainter(field, true);
    noFocusRing(field);
}

void noFocusRing(QWidget *widget)
{
    if (widget)
        widget->setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool showsKeyboardFocus(const QWidget *widget)
{
    // Qt keeps this attribute on the top-level window, not on the focused widget, so it means
    // something only together with hasFocus().
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    constexpr qreal ringWidth = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A control may have lowered the opacity for its own painting; the ring is drawn in full
    // regardless.
    painter.setOpacity(1);
    painter.setPen(QPen(Palette::accent(), ringWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = ringWidth / 2;
    const QRectF ring = rect.adjusted(inset, inset, -inset, -inset);
    // Half the shorter side caps the radius. In a rectangle 40 by 20 the ring is 38 by 18, so a
    // radius of 10 becomes 9, exactly a capsule, and larger radii also end at 9.
    const qreal inner = std::clamp<qreal>(radius - inset, 0, std::min(ring.width(), ring.height()) / 2);
    painter.drawRoundedRect(ring, inner, inner);
    painter.restore();
}

// The shared style keeps no colours and watches nothing; it asks Palette at each paint, so every
// bar only has to repaint itself when the appearance changes. `bar` must not be null.
void slimScrollBar(QScrollBar *bar, SlimScrollBar look)
{
    bar->setStyle(slimScrollStyle(look));
    QObject::connect(&Palette::instance(), &Palette::appearanceChanged, bar, [bar] { bar->update(); });
}

QScrollArea *verticalScroller(QWidget *parent, QWidget *content)
{
    auto *scroller = new QScrollArea(parent);
    scroller->setFrameShape(QFrame::NoFrame);
    // The content is fitted to the viewport's width, which matters because there is no horizontal
    // bar to reach anything beyond it.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    slimScrollBar(scroller->verticalScrollBar());
    noFocusRing(scroller);
    if (content)
        setScrollerContent(scroller, content);
    return scroller;
}

void setScrollerContent(QScrollArea *scroller, QWidget *content)
{
    // The scroll area takes ownership of the content and deletes the widget it held before.
    scroller->setWidget(content);
    // setWidget() turns filling on; the surface behind shows through.
    content->setAutoFillBackground(false);
}

void plainFieldColours(QLineEdit *field)
{
    // Reads the palette afresh on each run, so roles set elsewhere in the meantime survive. The
    // field is the connection's context, so the captured pointer is not used after the field is
    // gone.
    const auto apply = [field] {
        QPalette colours = field->palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Window, Qt::transparent);
        colours.setColor(QPalette::Text, Palette::ink());
        colours.setColor(QPalette::PlaceholderText, Palette::muted());
        field->setPalette(colours);
    };
    apply();
    QObject::connect(&Palette::instance(), &Palette::appearanceChanged, field, apply);
}
