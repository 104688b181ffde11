#include "ui/kit/surfaces.h"

#include <QScrollArea>
#include <QScrollBar>

#include "ui/kit/palette.h"

#include <QEvent>

#include <algorithm>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {

// Paints the surface when its widget paints, before the widget's own
// painting, and keeps a framed field's text colours in step with the
// appearance.
class SurfacePainter final : public QObject
{
public:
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
            QPainter painter(m_widget);
            paintControlSurface(painter, QRectF(m_widget->rect()));
        }
        return false;
    }

private:
    void restyle()
    {
        if (m_textColours) {
            QPalette colours = m_widget->palette();
            colours.setColor(QPalette::Base, Qt::transparent);
            colours.setColor(QPalette::Window, Qt::transparent);
            colours.setColor(QPalette::Text, Palette::ink());
            colours.setColor(QPalette::PlaceholderText, Palette::muted());
            m_widget->setPalette(colours);
        }
        m_widget->update();
    }

    QWidget *m_widget;
    bool m_textColours;
};

const char *const surfaceMark = "quiveraControlSurface";

// Marks the widget, so the surface is applied once however often asked.
bool claimSurface(QWidget *widget)
{
    if (widget->property(surfaceMark).toBool())
        return false;
    widget->setProperty(surfaceMark, true);
    return true;
}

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
    field->setTextMargins(inputFrameTextInset - ownMargin, 0, inputFrameTextInset - ownMargin, 0);
    field->setFixedHeight(height);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    constexpr qreal ringWidth = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setPen(QPen(Palette::accent(), ringWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = ringWidth / 2;
    const QRectF ring = rect.adjusted(inset, inset, -inset, -inset);
    const qreal inner = std::clamp<qreal>(radius - inset, 0, std::min(ring.width(), ring.height()) / 2);
    painter.drawRoundedRect(ring, inner, inner);
    painter.restore();
}

void slimScrollBar(QScrollBar *bar, SlimScrollBar look)
{
    const auto restyle = [bar, look] {
        QColor thumb = Palette::muted();
        thumb.setAlphaF(0.45f);
        bar->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: %2px %3px %4px %5px; }"
                           "QScrollBar::handle:vertical { background: %6; border-radius: 3px; min-height: %7px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                .arg(look.width)
                .arg(look.margins.top())
                .arg(look.margins.right())
                .arg(look.margins.bottom())
                .arg(look.margins.left())
                .arg(thumb.name(QColor::HexArgb))
                .arg(look.minimumThumb));
    };
    restyle();
    QObject::connect(&Palette::instance(), &Palette::appearanceChanged, bar, restyle);
}

QScrollArea *verticalScroller(QWidget *parent, QWidget *content)
{
    auto *scroller = new QScrollArea(parent);
    scroller->setFrameShape(QFrame::NoFrame);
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
    scroller->setWidget(content);
    // setWidget() turns filling on; the surface behind shows through.
    content->setAutoFillBackground(false);
}

void plainFieldColours(QLineEdit *field)
{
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
