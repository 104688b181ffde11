/*
 * Moves a flash card: it computes the transforms and timings of a turn, a swipe and a fade, and
 * paints the card with them. A session signal makes CardStack grab pictures of the faces, hide the
 * live ones and start one clock; each tick repaints the area the card leaves and enters. When a
 * turn or fade ends, the live face returns, while a swiped card stays out until the session
 * reports the swipe's end. The rating buttons and the progress bar follow their targets through
 * SpringValue, which shares the spring formula with the card's fade.
 */
#include "study/cards/cardstack.h"

#include "study/cards/cardfaces.h"
#include "study/cards/flashcardsession.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QPainter>
#include <QEvent>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace CardMotion {

QTransform faceTurn(QSizeF size, double degrees, double perspective)
{
    const double radians = degrees * M_PI / 180.0;
    // The eye stands farther off the weaker the perspective.
    const double distance = std::max(size.width(), size.height()) / perspective;
    // The third argument feeds the divisor w = 1 + x·sin/distance, so for a positive angle the
    // right half shrinks and the left half grows. With x at most half the larger side and
    // perspective 0.55, w stays within 0.725 and 1.275, so no point crosses the eye. The near edge
    // can thus come out almost 1.38 times as tall as the face, which is why the widget needs room
    // above and below while turning.
    const QTransform projection(std::cos(radians), 0, std::sin(radians) / distance, 0, 1, 0, 0, 0, 1);
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    // QTransform products apply the left factor first: the centre goes to the origin, is projected
    // there and is moved back. Another order would turn the face about its corner.
    return QTransform::fromTranslate(-cx, -cy) * projection * QTransform::fromTranslate(cx, cy);
}

void drawSmooth(QPainter &painter, const QImage &image, const QTransform &transform)
{
    const QTransform world = painter.worldTransform();
    // The face's own transform comes first, then the painter's, so a translation the caller has
    // set still holds.
    const QTransform whole = transform * world;
    const QRectF bounds = whole.mapRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()));
    if (bounds.isEmpty())
        return;
    // Qt's raster engine splits a fill of 96 spans or more across its thread
    // pool and waits for the pool; on a busy machine that wait, not the
    // drawing, made frames late. Unantialiased, a band gives a span a row,
    // so bands of 64 device rows keep every fill on this thread.
    const qreal ratio = std::max<qreal>(1, painter.device() ? painter.device()->devicePixelRatio() : 1);
    // Bands are counted in logical pixels: at a ratio of 2 a band is 32 high, which is 64 device
    // rows; at 1.5 it is 42, which is 63. The floor keeps the band within 64 rows, and the lower
    // limit of 1 keeps the loop moving.
    const qreal band = std::max<qreal>(1, std::floor(64 / ratio));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (qreal top = std::floor(bounds.top()); top < bounds.bottom(); top += band) {
        // The clip is set with no world transform, so it is an upright strip in the same
        // coordinates as `bounds`. Set under `whole`, it would be turned and skewed with the card
        // and the bands would no longer tile it.
        painter.setWorldTransform(QTransform());
        painter.setClipRect(QRectF(bounds.left() - 1, top, bounds.width() + 2, band));
        painter.setWorldTransform(whole);
        painter.drawImage(QPointF(0, 0), image);
    }
    // Gives back the caller's transform, clip and render hints, all of which the loop has
    // replaced.
    painter.restore();
}

void drawTurned(QPainter &painter, const QImage &face, QSizeF size, double degrees)
{
    // Edge-on the face has no width to draw.
    if (std::abs(std::cos(degrees * M_PI / 180.0)) < 1e-3)
        return;
    drawSmooth(painter, face, faceTurn(size, degrees));
}

bool backShows(double angle)
{
    return !std::isnan(angle) && angle >= 90;
}

QTransform swipe(QSizeF size, double offset, double degrees)
{
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    QTransform turn;
    turn.rotate(degrees);
    // The offset is added after the rotation, so the card moves straight sideways however far it
    // is tilted.
    return QTransform::fromTranslate(-cx, -cy) * turn * QTransform::fromTranslate(cx + offset, cy);
}

namespace {

// The cubic Bézier timing through (x1, y1) and (x2, y2), solved for x.
double bezier(double t, double x1, double y1, double x2, double y2)
{
    // One coordinate of the curve at parameter s, with the end points fixed at 0 and 1; a and b
    // are that coordinate of the two control points.
    const auto at = [](double s, double a, double b) {
        return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
    // Finds the s whose x equals t by halving the interval 30 times, to about 1e-9. This relies on
    // x rising with s, which holds while x1 and x2 lie within 0…1. For easeInOut(0.5) the search
    // closes in on s = 0.5, where y is 3·0.125 + 0.125 = 0.5.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 30; ++i) {
        s = (lo + hi) / 2;
        if (at(s, x1, x2) < t)
            lo = s;
        else
            hi = s;
    }
    return at(s, y1, y2);
}

} // namespace

double easeInOut(double t)
{
    return bezier(std::clamp(t, 0.0, 1.0), 0.42, 0, 0.58, 1);
}

double easeIn(double t)
{
    return bezier(std::clamp(t, 0.0, 1.0), 0.42, 0, 1, 1);
}

// The step response of an underdamped spring that starts at 0 with no speed. `damping` must be
// below 1, since at 1 `damped` is 0 and divides, and `response` must be above 0. The result passes
// 1 before it settles: by about 2 % at damping 0.78 and 0.3 % at 0.88, so callers that need 0…1
// clamp it.
double spring(double t, double response, double damping)
{
    if (t <= 0)
        return 0;
    const double omega = 2 * M_PI / response;
    const double damped = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-damping * omega * t)
                   * (std::cos(damped * t) + damping * omega / damped * std::sin(damped * t));
}

double springSettle(double response, double damping)
{
    // The envelope of the oscillation, e^(−ζωt) / √(1 − ζ²), under 0.001.
    const double omega = 2 * M_PI / response;
    // The time at which that envelope has fallen to 0.001. For response 0.2 and damping 0.78 it is
    // 7.377 / 24.5, about 0.301 seconds. Like spring(), it needs a damping between 0 and 1, both
    // excluded.
    return std::log(1000 / std::sqrt(1 - damping * damping)) / (damping * omega);
}

} // namespace CardMotion

SpringValue::SpringValue(double response, double damping, double value, QObject *parent)
    : QObject(parent), m_response(response), m_damping(damping), m_from(value), m_to(value), m_value(value)
{
    m_clock.setStartValue(0.0);
    m_clock.setEndValue(1.0);
    // Rounded up to whole milliseconds, so the clock never stops before the spring has settled:
    // 0.301 seconds and a fraction becomes 302.
    m_clock.setDuration(int(std::ceil(CardMotion::springSettle(response, damping) * 1000)));
    connect(&m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant &progress) {
        step(progress.toDouble());
    });
    // The last step lands on the target itself instead of the 0.1 % the formula would still leave.
    connect(&m_clock, &QAbstractAnimation::finished, this, [this] { step(1); });
}

void SpringValue::setTarget(double target, bool animate)
{
    // Asking again for the current target leaves a running spring alone. A restart would begin
    // from zero speed, so repeated calls would keep holding the value back.
    if (target == m_to && (running() || m_value == target))
        return;
    // start() does nothing on a running animation, so the clock is stopped first. Stopped midway
    // it does not emit finished, so the value is not thrown to the old target before m_from is
    // read.
    m_clock.stop();
    m_from = m_value;
    m_to = target;
    // Also covers a target withdrawn before the first frame: at 0, sent to 1 and back to 0, there
    // is no distance left to run.
    if (!animate || m_from == m_to) {
        m_value = target;
        emit valueChanged(m_value);
        return;
    }
    m_clock.start();
}

void SpringValue::step(double progress)
{
    // The clock runs evenly from 0 to 1, so progress times its duration is the time passed, in
    // seconds for spring().
    const double t = progress * m_clock.duration() / 1000.0;
    m_value = progress >= 1 ? m_to : m_from + (m_to - m_from) * CardMotion::spring(t, m_response, m_damping);
    emit valueChanged(m_value);
}

namespace {

// Long enough for the fade's spring (0.24, 0.88), which springSettle() puts at about 332 ms; the
// live face then takes over from the picture without a visible step.
constexpr int fadeInMs = 360;

QColor faded(QColor colour, double alpha)
{
    // Scales the colour's own alpha instead of replacing it, so a translucent palette colour stays
    // in proportion.
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

} // namespace

CardStack::CardStack(FlashcardSession &session, QWidget *parent)
    : QWidget(parent),
      m_session(session),
      m_front(new CardFace(CardFace::Kind::front, session, this)),
      m_spelling(new CardFace(CardFace::Kind::spelling, session, this)),
      m_back(new CardFace(CardFace::Kind::back, session, this))
{
    // On Qt's animation timer, so the card's frames fall on the same ticks
    // as the rating row's and the progress bar's springs: one paint a frame.
    m_frames.setStartValue(0.0);
    m_frames.setEndValue(1.0);
    // The animated value itself is not used. It only changes from frame to frame so that tick() is
    // called; the time comes from currentTime().
    connect(&m_frames, &QVariantAnimation::valueChanged, this, &CardStack::tick);
    connect(&m_frames, &QAbstractAnimation::finished, this, &CardStack::framesDone);
    connect(&session, &FlashcardSession::turnStarted, this, &CardStack::onTurn);
    connect(&session, &FlashcardSession::swipeStarted, this, &CardStack::onSwipe);
    connect(&session, &FlashcardSession::swipeEnded, this, &CardStack::onSwipeEnd);
    Palette::watch(this);
    m_back->hide();
    m_spelling->hide();
}

int CardStack::frameInterval() const
{
    const QScreen *display = screen();
    const double rate = display && display->refreshRate() > 1 ? display->refreshRate() : 60.0;
    // 60 Hz gives 17 ms and 144 Hz gives 7 ms. A missing screen or a rate of 1 or less counts as
    // 60 Hz.
    return std::max(1, int(std::lround(1000.0 / rate)));
}

QRect CardStack::cardRect() const
{
    // Room below for the backing cards, moved 6 and 12 pixels down.
    if (!m_place.isValid())
        return rect().adjusted(0, 0, 0, -12);
    // Undoes the widget's reach upwards, so the card keeps its spot in the parent. With the place
    // at 100 and 40 pixels of reach, the widget stands at 60 and the card at 40 inside it; at rest
    // both offsets are gone.
    return QRect(QPoint(0, m_place.top() - y()), m_place.size()).adjusted(0, 0, 0, -12);
}

void CardStack::setPlace(const QRect &place, int above, int below)
{
    m_place = place;
    m_above = above;
    m_below = below;
    applyPlace();
}

void CardStack::applyPlace()
{
    if (!m_place.isValid())
        return;
    // At rest and fading in the widget is the layout's slot; turning and
    // swiping it reaches past it, where the near edge of the turning card
    // and the corners of the tilted one come out.
    const bool reaching = m_motion == Motion::turning || m_motion == Motion::swipingOut;
    setGeometry(reaching ? m_place.adjusted(0, -m_above, 0, m_below) : m_place);
    // A change of position alone sends no resize event, so the faces are placed here as well as in
    // resizeEvent().
    placeFaces();
}

int CardStack::motionAt() const
{
    return m_heldAt.value_or(m_frameAt);
}

// Has to follow the same angles and offsets as paintEvent(). If the two drift apart, nextFrame()
// repaints too little and leaves traces of the card behind. The 2 pixels around it take in the
// filtered edges.
QRect CardStack::frameBounds() const
{
    if (m_motion == Motion::none)
        return {};
    const QRect card = cardRect();
    const double t = std::min(1.0, double(motionAt()) / std::max(1, m_duration));
    QRectF bounds = card;
    if (m_motion == Motion::turning) {
        const double eased = CardMotion::easeInOut(t);
        const double angle = m_toBack ? 180 * eased : 180 * (1 - eased);
        const bool back = CardMotion::backShows(angle);
        bounds = CardMotion::faceTurn(card.size(), back ? angle - 180 : angle).mapRect(QRectF(QPointF(0, 0), card.size()));
        bounds.translate(card.topLeft());
    } else if (m_motion == Motion::swipingOut) {
        const double eased = CardMotion::easeIn(t);
        bounds = CardMotion::swipe(card.size(), FlashcardSession::swipeDistance * m_direction * eased,
                                   FlashcardSession::swipeTilt * m_direction * eased)
                     .mapRect(QRectF(QPointF(0, 0), card.size()));
        bounds.translate(card.topLeft());
    }
    return bounds.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void CardStack::nextFrame()
{
    // Only what the card covered and covers now is painted again; the
    // backing cards beneath stay as they are.
    const QRect before = frameBounds();
    // The order matters: `before` is taken at the old frame time and the second frameBounds() at
    // the new one.
    m_frameAt = m_frames.currentTime();
    update(before | frameBounds());
}

void CardStack::placeFaces()
{
    for (CardFace *face : {m_front, m_spelling, m_back})
        face->setGeometry(cardRect());
}

void CardStack::resizeEvent(QResizeEvent *)
{
    placeFaces();
}

void CardStack::hideEvent(QHideEvent *)
{
    // A hidden stack drops its motion, so it is at rest with the right live face when it is shown
    // again.
    if (m_motion != Motion::none)
        finish();
}

CardFace *CardStack::restingFace() const
{
    // A revealed answer comes before the spelling mode: both kinds of front share the one back.
    if (m_session.revealed())
        return m_back;
    return m_session.spellingMode() ? m_spelling : m_front;
}

void CardStack::refresh()
{
    // Only the face on show is brought up to date; the others are when a
    // motion grabs them or they come to rest.
    if (m_motion == Motion::none && m_session.currentWord())
        restingFace()->refresh();
    if (m_motion == Motion::none) {
        // At rest at most one face is visible, and none without a current word. During a motion
        // the faces stay as begin() left them, hidden, so a refresh cannot put a live face over
        // the moving picture.
        CardFace *resting = restingFace();
        for (CardFace *face : {m_front, m_spelling, m_back})
            face->setVisible(face == resting && m_session.currentWord().has_value());
    }
    update();
}

QImage CardStack::shot(CardFace *face)
{
    // Hidden faces may have old contents, so the face is sized and refreshed before it is
    // rendered.
    face->setGeometry(cardRect());
    face->refresh();
    // On a clear ground (the face's rounded corners and shadow stay see-
    // through), in the painter's own format, so no frame converts it again.
    const qreal ratio = devicePixelRatioF();
    // A card of 300 × 200 at ratio 2 becomes 600 × 400 device pixels. With the ratio set on the
    // image its logical size is still 300 × 200, which is what the transforms work in.
    QImage image(face->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    face->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void CardStack::begin(Motion motion, int durationMs)
{
    for (CardFace *face : {m_front, m_spelling, m_back})
        face->hide();
    // Set before applyPlace(), which reads the motion to decide whether the widget reaches past
    // its slot.
    m_motion = motion;
    m_duration = durationMs;
    m_frameAt = 0;
    applyPlace();
    // A motion may replace a running one, and start() only begins anew from the stopped state.
    m_frames.stop();
    m_frames.setDuration(durationMs);
    m_frames.start();
    update();
}

void CardStack::holdMotionAt(std::optional<int> ms)
{
    m_heldAt = ms;
    // While a time is held, framesDone() ignores the end of the clock. If the clock ran out
    // meanwhile, no further signal would come, so the motion is completed here.
    if (!ms && m_motion != Motion::none && m_frames.state() == QAbstractAnimation::Stopped)
        framesDone();
}

void CardStack::tick()
{
    // The whole widget is painted, since nextFrame() would compute both its rectangles from the
    // same held time and miss where the card stood before the hold moved.
    if (m_heldAt)
        update();
    else if (m_motion != Motion::none)
        nextFrame();
}

void CardStack::framesDone()
{
    if (m_heldAt || m_motion == Motion::none)
        return;
    // The motion stays swipingOut with its clock at the end, where the opacity has come down to 0.
    // Going to rest now would show the live face again; onSwipeEnd() leads on from here.
    if (m_motion == Motion::swipingOut) {
        // Stays out of sight until the rating's completion.
        m_frameAt = m_duration;
        update();
        return;
    }
    finish();
}

void CardStack::finish()
{
    m_frames.stop();
    // Cleared before the two calls below: applyPlace() shrinks the widget back to its slot and
    // refresh() shows a live face only when no motion is set.
    m_motion = Motion::none;
    m_shotFront = QImage();
    m_shotBack = QImage();
    applyPlace();
    refresh();
}

void CardStack::onTurn(bool toBack)
{
    if (m_session.reduceMotion() || !isVisible())
        return;
    // The faces as they stood before the turn: the front is the one the
    // user saw, the back is the answer.
    CardFace *front = m_session.spellingMode() ? m_spelling : m_front;
    // The same two pictures serve both directions; m_toBack only decides whether the angle runs
    // from 0 to 180 or from 180 to 0.
    m_shotFront = shot(front);
    m_shotBack = shot(m_back);
    m_toBack = toBack;
    begin(Motion::turning, int(FlashcardSession::turnDuration.count()));
}

void CardStack::onSwipe(int direction)
{
    if (m_session.reduceMotion() || !isVisible())
        return;
    // A swipe that interrupts another motion takes the back, whatever face that motion was
    // showing.
    CardFace *showing = m_motion == Motion::none ? restingFace() : m_back;
    m_shotFront = shot(showing);
    // Multiplies both the shift and the tilt, so its sign mirrors the whole movement.
    m_direction = direction;
    begin(Motion::swipingOut, int(FlashcardSession::swipeDuration.count()));
}

void CardStack::onSwipeEnd()
{
    // Without a next card there is nothing to fade in, but the swiped card may still be held out
    // of sight, and finish() has to end that state.
    if (m_session.reduceMotion() || !isVisible() || !m_session.currentWord()) {
        if (m_motion != Motion::none)
            finish();
        return;
    }
    m_shotFront = shot(restingFace());
    begin(Motion::fadingIn, fadeInMs);
}

const QImage &CardStack::backing()
{
    const qsizetype queued = m_session.practice().queue.size();
    const qreal ratio = devicePixelRatioF();
    const QRect card = cardRect();
    // Everything the picture depends on goes into the key; a new input to the drawing must be
    // added here or an old picture is reused. The queue counts up to 3 because longer ones look
    // alike: 3 and 10 share a picture.
    const QString key = QStringLiteral("%1x%2@%3 %4 %5 %6")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(ratio)
                            .arg(std::min<qsizetype>(queued, 3))
                            .arg(Palette::wash().name(QColor::HexArgb), Palette::border().name(QColor::HexArgb));
    if (key == m_backingKey)
        return m_backing;
    m_backingKey = key;
    // Drawn once into a picture in the painter's own format: each frame
    // then copies it instead of filling two antialiased paths again.
    m_backing = QImage(card.adjusted(0, 0, 0, 12).size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_backing.setDevicePixelRatio(ratio);
    m_backing.fill(Qt::transparent);
    QPainter painter(&m_backing);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF base = QRectF(QPointF(0, 0), card.size()).adjusted(2, 1, -2, -6);
    // Narrows the base on both sides and moves it down at the same height. For a card 300 wide the
    // base is 296, the nearer backing card 278 and the farther one 260.
    const auto backingCard = [&](double inset, double down, double fill, double outline) {
        QPainterPath path;
        path.addRoundedRect(base.adjusted(inset, down, -inset, down), CardFaces::cornerRadius, CardFaces::cornerRadius);
        painter.fillPath(path, faded(Palette::wash(), fill));
        painter.strokePath(path, QPen(faded(Palette::border(), outline), 1));
    };
    // The farther card is drawn first, so the nearer one overlaps it.
    if (queued >= 3)
        backingCard(18, 12, 0.55, 0.70);
    if (queued >= 2)
        backingCard(9, 6, 0.80, 0.85);
    return m_backing;
}

void CardStack::paintEvent(QPaintEvent *)
{
    if (!m_session.currentWord())
        return;
    QPainter painter(this);
    if (m_session.practice().queue.size() >= 2)
        painter.drawImage(cardRect().topLeft(), backing());

    // At rest the card itself is the live child widget, which is drawn above this one.
    if (m_motion == Motion::none)
        return;
    const double t = std::min(1.0, double(motionAt()) / std::max(1, m_duration));
    const QSizeF size = cardRect().size();
    painter.translate(cardRect().topLeft());
    if (m_motion == Motion::turning) {
        const double eased = CardMotion::easeInOut(t);
        const double angle = m_toBack ? 180 * eased : 180 * (1 - eased);
        // Turned to the back, an angle of 45 draws the front at 45 and 135 draws the back at −45,
        // ending at 0. Without taking off the 180 the back would appear mirrored.
        const bool back = CardMotion::backShows(angle);
        CardMotion::drawTurned(painter, back ? m_shotBack : m_shotFront, size, back ? angle - 180 : angle);
        return;
    }
    if (m_motion == Motion::swipingOut) {
        const double eased = CardMotion::easeIn(t);
        painter.setOpacity(1 - eased);
        CardMotion::drawSmooth(painter, m_shotFront,
                               CardMotion::swipe(size, FlashcardSession::swipeDistance * m_direction * eased,
                                                 FlashcardSession::swipeTilt * m_direction * eased));
        return;
    }
    // In place and upright: a plain copy at the spring's opacity.
    painter.setOpacity(std::clamp(CardMotion::spring(t * fadeInMs / 1000.0, 0.24, 0.88), 0.0, 1.0));
    // The opacity is clamped above because this spring passes 1 slightly on its way.
    painter.drawImage(QPointF(0, 0), m_shotFront);
}

// ---- Rating buttons ----

FlashcardRatingButton::FlashcardRatingButton(const QString &text, FlashcardRatingTone tone, QWidget *parent)
    : QAbstractButton(parent), m_tone(tone), m_press(0.2, 0.78, 0, this)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab but not focused by a click, so pressing a button leaves the keyboard focus
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    connect(&m_press, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, &FlashcardRatingButton::followPress);
    connect(this, &QAbstractButton::released, this, &FlashcardRatingButton::followPress);
}

// Reads the button's present state instead of the signal that called it, so a press, a release and
// a change of the enabled state can all share it.
void FlashcardRatingButton::followPress()
{
    // Reduced motion: the pressed look comes and goes at once.
    m_press.setTarget(isDown() && isEnabled() ? 1 : 0, !Palette::reduceMotion() && isVisible());
}

void FlashcardRatingButton::changeEvent(QEvent *event)
{
    // The base class goes first, since it lets go of a held button that becomes disabled. That
    // need not bring a released signal, so the press look is brought up to date here.
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        followPress();
}

void FlashcardRatingButton::setFade(double fade)
{
    fade = std::clamp(fade, 0.0, 1.0);
    if (fade == m_fade)
        return;
    m_fade = fade;
    update();
}

FlashcardRatingButton::Colours FlashcardRatingButton::colours(FlashcardRatingTone tone)
{
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); };
    switch (tone) {
    case FlashcardRatingTone::known:
        return {Qt::white, rgb(0.11, 0.67, 0.46), Qt::transparent};
    case FlashcardRatingTone::vague:
        return {rgb(0.71, 0.34, 0.04), rgb(1.00, 0.96, 0.89), rgb(0.95, 0.79, 0.49)};
    case FlashcardRatingTone::forgotten:
        break;
    }
    // The forgotten tone leaves the switch and returns here, so the function has a result on every
    // path.
    return {rgb(0.78, 0.16, 0.26), rgb(1.00, 0.94, 0.95), rgb(0.96, 0.68, 0.72)};
}

QSize FlashcardRatingButton::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 24, 35};
}

void FlashcardRatingButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colours tone = colours(m_tone);
    // Clamped for the fill, whose alpha goes down to 0.82 and no lower. The scale below takes the
    // raw value, so at a peak of about 1.02 the button shrinks to roughly 0.969 before it settles
    // on 0.97.
    const double pressed = isEnabled() ? std::clamp(m_press.value(), 0.0, 1.0) : 0.0;
    // The two factors multiply: a disabled button halfway through the fade is drawn at 0.21.
    painter.setOpacity((isEnabled() ? 1 : 0.42) * m_fade);
    // The spring may overshoot a little past the pressed scale, as it should.
    const double scale = Palette::reduceMotion() || !isEnabled() ? 1 : 1 - 0.03 * m_press.value();
    const QPointF centre = QRectF(rect()).center();
    // Moves the centre to the origin for the scaling and back, so the button shrinks evenly
    // towards its middle.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    // Half of the 0.9 outline, so the stroke stays inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.45, 0.45, -0.45, -0.45);
    paintRoundedPanel(painter, shape, 9, faded(tone.fill, 1 - 0.18 * pressed), tone.border, 0.9);
    painter.setPen(tone.text);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (showsKeyboardFocus(this))
        paintFocusRing(painter, shape, 9);
}

// ---- Group progress ----

ProgressCapsule::ProgressCapsule(QWidget *parent) : QWidget(parent), m_shown(0.36, 0.85, 0, this)
{
    setFixedHeight(6);
    connect(&m_shown, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
    Palette::watch(this);
    setAccessibleName(QStringLiteral("本组进度"));
}

void ProgressCapsule::setValue(double value)
{
    // A bar that is not on screen jumps to its value, so it does not start moving from an old one
    // when shown. value() gives the target, not the width painted at the moment.
    m_shown.setTarget(value, !Palette::reduceMotion() && isVisible());
}

void ProgressCapsule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = rect();
    const qreal radius = bar.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::wash());
    painter.drawRoundedRect(bar, radius, radius);
    // Limited here, not in setValue(): near a full bar the spring goes slightly past 1, and the
    // fill must not run over the end.
    const qreal width = std::max(0.0, std::min(1.0, m_shown.value())) * bar.width();
    if (width <= 0)
        return;
    // The gradient spans the whole bar and not just the filled part, so a half-full bar ends in
    // the middle colour and reaches the deep one only when full.
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, Palette::accent());
    gradient.setColorAt(1, Palette::deep());
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(bar.left(), bar.top(), width, bar.height()), radius, radius);
}
