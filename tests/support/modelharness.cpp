/*
 * Drives an AppModel against a scripted engine and turns its asynchronous replies into waits that
 * a test can check. Each change of script goes into one table of behaviours, which is then written
 * out whole for the engine. The waits spin the Qt event loop for at most 20 seconds and give false
 * on timeout. create() has to come before whatever touches the model.
 */
#include "modelharness.h"

#include "engine/corebridge.h"

#include <QTest>

bool FakeAudioPlayer::play(const QByteArray &audio)
{
    played.append(audio);
    return accept;
}

// The returned callback holds a bare pointer to this object, so the outcome must stay alive and in
// place for as long as the model may call it.
AppModel::FailureDone FailureOutcome::callback()
{
    return [this](const std::optional<CoreFailure> &reported) {
        ++calls;
        failure = reported;
    };
}

bool FailureOutcome::wait()
{
    return QTest::qWaitFor([this] { return calls > 0; }, 20'000);
}

ModelHarness::ModelHarness(bool tourDone)
{
    m_methods.insert("initialize", J::Object{{"result", J::Object{{"wordCount", 3}, {"translationProvider", "测试词典"}}}});
    for (const char *method : {"contextSentences.list", "spelling.active", "mistakes.list"})
        m_methods.insert(method, J::Object{{"result", J::Array()}});
    m_methods.insert("mistakes.status", J::Object{{"result", J::Object{{"hasUnread", false}}}});
    engine.writeScript(m_methods);
    settings.set(QStringLiteral("onboardingCompleted"), tourDone);
}

ModelHarness::~ModelHarness()
{
    // The model goes first, while the settings, scheduler, engine setup and audio player it was
    // given still exist.
    m_model.reset();
}

void ModelHarness::script(const QString &method, const J &behaviour)
{
    m_methods.insert(method, behaviour);
    engine.writeScript(m_methods);
}

void ModelHarness::script(const J::Object &behaviours)
{
    for (auto it = behaviours.begin(); it != behaviours.end(); ++it)
        m_methods.insert(it.key(), it.value());
    engine.writeScript(m_methods);
}

void ModelHarness::scriptError(const QString &method, const QString &code, const QString &message)
{
    script(method, errorBehaviour(code, message));
}

J ModelHarness::errorBehaviour(const QString &code, const QString &message)
{
    return J::Object{{"error", J::Object{{"code", code}, {"message", message}}}};
}

AppModel &ModelHarness::create()
{
    // On a second call the earlier model is destroyed, so references from the first create() no
    // longer hold.
    m_model = std::make_unique<AppModel>(
        AppModel::Environment{settings, scheduler, engine.profile(), engine.resources(), &audio});
    return *m_model;
}

bool ModelHarness::initialize()
{
    bool finished = false;
    m_model->initialize([&finished] { finished = true; });
    // The callback alone is not enough: settle() adds a round trip, so requests sent while
    // initializing are answered as well.
    return QTest::qWaitFor([&] { return finished; }, 20'000) && settle();
}

AppModel &ModelHarness::ready()
{
    create();
    initialize();
    return *m_model;
}

AppModel &ModelHarness::readyAndLoaded()
{
    ready();
    // The mistake book's status is the last of the start-up loads.
    if (!waitForRequests(QStringLiteral("mistakes.status")) || !settle())
        qWarning("ModelHarness: the start-up loads did not finish");
    return *m_model;
}

bool ModelHarness::waitForRequests(const QString &method, int count) const
{
    // The count is a minimum, and requests received before this call count towards it.
    return QTest::qWaitFor([&] { return engine.received(method).size() >= count; }, 20'000);
}

bool ModelHarness::settle()
{
    return roundTrip(m_model->core());
}

bool ModelHarness::release(const QString &method)
{
    // Shared, as the reply may come after a wait that gave up.
    auto answered = std::make_shared<bool>(false);
    m_model->core().request(method, {}, 240,
                            [answered](const J &, const std::optional<CoreFailure> &) { *answered = true; });
    // The gated replies were written before this one, so they are applied first.
    return QTest::qWaitFor([&] { return *answered; }, 20'000);
}

bool ModelHarness::logIn(const QString &token)
{
    // Shared, as the reply may come after a wait that gave up.
    auto bound = std::make_shared<std::optional<std::optional<CoreFailure>>>();
    // The outer optional is empty until the reply comes; the inner one is the reply itself, empty
    // on success. So `**bound` is true only when binding failed.
    m_model->core().setAccount(token, [bound](const std::optional<CoreFailure> &failure) { *bound = failure; });
    if (!QTest::qWaitFor([&] { return bound->has_value(); }, 20'000) || **bound)
        return false;
    m_model->setLoggedIn(true);
    return true;
}
