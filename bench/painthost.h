#pragma once

// What the benchmarks of painted screens share: a clock, a window that notes
// the end of each of its paints, running the event loop until it is idle,
// and a line of percentiles.

#include "benchsupport.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <vector>

// Microseconds since the first call.
inline double nowMicros()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(clock.nsecsElapsed()) / 1000.0;
}

// A window that notes when it has finished painting.
class PaintHost final : public QWidget
{
public:
    std::vector<double> paintEnds;

    double firstPaintAfter(double time) const
    {
        for (const double end : paintEnds) {
            if (end > time)
                return end;
        }
        return -1;
    }

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::UpdateRequest)
            paintEnds.push_back(nowMicros());
        return handled;
    }
};

// Runs the event loop until it is about to wait with `ready` holding, or
// `limitMs` passes.
inline void runUntilIdle(const std::function<bool()> &ready = [] { return true; }, int limitMs = 10'000)
{
    QEventLoop loop;
    const QMetaObject::Connection watch = QObject::connect(QAbstractEventDispatcher::instance(),
                                                           &QAbstractEventDispatcher::aboutToBlock, &loop,
                                                           [&loop, &ready] {
                                                               if (ready())
                                                                   loop.quit();
                                                           });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [] {});
    loop.exec();
    QObject::disconnect(watch);
}

// One line: the name, then p50, p90, p99 and the largest sample.
inline void reportPercentiles(const char *name, const Samples &samples, int nameWidth = 40)
{
    std::printf("%-*s n=%zu  p50 %9.1f  p90 %9.1f  p99 %9.1f  max %9.1f  (us)\n", nameWidth, name, samples.size(),
                percentile(samples, 50), percentile(samples, 90), percentile(samples, 99), percentile(samples, 100));
}
