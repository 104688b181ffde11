#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class CardFace;
class QPainter;
class FlashcardSession;

// The colour tone of a rating button.
enum class FlashcardRatingTone { known, vague, forgotten };

namespace CardMotion {

// The turn of one face about the vertical axis through the centre of
// `size`, by `degrees` (the back is turned by degrees − 180), seen with the
// given perspective: a projective transform of the face's own coordinates.
QTransform faceTurn(QSizeF size, double degrees, double perspective = 0.55);
// Draws `face` (a snapshot of `size`) turned by `degrees` through faceTurn().
void drawTurned(QPainter &painter, const QImage &face, QSizeF size, double degrees);
// Draws `image` through `transform` (on top of the painter's own), filtered
// smoothly, in bands of rows few enough that the raster engine does every
// fill on this thread instead of waiting for its thread pool.
void drawSmooth(QPainter &painter, const QImage &image, const QTransform &transform);
// Which face shows at an animated angle: the front below 90°, the back from
// 90° on; an angle that is not a number shows the front.
bool backShows(double angle);
// The card displaced by a swipe: moved `offset` pixels sideways and turned
// `degrees` in its plane about its centre.
QTransform swipe(QSizeF size, double offset, double degrees);
// An ease-in-out and an ease-in timing, 0…1 → 0…1.
double easeInOut(double t);
double easeIn(double t);
// A damped spring settling on 1 (response and damping fraction).
double spring(double t, double response, double damping);
// The time in seconds after which that spring stays within 0.1 % of 1.
double springSettle(double response, double damping);

} // namespace CardMotion

// A value that follows its target with a damped spring (response in
// seconds, damping fraction), stepped on every frame of Qt's animation
// timer; it ends exactly on the target.
class SpringValue final : public QObject
{
    Q_OBJECT
public:
    SpringValue(double response, double damping, double value, QObject *parent = nullptr);
    double value() const { return m_value; }
    double target() const { return m_to; }
    bool running() const { return m_clock.state() == QAbstractAnimation::Running; }
    // Springs from where it stands to `target`, or jumps there when
    // `animate` is false.
    void setTarget(double target, bool animate);

signals:
    void valueChanged(double value);

private:
    void step(double progress);

    double m_response;
    double m_damping;
    double m_from;
    double m_to;
    double m_value;
    QVariantAnimation m_clock;
};

// The card with its backing cards. At rest it shows the live face widget;
// during a turn or a swipe it paints snapshots of the faces, grabbed when
// the motion starts, with a projective transform, at the display's frame
// rate. Under reduced motion it only ever shows the live face.
class CardStack final : public QWidget
{
    Q_OBJECT
public:
    CardStack(FlashcardSession &session, QWidget *parent = nullptr);

    CardFace *front() const { return m_front; }
    CardFace *back() const { return m_back; }
    CardFace *spellingFront() const { return m_spelling; }
    // The face at rest for the session's state.
    CardFace *restingFace() const;
    void refresh();
    bool animating() const { return m_motion != Motion::none; }
    // The frame interval in milliseconds: the screen's refresh period.
    int frameInterval() const;
    // Pictures and benchmarks: draws every frame of a motion at `ms` into
    // it instead of the time passed (nullopt: the clock again).
    void holdMotionAt(std::optional<int> ms);
    // Where the host's layout puts the card, in the parent's coordinates.
    // In motion the widget reaches `above` and `below` pixels past it: the
    // near edge of a turning card comes out of its place. Without a place
    // the widget is the card's place.
    void setPlace(const QRect &place, int above, int below);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Motion { none, turning, swipingOut, fadingIn };
    QRect cardRect() const;
    void placeFaces();
    QImage shot(CardFace *face);
    // The backing cards, drawn once for the size, look and queue length.
    const QImage &backing();
    void applyPlace();
    void begin(Motion motion, int durationMs);
    void tick();
    void framesDone();
    void nextFrame();
    // The frame's time into the motion, and the part of the widget the
    // card covers in it.
    int motionAt() const;
    QRect frameBounds() const;
    void finish();
    void onTurn(bool toBack);
    void onSwipe(int direction);
    void onSwipeEnd();

    FlashcardSession &m_session;
    CardFace *m_front;
    CardFace *m_spelling;
    CardFace *m_back;
    Motion m_motion = Motion::none;
    int m_duration = 0;
    int m_frameAt = 0;
    QRect m_place;
    int m_above = 0;
    int m_below = 0;
    std::optional<int> m_heldAt;
    QVariantAnimation m_frames;
    bool m_toBack = false;
    int m_direction = 1;
    QImage m_shotFront;
    QImage m_shotBack;
    QImage m_backing;
    QString m_backingKey;
};

// One of the three rating buttons: a tone-coloured rounded button, full
// width, at least 35 pixels high; pressed it fills at 0.82 and shrinks to
// 0.97 (unless motion is reduced), disabled it fades to 0.42.
class FlashcardRatingButton final : public QAbstractButton
{
    Q_OBJECT
public:
    FlashcardRatingButton(const QString &text, FlashcardRatingTone tone, QWidget *parent = nullptr);
    FlashcardRatingTone tone() const { return m_tone; }

    struct Colours
    {
        QColor text;
        QColor fill;
        QColor border;
    };
    static Colours colours(FlashcardRatingTone tone);

    QSize sizeHint() const override;
    // How far the press look has gone: 0 at rest, 1 fully pressed.
    double pressed() const { return m_press.value(); }
    // The whole button's share of the rating area's fade, 0…1.
    void setFade(double fade);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followPress();

    FlashcardRatingTone m_tone;
    SpringValue m_press;
    double m_fade = 1;
};

// The group's progress: a wash capsule with the accent-to-deep fill.
class ProgressCapsule final : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressCapsule(QWidget *parent = nullptr);
    // Animates to `value` unless motion is reduced.
    void setValue(double value);
    double value() const { return m_shown.target(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SpringValue m_shown;
};
