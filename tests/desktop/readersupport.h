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

// A helper program that prints "name x y" lines, then "ready".
// With a span ("name x y left width"), where the word is drawn across.
inline bool startHelper(QProcess &process, const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &env, QMap<QString, QPointF> &points, QMap<QString, QPointF> *spans = nullptr)
{
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    for (;;) {
        if (!process.canReadLine() && !process.waitForReadyRead(20000))
            return false;
        while (process.canReadLine()) {
            const QStringList parts = QString::fromUtf8(process.readLine()).trimmed().split(QLatin1Char(' '));
            if (parts.value(0) == QLatin1String("ready"))
                return true;
            points.insert(parts.value(0), QPointF(parts.value(1).toDouble(), parts.value(2).toDouble()));
            if (spans && parts.size() == 5)
                spans->insert(parts.value(0), QPointF(parts.value(3).toDouble(), parts.value(4).toDouble()));
        }
    }
}

inline void stop(QProcess &process)
{
    process.closeWriteChannel();
    if (!process.waitForFinished(5000))
        process.kill();
}
