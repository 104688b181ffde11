#pragma once

// Test stand-ins for the desktop platform layer (src/desktop/platform):
// scripted answers, recorded calls, and answers held back until the test
// releases them, so controllers can be driven through every order of events.

#include "desktop/platform/accessiblereader.h"
#include "desktop/platform/copykeywatch.h"
#include "desktop/platform/hotkeyregistrar.h"
#include "desktop/platform/permissioncenter.h"
#include "desktop/platform/screencapture.h"
#include "desktop/platform/textrecognizer.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace fakeplatform {

// A pending answer: delivered by release(), unless its context has gone.
template<class Value>
struct Pending
{
    QPointer<QObject> context;
    std::function<void(Value)> done;
};

template<class Value>
void deliver(Pending<Value> pending, Value value)
{
    if (pending.context)
        pending.done(std::move(value));
}

} // namespace fakeplatform

// Answers `word` for every point (or what `answer` says), after the event
// loop turns; with `hold` set, answers wait in `pending` until releaseAll().
class FakeAccessibleReader final : public AccessibleReader
{
public:
    std::optional<ScreenWord> word;
    std::function<std::optional<ScreenWord>(QPointF)> answer;
    bool hold = false;
    QList<QPointF> asked;
    std::deque<std::pair<QPointF, fakeplatform::Pending<std::optional<ScreenWord>>>> pending;

    void accessible(QPointF point, QObject *context, Done done) override
    {
        asked.append(point);
        fakeplatform::Pending<std::optional<ScreenWord>> p{context, std::move(done)};
        if (hold) {
            pending.emplace_back(point, std::move(p));
            return;
        }
        const auto value = answer ? answer(point) : word;
        QTimer::singleShot(0, context, [p, value] { fakeplatform::deliver(p, value); });
    }
    void releaseAll()
    {
        while (!pending.empty()) {
            auto [point, p] = std::move(pending.front());
            pending.pop_front();
            fakeplatform::deliver(p, answer ? answer(point) : word);
        }
    }
};

// Returns `picture` (or a failure) for every rectangle; `images` lets a test
// hand out a different picture per call (front first, then `picture`).
class FakeScreenCapture final : public ScreenCapture
{
public:
    QImage picture = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }();
    std::deque<QImage> images;
    std::optional<CoreFailure> failure;
    QString unsupported;
    bool hold = false;
    QList<QRectF> asked;
    std::deque<fakeplatform::Pending<Result>> pending;

    void image(QRectF rect, QObject *context, Done done, qreal = 2) override
    {
        asked.append(rect);
        fakeplatform::Pending<Result> p{context, std::move(done)};
        if (hold) {
            pending.push_back(std::move(p));
            return;
        }
        const Result value = next();
        QTimer::singleShot(0, context, [p, value] { fakeplatform::deliver(p, value); });
    }
    QString unsupportedMessage() const override { return unsupported; }
    void releaseAll()
    {
        while (!pending.empty()) {
            auto p = std::move(pending.front());
            pending.pop_front();
            fakeplatform::deliver(p, next());
        }
    }

private:
    Result next()
    {
        if (failure)
            return *failure;
        if (!images.empty()) {
            QImage front = images.front();
            images.pop_front();
            return front;
        }
        return picture;
    }
};

// Answers `recognition` (or a failure); the word list is emptied when no
// pointer is given, as the real one does.
class FakeTextRecognizer final : public TextRecognizer
{
public:
    Recognition recognition;
    std::optional<CoreFailure> failure;
    bool hold = false;
    struct Call
    {
        QRectF crop;
        bool pointer = false;
        Languages languages = Languages::English;
        QSize imageSize;
    };
    QList<Call> calls;
    std::deque<std::pair<bool, fakeplatform::Pending<Result>>> pending;

    void recognize(QImage image, QRectF crop, std::optional<QPointF> pointer, Languages languages, QObject *context,
                   Done done) override
    {
        calls.append({crop, pointer.has_value(), languages, image.size()});
        fakeplatform::Pending<Result> p{context, std::move(done)};
        if (hold) {
            pending.emplace_back(pointer.has_value(), std::move(p));
            return;
        }
        const Result value = answer(pointer.has_value());
        QTimer::singleShot(0, context, [p, value] { fakeplatform::deliver(p, value); });
    }
    void releaseAll()
    {
        while (!pending.empty()) {
            auto [withPointer, p] = std::move(pending.front());
            pending.pop_front();
            fakeplatform::deliver(p, answer(withPointer));
        }
    }

private:
    Result answer(bool withPointer) const
    {
        if (failure)
            return *failure;
        Recognition value = recognition;
        if (!withPointer)
            value.words.clear();
        return value;
    }
};

// Registers whatever is not in `taken` (combinations as "keyCode-modifiers");
// press() emits pressed() for a registered id.
class FakeHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    using HotKeyRegistrar::HotKeyRegistrar;

    struct Key
    {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    QMap<quint32, Key> registered;
    QStringList taken;
    QString unsupported;
    int registerCalls = 0;

    Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) override
    {
        ++registerCalls;
        registered.remove(id);
        if (!unsupported.isEmpty())
            return Result::Unsupported;
        if (taken.contains(QStringLiteral("%1-%2").arg(keyCode).arg(modifiers)))
            return Result::Taken;
        registered.insert(id, {keyCode, modifiers});
        return Result::Registered;
    }
    void unregisterKey(quint32 id) override { registered.remove(id); }
    void unregisterAll() override { registered.clear(); }
    QString unsupportedMessage() const override { return unsupported; }

    bool press(quint32 id, quint32 time = 0)
    {
        if (!registered.contains(id))
            return false;
        emit pressed(id, time);
        return true;
    }
};

// start() succeeds unless `unsupported` is set; copy() emits a copy press
// while running.
class FakeCopyKeyWatch final : public CopyKeyWatch
{
public:
    using CopyKeyWatch::CopyKeyWatch;

    QString unsupported;
    bool active = false;
    int starts = 0;

    bool start() override
    {
        if (!unsupported.isEmpty())
            return false;
        if (!active)
            ++starts;
        active = true;
        return true;
    }
    void stop() override { active = false; }
    bool running() const override { return active; }
    QString unsupportedMessage() const override { return unsupported; }

    bool copy(qint64 milliseconds)
    {
        if (!active)
            return false;
        emit copyPressed(milliseconds);
        return true;
    }
};

// Answers the fields of `state` and counts probes. The object is owned by
// the PermissionCenter it is given to; keep a plain pointer to steer it.
class FakePermissionProbe final : public PermissionProbe
{
public:
    PermissionCenter::Snapshot state;
    int probes = 0;
    int enables = 0;

    bool accessibility() override
    {
        ++probes;
        return state.accessibility;
    }
    bool screen() override { return state.screen; }
    bool keyWatch() override { return state.keyWatch; }
    bool enableAccessibility() override
    {
        ++enables;
        state.accessibility = true;
        return true;
    }
};
