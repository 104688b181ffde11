#pragma once

// Shared by the desktop lookup tests: a scripted desktop for the hover
// controller and an in-process engine whose replies a test writes or holds.

#include "desktop/hovercontroller.h"
#include "desktop/platform/clickwatch.h"

#include <QImage>
#include <QList>

#include <deque>
#include <utility>
#include <vector>
#include <functional>
#include <optional>

// Answers at once from its fields; every call is recorded.
class ScriptedHoverDesktop final : public HoverDesktop
{
public:
    QPoint point{500, 300};
    Qt::KeyboardModifiers held = Qt::NoModifier;
    bool active = false;
    bool accessibility = true;
    bool screen = true;
    QRect screenRect{0, 0, 1600, 1000};
    QRect workArea{0, 0, 1600, 1000};
    // What the accessibility bus reports at any point.
    std::optional<ScreenWord> accessibleWord;
    // Pictures handed out in turn; the last one repeats.
    QList<QImage> pictures{plain(Qt::white)};
    bool captureFails = false;
    std::optional<Recognition> recognition = Recognition{QString(), {}};

    int reads = 0;
    QList<QRectF> captures;
    int recognitions = 0;

    static QImage plain(QColor color)
    {
        QImage image(88, 18, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    QPoint pointer() const override { return point; }
    Qt::KeyboardModifiers modifiers() const override { return held; }
    bool applicationActive() const override { return active; }
    bool accessibilityAllowed() override { return accessibility; }
    bool captureAllowed() override { return screen; }
    QRect screenAt(QPoint p) const override { return screenRect.contains(p) ? screenRect : QRect(); }
    QRect workAreaAt(QPoint p) const override { return screenRect.contains(p) ? workArea : QRect(); }
    void readAccessible(QPointF, std::function<void(std::optional<ScreenWord>)> done) override
    {
        ++reads;
        done(accessibleWord);
    }
    void capture(QRectF rect, std::function<void(std::optional<QImage>)> done) override
    {
        captures.append(rect);
        if (captureFails)
            return done(std::nullopt);
        const QImage image = pictures.size() > 1 ? pictures.takeFirst() : pictures.first();
        done(image);
    }
    void recognize(QImage, QRectF, QPointF, std::function<void(std::optional<Recognition>)> done) override
    {
        ++recognitions;
        if (holdRecognition)
            return heldRecognitions.push_back(std::move(done));
        done(recognition);
    }
    void prepare() override { ++prepares; }
    int prepares = 0;
    // With holdRecognition set, recognitions wait until this answers them.
    void releaseRecognitions()
    {
        auto held = std::exchange(heldRecognitions, {});
        for (auto &done : held)
            done(recognition);
    }
    bool holdRecognition = false;
    std::vector<std::function<void(std::optional<Recognition>)>> heldRecognitions;
};

// An engine in the test's hands: `answer` gives the reply of a request (a
// failure when it returns nothing); with `hold` set, replies wait until
// release().
class ScriptedEngine
{
public:
    struct Call
    {
        QString method;
        J::Object params;
    };
    QList<Call> calls;
    std::function<std::optional<J>(const QString &method, const J::Object &params)> answer;
    bool hold = false;

    HoverController::EngineRequest request()
    {
        return [this](const QString &method, J::Object params, CoreBridge::Reply reply) {
            calls.append({method, params});
            if (hold) {
                m_held.push_back({method, params, std::move(reply)});
                return;
            }
            deliver(method, params, reply);
        };
    }

    QList<Call> callsOf(const QString &method) const
    {
        QList<Call> list;
        for (const Call &call : calls)
            if (call.method == method)
                list.append(call);
        return list;
    }

    // Answers the held requests, oldest first.
    void release()
    {
        // Requests made while answering wait for the next release.
        std::deque<Held> now = std::exchange(m_held, {});
        for (Held &held : now)
            deliver(held.method, held.params, held.reply);
    }
    std::size_t heldCount() const { return m_held.size(); }

private:
    struct Held
    {
        QString method;
        J::Object params;
        CoreBridge::Reply reply;
    };
    void deliver(const QString &method, const J::Object &params, const CoreBridge::Reply &reply)
    {
        const std::optional<J> result = answer ? answer(method, params) : std::optional<J>(J());
        if (result)
            reply(*result, std::nullopt);
        else
            reply(J(), CoreFailure{QStringLiteral("engine"), QStringLiteral("引擎出错。")});
    }
    std::deque<Held> m_held;
};

// A "dictionary.lookup" reply with an entry for `word`.
inline J entryReply(const QString &word, const QString &translation = QStringLiteral("n. 测试"))
{
    return J(J::Object{{QStringLiteral("word"), word},
                       {QStringLiteral("entry"), J::Object{{QStringLiteral("word"), word},
                                                           {QStringLiteral("phonetic"), QStringLiteral("tɛst")},
                                                           {QStringLiteral("translation"), translation}}}});
}

// A click watch the test clicks by hand; it counts its starts.
class FakeClickWatch final : public ClickWatch
{
public:
    bool on = false;
    int starts = 0;
    bool start() override
    {
        starts += on ? 0 : 1;
        on = true;
        return true;
    }
    void stop() override { on = false; }
    bool running() const override { return on; }
    void click() { emit pressed(); }
};
