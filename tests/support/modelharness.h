#pragma once

// Shared by the AppModel tests: builds an AppModel against the fake engine
// (tests/support/fakeengine.cpp) with a ManualScheduler, an in-memory
// settings store, a temporary profile folder and a fake audio player, and
// lets a test script the engine's replies and read what it was sent.
//
//   ModelHarness h;
//   h.script("dictionary.lookup", J::Object{{"result", J::Object{{"word", "$params.word"}}}});
//   AppModel &model = h.create();
//   QVERIFY(h.initialize());
//
// Scripts are read when the engine starts (the first request), so script
// first. Behaviours are those of the fake engine ("result", "error",
// "delayMs", "silent", "hold", …).

#include "bridgetestkit.h"
#include "model/appmodel.h"
#include "model/audioplayer.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"

#include <memory>

// Records what the model asked it to play; play() succeeds unless told not to.
class FakeAudioPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    bool play(const QByteArray &audio) override;
    void stop() override { ++stops; }

    bool accept = true;
    QList<QByteArray> played;
    int stops = 0;
};

// What an AppModel::FailureDone callback heard: how often it was called and
// the last failure it was given.
struct FailureOutcome
{
    int calls = 0;
    std::optional<CoreFailure> failure;

    AppModel::FailureDone callback();
    // Waits until the callback has been called at least once.
    bool wait();
    QString message() const { return failure ? failure->message : QString(); }
};

class ModelHarness
{
public:
    // With the engine's start-up methods answered: "initialize" (word count
    // 3, provider "测试词典"), and empty lists for the saved sentences, the
    // spelling mistakes and the mistake book. The guided tour counts as done
    // unless `tourDone` is false.
    explicit ModelHarness(bool tourDone = true);
    ~ModelHarness();

    // Sets (or replaces) the behaviour of one method.
    void script(const QString &method, const J &behaviour);
    // The same for every member of `behaviours`, keyed by method.
    void script(const J::Object &behaviours);
    void scriptResult(const QString &method, const J &result) { script(method, J::Object{{"result", result}}); }
    void scriptError(const QString &method, const QString &code, const QString &message);
    // The behaviour of a method that fails with `code` and `message`.
    static J errorBehaviour(const QString &code, const QString &message);

    AppModel &create();
    AppModel &model() { return *m_model; }
    // Runs initialize() and waits until its reply has been applied.
    bool initialize();
    // create() and initialize() in one.
    AppModel &ready();
    // ready(), then waits until start-up has loaded the saved sentences and
    // the mistake book, so that a test counts only the reloads it causes.
    AppModel &readyAndLoaded();

    // Requests the engine received for `method` (all when empty), decoded.
    QList<J> received(const QString &method = {}) const { return engine.received(method); }
    // Waits until the engine has received `count` requests for `method`.
    bool waitForRequests(const QString &method, int count = 1) const;
    // Waits until every request sent so far has been answered and applied.
    bool settle();
    // Sends a request of `method` (answered by echo unless scripted), which
    // lets out the replies scripted with {"until": method}, and waits until
    // they have been applied.
    bool release(const QString &method);
    // Binds the engine to an account with `token` and marks the model logged
    // in, as signing in does; false when the binding fails or never answers.
    bool logIn(const QString &token = QStringLiteral("token"));

    QString profile() const { return engine.profile(); }

    FakeEngineSetup engine;
    MemorySettingsStore settings;
    ManualScheduler scheduler;
    FakeAudioPlayer audio;

private:
    J::Object m_methods;
    std::unique_ptr<AppModel> m_model;
};
