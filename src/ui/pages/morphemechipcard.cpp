/*
 * Draws morpheme chips whose highlight and active states move on a spring. A chip's own paintEvent
 * is empty: its ChipRow parent paints it through paintChip, so the shadow, scale and lift can
 * reach beyond the chip's rectangle. Hovering, setLit and setActive all go through moveTrack,
 * which animates a value between 0 and 1. Each animation step asks the row to repaint, and lookFor
 * turns the two values into colours, shadow, scale and lift. The padding and font sizes used in
 * paintChip are repeated in the size methods, so they must be changed together.
 */
#include "ui/pages/morphemechipcard.h"

#include "ui/kit/palette.h"
#include "ui/pages/morphemerolepalette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Multiplies the alpha instead of replacing it: a colour at 0.5 faded by 0.78 ends at 0.39.
QColor faded(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(std::clamp(colour.alphaF() * alpha, 0.0, 1.0)));
    return colour;
}

// Blends alpha along with the colour channels. The amount is clamped, so an overshooting spring
// cannot push a channel past either end.
QColor mixed(const QColor &from, const QColor &to, qreal amount)
{
    const qreal t = std::clamp(amount, 0.0, 1.0);
    const auto channel = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

QFont pixelFont(int size, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

constexpr qreal radius = 9;
constexpr qreal outlineWidth = 1.3;

} // namespace

// Colours and shadow use the clamped values, while scale and lift use the raw ones, so the
// spring's overshoot shows as movement only. With both inputs at 1 the shadow has 0.20 of the
// accent's alpha, blur 7, scale 1.03 and lift 1.5; with only the highlight at 1 it has 0.11, blur
// 4 and no scaling. Reduced motion drops scale and lift but keeps the colours.
MorphemeChipCard::Look MorphemeChipCard::lookFor(qreal highlight, qreal active, bool reduceMotion)
{
    const qreal lit = std::clamp(highlight, 0.0, 1.0);
    const qreal on = std::clamp(active, 0.0, 1.0);
    Look look;
    look.fill = mixed(Palette::paper(), faded(Palette::wash(), 0.78 + 0.22 * on), lit);
    look.outline = mixed(mixed(Palette::border(), faded(Palette::accent(), 0.78), lit), Palette::accent(), on);
    look.shadow = faded(Palette::accent(), lit * (0.11 + 0.09 * on));
    look.shadowBlur = 4 + 3 * on;
    look.scale = reduceMotion ? 1 : 1 + 0.03 * active;
    look.lift = reduceMotion ? 0 : 1.5 * highlight;
    return look;
}

// Easing curve for both tracks. The formula only approaches 1, so the end is returned exactly to
// make the animation settle on its target. In between it rises past 1, peaking near 1.02 at about
// 0.19 seconds.
qreal MorphemeChipCard::spring(qreal progress)
{
    if (progress >= 1)
        return 1;
    // A damped spring released from rest: x(t) = 1 − e^(−ζωt)(cos ω_d t + ζω/ω_d sin ω_d t).
    const double t = std::max(0.0, double(progress)) * springMs / 1000.0;
    // An undamped period of 0.24 seconds, about 26 radians per second.
    const double omega = 2 * M_PI / 0.24;
    // Must stay below 1: at 1 the damped frequency is zero and the division below fails. A lower
    // value overshoots more, and paintBounds would then need more room.
    const double zeta = 0.78;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * t);
    return 1 - decay * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

MorphemeChipCard::MorphemeChipCard(const J &part, bool lit, bool active, QWidget *parent)
    : QAbstractButton(parent)
    , m_form(part["form"].text())
    , m_role(part["role"].text())
    , m_meaning(part["meaning"].text())
    , m_lit(lit)
{
    // Must come before setChecked, which has no effect on a button that is not checkable.
    setCheckable(true);
    setChecked(active);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_form + QStringLiteral("，点击查看构词含义"));
    const QString focus = part["focusExplanation"].text();
    setToolTip(focus.isEmpty() ? m_meaning : focus);
    setAttribute(Qt::WA_Hover);
    // It may shrink to its first row's width; the meaning then wraps.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth, and a wrapped meaning would get the
    // height of one line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The tracks start at their final values, so a new chip appears in its state without animating
    // into it.
    m_highlight.value = lit ? 1 : 0;
    m_active.value = active ? 1 : 0;
    for (Track *track : {&m_highlight, &m_active}) {
        track->animation.setDuration(springMs);
        QEasingCurve curve;
        curve.setCustomType(&MorphemeChipCard::spring);
        track->animation.setEasingCurve(curve);
        // A step only stores the value and requests a repaint; the look is worked out from both
        // tracks when the row paints. The captured pointer stays valid because the tracks are
        // members of the chip.
        connect(&track->animation, &QVariantAnimation::valueChanged, this, [this, track](const QVariant &value) {
            repaintArea();
            track->value = value.toReal();
            repaintArea();
        });
    }
}

void MorphemeChipCard::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    // Stored first, so the new value is in place when isHighlighted() picks the target.
    m_lit = lit;
    moveTrack(m_highlight, isHighlighted());
}

// The checked state and the animated value change together here. A click changes neither, so the
// owner has to call this.
void MorphemeChipCard::setActive(bool active)
{
    setChecked(active);
    moveTrack(m_active, active);
}

bool MorphemeChipCard::isAnimating() const
{
    return m_highlight.animation.state() == QAbstractAnimation::Running
           || m_active.animation.state() == QAbstractAnimation::Running;
}

// Sends a track to 0 or 1. A spring already heading there is left alone, since restarting it would
// reset its timing, and a resting track already there needs nothing. If the pointer leaves while
// the highlight is at 0.6 on its way up, the spring is stopped and a new one runs from 0.6 to 0.
void MorphemeChipCard::moveTrack(Track &track, bool on)
{
    const qreal end = on ? 1.0 : 0.0;
    const bool running = track.animation.state() == QAbstractAnimation::Running;
    if (running && track.animation.endValue().toReal() == end)
        return;
    if (!running && track.value == end)
        return;
    track.animation.stop();
    // With reduced motion, or while the chip is not visible, the value jumps to its end. The stop
    // above keeps a running spring from overwriting it afterwards.
    if (Palette::reduceMotion() || !isVisible()) {
        repaintArea();
        track.value = end;
        repaintArea();
        return;
    }
    // A change while the spring still runs starts from where it is.
    track.animation.setStartValue(track.value);
    track.animation.setEndValue(end);
    track.animation.start();
}

MorphemeChipCard::Look MorphemeChipCard::currentLook() const
{
    return lookFor(m_highlight.value, m_active.value, Palette::reduceMotion());
}

// Expects the painter's origin at the chip's top left corner, which ChipRow::paintEvent sets up.
void MorphemeChipCard::paintChip(QPainter &painter)
{
    const Look look = currentLook();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Scales about the chip's centre: the origin moves there, the scale is applied, and the origin
    // moves back. The lift belongs to the first step, so it is not scaled itself.
    painter.translate(centre.x(), centre.y() - look.lift);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);

    const QRectF box = QRectF(rect());
    if (look.shadow.alpha() > 0)
        m_shadow.paint(painter, box, {radius, look.shadow, look.shadowBlur, QPointF(0, 2)}, look.fill.alpha() == 255);
    QPainterPath shape;
    // A pen straddles its path, so the path is inset by half the outline, 0.65, to keep the stroke
    // inside the box. The radius shrinks equally, to 8.35, so the outer corner still measures 9.
    const qreal inset = outlineWidth / 2;
    shape.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.fillPath(shape, look.fill);
    painter.setPen(QPen(look.outline, outlineWidth));
    painter.drawPath(shape);

    const QFont formFont = pixelFont(14, QFont::Bold);
    const QFontMetrics formMetrics(formFont);
    qreal x = box.left() + 9;
    const qreal top = box.top() + 5;
    painter.setFont(formFont);
    painter.setPen(Palette::deep());
    // Text drawn at a point sits on its baseline, hence the added ascent.
    painter.drawText(QPointF(x, top + formMetrics.ascent()), m_form);
    x += formMetrics.horizontalAdvance(m_form) + 5;
    if (!m_role.isEmpty()) {
        const MorphemeRolePalette::Colors colors = MorphemeRolePalette::colors(m_role);
        const QFont roleFont = pixelFont(10, QFont::DemiBold);
        const QFontMetrics roleMetrics(roleFont);
        // Centres the role tag on the form's line. With a form height of 20 and a role height of
        // 13, the tag is 16 high and starts 2 below the line's top. Its 5 of padding on each side
        // is counted in firstRowWidth too.
        const QRectF tag(x, top + (formMetrics.height() - roleMetrics.height() - 3) / 2,
                         roleMetrics.horizontalAdvance(m_role) + 10, roleMetrics.height() + 3);
        QPainterPath tagShape;
        tagShape.addRoundedRect(tag, 5, 5);
        painter.fillPath(tagShape, colors.bg);
        painter.setPen(QPen(colors.border, 0.7));
        painter.drawPath(tagShape);
        painter.setFont(roleFont);
        painter.setPen(colors.fg);
        painter.drawText(tag, Qt::AlignCenter, m_role);
    }
    const QFont meaningFont = pixelFont(11, QFont::Normal);
    painter.setFont(meaningFont);
    painter.setPen(Palette::muted());
    // A meaning wider than the chip was offered wraps onto further lines.
    const qreal meaningTop = top + formMetrics.height() + 2;
    painter.drawText(QRectF(box.left() + 9, meaningTop, box.width() - 18, box.bottom() - meaningTop),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_meaning);
    painter.restore();
}

// In the parent's coordinates, since it starts from geometry(). Scaling by 3 % about the centre
// adds 1.5 % per side, slightly more on overshoot: a 120 wide chip needs under 2 and gets 4. The
// further 2 above and below covers the lift of 1.5.
QRect MorphemeChipCard::paintBounds() const
{
    // The largest the chip gets: the spring's overshoot on the 3 % scale and
    // the lift, and the strongest shadow below it.
    const int grow = int(std::ceil(std::max(width(), height()) * 0.02)) + 1;
    const int shadow = int(std::ceil(RoundedShadow::reach({radius, Palette::accent(), 7, QPointF(0, 2)})));
    return geometry().adjusted(-grow - shadow, -grow - shadow - 2, grow + shadow, grow + shadow + 2);
}

// The form plus the role tag, without the chip's side padding. A form 30 wide and a role 20 wide
// give 30 + 5 + 20 + 10 = 65; without a role it is 30.
int MorphemeChipCard::firstRowWidth() const
{
    const QFontMetrics form(pixelFont(14, QFont::Bold));
    const QFontMetrics role(pixelFont(10, QFont::DemiBold));
    int top = form.horizontalAdvance(m_form);
    if (!m_role.isEmpty())
        top += 5 + role.horizontalAdvance(m_role) + 10;
    return top;
}

// The size with the meaning on a single line. The 18 is 9 on each side, and the 10 is 5 above and
// below. A first row of 65 and a meaning of 90 make it 108 wide, while minimumSizeHint allows 83.
QSize MorphemeChipCard::sizeHint() const
{
    const QFontMetrics form(pixelFont(14, QFont::Bold));
    const QFontMetrics meaning(pixelFont(11, QFont::Normal));
    const int width = std::max(firstRowWidth(), meaning.horizontalAdvance(m_meaning)) + 18;
    return {width, form.height() + 2 + meaning.height() + 10};
}

QSize MorphemeChipCard::minimumSizeHint() const
{
    return {firstRowWidth() + 18, sizeHint().height()};
}

int MorphemeChipCard::heightForWidth(int width) const
{
    const QFontMetrics form(pixelFont(14, QFont::Bold));
    const QFontMetrics meaning(pixelFont(11, QFont::Normal));
    // The wrap width is kept at 1 or more for very narrow chips, and the tall rectangle leaves
    // room for many lines.
    const int lines = meaning.boundingRect(QRect(0, 0, std::max(1, width - 18), 10000),
                                           Qt::AlignLeft | Qt::TextWordWrap, m_meaning).height();
    // An empty meaning still takes one line, so the chip stays as high as sizeHint says.
    return form.height() + 2 + std::max(lines, meaning.height()) + 10;
}

// Left empty on purpose: painting here would be clipped to the chip, and the row already draws it.
void MorphemeChipCard::paintEvent(QPaintEvent *) {}

void MorphemeChipCard::nextCheckState()
{
    // A click never toggles the chip: its owner decides what is active.
}

void MorphemeChipCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    moveTrack(m_highlight, true);
}

// Falls back to m_lit instead of off, so a lit chip stays highlighted once the pointer has gone.
void MorphemeChipCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    moveTrack(m_highlight, m_lit);
}

// The row does the drawing, so the row has to be updated, over an area that includes the shadow
// around the chip.
void MorphemeChipCard::repaintArea()
{
    if (QWidget *row = parentWidget())
        row->update(paintBounds());
    else
        update();
}

ChipRow::ChipRow(QWidget *parent)
    : QWidget(parent)
{
    Palette::watch(this);
}

// Paints the chips in child order, so a later chip's shadow falls over an earlier neighbour where
// they overlap. Only direct children are taken, because pos() and paintBounds() are relative to a
// chip's immediate parent.
void ChipRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    for (auto *chip : findChildren<MorphemeChipCard *>(Qt::FindDirectChildrenOnly)) {
        // The test uses the enlarged bounds, so a chip is also redrawn when only its shadow lies
        // in the damaged region.
        if (chip->isHidden() || !event->region().intersects(chip->paintBounds()))
            continue;
        painter.save();
        painter.translate(chip->pos());
        chip->paintChip(painter);
        painter.restore();
    }
}
