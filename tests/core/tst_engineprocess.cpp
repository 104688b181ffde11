/*
 * Tests the built engine executable as a separate process, seen only through its standard streams,
 * exit status and environment. Every test but one hands its whole input to runEngine(), which
 * feeds the engine, waits for it to exit and turns the output into a Run: replies by id, or a
 * fault text. Tests check the fault before anything else, since the other fields mean little once
 * it is set. environmentWithResources() fixes the variables that would otherwise carry the
 * machine's settings into the replies. The remaining test drives QProcess itself, because it needs
 * a reply while its input line is still open.
 */
#include "core/dictionary/dictionary.h"
#include "core/translate/translationconfig.h"
#include "coretestsupport.h"
#include "dictionaryfixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace DictionaryFixture;

namespace {

// The outcome of one engine run. The defaults describe a failure, so a Run returned before the
// process status is read cannot pass for a normal exit with code 0.
struct Run
{
    QByteArray output;
    QByteArray errors;
    int exitCode = -1;
    bool crashed = true;
    // Each reply by id; filled only when standard output held nothing but
    // reply lines, each id once.
    QMap<QString, J> replies;
    // Why the run could not be completed or broke the line protocol; empty when neither happened.
    QString fault;
};

// Runs the engine on `input` until it exits by itself at the end of input.
Run runEngine(const QByteArray &input, const QProcessEnvironment &environment, const QString &workingDirectory = {})
{
    Run run;
    QProcess engine;
    engine.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        engine.setWorkingDirectory(workingDirectory);
    engine.start(QStringLiteral(QUIVERA_CORE_EXECUTABLE), {});
    if (!engine.waitForStarted(30000)) {
        run.fault = "engine did not start";
        return run;
    }
    // write() only queues the data, and the channel closes once the queue is sent.
    // waitForFinished() keeps sending while it collects the output, so megabytes of input do not
    // block against a full pipe.
    engine.write(input);
    engine.closeWriteChannel();
    if (!engine.waitForFinished(60000)) {
        // kill() does not wait for the process to end, hence the second wait before the QProcess
        // object is destroyed.
        engine.kill();
        engine.waitForFinished();
        run.fault = "engine did not exit at the end of its input";
        return run;
    }
    run.output = engine.readAllStandardOutput();
    run.errors = engine.readAllStandardError();
    run.exitCode = engine.exitCode();
    run.crashed = engine.exitStatus() != QProcess::NormalExit;

    if (!run.output.isEmpty() && !run.output.endsWith('\n'))
        run.fault = "standard output does not end with a line feed";
    // split() yields one piece more than there are line feeds: "a\nb\n" gives "a", "b" and an
    // empty piece. Dropping the last leaves just the finished lines; an unfinished one has already
    // set the fault above. Empty output gives one empty piece, so no lines remain.
    QByteArrayList lines = run.output.split('\n');
    lines.removeLast();
    for (const QByteArray &line : lines) {
        const auto reply = J::decode(line);
        // A reply needs a text id and exactly one of "result" and "error": the != works as an
        // exclusive or, so both together or neither is refused.
        const bool isReply = reply && reply->isObject() && (*reply)["id"].isString()
            && (reply->contains(u"result") != reply->contains(u"error"));
        if (!isReply) {
            run.fault = "not a reply line on standard output: " + QString::fromUtf8(line);
            return run;
        }
        // insert() would silently replace the earlier reply, so a repeated id must be caught
        // first.
        if (run.replies.contains(reply->idText())) {
            run.fault = "answered twice: " + reply->idText();
            return run;
        }
        run.replies.insert(reply->idText(), *reply);
    }
    return run;
}

// A null string removes QUIVERA_RESOURCES, while an empty but non-null one would set it to an
// empty value. Callers that want the variable unset must therefore pass QString().
QProcessEnvironment environmentWithResources(const QString &resources)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this, a label set on the machine would replace the default one that initialize()
    // expects.
    environment.remove("QUIVERA_TRANSLATION_PROVIDER");
    // The engine keeps study records in its profile: never the user's own.
    static const QTemporaryDir profile;
    environment.insert("QUIVERA_PROFILE", profile.path());
    if (resources.isNull())
        environment.remove("QUIVERA_RESOURCES");
    else
        environment.insert("QUIVERA_RESOURCES", resources);
    return environment;
}

} // namespace

class EngineProcessTest : public QObject
{
    Q_OBJECT

private slots:
    // Many requests in one write, with noise between them: every request is
    // answered exactly once, the noise only on standard error.
    void manyRequestsInOneWrite()
    {
        QTemporaryDir resources;
        QByteArray input;
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            const QString id = QStringLiteral("INIT-%1").arg(i);
            input += requestLine(id, "initialize") + '\n';
            expected << id;
            // True for i = 3, 13, 23 and 33, so the four noise lines go in four times.
            if (i % 10 == 3)
                input += "this is not JSON\n[1,2]\n\n{\"method\":\"initialize\"}\n";
        }
        input += R"({"id":"U","method":"no.such","params":{}})" "\n";
        // Two cases in one: params that are not an object, and a line ending with a carriage
        // return before the line feed.
        input += R"({"id":"P","method":"initialize","params":"x"})" "\r\n";
        // A cancel request gets no reply of its own, so "C" is missing from the expected ids.
        // INIT-1 must still be answered once.
        input += R"({"id":"C","method":"cancel","params":{"id":"INIT-1"}})" "\n";
        input += R"({"id":"A","method":"account.set","params":{"token":7}})" "\n";
        input += R"({"id":"LAST","method":"initialize","params":{}})"; // no final line feed
        expected << "U" << "P" << "A" << "LAST";

        const Run run = runEngine(input, environmentWithResources(resources.path()));
        QVERIFY2(run.fault.isEmpty(), qPrintable(run.fault));
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        QStringList answered = run.replies.keys();
        answered.sort();
        expected.sort();
        QCOMPARE(answered, expected);

        QCOMPARE(run.replies["INIT-7"]["result"]["warning"].text(), missingWarning);
        QCOMPARE(run.replies["U"]["error"], decodeOrNull(R"({"code":"unknown_method","message":"未知的方法“no.such”。"})"));
        QCOMPARE(run.replies["P"]["error"]["code"].text(), QString("invalid_params"));
        QCOMPARE(run.replies["A"]["error"], decodeOrNull(R"({"code":"invalid_params","message":"参数“token”不是文本。"})"));
        // Four rounds of three reported lines: the plain text, the array and the object without an
        // id. The blank line in each round is passed over without a message; otherwise the count
        // would be 16.
        QCOMPARE(run.errors.count("skipped an input line"), 12);
    }

    // Lines that cost too much or do not decode are answered under their id,
    // and the engine goes on serving.
    void hostileLinesAnswered()
    {
        QTemporaryDir resources;
        const QByteArray rest = ",\"method\":\"initialize\",\"params\":";
        QByteArray input;
        // 9 << 20 is 9,437,184 bytes of padding, which takes the line over the 8 MB limit.
        input += "{\"id\":\"BIG\"" + rest + "{\"pad\":\"" + QByteArray(9 << 20, 'x') + "\"}}\n";
        // Only about 4 MB, so the size limit does not explain the refusal: the line holds
        // 1,048,577 small arrays.
        input += "{\"id\":\"WIDE\"" + rest + "[" + QByteArray("[0],").repeated(1 << 20) + "[0]]}\n";
        // Opened 100,000 times and never closed. A decoder that recursed for each level could
        // exhaust its stack here.
        input += "{\"id\":\"DEEP\"" + rest + QByteArray(100'000, '[') + "}\n";
        input += "{\"id\":\"TRAIL\"" + rest + "{}} x\n";
        input += "{\"id\":\"AFTER\"" + rest + "{}}\n";

        const Run run = runEngine(input, environmentWithResources(resources.path()));
        QVERIFY2(run.fault.isEmpty(), qPrintable(run.fault));
        QVERIFY(!run.crashed);
        // QMap iterates in key order, so the ids are listed alphabetically and not in the order
        // sent.
        QCOMPARE(run.replies.keys(), (QStringList{"AFTER", "BIG", "DEEP", "TRAIL", "WIDE"}));
        for (const QString id : {"BIG", "WIDE", "DEEP", "TRAIL"})
            QCOMPARE(run.replies[id]["error"]["code"].text(), QStringLiteral("invalid_request"));
        QVERIFY(run.replies["AFTER"].contains(u"result"));
    }

    // The answer to an oversized line does not wait for the line to end.
    void oversizedLineAnsweredBeforeItEnds()
    {
        QProcess engine;
        engine.start(QStringLiteral(QUIVERA_CORE_EXECUTABLE), {});
        QVERIFY(engine.waitForStarted(30000));
        engine.write("{\"id\":\"BIG\",\"method\":\"initialize\",\"params\":{\"pad\":\"" + QByteArray(9 << 20, 'x'));
        QByteArray output;
        // waitForReadyRead() also sends the queued input. The state check ends the loop if the
        // engine exits without answering.
        while (!output.contains('\n') && engine.state() == QProcess::Running) {
            engine.waitForReadyRead(1000);
            output += engine.readAllStandardOutput();
        }
        const J reply = J::decode(output.left(output.indexOf('\n'))).value_or(J());
        QCOMPARE(reply.idText(), QStringLiteral("BIG"));
        QCOMPARE(reply["error"]["message"].text(), QStringLiteral("请求过大：超过 8 MB，请分批发送。"));
        // Ends the oversized line at last. Its tail must not produce a second reply, so the whole
        // output is two lines: BIG and NEXT.
        engine.write("\"}}\n" + requestLine("NEXT", "initialize") + '\n');
        engine.closeWriteChannel();
        QVERIFY(engine.waitForFinished(60000));
        output += engine.readAllStandardOutput();
        const QByteArrayList lines = output.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(J::decode(lines[1]).value_or(J()).idText(), QStringLiteral("NEXT"));
    }

    void exitsWhenInputEnds()
    {
        const Run run = runEngine({}, QProcessEnvironment::systemEnvironment());
        QVERIFY2(run.fault.isEmpty(), qPrintable(run.fault));
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QByteArray());
    }

    // Where "initialize" looks: QUIVERA_RESOURCES when absolute, never the
    // current directory.
    void initialize_data()
    {
        QTest::addColumn<QString>("dictionary");  // in the resources folder: ready, damaged or none
        QTest::addColumn<QString>("resources");   // "abs", "unset" or a relative path
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("fixtureCounted");

        QTest::newRow("ready") << "ready" << "abs" << QString() << true;
        QTest::newRow("missing") << "none" << "abs" << missingWarning << false;
        QTest::newRow("damaged") << "damaged" << "abs" << damagedWarning << false;
        // In this row and the next the engine falls back to a folder the test does not control, so
        // any warning is accepted. The word count alone shows whether the fixture was wrongly
        // used.
        QTest::newRow("current directory ignored") << "ready" << "unset" << "<any>" << false;
        QTest::newRow("relative variable ignored") << "ready" << "." << "<any>" << false;
    }

    void initialize()
    {
        QFETCH(QString, dictionary);
        QFETCH(QString, resources);
        QFETCH(QString, warning);
        QFETCH(bool, fixtureCounted);

        QTemporaryDir folder;
        const QString file = folder.filePath(Dictionary::fileName());
        if (dictionary == "ready")
            QVERIFY(writeDatabase(file, validMeta(4321)));
        else if (dictionary == "damaged")
            QVERIFY(writeBytes(file, "SQLite format 3\0 but truncated"));
        const QString variable = resources == "abs" ? folder.path() : resources == "unset" ? QString() : resources;
        QProcessEnvironment environment = environmentWithResources(variable);

        // The fixture's folder is also the working directory, so an engine that looked there, or
        // resolved ".", would find the good dictionary and report 4321.
        const Run run = runEngine(R"({"id":"I","method":"initialize","params":{}})" "\n", environment, folder.path());
        QVERIFY2(run.fault.isEmpty(), qPrintable(run.fault));
        QCOMPARE(run.replies.size(), 1);
        const J result = run.replies["I"]["result"];
        QCOMPARE(result["translationProvider"], J(TranslationConfig::defaultProviderLabel()));
        QVERIFY(result["wordCount"].isNumber());
        // Compares two truth values: the fixture's count must appear exactly when the row says so.
        QCOMPARE(result["wordCount"].intValue() == 4321, fixtureCounted);
        if (warning != "<any>")
            QCOMPARE(result["warning"], J(warning));
    }

    void accountTokenNeverPrinted()
    {
        QTemporaryDir resources;
        const QByteArray secret = "tok-SECRET-7d1f";
        QByteArray broken = requestLine("T", "account.set", J(J::Object{{"token", QString::fromUtf8(secret)}}));
        // Cutting the last character leaves a request that no longer decodes but still contains
        // the token.
        broken.chop(1);
        const QByteArray input = requestLine("S", "account.set", J(J::Object{{"token", QString::fromUtf8(secret)}}))
            + "\ngarbage " + secret + "\n" + broken + "\n";
        const Run run = runEngine(input, environmentWithResources(resources.path()));
        QVERIFY2(run.fault.isEmpty(), qPrintable(run.fault));
        // The cut-off request is refused under its id, without its text.
        QCOMPARE(run.replies.size(), 2);
        QCOMPARE(run.replies["S"]["result"]["authenticated"], J(true));
        QCOMPARE(run.replies["T"]["error"]["code"].text(), QStringLiteral("invalid_request"));
        QVERIFY(!run.output.contains(secret));
        QVERIFY(!run.errors.contains(secret));
        // Shows that the garbage line really was reported, so the check above did not pass merely
        // because nothing was logged.
        QVERIFY(run.errors.contains("skipped an input line"));
    }
};

QTEST_GUILESS_MAIN(EngineProcessTest)
#include "tst_engineprocess.moc"
