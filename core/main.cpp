// Quivera.Core: one JSON request a line on standard input, one reply a line
// on standard output, until standard input ends.

#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/protocolio.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// After input ends, how long running handlers get to notice their cancellation.
constexpr auto shutdownGrace = 2s;

} // namespace

int main(int argc, char *argv[])
{
    // A reply to an application that has gone must fail as a write error,
    // not kill the engine.
    std::signal(SIGPIPE, SIG_IGN);
    const int replyFd = takeOverOutput();
    if (replyFd < 0) {
        std::fputs("Quivera.Core: cannot set up standard output\n", stderr);
        return 1;
    }

    // Qt's event loops (network, timers) in worker threads need an application object.
    QCoreApplication application(argc, argv);

    // SQLite's memory statistics take one lock around every allocation of
    // every connection, which nothing here reads: off, the readers on
    // several threads (the handbook's families at start) run side by side.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

    EngineServices services(EnginePaths::fromEnvironment(), TranslationConfig::fromEnvironment());
    MethodTable table;
    registerEngineMethods(table, services);

    LineWriter writer(replyFd);
    Dispatcher dispatcher(table, [&writer](const QByteArray &line) { writer.writeLine(line); });
    readLines(
        0, Dispatcher::maxRequestBytes, [&dispatcher](QByteArrayView line) { dispatcher.handleLine(line); },
        [&dispatcher](QByteArrayView head) { dispatcher.handleOversizedLine(head); });

    if (!dispatcher.shutdown(shutdownGrace)) {
        // A handler ignores its cancellation; the replies are all written
        // and nothing else needs tearing down, so leave without waiting.
        std::fputs("Quivera.Core: leaving with work still running\n", stderr);
        std::_Exit(0);
    }
    return 0;
}
