/*
 * Draws buttons from ChromeLook values that are blended between states. Hover, press and selection
 * each have a track whose value runs between 0 and 1; events move the tracks, and each step
 * refreshes the shadow and asks for a repaint. currentLook turns the three values into the look
 * that painting and the shadow use. Size hints, size limits and hit testing use restingLook
 * instead, so layout and click area hold still during an animation. A new style must be stored
 * before the geometry and the shadow are worked out from it.
 */
#include "ui/kit/styledbutton.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/shapeshadow.h"
#include "ui/kit/surfaces.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int symbolGap = 5;

// Spring responses and ease-out times of each look, in milliseconds; a
// spring of that response settles in about one and a half times it.
struct Timing
{
    int press = 0;      // 0: the pressed state is not animated
    qreal pressOvershoot = 0;
    int hover = 0;
    int select = 0;
    qreal selectOvershoot = 0;
};

// The values follow the order of Timing's fields. A duration of 0 makes moveTrack jump to the end,
// which is how sidebar rows show a press at once and how looks without a selection leave that
// track still.
Timing timingOf(const ButtonStyle &style)
{
    if (std::holds_alternative<PillButtonStyle>(style))
        return {300, 0.5, 140, 0, 0};
    if (std::holds_alternative<SidebarRowStyle>(style))
        return {0, 0, 140, 360, 0.25};
    return {330, 0.6, 160, 0, 0};
}

// The width beside the label: the padding on both sides and the selection bar.
int chromeWidth(const ChromeLook &look)
{
    // Rounded up so that a fractional bar never takes room from the label: a bar of 2.5 with a
    // spacing of 6 takes 9 pixels, and with a padding of 10 the result is 29.
    const int bar = look.barWidth > 0 ? int(std::ceil(look.barWidth + look.barSpacing)) : 0;
    return 2 * look.horizontalPadding + bar;
}

QPainterPath shapePath(const ChromeLook &look, const QRectF &rect)
{
    QPainterPath path;
    switch (look.shape) {
    case ChromeLook::Shape::Capsule: {
        const qreal radius = std::min(rect.width(), rect.height()) / 2;
        path.addRoundedRect(rect, radius, radius);
        break;
    }
    case ChromeLook::Shape::Rounded:
        path.addRoundedRect(rect, look.radius, look.radius);
        break;
    case ChromeLook::Shape::Rectangle:
        path.addRect(rect);
        break;
    }
    return path;
}

// The fill and the border of a shape, painted in `bounds`.
void paintShape(QPainter &painter, const ChromeLook &look, const QRectF &bounds)
{
    if (look.fillStart.alpha() > 0 || look.fillEnd.alpha() > 0) {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        gradient.setColorAt(0, look.fillStart);
        gradient.setColorAt(1, look.fillEnd);
        painter.fillPath(shapePath(look, bounds), gradient);
    }
    if (look.borderWidth > 0 && look.border.alpha() > 0) {
        // A pen is centred on its path, so the path moves in by half the border to keep the stroke
        // inside the bounds. The radius shrinks equally to stay parallel to the fill: a radius of
        // 8 with a border of 1 is drawn at 7.5.
        const qreal inset = look.borderWidth / 2;
        ChromeLook inner = look;
        inner.radius = std::max(0.0, look.radius - inset);
        painter.setPen(QPen(look.border, look.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shapePath(inner, bounds.adjusted(inset, inset, -inset, -inset)));
    }
}

// The resting shape as a picture, made once per size, pixel ratio and look:
// the antialiased gradient is most of a button's paint, and a page shows
// many buttons of the same few sizes. Copied at whole pixels it differs from
// painting afresh by at most a rounding step in a channel.
QPixmap shapePicture(const ChromeLook &look, QSize size, qreal ratio)
{
    // The key must name everything paintShape reads from the look, besides size and ratio. A field
    // used there but left out here would let two different shapes share one picture.
    const QString key = QStringLiteral("quivera-chrome:%1x%2@%3:%4:%5:%6:%7:%8:%9")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(int(look.shape))
                            .arg(look.radius)
                            .arg(quint64(look.fillStart.rgba64()), 0, 16)
                            .arg(quint64(look.fillEnd.rgba64()), 0, 16)
                            .arg(quint64(look.border.rgba64()), 0, 16)
                            .arg(look.borderWidth);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        paintShape(painter, look, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    // The cache may drop or refuse the picture, so the local copy is what gets returned.
    QPixmapCache::insert(key, picture);
    return picture;
}

} // namespace

// One animated state. The target is the end last asked for and changes at once, while the value
// follows it and can pass 1 for a moment when a spring overshoots.
struct StyledButton::Track
{
    qreal value = 0;
    bool target = false;
    QVariantAnimation animation;
};

StyledButton::StyledButton(ButtonStyle style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
    , m_hover(std::make_unique<Track>())
    , m_press(std::make_unique<Track>())
    , m_select(std::make_unique<Track>())
{
    for (Track *track : {m_hover.get(), m_press.get(), m_select.get()}) {
        // Capturing the bare pointer works because each Track is allocated on its own and is never
        // replaced during the button's life.
        connect(&track->animation, &QVariantAnimation::valueChanged, this, [this, track](const QVariant &value) {
            track->value = value.toReal();
            refreshShadow();
            update();
        });
    }
    // A row that starts out selected is shown so from the first paint, without an animation. This
    // has to come before applyGeometry, which reads the selection target through restingLook.
    if (const auto *row = std::get_if<SidebarRowStyle>(&m_style)) {
        m_select->target = row->selected;
        m_select->value = row->selected ? 1 : 0;
    }
    connect(this, &QAbstractButton::pressed, this, &StyledButton::syncPressed);
    connect(this, &QAbstractButton::released, this, &StyledButton::syncPressed);
    connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] {
        refreshShadow();
        update();
    });
    noFocusRing(this);
    applyGeometry();
    refreshShadow();
}

StyledButton::StyledButton(const QString &text, ButtonStyle style, QWidget *parent)
    : StyledButton(std::move(style), parent)
{
    setText(text);
}

// Defined here because the unique_ptr members need the complete Track type to delete it, and the
// header only declares it.
StyledButton::~StyledButton() = default;

void StyledButton::setButtonStyle(const ButtonStyle &style)
{
    const auto *oldRow = std::get_if<SidebarRowStyle>(&m_style);
    const auto *newRow = std::get_if<SidebarRowStyle>(&style);
    // Must be worked out before m_style is assigned, since oldRow points into it and would no
    // longer describe the old style afterwards.
    const bool animateSelection = oldRow && newRow && oldRow->selected != newRow->selected;
    m_style = style;
    if (animateSelection) {
        moveTrack(*m_select, newRow->selected, timingOf(m_style).select, true, timingOf(m_style).selectOvershoot);
    } else {
        // Also reached when the selected state is unchanged, so setting a style while the
        // selection is still moving ends that animation at its target.
        m_select->animation.stop();
        m_select->target = newRow && newRow->selected;
        m_select->value = m_select->target ? 1 : 0;
    }
    applyGeometry();
    refreshShadow();
    update();
}

void StyledButton::setSymbol(const QString &name)
{
    m_symbol = name;
    updateGeometry();
    update();
}

// The look at one extreme, with each state fully on or off. The selected flag is set on a copy of
// the style, so both ends of a selection change can be asked for whatever m_style says.
ChromeLook StyledButton::cornerLook(bool hovered, bool pressed, bool selected) const
{
    ButtonStyle style = m_style;
    if (auto *row = std::get_if<SidebarRowStyle>(&style))
        row->selected = selected;
    return chromeLook(style, ChromeState{isEnabled(), hovered, pressed, Palette::reduceMotion()});
}

ChromeLook StyledButton::restingLook() const
{
    // Uses the selection's target, not its moving value, so sizes settle at once when a row is
    // selected.
    return cornerLook(false, false, m_select->target);
}

ChromeLook StyledButton::currentLook() const
{
    const qreal h = m_hover->value;
    const qreal p = m_press->value;
    const qreal s = m_select->value;
    // Blends in nested steps: along hover first, then press, then selection. A plain button takes
    // four corner looks and three blends, a sidebar row eight and seven.
    auto alongHover = [&](bool pressed, bool selected) {
        return blendLooks(cornerLook(false, pressed, selected), cornerLook(true, pressed, selected), h);
    };
    auto alongPress = [&](bool selected) { return blendLooks(alongHover(false, selected), alongHover(true, selected), p); };
    if (!std::holds_alternative<SidebarRowStyle>(m_style))
        return alongPress(false);
    return blendLooks(alongPress(false), alongPress(true), s);
}

QFont StyledButton::labelFont(const ChromeLook &look) const
{
    QFont labelFont = font();
    if (look.pixelSize > 0)
        labelFont.setPixelSize(look.pixelSize);
    labelFont.setWeight(faceWeight(labelFont, look.weight));
    return labelFont;
}

int StyledButton::labelWidth(const QFont &labelFont) const
{
    const QFontMetrics metrics(labelFont);
    int width = metrics.horizontalAdvance(text());
    // The symbol is a square as high as the font's line, and the gap counts only when there is
    // text too: a height of 16 with text of 40 gives 61. paintChrome lays out the label by the
    // same sums, so change both together.
    if (!m_symbol.isEmpty())
        width += metrics.height() + (text().isEmpty() ? 0 : symbolGap);
    return width;
}

QSize StyledButton::sizeHint() const
{
    const ChromeLook look = restingLook();
    // The selected weight is the widest; rows keep one width either way.
    ChromeLook widest = look;
    if (std::holds_alternative<SidebarRowStyle>(m_style))
        widest.weight = QFont::DemiBold;
    const QFont font = labelFont(widest);
    const int height = look.exactHeight.value_or(std::max(look.minimumHeight, QFontMetrics(font).height()));
    if (look.fixedWidth)
        return {*look.fixedWidth, height};
    return {chromeWidth(look) + labelWidth(font), height};
}

QSize StyledButton::minimumSizeHint() const
{
    const ChromeLook look = restingLook();
    if (!look.oneLine || look.fixedWidth || !look.expands)
        return sizeHint();
    // Rows and stretching buttons elide their label rather than push.
    const QFontMetrics metrics(labelFont(look));
    return {chromeWidth(look) + metrics.horizontalAdvance(QStringLiteral("…")), sizeHint().height()};
}

void StyledButton::applyGeometry()
{
    const ChromeLook look = restingLook();
    // A fixed width is applied after the row-filling one, so it wins.
    if (look.fixedWidth) {
        setFixedWidth(*look.fixedWidth);
    } else {
        // Lifts the limits a previous style with a fixed width may have set; setFixedWidth sets
        // both minimum and maximum. The height below is treated the same way.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (look.exactHeight) {
        setFixedHeight(*look.exactHeight);
    } else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    const auto horizontal = look.fixedWidth ? QSizePolicy::Fixed
                            : look.expands  ? QSizePolicy::Expanding
                                            : QSizePolicy::Fixed;
    setSizePolicy(horizontal, QSizePolicy::Fixed);
    updateGeometry();
}

void StyledButton::moveTrack(Track &track, bool on, int durationMs, bool spring, qreal overshoot)
{
    // Nothing to do only if the track is already resting at the wanted end. One still running
    // towards it is restarted from where it stands.
    if (track.target == on && track.animation.state() != QAbstractAnimation::Running
        && track.value == (on ? 1.0 : 0.0))
        return;
    track.target = on;
    track.animation.stop();
    const qreal end = on ? 1.0 : 0.0;
    // No valueChanged signal comes from a jump, so the shadow and the repaint are handled here by
    // hand.
    if (durationMs <= 0 || Palette::reduceMotion() || !isVisible()) {
        track.value = end;
        refreshShadow();
        update();
        return;
    }
    // Starting from the present value avoids a visible jump when direction changes midway: a hover
    // left at 0.6 runs from 0.6 down to 0, over the full duration.
    track.animation.setStartValue(track.value);
    track.animation.setEndValue(end);
    track.animation.setDuration(durationMs);
    QEasingCurve curve(spring ? QEasingCurve::OutBack : QEasingCurve::OutQuad);
    if (spring)
        curve.setOvershoot(overshoot);
    track.animation.setEasingCurve(curve);
    track.animation.start();
}

void StyledButton::syncPressed()
{
    // Compared with the target, not the value, so repeated calls during a press animation do not
    // restart it.
    if (isDown() != m_press->target)
        moveTrack(*m_press, isDown(), timingOf(m_style).press, true, timingOf(m_style).pressOvershoot);
}

void StyledButton::refreshShadow()
{
    const ChromeLook look = currentLook();
    if (look.shadow.alpha() == 0) {
        // The effect is switched off but kept, so a look that has a shadow only in some states
        // does not create it anew each time.
        if (m_shadow)
            m_shadow->setEnabled(false);
        return;
    }
    if (!m_shadow) {
        // The chrome's own outline, pressed scale included.
        m_shadow = new ShapeShadow([this](const QRectF &bounds) {
            const ChromeLook look = currentLook();
            // Scales about the centre, as paintChrome does, so shadow and button shrink together:
            // bounds of 100 by 30 at a scale of 0.96 give 96 by 28.8, starting at (2, 0.6). The
            // function runs at each draw and so reads the look of that moment.
            const QRectF rect(bounds.center() - QPointF(bounds.width(), bounds.height()) * look.scale / 2,
                              bounds.size() * look.scale);
            switch (look.shape) {
            case ChromeLook::Shape::Capsule:
                return ShapeShadow::Rounded{rect, std::min(rect.width(), rect.height()) / 2};
            case ChromeLook::Shape::Rounded:
                return ShapeShadow::Rounded{rect, look.radius * look.scale};
            case ChromeLook::Shape::Rectangle:
                break;
            }
            return ShapeShadow::Rounded{rect, 0};
        }, this);
        setGraphicsEffect(m_shadow);
    }
    m_shadow->setColor(look.shadow);
    m_shadow->setBlurRadius(look.shadowBlur);
    m_shadow->setOffset(look.shadowOffset);
    m_shadow->setEnabled(true);
}

void StyledButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    // Hover eases out without a spring, so the overshoot passed here has no effect.
    moveTrack(*m_hover, true, timingOf(m_style).hover, false, 0);
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    moveTrack(*m_hover, false, timingOf(m_style).hover, false, 0);
    QAbstractButton::leaveEvent(event);
}

void StyledButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // The enabled state has no track: cornerLook reads it directly, so the new look applies in
        // full at the next paint.
        refreshShadow();
        update();
    } else if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

bool StyledButton::hitButton(const QPoint &pos) const
{
    const ChromeLook look = restingLook();
    if (!look.hitShapeOnly)
        return rect().contains(pos);
    // Tested against the resting shape, since a pointer near the rim would otherwise fall outside
    // once the pressed button shrinks. The half pixel moves the test to the pixel's centre.
    return shapePath(look, QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void StyledButton::paintEvent(QPaintEvent *)
{
    // setDown changes the state without emitting pressed or released, so it is checked again here.
    // This comes before currentLook so that a press without animation shows in this very paint.
    syncPressed();
    const ChromeLook look = currentLook();
    QPainter painter(this);
    if (showsKeyboardFocus(this)) {
        const QRectF bounds(rect());
        const qreal radius = look.shape == ChromeLook::Shape::Capsule ? std::min(bounds.width(), bounds.height()) / 2
                             : look.shape == ChromeLook::Shape::Rounded ? look.radius
                                                                        : 0;
        paintChrome(painter, look);
        // paintChrome leaves its scale on the painter, so the ring drawn after it shrinks with a
        // pressed button although the bounds are unscaled.
        paintFocusRing(painter, bounds, radius);
        // On an accent fill the accent ring is lost: a line in the label's
        // colour just inside it shows the focus there.
        if (look.fillStart.alphaF() > 0.5 && look.text.lightnessF() > 0.8) {
            constexpr qreal inset = 3;
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(look.text, 1.5));
            painter.setBrush(Qt::NoBrush);
            const QRectF inner = bounds.adjusted(inset, inset, -inset, -inset);
            // Keeps the inner line parallel to the outline: a capsule 30 high has a radius of 15,
            // and 3 further in that becomes 12, half of the inner height of 24.
            const qreal innerRadius = std::clamp<qreal>(radius - inset, 0, std::min(inner.width(), inner.height()) / 2);
            painter.drawRoundedRect(inner, innerRadius, innerRadius);
            painter.restore();
        }
        return;
    }
    if (look.opacity >= 1.0) {
        paintChrome(painter, look);
        return;
    }
    // The whole button fades as one picture, not layer by layer.
    const qreal ratio = devicePixelRatioF();
    QPixmap layer(size() * ratio);
    // Set before the layer's painter starts, so that paintChrome can go on drawing in logical
    // pixels at full sharpness.
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        paintChrome(layerPainter, look);
    }
    painter.setOpacity(look.opacity);
    painter.drawPixmap(0, 0, layer);
}

void StyledButton::paintChrome(QPainter &painter, const ChromeLook &look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (look.scale != 1.0) {
        painter.translate(bounds.center());
        painter.scale(look.scale, look.scale);
        painter.translate(-bounds.center());
    }

    // While a track runs, nearly every frame has its own look, and caching those would fill the
    // pixmap cache with pictures used once.
    const bool animating = m_hover->animation.state() == QAbstractAnimation::Running
                           || m_press->animation.state() == QAbstractAnimation::Running
                           || m_select->animation.state() == QAbstractAnimation::Running;
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The stored picture is used only where it lands on whole device pixels. At a ratio of 1.5 a
    // height of 33 would be 49.5, so such screens paint the shape directly.
    if (!animating && look.scale == 1.0 && painter.worldTransform().isIdentity() && !size().isEmpty()
        && ratio == std::round(ratio))
        painter.drawPixmap(0, 0, shapePicture(look, size(), ratio));
    else
        paintShape(painter, look, bounds);

    QRectF content = bounds.adjusted(look.horizontalPadding, 0, -look.horizontalPadding, 0);
    if (look.barWidth > 0) {
        if (look.barHeight > 0 && look.barOpacity > 0) {
            const QRectF bar(content.left(), bounds.center().y() - look.barHeight / 2, look.barWidth, look.barHeight);
            painter.save();
            // Multiplied by the painter's own opacity so that a fade already set on it still
            // applies.
            painter.setOpacity(painter.opacity() * look.barOpacity);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::accent());
            painter.drawRoundedRect(bar, look.barWidth / 2, look.barWidth / 2);
            painter.restore();
        }
        // The room is taken whenever the look has a bar, even at an opacity of 0, so the label
        // does not move sideways as the bar fades in.
        content.setLeft(content.left() + look.barWidth + look.barSpacing);
    }

    const QFont font = labelFont(look);
    const QFontMetrics metrics(font);
    const int symbolSize = m_symbol.isEmpty() ? 0 : metrics.height();
    const int gap = m_symbol.isEmpty() || text().isEmpty() ? 0 : symbolGap;
    // What is left for the text after symbol and gap: a content width of 100 with a symbol of 16
    // leaves 79. It is held at 0 when the button is narrower than its symbol.
    const qreal textRoom = std::max(0.0, content.width() - symbolSize - gap);
    const QString shown = look.oneLine ? metrics.elidedText(text(), Qt::ElideRight, int(textRoom)) : text();
    const qreal labelWidth = symbolSize + gap + metrics.horizontalAdvance(shown);
    // Centres symbol and text as one group by the width of the elided text, so a shortened label
    // stays in the middle too.
    qreal x = look.centred ? content.center().x() - labelWidth / 2 : content.left();
    if (symbolSize > 0) {
        const QRectF symbolRect(x, bounds.center().y() - symbolSize / 2.0, symbolSize, symbolSize);
        Icons::paint(painter, m_symbol, symbolRect.adjusted(1, 1, -1, -1), look.text);
        x += symbolSize + gap;
    }
    painter.setFont(font);
    painter.setPen(look.text);
    painter.drawText(QRectF(x, bounds.top(), content.right() - x + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
