#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QTransform>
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

} // namespace CardMotion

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
    void holdMotionAt(std::optional<int> ms) { m_heldAt = ms; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Motion { none, turning, swipingOut, fadingIn };
    QRect cardRect() const;
    void placeFaces();
    QImage shot(CardFace *face);
    void begin(Motion motion, int durationMs);
    void tick();
    void finish();
    void onTurn(bool toBack);
    void onSwipe(int direction);
    void onSwipeEnd();

    FlashcardSession &m_session;
    CardFace *m_front;
    CardFace *m_spelling;
    CardFace *m_back;
    Motion m_motion = Motion::none;
    QElapsedTimer m_clock;
    int m_duration = 0;
    std::optional<int> m_heldAt;
    QTimer m_frames;
    bool m_toBack = false;
    int m_direction = 1;
    QImage m_shotFront;
    QImage m_shotBack;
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FlashcardRatingTone m_tone;
};

// The group's progress: a wash capsule with the accent-to-deep fill.
class ProgressCapsule final : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressCapsule(QWidget *parent = nullptr);
    // Animates to `value` unless motion is reduced.
    void setValue(double value);
    double value() const { return m_target; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_from = 0;
    double m_target = 0;
    double m_shown = 0;
    QElapsedTimer m_clock;
    QTimer m_frames;
};
