// "dictionary.online": a configured HTTP source (a fake one on 127.0.0.1),
// and the offline sources it falls back to.

#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/online/onlinedictionary.h"
#include "coretestsupport.h"
#include "../support/fakehttpserver.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

// A stand-in for the online dictionary: keeps each GET's path and answers
// as `mode` says.
class FakeDictionaryServer : public FakeHttpServer
{
public:
    // Entry gives a well-formed result, NotFound a 404, Garbage a 200 whose body is HTML, and
    // Silent no reply, which leaves the client to end the wait by itself.
    enum class Mode { Entry, NotFound, Garbage, Silent };

    Mode mode = Mode::Entry;
    // Filled before `mode` is looked at, so even a silent server shows that a request has arrived.
    QList<QByteArray> paths;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/v2/entries/en").arg(port()); }

protected:
    std::optional<Reply> answer(const QByteArray &head, const QByteArray &) override
    {
        // The request line has the form "GET /path HTTP/1.1", so piece 1 is the target. It is kept
        // as sent, with its percent-encoding: "apple%20pie" holds no space and stays whole.
        // value() gives an empty array where there is no such piece.
        paths.append(head.split(' ').value(1));
        switch (mode) {
        case Mode::Silent:
            return std::nullopt;
        case Mode::NotFound:
            return Reply{"404 Not Found", R"({"title":"No Definitions Found"})"};
        case Mode::Garbage:
            return Reply{"200 OK", "<html>not json</html>"};
        case Mode::Entry:
            break;
        }
        // The third noun definition and the double space in "To  pick" are there on purpose: the
        // expected text leaves out the one and narrows the other.
        return Reply{"200 OK", R"([{"word":"apple","meanings":[{"partOfSpeech":"noun","definitions":[
                {"definition":"A common, round fruit."},{"definition":"The tree bearing it."},{"definition":"A third one."}]},
                {"partOfSpeech":"verb","definitions":[{"definition":"To  pick apples."}]}]}])"};
    }
};

const Dictionary &fixtureDictionary()
{
    // Opened at the first call and shared by every lookup, including those on worker threads. The
    // language makes the initialisation of a local static happen once, even with several threads.
    static const Dictionary dictionary(QStringLiteral(QUIVERA_FIXTURE_DICTIONARY));
    return dictionary;
}

// Runs define() on a worker thread, as the engine does, while this thread
// serves the fake server.
class Lookup
{
public:
    // `config` and `word` are copied into the lambda, because the caller's temporaries may be gone
    // while the thread still runs. The thread's own stop token is ignored; define() gets the one
    // from `m_stop`.
    Lookup(const OnlineDictionaryConfig &config, const QString &word)
        : m_thread([this, config, word](std::stop_token) {
            try {
                m_result = OnlineDictionary::define(fixtureDictionary(), config, word, m_stop.get_token());
            } catch (const MethodError &error) {
                // A MethodError is kept as its code for the test to compare, and `m_result` stays
                // as it was built. An exception of another type would leave the thread function
                // and end the program.
                m_errorCode = error.code();
            }
            // Set last: a reader that sees true also sees the finished result or error code, which
            // are not atomic themselves.
            m_done = true;
        })
    {
    }
    // Waits for define() to return without asking it to stop. The tests declare the server before
    // the lookup, so the worker is joined before its server is destroyed.
    ~Lookup() { m_thread.join(); }

    // Only asks for the stop and returns at once; wait for isDone() before reading the outcome.
    void cancel() { m_stop.request_stop(); }
    bool isDone() const { return m_done; }
    // Read this and errorCode() only after isDone() is true, since the worker writes both without
    // a lock.
    J result() const { return m_result; }
    QString errorCode() const { return m_errorCode; }

private:
    std::stop_source m_stop;
    J m_result;
    QString m_errorCode;
    std::atomic_bool m_done = false;
    // Must stay the last member: the thread starts during construction and uses all the others,
    // which have to be initialised by then.
    std::jthread m_thread;
};

OnlineDictionaryConfig configFor(const FakeDictionaryServer &server)
{
    // The timeout keeps its default here; tests that depend on it set their own.
    OnlineDictionaryConfig config;
    config.endpoint = QUrl(server.url());
    config.label = QStringLiteral("测试词典");
    config.attribution = QStringLiteral("Fake Dictionary");
    return config;
}

J definition(const char *meaning, const char *label, const char *attribution)
{
    return J(J::Object{{"meaning", meaning}, {"sourceLabel", label}, {"sourceAttribution", attribution}});
}

// Expected both from the offline lookups of "apple" and "apples" and from every online failure
// that falls back.
const J appleFromWordNet = definition(
    "n. fruit with red or yellow or green skin and sweet to tart crisp whitish flesh\n"
    "n. native Eurasian tree widely cultivated in many varieties for its firm rounded edible fruits",
    "WordNet 3.0", "Princeton University");

} // namespace

class OnlineTest : public QObject
{
    Q_OBJECT

private slots:
    // When initTestCase() fails, Qt Test runs none of the other tests, so an unusable fixture
    // shows up as one failure.
    void initTestCase() { QVERIFY(fixtureDictionary().isReady()); }

    void offlineSources_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<J>("expected");
        QTest::newRow("WordNet gloss") << "apple" << appleFromWordNet;
        QTest::newRow("WordNet through the lemma") << "apples" << appleFromWordNet;
        QTest::newRow("ECDICT definition when WordNet has none")
            << "abroad"
            << definition("s. in a foreign country\nr. to or in a foreign country",
                          "ECDICT 英文释义", "ECDICT（MIT 许可）");
        QTest::newRow("nothing known") << "zzyzxq" << J();
        QTest::newRow("not an English word") << "苹果" << J();
        QTest::newRow("empty") << "" << J();
    }
    void offlineSources()
    {
        QFETCH(QString, word);
        QFETCH(J, expected);
        // The default configuration is given no endpoint, so the call can run on this thread with
        // no server to serve. The empty stop token can never ask for a stop.
        QCOMPARE(OnlineDictionary::define(fixtureDictionary(), OnlineDictionaryConfig{}, word, {}), expected);
    }

    void configuredSourceAnswersFirst()
    {
        FakeDictionaryServer server;
        Lookup lookup(configFor(server), QStringLiteral("Apple pie"));
        // The QTRY macros run the event loop between checks, which lets the fake server answer on
        // this thread. Blocking here on the worker instead would leave its request unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(lookup.isDone(), 30000);
        // Two definitions per part of speech, white space tidied.
        QCOMPARE(lookup.result(), definition("n. A common, round fruit.\nn. The tree bearing it.\nv. To pick apples.",
                                             "测试词典", "Fake Dictionary"));
        // "Apple pie" is asked for in lower case with its space encoded. Comparing the whole list
        // also shows that exactly one request was made.
        QCOMPARE(server.paths, QList<QByteArray>{"/api/v2/entries/en/apple%20pie"});
    }

    void failingSourceFallsBackOffline_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("not found") << int(FakeDictionaryServer::Mode::NotFound);
        QTest::newRow("not json") << int(FakeDictionaryServer::Mode::Garbage);
        QTest::newRow("no answer in time") << int(FakeDictionaryServer::Mode::Silent);
    }
    void failingSourceFallsBackOffline()
    {
        QFETCH(int, mode);
        FakeDictionaryServer server;
        // The mode travels through the data table as an int, which needs no meta-type
        // registration, and is cast back here.
        server.mode = FakeDictionaryServer::Mode(mode);
        OnlineDictionaryConfig config = configFor(server);
        // Short, so that the silent row gives up well within the 30 seconds allowed below.
        config.timeout = std::chrono::milliseconds(300);
        Lookup lookup(config, QStringLiteral("apple"));
        QTRY_VERIFY_WITH_TIMEOUT(lookup.isDone(), 30000);
        QCOMPARE(lookup.result(), appleFromWordNet);
    }

    void cancelStopsTheWait()
    {
        FakeDictionaryServer server;
        server.mode = FakeDictionaryServer::Mode::Silent;
        OnlineDictionaryConfig config = configFor(server);
        // Far longer than the 30 seconds the test waits, so a lookup that ends in time was ended
        // by cancel() and not by the timeout.
        config.timeout = std::chrono::minutes(10);
        Lookup lookup(config, QStringLiteral("apple"));
        // Cancels only once the request has reached the server; an earlier stop might end the
        // lookup before it had begun to wait.
        QTRY_COMPARE_WITH_TIMEOUT(server.paths.size(), 1, 30000);
        lookup.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(lookup.isDone(), 30000);
        // A cancelled lookup reports an error and does not fall back to the offline entry for
        // "apple".
        QCOMPARE(lookup.errorCode(), QStringLiteral("cancelled"));
    }

    void configurationFromEnvironment_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("expectedLabel");
        QTest::addColumn<QString>("expectedAttribution");
        QTest::newRow("none") << "" << "" << false << "在线词典" << "";
        // The attribution is the host of the URL; in the other rows, where no source is accepted,
        // it is empty and the label is the default one.
        QTest::newRow("http with label") << "http://dict.example/api" << "示例词典" << true << "示例词典" << "dict.example";
        QTest::newRow("not http") << "file:///etc/passwd" << "" << false << "在线词典" << "";
        QTest::newRow("relative") << "api/entries" << "" << false << "在线词典" << "";
    }
    void configurationFromEnvironment()
    {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QFETCH(bool, configured);
        QFETCH(QString, expectedLabel);
        QFETCH(QString, expectedAttribution);
        // The returned configuration is built before the guards are destroyed, so it is read while
        // the variables hold this row's values. The guards are gone before the comparisons start.
        const OnlineDictionaryConfig config = [&] {
            const EnvironmentGuard urlVariable("QUIVERA_ONLINE_DICTIONARY_URL");
            const EnvironmentGuard labelVariable("QUIVERA_ONLINE_DICTIONARY_LABEL");
            qputenv("QUIVERA_ONLINE_DICTIONARY_URL", url.toUtf8());
            qputenv("QUIVERA_ONLINE_DICTIONARY_LABEL", label.toUtf8());
            return OnlineDictionaryConfig::fromEnvironment();
        }();
        QCOMPARE(config.isConfigured(), configured);
        QCOMPARE(config.label, expectedLabel);
        QCOMPARE(config.attribution, expectedAttribution);
    }

    // The method itself: a worker's reply, the source from the environment.
    void methodUsesTheConfiguredSource()
    {
        FakeDictionaryServer server;
        // The engine reads its sources from the environment when it starts.
        const EnvironmentGuard urlVariable("QUIVERA_ONLINE_DICTIONARY_URL");
        // With {word} in the URL the word goes in that place and is not appended, so the query
        // after it survives: the path ends in "apple?x=1".
        qputenv("QUIVERA_ONLINE_DICTIONARY_URL", (server.url() + "/{word}?x=1").toUtf8());
        CoreEngine engine(CoreEngine::resourcesIn(fixtureResources()));
        const ReplyCollector &replies = engine.replies;
        engine.send("1", "dictionary.online", J(J::Object{{"word", "apple"}}));
        // A number in place of the word, which must be refused.
        engine.send("2", "dictionary.online", J(J::Object{{"word", 5}}));
        // Waits for both replies in whatever order they come; the checks below pick them by
        // request id.
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 2, 30000);
        QCOMPARE(replies.repliesFor("1").first()["result"]["sourceLabel"].text(), QStringLiteral("在线词典"));
        QCOMPARE(replies.repliesFor("1").first()["result"]["sourceAttribution"].text(), QStringLiteral("127.0.0.1"));
        // One path for two requests: the refused one never got as far as the server.
        QCOMPARE(server.paths, QList<QByteArray>{"/api/v2/entries/en/apple?x=1"});
        QCOMPARE(replies.repliesFor("2").first()["error"]["code"].text(), QStringLiteral("invalid_params"));
    }
};

// Gives the tests a QCoreApplication, whose event loop the fake server and the QTRY macros need,
// without a GUI.
QTEST_GUILESS_MAIN(OnlineTest)
#include "tst_core_online.moc"
