// The flash card's motion as the user sees it: every frame of the 3-D turn
// and of the swipe that follows a rating (the snapshots painted through a
// projective transform), the fade-in of the next card, the grab of the face
// snapshots when a motion starts, the time from a rating's completion to the
// next card's first frame, and, with reduced motion, to the next card laid
// out and painted. Then the same motions run live on the event loop, with
// the rating row's spring, and the gaps between the card's frames are
// counted: a gap much longer than the frame interval is a stall. The
// baseline is a plain widget of the same size repainted in the same run (a
// fill, no children).
//
//   bench_cards [--count N]      (offscreen; QT_QPA_PLATFORM=xcb xvfb-run -a … for an X server)
//
// Goals: turn and swipe frames p99 ≤ 16 ms; the next card ready ≤ 16 ms.

#include "benchsupport.h"

#include "study/cards/cardstack.h"
#include "study/cards/ratingarea.h"
#include "study/cards/flashcardsession.h"
#include "study/cards/stubbornflashcardview.h"
#include "base/scheduler.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using namespace std::chrono_literals;

class PlainWidget final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::paper());
    }
};

// Answers at once, as a warm engine would within the frame: the entry with
// a phonetic, a two-line meaning and a note.
void answer(const QString &method, J::Object params, quint64, CoreBridge::Reply done, CancelToken)
{
    if (method == QLatin1String("dictionary.lookup")) {
        done(J::Object{{"entry", J::Object{{"phonetic", "ə'bændən"}, {"translation", "vt. 放弃, 抛弃\\nn. 放任, 狂热"}}},
                       {"notes", J::Array{J::Object{{"text", "a + band + on：把乐队丢下——放弃"}}}},
                       {"word", params.value(QStringLiteral("word"))}},
             std::nullopt);
        return;
    }
    done(J(), std::nullopt);
}

void report(const char *name, const Samples &samples)
{
    std::printf("%-40s n=%5zu  p50 %8.1f  p90 %8.1f  p99 %8.1f  max %9.1f  (us)\n", name, samples.size(),
                percentile(samples, 50), percentile(samples, 90), percentile(samples, 99), percentile(samples, 100));
}

// The machine is shared: besides the wall-clock time, the CPU time the
// main thread spent, which other programs' load does not inflate.
Samples cpuTimes;

double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double timed(const std::function<void()> &work, Samples *cpu = nullptr)
{
    QElapsedTimer timer;
    const double cpuStart = threadCpuMicros();
    timer.start();
    work();
    const double wall = elapsedMicros(timer);
    if (cpu)
        cpu->push_back(threadCpuMicros() - cpuStart);
    return wall;
}

// The start of every paint of a widget, on the monotonic clock.
class PaintClock final : public QObject
{
public:
    explicit PaintClock(QWidget *widget) { widget->installEventFilter(this); }
    std::vector<qint64> starts;
    std::vector<double> cpu; // the main thread's CPU time at each start
    std::vector<long> preempted; // how often the thread had been preempted
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && clock.isValid()) {
            starts.push_back(clock.nsecsElapsed());
            cpu.push_back(threadCpuMicros());
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            preempted.push_back(usage.ru_nivcsw);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useApplicationFont();
    const BenchArguments arguments = benchArguments(app.arguments(), QString(), 40);
    const int count = arguments.count;

    QStringList words;
    for (int i = 0; i < count * 2 + 2; ++i)
        words.append(QStringLiteral("abandon%1").arg(i));
    ManualScheduler scheduler;
    StubbornFlashcardView::Options options;
    options.title = QStringLiteral("顽固单词 · 卡片自测");
    StubbornFlashcardView view(answer, scheduler, words, options);
    view.resize(684, 560);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "bench_cards: the window was not shown\n");
    PlainWidget plain;
    plain.show();
    CardStack *stack = view.cardStack();
    FlashcardSession &session = view.session();
    plain.resize(stack->size());
    QTest::qWait(50);

    const int frame = stack->frameInterval();
    Samples turnFrames, swipeFrames, fadeFrames, plainFrames, grabs, ready, nextCard;
    Samples turnCpu, swipeCpu, fadeCpu, plainCpu, grabCpu, readyCpu, nextCardCpu;
    const auto frames = [&](int duration, Samples &into, Samples &cpu) {
        for (int at = 0; at <= duration; at += frame) {
            if (session.currentWord() && !stack->animating())
                std::fprintf(stderr, "bench_cards: the motion ended before its frames were drawn\n");
            stack->holdMotionAt(at);
            into.push_back(timed([&] { stack->repaint(); }, &cpu));
            plainFrames.push_back(timed([&] { plain.repaint(); }, &plainCpu));
        }
    };
    const auto settleMotion = [&](int ms) {
        stack->holdMotionAt(std::nullopt);
        QTest::qWait(ms);
    };

    for (int i = 0; i < count; ++i) {
        grabs.push_back(timed([&] { session.flip(); }, &grabCpu));
        frames(int(FlashcardSession::turnDuration.count()), turnFrames, turnCpu);
        scheduler.advance(FlashcardSession::turnCompletion);
        settleMotion(30);
        grabs.push_back(timed([&] { session.answer(FlashcardPractice::Answer::known); }, &grabCpu));
        frames(int(FlashcardSession::swipeDuration.count()), swipeFrames, swipeCpu);
        stack->holdMotionAt(0);
        nextCard.push_back(timed(
            [&] {
                scheduler.advance(FlashcardSession::swipeCompletion);
                stack->repaint();
            },
            &nextCardCpu));
        frames(360, fadeFrames, fadeCpu);
        settleMotion(30);
        if (session.practice().queue.isEmpty())
            session.nextGroup();
    }

    // Live: the turn, the rating row's spring, the swipe and the fade-in on
    // the event loop at the display's pace; the scheduler's completions
    // come when their time has passed.
    PaintClock paints(stack);
    Samples gaps;
    int stalls = 0;
    int busyStalls = 0; // the main thread was working most of the gap
    int preemptedStalls = 0; // another program had the processor meanwhile
    const auto live = [&](int ms) {
        paints.starts.clear();
        paints.cpu.clear();
        paints.preempted.clear();
        paints.clock.start();
        QTest::qWait(ms);
        for (std::size_t i = 1; i < paints.starts.size(); ++i) {
            const double gap = double(paints.starts[i] - paints.starts[i - 1]) / 1000.0;
            gaps.push_back(gap);
            if (gap > 1.5 * frame * 1000) {
                ++stalls;
                if (paints.cpu[i] - paints.cpu[i - 1] > gap / 2)
                    ++busyStalls;
                if (paints.preempted[i] > paints.preempted[i - 1])
                    ++preemptedStalls;
            }
        }
    };
    const int liveRounds = std::max(1, count / 4);
    for (int i = 0; i < liveRounds && session.currentWord(); ++i) {
        session.flip();
        live(int(FlashcardSession::turnCompletion.count()));
        scheduler.advance(FlashcardSession::turnCompletion);
        QTest::qWait(200); // the rating row settles
        session.answer(FlashcardPractice::Answer::known);
        live(int(FlashcardSession::swipeCompletion.count()));
        scheduler.advance(FlashcardSession::swipeCompletion);
        live(360);
        if (session.practice().queue.isEmpty())
            session.nextGroup();
    }

    // The next card with reduced motion: the rating applied, the faces
    // rebuilt for the new word and the screen painted.
    session.setReduceMotion(true);
    for (int i = 0; i < count && session.currentWord(); ++i) {
        session.flip();
        view.repaint();
        ready.push_back(timed(
            [&] {
                session.answer(FlashcardPractice::Answer::known);
                view.repaint();
            },
            &readyCpu));
        if (session.practice().queue.isEmpty())
            session.nextGroup();
    }

    std::printf("card %dx%d, frame interval %d ms, %d turns and swipes\n", stack->width(), stack->height(), frame, count);
    report("turn frame (perspective snapshot)", turnFrames);
    report("swipe frame (moved, tilted, fading)", swipeFrames);
    report("next card fade-in frame", fadeFrames);
    report("baseline: plain widget repaint", plainFrames);
    report("motion start (face snapshots)", grabs);
    report("rating done -> next card's first frame", nextCard);
    report("reduced motion: rating -> next card", ready);
    report("live: gap between card frames", gaps);
    std::printf("live: %d of %zu gaps over 1.5 frame intervals; in %d the main thread was busy most of the gap, in %d "
                "it was preempted\n",
                stalls, gaps.size(), busyStalls, preemptedStalls);
    std::printf("the same, main-thread CPU time:\n");
    report("  turn frame", turnCpu);
    report("  swipe frame", swipeCpu);
    report("  fade-in frame", fadeCpu);
    report("  baseline repaint", plainCpu);
    report("  motion start", grabCpu);
    report("  rating done -> next card's frame", nextCardCpu);
    report("  reduced motion: rating -> next", readyCpu);
    Samples all = turnFrames;
    all.insert(all.end(), swipeFrames.begin(), swipeFrames.end());
    std::printf("turn+swipe p99 / baseline p99: %.1fx; goals: frame p99 <= 16000 us, next card <= 16000 us\n",
                percentile(all, 99) / std::max(1.0, percentile(plainFrames, 99)));
    return 0;
}
