/*
 * Polls the pointer and turns a rest on a word into a card. tick() grants one attempt per resting
 * position; startPipeline() asks accessibility first and turns to captureRoad() when no word comes
 * back, where pick() chooses among the recognized words before lookupWord() reaches show(). Each
 * asynchronous step of a lookup carries the generation it began with and gives up once
 * m_generation has moved on, so raising that number is how a running lookup is dropped. The
 * picture stored by lookupWord() is compared again by verifyImage() while the pointer stays on the
 * card or the word.
 */
#include "desktop/hovercontroller.h"

#include "base/preferences.h"
#include "desktop/hoverbookmark.h"
#include "desktop/hoverview.h"
#include "model/appmodel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

// With QUIVERA_TRACE_HOVER set, each lookup writes its steps to standard
// error as "quivera-trace hover-STEP MICROSECONDS" on the monotonic clock,
// which every process of the machine shares: the hover benchmark times the
// shipped application with them. Without the variable nothing is written.
bool tracing()
{
    // Read once per process: setting the variable after the first call has no effect.
    static const bool on = qEnvironmentVariableIsSet("QUIVERA_TRACE_HOVER");
    return on;
}

void trace(const char *step)
{
    if (!tracing())
        return;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::fprintf(stderr, "quivera-trace hover-%s %lld\n", step, static_cast<long long>(now.count()));
    std::fflush(stderr);
}

// Traces the card's first paint once it has been drawn and handed over.
class FirstPaint final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter sees the event before the widget paints, hence the zero timer, which fires once
        // control is back in the event loop. Removing the filter first keeps later paints out of
        // the trace, and returning false lets this one go on.
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                trace("painted");
                deleteLater();
            });
        }
        return false;
    }
};

// The area read around the pointer, in logical pixels.
constexpr int captureWidth = 440;
constexpr int captureHeight = 90;

J rectJson(const QRectF &r)
{
    return J(J::Object{{QStringLiteral("x"), r.x()},
                       {QStringLiteral("y"), r.y()},
                       {QStringLiteral("width"), r.width()},
                       {QStringLiteral("height"), r.height()}});
}

double numberOr0(const J &value, const char *name)
{
    // Anything but a number reads as 0, so a reply with unusable bounds yields an empty rectangle.
    const J &member = value[name];
    return member.isNumber() ? member.doubleValue() : 0;
}

// The recognition of a capture, awaited together with the picture that
// confirms it.
struct Reading
{
    QImage picture;
    std::optional<Recognition> result;
    // recognized and settled may turn true in either order, and the reply that comes second runs
    // finish(). recognized is set for an empty result too; finish() then does nothing.
    bool recognized = false;
    bool settled = false;
};

bool hasEntry(const J &reply)
{
    // An absent entry and a null one both count as "not found", though such a reply can still
    // carry suggestions.
    return reply.isObject() && reply.contains(u"entry") && !reply["entry"].isNull();
}

// The floating window around a card: never takes the focus, never shows in
// a task bar, stays above other windows.
class CardWindow final : public QWidget
{
public:
    CardWindow(HoverView *view, bool translucent) : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // hideCard() just closes the window and relies on this attribute to free it.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("取词卡片"));
        // The window becomes the view's owner, so both are deleted together. The view must have
        // its final size by now, since the window copies it below.
        view->setParent(this);
        view->move(0, 0);
        setFixedSize(view->size());
        if (translucent)
            setWindowOpacity(0.89);
        // Without a compositor the transparent corners would show black:
        // cut the window to the card's rounded shape.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QPainterPath path;
            // The radius has to match the 14 that HoverView::paintEvent() draws with, or the mask
            // would cut into the outline or leave corners standing.
            path.addRoundedRect(QRectF(rect()), 14, 14);
            setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
};

} // namespace

HoverController::EngineRequest HoverController::modelEngine(AppModel &model)
{
    constexpr quint64 engineTimeout = 240;
    // Held as a plain pointer, so the model must outlive each copy of the returned function.
    AppModel *owner = &model;
    return [owner](const QString &method, J::Object params, CoreBridge::Reply reply) {
        owner->core().request(method, std::move(params), engineTimeout, std::move(reply));
    };
}

// Polling does not begin here but with configure(). A scheduler passed in is kept by reference and
// not owned; it must outlive the controller, whose destructor still cancels calls on it.
HoverController::HoverController(AppModel &model, std::unique_ptr<HoverDesktop> desktop, EngineRequest engine,
                                 Scheduler *scheduler, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_desktop(std::move(desktop))
    , m_engine(std::move(engine))
    , m_scheduler(scheduler ? *scheduler : model.scheduler())
{
    if (!m_engine)
        m_engine = modelEngine(model);
    // Stands until the first tick: m_lastPoint starts at (-99999, -99999), so the first real
    // position counts as a move and sets the time again.
    m_stoppedAt = m_scheduler.elapsed();
}

HoverController::~HoverController()
{
    stop();
}

void HoverController::configure()
{
    stop();
    if (!m_model.preferences().hoverEnabled())
        return;
    schedulePoll();
    // Prepared once per controller. A stop() before the delay is over cancels the call and leaves
    // m_prepared false, so the next configure() waits the full delay again.
    if (!m_prepared) {
        QPointer<HoverController> self(this);
        m_prepareId = m_scheduler.after(prepareDelay, [self] {
            if (!self)
                return;
            self->m_prepareId = 0;
            self->m_prepared = true;
            self->m_desktop->prepare();
        });
    }
}

void HoverController::schedulePoll()
{
    QPointer<HoverController> self(this);
    m_pollId = m_scheduler.after(pollInterval, [self] {
        if (!self)
            return;
        self->m_pollId = 0;
        // The next poll is scheduled before tick() runs, so that a stop() made during tick() finds
        // an m_pollId to cancel. In the other order polling would start again after that stop.
        self->schedulePoll();
        self->tick();
    });
}

void HoverController::stop()
{
    if (m_pollId) {
        m_scheduler.cancel(m_pollId);
        m_pollId = 0;
    }
    // Accessibility, capture and engine requests already sent are not cancelled; the new
    // generation makes their replies stale instead.
    ++m_generation;
    if (m_waitId) {
        m_scheduler.cancel(m_waitId);
        m_waitId = 0;
    }
    if (m_prepareId) {
        m_scheduler.cancel(m_prepareId);
        m_prepareId = 0;
    }
    hideCard();
    // The same resting position may be tried again after configure(). m_lastPoint and m_stoppedAt
    // are kept, so rest already spent counts toward the delay.
    m_attempted = false;
    m_picture.reset();
    m_outsideSince.reset();
}

QWidget *HoverController::card() const
{
    // Visibility is tested too, because a window closed by other means lives on until its deferred
    // deletion.
    return m_card && m_card->isVisible() ? m_card.data() : nullptr;
}

HoverView *HoverController::cardView() const
{
    return m_card ? m_card->findChild<HoverView *>() : nullptr;
}

// Qt defers the deletion that follows close(), so this may run from a click handler inside the
// card, as the navigate function in show() does. m_card is cleared at once so that cardView() does
// not hand out a closing card.
void HoverController::hideCard()
{
    if (m_card)
        m_card->close(); // deletes itself
    m_card = nullptr;
}

bool HoverController::modifiersAllowed() const
{
    // A bit mask: 1 is Control, 2 is Alt, 4 is Shift. With 3 both Control and Alt must be held;
    // with 0 no key is needed. Further keys held do no harm.
    const int wanted = m_model.preferences().hoverModifiers();
    const Qt::KeyboardModifiers held = m_desktop->modifiers();
    if ((wanted & 1) && !(held & Qt::ControlModifier))
        return false;
    if ((wanted & 2) && !(held & Qt::AltModifier))
        return false;
    if ((wanted & 4) && !(held & Qt::ShiftModifier))
        return false;
    return true;
}

void HoverController::tick()
{
    const QPoint p = m_desktop->pointer();
    const Clock now = m_scheduler.elapsed();

    // While a card is up, the pointer inside it or within the grace time returns before the move
    // test below. Going from the word to the card therefore neither raises the generation nor
    // starts another lookup.
    if (card()) {
        // The margins narrow the gap between word and card. For a pointer at (100, 100) the card
        // usually starts at (108, 108) and its grown frame at (101, 101); the grace time covers
        // what gap remains.
        const bool inside = m_cardFrame.adjusted(-7, -7, 7, 7).contains(p)
            || m_wordBounds.adjusted(-3, -3, 3, 3).contains(QPointF(p));
        if (inside) {
            m_outsideSince.reset();
            verifyImage();
            return;
        }
        if (!m_outsideSince)
            m_outsideSince = now;
        // With a poll every 100 ms and 230 ms of grace, a pointer first seen outside at 0 is
        // tolerated at 100 and 200, and the card goes at about 300. Coming back inside clears the
        // count.
        if (now - *m_outsideSince < graceTime)
            return;
        hideCard();
        m_outsideSince.reset();
    }

    // Even a move of one pixel restarts the delay, ends the lookup under way and cancels a second
    // capture still being waited for.
    if (p != m_lastPoint) {
        m_lastPoint = p;
        m_stoppedAt = now;
        m_attempted = false;
        ++m_generation;
        if (m_waitId) {
            m_scheduler.cancel(m_waitId);
            m_waitId = 0;
        }
        hideCard();
        m_picture.reset();
    }

    const Preferences &preferences = m_model.preferences();
    // These conditions are tested afresh at each poll and do not use up the attempt: pressing the
    // wanted keys long after the pointer came to rest still starts a lookup at the next poll.
    if (!preferences.hoverEnabled() || m_attempted || !modifiersAllowed()
        || now - m_stoppedAt < Clock(preferences.hoverDelay()) || m_model.sheet() || m_model.tourIndex()
        || m_desktop->applicationActive())
        return;
    // Cleared by a move or by stop(), so a failed lookup or a dismissed card is not repeated while
    // the pointer stays at this point.
    m_attempted = true;
    trace("start");
    startPipeline(p, m_generation);
}

void HoverController::startPipeline(QPoint pointer, quint64 generation)
{
    if (!m_desktop->accessibilityAllowed())
        return captureRoad(pointer, generation);
    // A reply may arrive after the controller is gone, so self is tested before the generation,
    // which is read through it. The later steps follow the same order.
    QPointer<HoverController> self(this);
    m_desktop->readAccessible(pointer, [self, pointer, generation](std::optional<ScreenWord> word) {
        if (!self || self->stale(generation))
            return;
        trace("read");
        if (!word)
            return self->captureRoad(pointer, generation);
        // A word the bus reports is final: no second try by recognition.
        if (!ScreenText::englishWord(word->word))
            return;
        // No picture goes along, so verifyImage() does not watch a card found this way.
        self->lookupWord(pointer, generation, word->word, word->bounds, std::nullopt, QRectF());
    });
}

void HoverController::captureRoad(QPoint pointer, quint64 generation)
{
    if (!m_desktop->captureAllowed())
        return;
    // Centred on the pointer, then clipped to its screen. A pointer at (100, 30) on a large screen
    // at the origin gives x -120 and y -15, clipped to (0, 0) with 320 × 75. If no screen holds
    // the pointer the result is empty and the lookup ends.
    const QRectF rect = QRectF(pointer.x() - captureWidth / 2, pointer.y() - captureHeight / 2, captureWidth, captureHeight)
                            .intersected(QRectF(m_desktop->screenAt(pointer)));
    if (rect.isEmpty())
        return;
    QPointer<HoverController> self(this);
    m_desktop->capture(rect, [self, pointer, generation, rect](std::optional<QImage> first) {
        if (!self || self->stale(generation) || !first)
            return;
        trace("captured");
        // The first picture is read while the second is awaited, so that
        // recognition is off the way to the card; its words are used only
        // when the second picture shows the same.
        auto reading = std::make_shared<Reading>();
        // Kept for pick(), which passes it on as the picture a shown card is later verified
        // against.
        reading->picture = *first;
        const auto finish = [self, pointer, generation, rect, reading] {
            if (reading->result)
                self->pick(pointer, generation, reading->result->words, reading->picture, rect);
        };
        self->m_desktop->recognize(*first, rect, pointer, [self, generation, reading, finish](std::optional<Recognition> result) {
            if (!self || self->stale(generation))
                return;
            trace("recognized");
            reading->result = std::move(result);
            reading->recognized = true;
            if (reading->settled)
                finish();
        });
        const QByteArray f1 = ScreenText::fingerprint(*first);
        // The id is stored so that a pointer move or stop() can cancel the wait before the second
        // capture is made.
        self->m_waitId = self->m_scheduler.after(settleWait, [self, generation, rect, f1, reading, finish] {
            if (!self)
                return;
            self->m_waitId = 0;
            if (self->stale(generation))
                return;
            self->m_desktop->capture(rect, [self, generation, f1, reading, finish](std::optional<QImage> second) {
                if (!self || self->stale(generation) || !second)
                    return;
                // A picture still changing (scrolling, playing) is not read.
                if (!ScreenText::stable(f1, ScreenText::fingerprint(*second)))
                    return;
                trace("settled");
                reading->settled = true;
                if (reading->recognized)
                    finish();
            });
        });
    });
}

void HoverController::pick(QPoint pointer, quint64 generation, const QList<ScreenWord> &words, QImage picture,
                           QRectF rect)
{
    // The engine makes the choice, from the pointer and all candidates; a confidence of 0.5 is
    // sent as 50. An empty list is sent as well.
    J::Array candidates;
    candidates.reserve(words.size());
    for (const ScreenWord &word : words)
        candidates.append(J::Object{{QStringLiteral("word"), word.word},
                                    {QStringLiteral("confidence"), double(word.confidence) * 100},
                                    {QStringLiteral("method"), QStringLiteral("Vision")},
                                    {QStringLiteral("bounds"), rectJson(word.bounds)}});
    const J::Object params{{QStringLiteral("point"), J::Object{{QStringLiteral("x"), double(pointer.x())},
                                                               {QStringLiteral("y"), double(pointer.y())}}},
                           {QStringLiteral("candidates"), J(std::move(candidates))}};
    QPointer<HoverController> self(this);
    m_engine(QStringLiteral("hover.pick"), params,
             [self, pointer, generation, picture, rect](const J &reply, const std::optional<CoreFailure> &failure) {
                 if (!self || failure || reply.isNull() || self->stale(generation))
                     return;
                 const QString word = reply.isObject() ? reply["word"].text() : QString();
                 if (!ScreenText::englishWord(word))
                     return;
                 trace("picked");
                 // tick() later tests these bounds against the pointer, so they must be in the
                 // same coordinates as the point sent.
                 const J &b = reply["bounds"];
                 const QRectF bounds(numberOr0(b, "x"), numberOr0(b, "y"), numberOr0(b, "width"), numberOr0(b, "height"));
                 self->lookupWord(pointer, generation, word, bounds, picture, rect);
             });
}

void HoverController::lookupWord(QPoint pointer, quint64 generation, const QString &word, QRectF bounds,
                                 std::optional<QImage> picture, QRectF rect)
{
    QPointer<HoverController> self(this);
    m_engine(QStringLiteral("dictionary.lookup"), J::Object{{QStringLiteral("word"), word}},
             [self, pointer, generation, bounds, picture, rect](const J &reply, const std::optional<CoreFailure> &failure) {
                 if (!self || failure || self->stale(generation))
                     return;
                 trace("found");
                 const bool entry = hasEntry(reply);
                 // Without an entry the card can offer nothing but other spellings, so it appears
                 // just when the preference asks for that.
                 if (!entry && !self->m_model.preferences().hoverNearest())
                     return;
                 // Also assigned when empty, which drops the picture of an earlier card. show()
                 // leaves both members alone.
                 self->m_picture = picture;
                 self->m_captureRect = rect;
                 self->show(reply, bounds, pointer);
                 AppModel &model = self->m_model;
                 // Adds the word of the reply, which need not be the text read from the screen. It
                 // is skipped while the model is writing, and without a callback a failure is not
                 // reported here.
                 if (entry && model.preferences().hoverAutoAdd() && !model.writing()) {
                     if (const std::optional<HoverBookmarkTarget> target = HoverBookmarks::target(model))
                         HoverBookmarks::save(model, reply["word"].text(), *target);
                 }
             });
}

QPoint HoverController::cardPosition(QPoint pointer, QRect workArea)
{
    const QRect work = workArea.isEmpty() ? QRect(0, 0, 1000, 750) : workArea;
    // Computed by hand because QRect::right() and bottom() are one less than position plus size.
    const int right = work.x() + work.width();
    const int bottom = work.y() + work.height();
    int x = pointer.x() + 8;
    int y = pointer.y() + 8;
    // Too low a card flips above the pointer, while one too far right is just shifted. With the
    // 1000 × 750 default and a pointer at (900, 700), y goes from 708 to 700 - 8 - 238 = 454, and
    // x from 908 to 1000 - 360 - 6 = 634.
    if (y + cardSize.height() > bottom)
        y = pointer.y() - 8 - cardSize.height();
    // The lower limit first, so that on a work area too small for the card
    // the right and bottom limits win.
    x = std::min(std::max(x, work.x() + 6), right - cardSize.width() - 6);
    y = std::min(std::max(y, work.y() + 6), bottom - cardSize.height() - 6);
    return {x, y};
}

void HoverController::show(const J &reply, QRectF bounds, QPoint pointer)
{
    const Preferences &preferences = m_model.preferences();
    QPointer<HoverController> self(this);
    auto navigate = [self](const QString &word) {
        if (!self)
            return;
        self->hideCard();
        self->m_model.lookup(word, true, false, false, false);
    };
    auto *view = new HoverView(m_model, reply, HoverView::fontSizeFor(preferences.hoverFontSize()), cardSize.height(),
                               navigate);
    if (tracing())
        view->installEventFilter(new FirstPaint(view));
    auto *window = new CardWindow(view, preferences.hoverTranslucent());
    const QPoint origin = cardPosition(pointer, m_desktop->workAreaAt(pointer));
    window->move(origin);
    // Must come before m_card is replaced, or it would close the new window.
    hideCard();
    m_card = window;
    // Taken from cardSize and not from the window: HoverView::cardWidth must equal cardSize's
    // width for the pointer test in tick() to fit what is shown.
    m_cardFrame = QRect(origin, cardSize);
    m_wordBounds = bounds;
    window->show();
    emit cardShown();
}

void HoverController::verifyImage()
{
    const Clock now = m_scheduler.elapsed();
    // One capture at a time, and more than 800 ms apart: with polls at exact 100 ms steps, the one
    // at 800 is skipped and the one at 900 captures.
    if (!m_picture || m_verifying || (m_lastVerification && now - *m_lastVerification <= verifyInterval))
        return;
    // A card that can no longer be checked against the screen is taken down.
    if (!m_desktop->captureAllowed()) {
        hideCard();
        m_picture.reset();
        return;
    }
    m_verifying = true;
    m_lastVerification = now;
    const quint64 generation = m_generation;
    const QByteArray kept = fingerprintBesideCard(*m_picture);
    QPointer<HoverController> self(this);
    m_desktop->capture(m_captureRect, [self, generation, kept](std::optional<QImage> image) {
        if (!self)
            return;
        // Cleared before the stale test: a reply for a card already gone must still free the flag,
        // or no later card would be verified.
        self->m_verifying = false;
        // A failed capture proves no change, so the card stays.
        if (!image || self->stale(generation))
            return;
        if (!ScreenText::stable(kept, self->fingerprintBesideCard(*image))) {
            self->hideCard();
            self->m_picture.reset();
        }
    });
}

QByteArray HoverController::fingerprintBesideCard(QImage picture) const
{
    const QRectF covered = QRectF(m_cardFrame).intersected(m_captureRect);
    if (!covered.isEmpty() && !picture.isNull() && m_captureRect.width() > 0 && m_captureRect.height() > 0) {
        // Pictures may have more pixels than the logical rectangle. For a 440 × 90 rectangle at
        // (280, 255) captured as 880 × 180, both scales are 2; a card at (508, 308) covers 212 ×
        // 37 of it, which becomes 424 × 74 at (456, 106) in the picture.
        const double sx = picture.width() / m_captureRect.width();
        const double sy = picture.height() / m_captureRect.height();
        const QRectF inImage((covered.x() - m_captureRect.x()) * sx, (covered.y() - m_captureRect.y()) * sy,
                             covered.width() * sx, covered.height() * sy);
        // QPainter cannot draw on every image format, indexed ones for instance. The picture came
        // by value, so the caller's copy is not blanked.
        picture = picture.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&picture);
        // toAlignedRect() rounds outward, so pixels the card covers in part are blanked too.
        painter.fillRect(inImage.toAlignedRect(), Qt::black);
    }
    return ScreenText::fingerprint(picture);
}
