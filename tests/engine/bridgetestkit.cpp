/*
 * Gives bridge tests a throwaway engine folder and callbacks that remember what they were told.
 * The setup object writes a JSON script into the folder, and later reads back the log found there,
 * one JSON event per line. The recorders pair a callback with a shared outcome, which a test polls
 * while the event loop runs.
 */
#include "bridgetestkit.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <cerrno>

FakeEngineSetup::FakeEngineSetup()
{
    // Creates both directory levels first, since neither the link nor the script file would create
    // a missing parent.
    QDir(m_dir.path()).mkpath(QStringLiteral("resources/Core-x64"));
    installEngine();
    writeScript({});
}

QString FakeEngineSetup::enginePath() const
{
    return resources() + QStringLiteral("/Core-x64/Quivera.Core");
}

void FakeEngineSetup::writeScript(const J::Object &methods, J::Object options)
{
    options.insert(QStringLiteral("methods"), J(methods));
    QFile file(resources() + QStringLiteral("/fakeengine.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(J(options).encode().value_or("{}"));
}

void FakeEngineSetup::removeEngine()
{
    QFile::remove(enginePath());
}

void FakeEngineSetup::installEngine()
{
    // Does not replace an existing entry, so a second install has an effect only after
    // removeEngine().
    QFile::link(QStringLiteral(QUIVERA_FAKE_ENGINE), enginePath());
}

QList<J> FakeEngineSetup::events() const
{
    QList<J> result;
    QFile file(resources() + QStringLiteral("/fakeengine.log"));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Lines that do not decode are skipped, such as one still being written when the log is
        // read.
        if (auto event = J::decode(line))
            result.append(*event);
    }
    return result;
}

QList<J> FakeEngineSetup::events(const QString &kind) const
{
    QList<J> result;
    for (const J &event : events()) {
        if (event["event"].text() == kind)
            result.append(event);
    }
    return result;
}

QList<J> FakeEngineSetup::received(const QString &method) const
{
    QList<J> result;
    for (const J &event : events(QStringLiteral("recv"))) {
        // The event holds the request as raw text, so it needs a second decode.
        const J request = J::decode(event["line"].text().toUtf8()).value_or(J());
        if (method.isEmpty() || request["method"].text() == method)
            result.append(request);
    }
    return result;
}

J behaviourFromText(const char *json)
{
    return J::decode(QByteArray(json)).value_or(J());
}

std::pair<std::shared_ptr<Outcome>, CoreBridge::Reply> recorder()
{
    auto outcome = std::make_shared<Outcome>();
    // The callback holds its own reference, so a reply arriving after the test dropped the outcome
    // still has somewhere to write.
    return {outcome, [outcome](const J &result, const std::optional<CoreFailure> &failure) {
                ++outcome->calls;
                outcome->result = result;
                outcome->failure = failure;
            }};
}

std::pair<std::shared_ptr<Outcome>, CoreBridge::Done> doneRecorder()
{
    auto outcome = std::make_shared<Outcome>();
    return {outcome, [outcome](const std::optional<CoreFailure> &failure) {
                ++outcome->calls;
                outcome->failure = failure;
            }};
}

bool roundTrip(CoreBridge &bridge)
{
    auto [outcome, reply] = recorder();
    bridge.request(QStringLiteral("ping"), {}, 240, reply);
    return QTest::qWaitFor([&] { return outcome->done(); }, 20'000) && !outcome->failure;
}

// Failure alone is not enough: EPERM would mean the process exists but may not be signalled.
bool processGone(qint64 pid)
{
    // A zombie still answers kill(pid, 0); only a reaped child is gone.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
