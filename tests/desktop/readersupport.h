#pragma once

// Shared by the tests that read other programs' words through the reader.

#include "desktop/platform/accessiblereader.h"

#include <QMap>
#include <QPointF>
#include <QProcess>
#include <QtTest>

// One answer of `reader` for `point`; aborts when none comes.
inline std::optional<ScreenWord> readWordAt(AccessibleReader &reader, QPointF point)
{
    QObject context;
    bool done = false;
    std::optional<ScreenWord> word;
    reader.accessible(point, &context, [&](std::optional<ScreenWord> w) {
        word = std::move(w);
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        qFatal("the reader did not answer");
    return word;
}
