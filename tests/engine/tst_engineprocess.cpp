// The child process layer on its own, with small shell children.

#include "bridgetestkit.h"
#include "engine/engineprocess.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Keeps a copy of the output as it stood when the exit was reported, so a chunk delivered
// afterwards makes the two differ.
struct Capture
{
    QByteArray output;
    std::optional<EngineProcess::Exit> exit;
    QByteArray outputAtExit;
};

// The callbacks hold references to the capture, which therefore has to stay in place while the
// process delivers events.
void attach(EngineProcess &process, Capture &capture)
{
    process.onOutput = [&capture](const QByteArray &chunk) { capture.output += chunk; };
    process.onExit = [&capture](EngineProcess::Exit exit) {
        capture.exit = exit;
        capture.outputAtExit = capture.output;
    };
}

// The last two launch fields stay empty here; a test that needs a working directory or environment
// sets them by name on the returned value.
EngineProcess::Launch shell(const QString &script)
{
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, {}, {}};
}

} // namespace

// Starts ordinary system programs so that pipes, signals and reaping are real. Output and exit
// come through callbacks while the event loop runs, so the tests wait with the QTRY macros,
// whereas the results of start() and write() are checked at once.
class TestEngineProcess : public QObject
{
    Q_OBJECT

private slots:
    void allOutputArrivesBeforeTheExit();
    void echoesInOrder();
    void burstBeyondThePipesNeitherBlocksNorReorders();
    void environmentAndDirectory();
    void writeFailsOnceTheChildClosedItsInput();
    void signalEndsTheChild_data();
    void signalEndsTheChild();
    void missingProgramFailsToStart();
    void destructionNeverWaitsAndLeavesNoZombie();
};

void TestEngineProcess::allOutputArrivesBeforeTheExit()
{
    EngineProcess process;
    Capture capture;
    attach(process, capture);
    // More than a pipe holds, written just before exiting, plus error output.
    QVERIFY(process.start(shell("head -c 3000000 /dev/zero | tr '\\0' x; echo noise >&2; exit 7")));
    QVERIFY(process.pid() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(capture.exit.has_value(), 20'000);
    QCOMPARE(capture.exit->code, 7);
    QCOMPARE(capture.exit->signal, 0);
    // Looks at the copy made in the exit callback: the exit must be held back until the last byte
    // has been handed over.
    QCOMPARE(capture.outputAtExit.size(), 3000000);
    // The count equals the size, so the text written to the error output has not been mixed in.
    QCOMPARE(capture.outputAtExit.count('x'), 3000000);
    QVERIFY(!process.isRunning());
    // After the exit a write is refused with false.
    QVERIFY(!process.write("late\n"));
}

void TestEngineProcess::echoesInOrder()
{
    EngineProcess process;
    Capture capture;
    attach(process, capture);
    QVERIFY(process.start({QStringLiteral("/bin/cat"), {}, {}, {}}));
    QByteArray expected;
    for (int i = 0; i < 500; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + '\n';
        // The event loop does not run between these writes, so the lines pile up in the pipes and
        // may come back in chunks that do not match them.
        QVERIFY(process.write(line));
        expected += line;
    }
    QTRY_COMPARE_WITH_TIMEOUT(capture.output.size(), expected.size(), 20'000);
    QCOMPARE(capture.output, expected);
    // cat sees the end of its input and exits with 0, with no signal needed.
    process.closeInput();
    QVERIFY(!process.write("after close\n"));
    QTRY_VERIFY_WITH_TIMEOUT(capture.exit.has_value(), 20'000);
    QCOMPARE(capture.exit->code, 0);
}

// Writing far more than the pipes hold before the event loop runs: the child
// blocks on its output, so the write must read that output aside rather than
// wait for ever, and hand it over later, in order, never from inside write().
void TestEngineProcess::burstBeyondThePipesNeitherBlocksNorReorders()
{
    EngineProcess process;
    Capture capture;
    bool insideWrite = false;
    bool deliveredInsideWrite = false;
    process.onOutput = [&](const QByteArray &chunk) {
        // Stays true once set, so a single delivery from inside write() is enough to fail the
        // test.
        deliveredInsideWrite |= insideWrite;
        capture.output += chunk;
    };
    QVERIFY(process.start({QStringLiteral("/bin/cat"), {}, {}, {}}));

    QByteArray expected;
    for (int i = 0; i < 2000; ++i) {
        // Each line has 1003 to 1006 bytes, so the 2000 lines come to about 2 MB. The number in
        // front makes a swapped or lost line visible.
        const QByteArray line = QByteArray::number(i) + ' ' + QByteArray(1000, char('a' + i % 26)) + '\n';
        insideWrite = true;
        QVERIFY(process.write(line));
        insideWrite = false;
        expected += line;
    }
    QTRY_COMPARE_WITH_TIMEOUT(capture.output.size(), expected.size(), 20'000);
    QCOMPARE(capture.output, expected);
    QVERIFY(!deliveredInsideWrite);
}

void TestEngineProcess::environmentAndDirectory()
{
    QTemporaryDir directory;
    EngineProcess process;
    Capture capture;
    attach(process, capture);
    // The shell prints the last word only if HOME is set and not empty, which shows whether the
    // given variables are added to the inherited environment or replace it.
    EngineProcess::Launch launch = shell("pwd; echo \"$QUIVERA_TEST_VALUE\"; echo \"${HOME:+inherited}\"");
    launch.workingDirectory = directory.path();
    launch.environment = {{"QUIVERA_TEST_VALUE", "值 with space"}};
    QVERIFY(process.start(launch));
    QTRY_VERIFY_WITH_TIMEOUT(capture.exit.has_value(), 20'000);
    const QList<QByteArray> lines = capture.output.split('\n');
    // The shell may print the directory with symbolic links resolved, so both paths are made
    // canonical.
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(lines.value(0))).canonicalFilePath(),
             QFileInfo(directory.path()).canonicalFilePath());
    QCOMPARE(QString::fromUtf8(lines.value(1)), QStringLiteral("值 with space"));
    if (qEnvironmentVariableIsSet("HOME"))
        QCOMPARE(lines.value(2), QByteArray("inherited"));
}

void TestEngineProcess::writeFailsOnceTheChildClosedItsInput()
{
    EngineProcess process;
    Capture capture;
    attach(process, capture);
    // The shell closes its input before it prints, so seeing the word means the pipe has no reader
    // left. The sleep then keeps the child alive.
    QVERIFY(process.start(shell("exec 0<&-; echo closed; exec sleep 30")));
    QTRY_COMPARE_WITH_TIMEOUT(capture.output, QByteArray("closed\n"), 20'000);
    // Without SIGPIPE handling this would end the test program.
    QVERIFY(!process.write("hello\n"));
    QVERIFY(!process.write(QByteArray(100000, 'x')));
    // The failed writes neither end the child nor mark it as ended; that takes the kill below.
    QVERIFY(process.isRunning());
    process.kill();
    QTRY_VERIFY_WITH_TIMEOUT(capture.exit.has_value(), 20'000);
    QCOMPARE(capture.exit->signal, SIGKILL);
}

// The expected signal is the one the child is reported to have died from, not an exit code.
void TestEngineProcess::signalEndsTheChild_data()
{
    QTest::addColumn<bool>("terminate");
    QTest::addColumn<int>("signal");
    QTest::newRow("terminate") << true << int(SIGTERM);
    QTest::newRow("kill") << false << int(SIGKILL);
}

void TestEngineProcess::signalEndsTheChild()
{
    QFETCH(bool, terminate);
    QFETCH(int, signal);
    EngineProcess process;
    Capture capture;
    attach(process, capture);
    QVERIFY(process.start({QStringLiteral("/bin/cat"), {}, {}, {}}));
    QVERIFY(process.isRunning());
    terminate ? process.terminate() : process.kill();
    QTRY_VERIFY_WITH_TIMEOUT(capture.exit.has_value(), 20'000);
    QCOMPARE(capture.exit->signal, signal);
    QVERIFY(!process.isRunning());
    process.kill(); // reaped: must not signal whatever has the pid now
}

void TestEngineProcess::missingProgramFailsToStart()
{
    EngineProcess process;
    QString error;
    // The failure is known when start() returns, together with a text for the caller, and no exit
    // callback has to be awaited.
    QVERIFY(!process.start({QStringLiteral("/nonexistent/Quivera.Core"), {}, {}, {}}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!process.isRunning());
    QCOMPARE(process.pid(), -1);
    QVERIFY(!process.write("x"));
}

void TestEngineProcess::destructionNeverWaitsAndLeavesNoZombie()
{
    // Declared outside the block because the pids are needed after both process objects are gone.
    qint64 endsOnEof = -1, ignoresEof = -1;
    {
        EngineProcess first, second;
        QVERIFY(first.start({QStringLiteral("/bin/cat"), {}, {}, {}}));
        // sleep does not read its input, so closing it has no effect. With exec it takes over the
        // shell's pid, so the signal sent below reaches sleep itself.
        QVERIFY(second.start(shell("exec sleep 30")));
        endsOnEof = first.pid();
        ignoresEof = second.pid();
    }
    // cat sees the end of its input and is reaped by the detached reader.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(endsOnEof), 20'000);
    // The other is still there, and is reaped the moment it ends.
    QVERIFY(!processGone(ignoresEof));
    ::kill(pid_t(ignoresEof), SIGKILL);
    // Nobody holds the process object any more, so the reaping has to be done by what its
    // destructor left running.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(ignoresEof), 20'000);
}

QTEST_GUILESS_MAIN(TestEngineProcess)
#include "tst_engineprocess.moc"
