#include "study/cards/cardstack.h"

#include "study/cards/cardfaces.h"
#include "study/cards/flashcardsession.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace CardMotion {

QTransform faceTurn(QSizeF size, double degrees, double perspective)
{
    const double radians = degrees * M_PI / 180.0;
    // The eye stands farther off the weaker the perspective.
    const double distance = std::max(size.width(), size.height()) / perspective;
    const QTransform projection(std::cos(radians), 0, std::sin(radians) / distance, 0, 1, 0, 0, 0, 1);
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    return QTransform::fromTranslate(-cx, -cy) * projection * QTransform::fromTranslate(cx, cy);
}

void drawTurned(QPainter &painter, const QImage &face, QSizeF size, double degrees)
{
    // Rotation about the vertical axis keeps vertical lines vertical, so
    // narrow upright strips of the face, each placed where the projection
    // puts it, draw the projected face through the painter's fast scaled
    // copy rather than its per-pixel perspective path.
    const QTransform turn = faceTurn(size, degrees);
    const qreal ratio = face.devicePixelRatio();
    const int strips = std::max(1, int(size.width() / 4));
    const double middle = size.height() / 2;
    // Without antialiasing or smoothing the painter takes its fast scaled
    // copy; the face is in motion, where that cannot be told apart.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int i = 0; i < strips; ++i) {
        const double x0 = size.width() * i / strips;
        const double x1 = size.width() * (i + 1) / strips;
        const double xm = (x0 + x1) / 2;
        const double left = turn.map(QPointF(x0, middle)).x();
        const double right = turn.map(QPointF(x1, middle)).x();
        const double top = turn.map(QPointF(xm, 0)).y();
        const double bottom = turn.map(QPointF(xm, size.height())).y();
        if (right - left < 0.01)
            continue;
        painter.drawImage(QRectF(left, top, right - left + 0.5, bottom - top),
                          face, QRectF(x0 * ratio, 0, (x1 - x0) * ratio, size.height() * ratio));
    }
    painter.restore();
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
    return QTransform::fromTranslate(-cx, -cy) * turn * QTransform::fromTranslate(cx + offset, cy);
}

namespace {

// The cubic Bézier timing through (x1, y1) and (x2, y2), solved for x.
double bezier(double t, double x1, double y1, double x2, double y2)
{
    const auto at = [](double s, double a, double b) {
        return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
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

double spring(double t, double response, double damping)
{
    if (t <= 0)
        return 0;
    const double omega = 2 * M_PI / response;
    const double damped = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-damping * omega * t)
                   * (std::cos(damped * t) + damping * omega / damped * std::sin(damped * t));
}

} // namespace CardMotion

namespace {

constexpr int fadeInMs = 360;

QColor faded(QColor colour, double alpha)
{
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
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &CardStack::tick);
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
    return std::max(1, int(std::lround(1000.0 / rate)));
}

QRect CardStack::cardRect() const
{
    // Room below for the backing cards, moved 6 and 12 pixels down.
    return rect().adjusted(0, 0, 0, -12);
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
    if (m_motion != Motion::none)
        finish();
}

CardFace *CardStack::restingFace() const
{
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
        CardFace *resting = restingFace();
        for (CardFace *face : {m_front, m_spelling, m_back})
            face->setVisible(face == resting && m_session.currentWord().has_value());
    }
    update();
}

QImage CardStack::shot(CardFace *face)
{
    face->setGeometry(cardRect());
    face->refresh();
    // On a clear ground (the face's rounded corners and shadow stay see-
    // through), in the painter's own format, so no frame converts it again.
    const qreal ratio = devicePixelRatioF();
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
    m_motion = motion;
    m_duration = durationMs;
    m_clock.start();
    m_frames.start(frameInterval());
    update();
}

void CardStack::tick()
{
    if (m_heldAt) {
        update();
        return;
    }
    if (m_clock.elapsed() >= m_duration) {
        if (m_motion == Motion::swipingOut) {
            // Stays out of sight until the rating's completion.
            m_frames.stop();
            update();
            return;
        }
        finish();
        return;
    }
    update();
}

void CardStack::finish()
{
    m_frames.stop();
    m_motion = Motion::none;
    m_shotFront = QImage();
    m_shotBack = QImage();
    refresh();
}

void CardStack::onTurn(bool toBack)
{
    if (m_session.reduceMotion() || !isVisible())
        return;
    // The faces as they stood before the turn: the front is the one the
    // user saw, the back is the answer.
    CardFace *front = m_session.spellingMode() ? m_spelling : m_front;
    m_shotFront = shot(front);
    m_shotBack = shot(m_back);
    m_toBack = toBack;
    begin(Motion::turning, int(FlashcardSession::turnDuration.count()));
}

void CardStack::onSwipe(int direction)
{
    if (m_session.reduceMotion() || !isVisible())
        return;
    CardFace *showing = m_motion == Motion::none ? restingFace() : m_back;
    m_shotFront = shot(showing);
    m_direction = direction;
    begin(Motion::swipingOut, int(FlashcardSession::swipeDuration.count()));
}

void CardStack::onSwipeEnd()
{
    if (m_session.reduceMotion() || !isVisible() || !m_session.currentWord()) {
        if (m_motion != Motion::none)
            finish();
        return;
    }
    m_shotFront = shot(restingFace());
    begin(Motion::fadingIn, fadeInMs);
}

void CardStack::paintEvent(QPaintEvent *)
{
    if (!m_session.currentWord())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = QRectF(cardRect()).adjusted(2, 1, -2, -6);
    const qsizetype queued = m_session.practice().queue.size();
    const auto backing = [&](double inset, double down, double fill, double outline) {
        QPainterPath path;
        path.addRoundedRect(card.adjusted(inset, down, -inset, down), CardFaces::cornerRadius, CardFaces::cornerRadius);
        painter.fillPath(path, faded(Palette::wash(), fill));
        painter.strokePath(path, QPen(faded(Palette::border(), outline), 1));
    };
    if (queued >= 3)
        backing(18, 12, 0.55, 0.70);
    if (queued >= 2)
        backing(9, 6, 0.80, 0.85);

    if (m_motion == Motion::none)
        return;
    const double t = std::min(1.0, double(m_heldAt.value_or(int(m_clock.elapsed()))) / std::max(1, m_duration));
    const QSizeF size = cardRect().size();
    painter.translate(cardRect().topLeft());
    if (m_motion == Motion::turning) {
        const double eased = CardMotion::easeInOut(t);
        const double angle = m_toBack ? 180 * eased : 180 * (1 - eased);
        const bool back = CardMotion::backShows(angle);
        CardMotion::drawTurned(painter, back ? m_shotBack : m_shotFront, size, back ? angle - 180 : angle);
        return;
    }
    if (m_motion == Motion::swipingOut) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const double eased = CardMotion::easeIn(t);
        painter.setOpacity(1 - eased);
        painter.setTransform(CardMotion::swipe(size, FlashcardSession::swipeDistance * m_direction * eased,
                                               FlashcardSession::swipeTilt * m_direction * eased),
                             true);
        painter.drawImage(QPointF(0, 0), m_shotFront);
        return;
    }
    painter.setOpacity(std::clamp(CardMotion::spring(t * fadeInMs / 1000.0, 0.24, 0.88), 0.0, 1.0));
    painter.drawImage(QPointF(0, 0), m_shotFront);
}

// ---- Rating buttons ----

FlashcardRatingButton::FlashcardRatingButton(const QString &text, FlashcardRatingTone tone, QWidget *parent)
    : QAbstractButton(parent), m_tone(tone)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    setFont(font);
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
    const bool pressed = isDown() && isEnabled();
    painter.setOpacity(isEnabled() ? 1 : 0.42);
    const double scale = pressed && !Palette::reduceMotion() ? 0.97 : 1;
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QRectF shape = QRectF(rect()).adjusted(0.45, 0.45, -0.45, -0.45);
    paintRoundedPanel(painter, shape, 9, faded(tone.fill, pressed ? 0.82 : 1), tone.border, 0.9);
    painter.setPen(tone.text);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (showsKeyboardFocus(this))
        paintFocusRing(painter, shape, 9);
}

// ---- Group progress ----

ProgressCapsule::ProgressCapsule(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(6);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        const double t = m_clock.elapsed() / 1000.0;
        m_shown = m_from + (m_target - m_from) * CardMotion::spring(t, 0.36, 0.85);
        if (t > 0.6) {
            m_shown = m_target;
            m_frames.stop();
        }
        update();
    });
    Palette::watch(this);
    setAccessibleName(QStringLiteral("本组进度"));
}

void ProgressCapsule::setValue(double value)
{
    if (value == m_target)
        return;
    m_from = m_shown;
    m_target = value;
    if (Palette::reduceMotion() || !isVisible()) {
        m_shown = value;
        m_frames.stop();
        update();
        return;
    }
    m_clock.start();
    m_frames.start();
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
    const qreal width = std::max(0.0, std::min(1.0, m_shown)) * bar.width();
    if (width <= 0)
        return;
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, Palette::accent());
    gradient.setColorAt(1, Palette::deep());
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(bar.left(), bar.top(), width, bar.height()), radius, radius);
}
