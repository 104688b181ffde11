#pragma once

// What the benchmarks that drive the engine through a CoreBridge share.

#include "benchsupport.h"
#include "engine/corebridge.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <vector>

// Sends each request when the previous one is answered; `onReply` sees
// every result.
inline Samples sequential(CoreBridge &bridge, const QString &method, const std::vector<J::Object> &params, int *failures,
                          const std::function<void(std::size_t, const J &)> &onReply = {})
{
    Samples samples;
    QEventLoop loop;
    QElapsedTimer timer;
    std::size_t next = 0;
    std::function<void()> sendNext = [&] {
        if (next == params.size())
            return loop.quit();
        timer.start();
        const std::size_t index = next++;
        bridge.request(method, params[index], 240, [&, index](const J &result, const std::optional<CoreFailure> &failure) {
            samples.push_back(elapsedMicros(timer));
            *failures += failure ? 1 : 0;
            if (onReply && !failure)
                onReply(index, result);
            sendNext();
        });
    };
    QTimer::singleShot(0, &loop, sendNext);
    loop.exec();
    return samples;
}
