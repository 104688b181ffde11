/*
 * Sends translate requests through the engine to a fake HTTP server and checks both ends: what the
 * server received and what the caller gets back. The server lives on the test's own event loop, so
 * a request moves on only while the test waits in await() or a QTRY macro. A test sets the
 * server's mode first, then builds the engine with the server's address, sends, and waits for the
 * reply under the same id. Failures are expected as error replies with a Chinese message. The last
 * test needs no server and checks how the configuration is read from environment variables.
 */
#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "coretestsupport.h"
#include "translationserver.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Fixes the method to "translate" and the wait to one limit. Both methods hide those of the base
// class, so they must call them by their qualified names.
struct Engine : CoreEngine
{
    // The label given here is the provider name that the tests expect back in a successful result.
    explicit Engine(const QUrl &endpoint, std::chrono::milliseconds timeout = 60s)
        : CoreEngine(scratchOnly, TranslationConfig{"测试翻译", endpoint, timeout})
    {
    }

    void send(const QString &id, const J &params) { CoreEngine::send(id, "translate", params); }

    // Spins the event loop (the fake server lives on it) until the reply comes.
    J await(const QString &id) { return CoreEngine::await(id, 6000); }
};

// Always builds two text members; requests with a missing or ill-typed member are written as raw
// JSON instead.
J translateParams(const QString &text, const QString &direction)
{
    return J(J::Object{{"text", text}, {"direction", direction}});
}

} // namespace

class TranslateTest : public QObject
{
    Q_OBJECT

private slots:
    // Lines travel as a list and come back in place; blank lines stay.
    void translatesLineByLine_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sourceLang");
        QTest::addColumn<QString>("targetLang");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("translated");
        // The direction's zh-CN goes to the service as plain zh. The "zh:" prefix in the expected
        // text shows which target language the fake was asked for.
        QTest::newRow("english") << "en|zh-CN" << "Hello there." << "en" << "zh" << QStringList{"Hello there."}
                                 << "zh:Hello there.";
        QTest::newRow("chinese") << "zh-CN|en" << "你好" << "zh" << "en" << QStringList{"你好"} << "en:你好";
        // Splitting gives "One.", a blank line, "Two." and an empty end after the last line break.
        // Only the two texts are sent, trimmed; their translations return to their places, which
        // yields "zh:One.", a blank line, "zh:Two." and the final line break. The CR is gone.
        QTest::newRow("paragraphs") << "en|zh-CN" << "  One.\r\n\nTwo.  \n" << "en" << "zh" << QStringList{"One.", "Two."}
                                    << "zh:One.\n\nzh:Two.\n";
    }
    void translatesLineByLine()
    {
        QFETCH(QString, direction);
        QFETCH(QString, text);
        QFETCH(QString, sourceLang);
        QFETCH(QString, targetLang);
        QFETCH(QStringList, sent);
        QFETCH(QString, translated);

        // Declared before the engine, so that the server is still there when the engine is
        // destroyed.
        FakeTranslationServer server;
        Engine engine(server.url());
        engine.send("T", translateParams(text, direction));
        const J reply = engine.await("T");
        // The whole result is compared, so an additional member would fail the test as well.
        QCOMPARE(reply["result"], J(J::Object{{"text", translated}, {"provider", "测试翻译"}}));

        // All lines of a text share one request.
        QCOMPARE(server.requests.size(), 1);
        const J &request = server.requests.first();
        QCOMPARE(request["header"]["fn"].text(), QStringLiteral("auto_translation"));
        // The test fixes no value for this key; it only must not be empty.
        QVERIFY(!request["header"]["client_key"].text().isEmpty());
        QCOMPARE(request["source"]["lang"].text(), sourceLang);
        QCOMPARE(request["target"]["lang"].text(), targetLang);
        QCOMPARE(request["source"]["text_list"], J::strings(sent));
        // The blank after the path makes sure that nothing, such as a query, was appended to it.
        QVERIFY(server.requestHeads.first().startsWith("POST /api/imt "));
    }

    void serviceFailuresAreChineseErrors_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        // Only this failure carries the HTTP status in its message. The other three share one
        // text, because to the user each is an answer that cannot be used.
        QTest::newRow("http 500") << int(FakeTranslationServer::Mode::ServerError) << "翻译服务暂时不可用（HTTP 500），请稍后重试。";
        QTest::newRow("not json") << int(FakeTranslationServer::Mode::Garbage) << "翻译服务返回了无法识别的结果，请稍后重试。";
        // Here the service does answer, with a refusal; a connection that fails is tested
        // separately below.
        QTest::newRow("refused") << int(FakeTranslationServer::Mode::Refusal) << "翻译服务返回了无法识别的结果，请稍后重试。";
        QTest::newRow("oversized") << int(FakeTranslationServer::Mode::Oversized) << "翻译服务返回了无法识别的结果，请稍后重试。";
    }
    void serviceFailuresAreChineseErrors()
    {
        QFETCH(int, mode);
        QFETCH(QString, message);
        FakeTranslationServer server;
        // The mode has to be set before the request goes out.
        server.mode = FakeTranslationServer::Mode(mode);
        Engine engine(server.url());
        engine.send("F", translateParams("Hello", "en|zh-CN"));
        const J reply = engine.await("F");
        QCOMPARE(reply["error"]["code"].text(), QStringLiteral("network"));
        QCOMPARE(reply["error"]["message"].text(), message);
    }

    // Nobody listening: the message says to check the network.
    void noServiceMeansCheckTheNetwork()
    {
        // Listening without naming a port makes the system pick a free one. The port is read
        // before closing, since a closed server reports 0; afterwards nothing listens there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Engine engine(QUrl(QStringLiteral("http://127.0.0.1:%1/api/imt").arg(port)));
        engine.send("N", translateParams("Hello", "en|zh-CN"));
        QCOMPARE(engine.await("N")["error"]["message"].text(), QStringLiteral("无法连接翻译服务，请检查网络连接后重试。"));
    }

    // A service that never answers: the engine's own time-out (short here,
    // and certain to pass since the server stays silent) ends the request.
    void silentServiceTimesOut()
    {
        FakeTranslationServer server;
        server.mode = FakeTranslationServer::Mode::Silent;
        // With the default of 60 s this test would last a minute.
        Engine engine(server.url(), 200ms);
        engine.send("S", translateParams("Hello", "en|zh-CN"));
        QCOMPARE(engine.await("S")["error"]["message"].text(), QStringLiteral("翻译服务响应超时，请稍后重试。"));
    }

    // Cancelling a hanging request answers "cancelled" at once, and the
    // worker leaves its event loop instead of waiting for the time-out.
    void cancelEndsTheWait()
    {
        FakeTranslationServer server;
        server.mode = FakeTranslationServer::Mode::Silent;
        // Far longer than any wait in this test, so the worker cannot end in time through its own
        // time-out.
        Engine engine(server.url(), 600s);
        engine.send("C", translateParams("Hello", "en|zh-CN"));
        // Cancelling only after the request has reached the server makes sure that the worker is
        // already waiting for the answer.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 30000);
        engine.dispatcher->handleLine(cancelLine("C"));
        QCOMPARE(engine.await("C")["error"]["code"].text(), QStringLiteral("cancelled"));
        // The reply may come before the worker has ended, so the count is polled instead of
        // compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(engine.dispatcher->runningCount(), 0, 30000);
    }

    void badParamsAreRefusedBeforeAnyRequest_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("no text") << QByteArray(R"({"direction":"en|zh-CN"})");
        // Blanks and line breaks alone count as no text.
        QTest::newRow("blank text") << QByteArray(R"({"text":"  \n ","direction":"en|zh-CN"})");
        QTest::newRow("text a number") << QByteArray(R"({"text":5,"direction":"en|zh-CN"})");
        QTest::newRow("unknown direction") << QByteArray(R"({"text":"hi","direction":"en|fr"})");
        // The first raw string ends with the quote that opens the text and the last begins with
        // the one that closes it; between them stand 5001 letters.
        QTest::newRow("too long") << QByteArray(R"({"text":")" + QByteArray(5001, 'a') + R"(","direction":"en|zh-CN"})");
    }
    void badParamsAreRefusedBeforeAnyRequest()
    {
        QFETCH(QByteArray, request);
        FakeTranslationServer server;
        Engine engine(server.url());
        engine.send("B", decodeOrNull(request));
        const J reply = engine.await("B");
        QCOMPARE(reply["error"]["code"].text(), QStringLiteral("invalid_params"));
        // An empty list shows that the parameters were checked before anything was sent.
        QVERIFY(server.requests.isEmpty());
    }

    void configurationFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("label");
        QTest::addColumn<QUrl>("endpoint");
        QTest::addColumn<QString>("provider");
        const QUrl standard = TranslationConfig::defaultEndpoint();
        QTest::newRow("defaults") << QByteArray() << QByteArray() << standard << "腾讯交互翻译";
        // An address of one's own without a name gets a general label, not the name belonging to
        // the default service.
        QTest::newRow("own address") << QByteArray("http://127.0.0.1:9/t") << QByteArray() << QUrl("http://127.0.0.1:9/t")
                                     << "在线翻译";
        // Blanks around the address are trimmed before it is used.
        QTest::newRow("own address and name") << QByteArray(" https://mt.example/api ") << QByteArray("示例翻译")
                                              << QUrl("https://mt.example/api") << "示例翻译";
        // An address that is not http falls back to the default endpoint together with its label.
        // The relative one below does too, having neither scheme nor host.
        QTest::newRow("not http") << QByteArray("file:///etc/passwd") << QByteArray() << standard << "腾讯交互翻译";
        QTest::newRow("relative") << QByteArray("api/imt") << QByteArray() << standard << "腾讯交互翻译";
    }
    void configurationFromTheEnvironment()
    {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, label);
        QFETCH(QUrl, endpoint);
        QFETCH(QString, provider);
        const EnvironmentGuard urlGuard("QUIVERA_TRANSLATE_URL");
        const EnvironmentGuard labelGuard("QUIVERA_TRANSLATION_PROVIDER");
        urlGuard.set(url);
        labelGuard.set(label);
        // Read only after both variables are set.
        const TranslationConfig config = TranslationConfig::fromEnvironment();
        QCOMPARE(config.endpoint, endpoint);
        QCOMPARE(config.providerLabel, provider);
    }
};

// The application object created here provides the event loop that the sockets on both sides need.
QTEST_GUILESS_MAIN(TranslateTest)
#include "tst_core_translate.moc"
