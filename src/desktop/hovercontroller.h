#pragma once

#include "base/j.h"
#include "base/scheduler.h"
#include "desktop/platform/screentext.h"
#include "engine/corebridge.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppModel;
class HoverView;
class QWidget;

// What the hover lookup reads of the desktop. The application's reads the
// real pointer, the accessibility bus and the screen; tests script one.
// Every reply is delivered on the main thread, at most once, possibly after
// the call returned.
class HoverDesktop
{
public:
    virtual ~HoverDesktop() = default;

    virtual QPoint pointer() const = 0;
    virtual Qt::KeyboardModifiers modifiers() const = 0;
    // Whether one of this application's windows has the keyboard.
    virtual bool applicationActive() const = 0;
    virtual bool accessibilityAllowed() = 0;
    virtual bool captureAllowed() = 0;
    // The geometry of the screen holding `point`; empty when none does.
    virtual QRect screenAt(QPoint point) const = 0;
    // Its work area (without panels and docks); empty when no screen holds it.
    virtual QRect workAreaAt(QPoint point) const = 0;

    virtual void readAccessible(QPointF point, std::function<void(std::optional<ScreenWord>)> done) = 0;
    virtual void capture(QRectF rect, std::function<void(std::optional<QImage>)> done) = 0;
    virtual void recognize(QImage image, QRectF crop, QPointF pointer,
                           std::function<void(std::optional<Recognition>)> done) = 0;
    // Gets text recognition ready ahead of the first capture read.
    virtual void prepare() {}
};

// Mouse-hover lookup: when the pointer rests on an English word in another
// application for the configured delay, finds the word (accessibility bus
// first, then a capture read by text recognition), looks it up and shows
// the hover card beside the pointer. The card stays while the pointer is on
// it or on the word, and goes when the picture under it changes. Every
// failure is silent; a result for a position the pointer has left is never
// shown.
class HoverController final : public QObject
{
    Q_OBJECT
public:
    // Sends one engine request; the reply comes on the main thread.
    using EngineRequest = std::function<void(const QString &method, J::Object params, CoreBridge::Reply reply)>;
    // Requests through `model`'s bridge, 240 s each: the default of the
    // hover card and the quick-lookup bar.
    static EngineRequest modelEngine(AppModel &model);

    static constexpr std::chrono::milliseconds pollInterval{100};
    static constexpr std::chrono::milliseconds settleWait{180};
    static constexpr std::chrono::milliseconds graceTime{230};
    static constexpr std::chrono::milliseconds verifyInterval{800};
    // Text recognition is loaded this long after hover lookup is switched
    // on (clear of the application's start), not on the first capture read.
    static constexpr std::chrono::milliseconds prepareDelay{2000};
    static constexpr QSize cardSize{360, 238};

    // `engine` defaults to the model's bridge, `scheduler` to the model's.
    HoverController(AppModel &model, std::unique_ptr<HoverDesktop> desktop, EngineRequest engine = {},
                    Scheduler *scheduler = nullptr, QObject *parent = nullptr);
    ~HoverController() override;

    // Stops, then polls again when hover lookup is switched on.
    void configure();
    // Stops polling, drops any running lookup and hides the card.
    void stop();

    // One poll; the timer calls it every 0.1 s.
    void tick();

    bool polling() const { return m_pollId != 0; }
    // The card on screen, or null.
    QWidget *card() const;
    HoverView *cardView() const;
    QRectF wordBounds() const { return m_wordBounds; }
    quint64 generation() const { return m_generation; }
    bool attempted() const { return m_attempted; }

    // Where the card's top-left corner goes for a pointer at `pointer` in
    // `workArea` (a null work area uses 1000 × 750 at the origin).
    static QPoint cardPosition(QPoint pointer, QRect workArea);

signals:
    // A card is up (tests and the benchmark wait for it).
    void cardShown();

private:
    using Clock = std::chrono::milliseconds;

    bool stale(quint64 generation) const { return generation != m_generation; }
    bool modifiersAllowed() const;
    void schedulePoll();
    void hideCard();
    void startPipeline(QPoint pointer, quint64 generation);
    void captureRoad(QPoint pointer, quint64 generation);
    void pick(QPoint pointer, quint64 generation, const QList<ScreenWord> &words, QImage picture, QRectF rect);
    void lookupWord(QPoint pointer, quint64 generation, const QString &word, QRectF bounds,
                    std::optional<QImage> picture, QRectF rect);
    void show(const J &reply, QRectF bounds, QPoint pointer);
    void verifyImage();
    // The fingerprint of a capture of the read rectangle with the card's
    // frame blanked: the card stands inside that rectangle and must not
    // count as a change of the other program's picture.
    QByteArray fingerprintBesideCard(QImage picture) const;

    AppModel &m_model;
    std::unique_ptr<HoverDesktop> m_desktop;
    EngineRequest m_engine;
    Scheduler &m_scheduler;

    Scheduler::CallId m_pollId = 0;
    Scheduler::CallId m_waitId = 0;
    Scheduler::CallId m_prepareId = 0;
    bool m_prepared = false;
    QPoint m_lastPoint{-99999, -99999};
    Clock m_stoppedAt{0};
    bool m_attempted = false;
    quint64 m_generation = 0;
    QPointer<QWidget> m_card;
    QRect m_cardFrame;
    QRectF m_wordBounds;
    std::optional<QImage> m_picture;
    QRectF m_captureRect;
    std::optional<Clock> m_lastVerification;
    std::optional<Clock> m_outsideSince;
    bool m_verifying = false;
};
