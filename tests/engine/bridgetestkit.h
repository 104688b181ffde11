#pragma once

#include "engine/corebridge.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A temporary resources folder whose Core-x64/Quivera.Core is the fake
// engine, with the script it follows and the log it keeps.
class FakeEngineSetup
{
public:
    FakeEngineSetup();

    bool isValid() const { return m_dir.isValid(); }
    CoreBridge::Paths paths() const { return {resources(), profile()}; }
    QString resources() const { return m_dir.filePath(QStringLiteral("resources")); }
    QString profile() const { return m_dir.filePath(QStringLiteral("profile/Quivera")); }
    QString root() const { return m_dir.path(); }

    // {"methods": methods} plus any top-level options.
    void writeScript(const J::Object &methods, J::Object options = {});
    void removeEngine();
    void installEngine();

    // Every event the fake logged, oldest first.
    QList<J> events() const;
    QList<J> events(const QString &kind) const;
    // The request lines it received, decoded; `method` filters.
    QList<J> received(const QString &method = {}) const;
    bool hasEvent(const QString &kind) const { return !events(kind).isEmpty(); }

private:
    QString enginePath() const;
    QTemporaryDir m_dir;
};

// One method's behaviour in the fake's script, written as JSON text.
J behaviourFromText(const char *json);

// What one reply callback saw.
struct Outcome
{
    int calls = 0;
    J result;
    std::optional<CoreFailure> failure;

    bool done() const { return calls > 0; }
    QString code() const { return failure ? failure->code : QString(); }
    QString message() const { return failure ? failure->message : QString(); }
};

// A reply callback that records into the returned outcome.
std::pair<std::shared_ptr<Outcome>, CoreBridge::Reply> recorder();
// The same for setAccount.
std::pair<std::shared_ptr<Outcome>, CoreBridge::Done> doneRecorder();

// Sends "ping" (the fake echoes by default) and waits for its reply, so all
// output the engine wrote before it has been processed.
bool roundTrip(CoreBridge &bridge);

bool processGone(qint64 pid);
