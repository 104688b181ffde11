// The vocabulary-service client and its helpers: limits, word-book text,
// the service address, the token page, and the client's answer to each
// failure of the service.

#include "core/account/logininspect.h"
#include "core/service/notepadtext.h"
#include "core/service/ratelimiter.h"
#include "core/service/serviceclient.h"
#include "core/methodtable.h"
#include "coretestsupport.h"
#include "fakevocabservice.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <future>

using namespace std::chrono_literals;

namespace {

// Runs `work` on another thread while this one keeps the fake service's
// event loop turning; rethrows what `work` threw.
template<typename Work>
auto offThread(Work work)
{
    // The async policy is needed: a deferred task would start only at get(), wait_for would never
    // report it ready, and the loop below would not end.
    auto future = std::async(std::launch::async, std::move(work));
    // The zero wait only polls. The fake service answers on this thread, so blocking here would
    // leave the request without a reply until it timed out; qWait handles events for 2 ms at a
    // time.
    while (future.wait_for(0ms) != std::future_status::ready)
        QTest::qWait(2);
    return future.get();
}

// The short time-out lets the slow-reply test end quickly. Tests whose replies are large or never
// complete raise it on their own copy.
ServiceConfig configFor(const FakeVocabService &service)
{
    ServiceConfig config;
    config.base = service.base();
    config.requestTimeout = 400ms;
    return config;
}

// The error code `work` fails with, or "" when it succeeds.
template<typename Work>
QString failureOf(Work work)
{
    // Catches MethodError alone; another exception leaves the function and fails the test instead
    // of passing for a code.
    try {
        offThread(std::move(work));
        return QString();
    } catch (const MethodError &error) {
        return error.code();
    }
}

} // namespace

// The helpers are tested on plain values and, for the limits, with a clock the test sets. Client
// tests start a fake service on the test's thread and send from a second one; they then compare
// the error code and, where it matters, how many requests reached the service.
class ServiceTest : public QObject
{
    Q_OBJECT

private slots:
    // Requests at the given seconds; the 1-based number of the first refused
    // one (0: none) and the words its reason must hold.
    void rateLimiter_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("reason");

        QList<double> twenty(20, 0.0);
        QTest::newRow("20 in a burst pass") << twenty << 0 << QString();
        // The first twenty, all at 0 s, leave the window at 10 s. At 9.9 s that is 0.1 s away, and
        // the wait is rounded up to 1 second.
        QTest::newRow("the 21st within 10 s") << (twenty + QList<double>{9.9}) << 21 << "每 10 秒最多 20 次），请 1 秒后再试";
        // A request exactly 10 s old no longer counts, so the twenty places are free again.
        QTest::newRow("the 21st after 10 s") << (twenty + QList<double>{10.0}) << 0 << QString();
        QList<double> spread;
        // One request a second stays far below 20 in 10 s, so only the minute's limit can act. The
        // 41st comes at 40 s and the first leaves at 60 s: a wait of 20 seconds.
        for (int i = 0; i < 41; ++i)
            spread.append(i);
        QTest::newRow("the 41st within a minute") << spread << 41 << "每分钟最多 40 次），请 20 秒后再试";
        QList<double> day;
        // At 8.5 s apart the two shorter limits are never met. The 2001st comes at 2000 × 8.5 =
        // 17000 s and the first leaves at 18000 s; the 1000 s between them round up to 17 minutes.
        for (int i = 0; i < 2001; ++i)
            day.append(i * 8.5);
        QTest::newRow("the 2001st within 5 hours") << day << 2001 << "每 5 小时最多 2000 次），请 17 分钟后再试";
    }

    void rateLimiter()
    {
        QFETCH(QList<double>, times);
        QFETCH(int, refused);
        QFETCH(QString, reason);

        qint64 now = 0;
        // The limiter reads `now` through the lambda, so setting the variable moves its time and
        // five hours pass without waiting. acquire gives nothing when it grants a request and the
        // reason when it refuses.
        RateLimiter limiter([&now] { return now; });
        int firstRefused = 0;
        for (int i = 0; i < times.size(); ++i) {
            now = qint64(times[i] * 1000);
            const std::optional<QString> answer = limiter.acquire();
            // Only the first refusal is judged; later requests in a row may be refused as well.
            if (answer && !firstRefused) {
                firstRefused = i + 1;
                QVERIFY2(answer->contains(reason), qPrintable(*answer));
            }
        }
        QCOMPARE(firstRefused, refused);
    }

    void dailyCreationsFollowTheBeijingDay()
    {
        // 15:59:59 UTC is 23:59:59 in Beijing.
        qint64 now = QDateTime(QDate(2026, 12, 16), QTime(15, 59, 59), Qt::UTC).toMSecsSinceEpoch();
        RateLimiter limiter([&now] { return now; });
        // After 599, two more would make 601, so both are refused and neither is counted. That
        // leaves room for exactly one, and then the 600 are used up.
        QVERIFY(!limiter.acquireCreations(599));
        QVERIFY(limiter.acquireCreations(2));
        QVERIFY(!limiter.acquireCreations(1));
        QCOMPARE(*limiter.acquireCreations(1), QString("今天在墨墨创建的内容已达上限（每天最多 600 条），请明天再试。"));
        // One second later it is midnight in Beijing, and the full 600 can be taken at once.
        now += 1000;
        QVERIFY(!limiter.acquireCreations(600));
    }

    // A line matches only as a whole, after trimming and ignoring case. The rows cover the line
    // separators a text may hold, and lines that contain the word without being an entry for it.
    void notepadContains_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("contains");

        QTest::newRow("one line") << "apple" << "apple" << true;
        QTest::newRow("case") << "Apple\nbanana" << "APPLE" << true;
        QTest::newRow("spaces around") << "  apple \t\nx" << "apple" << true;
        QTest::newRow("CRLF") << "pear\r\napple\r\n" << "apple" << true;
        QTest::newRow("CR") << "pear\rapple" << "apple" << true;
        QTest::newRow("U+2028") << QString("pear") + QChar(0x2028) + "apple" << "apple" << true;
        QTest::newRow("U+0085") << QString("pear") + QChar(0x85) + "apple" << "apple" << true;
        QTest::newRow("chapter heading") << "#apple\npear" << "apple" << false;
        // The line is trimmed before its # is looked for, so it is a heading; it does not match
        // even a word spelled exactly like it.
        QTest::newRow("heading after spaces") << "  # apple" << "# apple" << false;
        QTest::newRow("word with translation") << "apple 苹果" << "apple" << false;
        QTest::newRow("part of a word") << "pineapple" << "apple" << false;
    }

    void notepadContains()
    {
        QFETCH(QString, content);
        QFETCH(QString, word);
        QFETCH(bool, contains);
        QCOMPARE(NotepadText::contains(content, word), contains);
    }

    void notepadEdits()
    {
        // Starts at a value no edit can give, so a call that left the count unset would show.
        int count = -1;
        // APPLE is already there in another case, and the second pear repeats the Pear just added.
        // Two words go in, with the spelling that came first.
        QCOMPARE(NotepadText::withWords("# 第一章\napple", {"Pear", "APPLE", "pear", "fig"}, &count),
                 QString("# 第一章\napple\nPear\nfig"));
        QCOMPARE(count, 2);
        // The text already ends with a break, so no second one is put before the new word.
        QCOMPARE(NotepadText::withWords("apple\r\n", {"pear"}, &count), QString("apple\r\npear"));
        QCOMPARE(NotepadText::withWords("", {"pear"}, &count), QString("pear"));

        // Both spellings of the entry go, including the one with spaces around it, while the
        // heading with the same word stays: two lines removed.
        QCOMPARE(NotepadText::withoutWords("# apple\nApple\n  apple  \npear", {"APPLE"}, &count), QString("# apple\npear"));
        QCOMPARE(count, 2);
        // With nothing to remove the text comes back as it was, CRLF included.
        QCOMPARE(NotepadText::withoutWords("pear\r\nfig", {"kiwi"}, &count), QString("pear\r\nfig"));
        QCOMPARE(count, 0);

        QCOMPARE(NotepadText::entryWord("  apple "), QString("apple"));
        // A blank text, a heading or a text with a line break inside cannot be one line of a word
        // book, so the answer is empty.
        for (const QString &bad : {QString(""), QString("  "), QString("#x"), QString("a\nb"), QString("a") + QChar(0x2028) + "b"})
            QVERIFY2(NotepadText::entryWord(bad).isEmpty(), qPrintable(bad));
    }

    // Plain http is accepted only for this machine: localhost, ::1 and the 127 range. An address
    // on the local network is already elsewhere. User information and a query are refused even
    // with https.
    void serviceAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("https") << "https://open.example.com/open" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/open" << true;
        QTest::newRow("http loopback range") << "http://127.3.0.1/open" << true;
        QTest::newRow("http ::1") << "http://[::1]:9/open" << true;
        QTest::newRow("http localhost") << "http://localhost:9" << true;
        QTest::newRow("http elsewhere") << "http://open.example.com/open" << false;
        QTest::newRow("http private") << "http://192.168.1.2/open" << false;
        QTest::newRow("user info") << "https://me:pw@open.example.com/open" << false;
        QTest::newRow("query") << "https://open.example.com/open?x=1" << false;
        QTest::newRow("ftp") << "ftp://open.example.com/" << false;
        QTest::newRow("relative") << "/open" << false;
    }

    void serviceAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(ServiceConfig::isAcceptableBase(QUrl(url)), accepted);

        EnvironmentGuard guard("QUIVERA_VOCABULARY_SERVICE_URL");
        // The same address now goes in through the environment. A refused one must not throw; it
        // gives a configuration that says it is not usable.
        guard.set(url.toUtf8());
        const ServiceConfig config = ServiceConfig::fromEnvironment();
        QCOMPARE(config.isUsable(), accepted);
    }

    void defaultAddressIsTheRealService()
    {
        EnvironmentGuard guard("QUIVERA_VOCABULARY_SERVICE_URL");
        guard.set(QByteArray());
        QCOMPARE(ServiceConfig::fromEnvironment().base, QUrl("https://open.maimemo.com/open"));
    }

    // The expected result is written as JSON, with null where the page yields no token. Up to the
    // row with the overlong token the address is right and the content varies; after it the
    // content is good and only the address is wrong.
    void loginInspect_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QByteArray>("result");

        const QString page = "https://open.example.com/open/api/v1/tokens/openapi";
        const QString longToken(40, QChar('k'));
        // The time is given eight hours ahead of UTC, so 03:04:05 becomes 19:04:05 on the day
        // before.
        QTest::newRow("json in pre") << page << R"(<html><body><pre>{"token":"abc.def","expires_at":"2027-01-02T03:04:05+08:00"}</pre></body></html>)"
                                     << QByteArray(R"({"token":"abc.def","expiresAt":"2027-01-01T19:04:05Z"})");
        QTest::newRow("escaped json in pre") << page << R"(<pre>{&quot;token&quot;:&quot;t1&quot;}</pre>)" << QByteArray(R"({"token":"t1"})");
        QTest::newRow("envelope") << page << R"({"success":true,"data":{"token":"t2","expiresAt":1798761600}})"
                                  << QByteArray(R"({"token":"t2","expiresAt":"2027-01-01T00:00:00Z"})");
        // The same moment as in the row above, written with three more digits, must be read as
        // milliseconds and give the same expiry.
        QTest::newRow("milliseconds") << page << R"({"token":"t3","expired_at":1798761600000})"
                                      << QByteArray(R"({"token":"t3","expiresAt":"2027-01-01T00:00:00Z"})");
        // A date without a time names no exact moment, so the expiry is left out but the token is
        // kept.
        QTest::newRow("bare date is no expiry") << page << R"({"token":"t4","expires_at":"2027-01-01"})" << QByteArray(R"({"token":"t4"})");
        // Text without JSON counts as a token when it looks like one: these 40 letters do, the
        // word "loading" in the next row does not.
        QTest::newRow("bare token") << page << longToken << ("{\"token\":\"" + longToken.toUtf8() + "\"}");
        QTest::newRow("short bare text") << page << "loading" << QByteArray("null");
        QTest::newRow("login form page") << page << "<html><form><input name=identity></form></html>" << QByteArray("null");
        QTest::newRow("token with a space") << page << R"({"token":"a b"})" << QByteArray("null");
        QTest::newRow("token too long") << page << ("{\"token\":\"" + QString(4097, 'x') + "\"}") << QByteArray("null");
        QTest::newRow("other page") << "https://open.example.com/open/api/v1/other" << R"({"token":"t"})" << QByteArray("null");
        QTest::newRow("other host") << "https://evil.example.net/open/api/v1/tokens/openapi" << R"({"token":"t"})" << QByteArray("null");
        QTest::newRow("plain http") << "http://open.example.com/open/api/v1/tokens/openapi" << R"({"token":"t"})" << QByteArray("null");
        QTest::newRow("user info") << "https://x@open.example.com/open/api/v1/tokens/openapi" << R"({"token":"t"})" << QByteArray("null");
    }

    void loginInspect()
    {
        QFETCH(QString, url);
        QFETCH(QString, content);
        QFETCH(QByteArray, result);
        QCOMPARE(LoginInspect::inspect(QUrl("https://open.example.com/open"), url, content), decodeOrNull(result.constData()));
    }

    // Each way the service can fail, and the code the engine answers with.
    void clientFailures_data()
    {
        // The status is the text that follows the protocol version in the reply, which is why the
        // redirect row can add a header line to it.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("code");

        QTest::newRow("401") << QByteArray("401 Unauthorized") << QByteArray() << 0 << "unauthorized";
        QTest::newRow("403") << QByteArray("403 Forbidden") << QByteArray() << 0 << "permission_denied";
        QTest::newRow("404") << QByteArray("404 Not Found") << QByteArray() << 0 << "not_found";
        QTest::newRow("429") << QByteArray("429 Too Many Requests") << QByteArray() << 0 << "rate_limited";
        // 409 and 400 have no code of their own and share "refused", while 500 and 503 share
        // "service".
        QTest::newRow("409") << QByteArray("409 Conflict") << QByteArray() << 0 << "refused";
        QTest::newRow("500") << QByteArray("500 Internal Server Error") << QByteArray() << 0 << "service";
        QTest::newRow("503") << QByteArray("503 Service Unavailable") << QByteArray() << 0 << "service";
        QTest::newRow("400") << QByteArray("400 Bad Request") << QByteArray() << 0 << "refused";
        QTest::newRow("redirect") << QByteArray("302 Found\r\nLocation: http://127.0.0.1:1/") << QByteArray("{}") << 0 << "service";
        QTest::newRow("malformed JSON") << QByteArray("200 OK") << QByteArray(R"({"success":true,"data":)") << 0 << "bad_reply";
        QTest::newRow("not an object") << QByteArray("200 OK") << QByteArray("[1]") << 0 << "bad_reply";
        // The HTTP status is fine here, so the client has to read the envelope's own success flag.
        QTest::newRow("refusal in the envelope") << QByteArray("200 OK") << QByteArray(R"({"success":false,"errors":[]})") << 0 << "service";
        // Well-formed, so only the size refuses it.
        QTest::newRow("larger than 8 MiB") << QByteArray("200 OK")
                                           << "{\"success\":true,\"data\":{\"notepads\":[],\"pad\":\"" + QByteArray(8 * 1024 * 1024, 'x') + "\"}}"
                                           << 0 << "bad_reply";
        // The reply comes after 2000 ms, against the 400 ms that configFor allows.
        QTest::newRow("slower than the time-out") << QByteArray("200 OK") << QByteArray() << 2000 << "service_timeout";
        // Nothing is wrong in this row; it shows that the codes above come from what was injected
        // and not from the set-up.
        QTest::newRow("fine") << QByteArray("200 OK") << QByteArray() << 0 << "";
    }

    void clientFailures()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(QString, code);

        FakeVocabService service;
        service.faults.insert("GET /notepads", {status, body, delayMs});
        ServiceConfig config = configFor(service);
        // Only the slow reply is meant to meet the time-out: an 8 MiB reply may
        // take longer than the short one to cross a busy machine's loopback.
        if (delayMs == 0)
            config.requestTimeout = 8s;
        ServiceClient client(config);
        ServiceClient::Call call;
        call.path = ServiceClient::memoPath("/notepads");
        // The overall deadline of 10 s is longer than either request time-out, so a slow reply
        // meets the time-out first.
        QCOMPARE(failureOf([&] { return client.send("tok-valid", call, ServiceClient::deadlineIn(10s), {}); }), code);
    }

    void aReplyPastTheLimitIsTooLargeEvenBeforeItEnds()
    {
        // The limit trips while the reply is still coming: what stops the
        // transfer is its size, not the time-out.
        FakeVocabService service;
        // The body is 10 MiB but sending stops at 9, so the reply never completes, yet the client
        // has already received more than its 8 MiB limit.
        FakeVocabService::Fault fault{"200 OK", QByteArray(10 * 1024 * 1024, 'x')};
        fault.sentBytes = 9 * 1024 * 1024;
        service.faults.insert("GET /notepads", fault);
        ServiceConfig config = configFor(service);
        // Long enough for 9 MiB to arrive first. A client that checked the size only at the end
        // would wait this out and answer "service_timeout" instead.
        config.requestTimeout = 8s;
        ServiceClient client(config);
        ServiceClient::Call call;
        call.path = ServiceClient::memoPath("/notepads");
        QCOMPARE(failureOf([&] { return client.send("tok-valid", call, ServiceClient::deadlineIn(10s), {}); }),
                 QStringLiteral("bad_reply"));
    }

    void bearerTokenInTheHeaderOnly()
    {
        FakeVocabService service;
        ServiceClient client(configFor(service));
        ServiceClient::Call call;
        call.path = ServiceClient::memoPath("/notepads");
        // Gives the request a query, so that looking for the token in it below has something to
        // look at.
        call.query.addQueryItem("limit", "1");
        const J payload = offThread([&] { return client.send("tok-valid", call, ServiceClient::deadlineIn(10s), {}); });
        QVERIFY(payload["notepads"].isArray());
        QCOMPARE(service.requests.size(), 1);
        QCOMPARE(service.requests[0].authorization, QByteArray("Bearer tok-valid"));
        QVERIFY(!service.requests[0].query.toString().contains("tok"));

        // A token that would bend the header is never sent.
        QCOMPARE(failureOf([&] { return client.send("tok\r\nX-Evil: 1", call, ServiceClient::deadlineIn(10s), {}); }),
                 QString("unauthorized"));
        // The count is still 1: the token was refused before anything reached the service.
        QCOMPARE(service.requests.size(), 1);
    }

    // No fake service is started. Without a base address send must fail with its own code, before
    // any connection is tried.
    void refusedAddressSendsNothing()
    {
        ServiceConfig config;
        config.base = QUrl();
        ServiceClient client(config);
        ServiceClient::Call call;
        call.path = ServiceClient::memoPath("/notepads");
        QCOMPARE(failureOf([&] { return client.send("tok", call, ServiceClient::deadlineIn(10s), {}); }), QString("service_config"));
    }

    void ownLimitRefusesBeforeTheService()
    {
        FakeVocabService service;
        // The clock stands still, so all 21 requests fall into the same 10 seconds however slowly
        // the machine runs.
        qint64 now = 0;
        ServiceClient client(configFor(service), [&now] { return now; });
        ServiceClient::Call call;
        call.path = ServiceClient::memoPath("/notepads");
        for (int i = 0; i < 20; ++i)
            QCOMPARE(failureOf([&] { return client.send("tok-valid", call, ServiceClient::deadlineIn(10s), {}); }), QString());
        QCOMPARE(failureOf([&] { return client.send("tok-valid", call, ServiceClient::deadlineIn(10s), {}); }), QString("rate_limited"));
        // A 429 from the service gives the same code, so only this count shows that the client
        // itself refused the 21st.
        QCOMPARE(service.requests.size(), 20);
    }

    void stopEndsAWaitAtOnce()
    {
        FakeVocabService service;
        service.faults.insert("GET /notepads", {"200 OK", {}, 0, true});
        ServiceConfig config = configFor(service);
        // The time-out and the deadline are both 60 s, so within the test's 30 s only the stop
        // request can end the wait.
        config.requestTimeout = 60s;
        ServiceClient client(config);
        ServiceClient::Call call;
        call.path = ServiceClient::memoPath("/notepads");
        std::stop_source stop;
        // The timer fires on this thread while offThread turns the event loop, at which time the
        // other thread is already waiting for the reply.
        QTimer::singleShot(100, [&stop] { stop.request_stop(); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf([&] { return client.send("tok-valid", call, ServiceClient::deadlineIn(60s), stop.get_token()); }),
                 QString("cancelled"));
        // Half of the time-out: generous for a busy machine, yet too short for a client that had
        // waited the 60 s out.
        QVERIFY(clock.elapsed() < 30000);
    }

    void vocabularyIdsAreRemembered()
    {
        FakeVocabService service;
        service.unknownWords.insert("qqqx");
        ServiceClient client(configFor(service));
        // Each lookup runs off this thread through the same client, whose memory is what the test
        // is about.
        const auto id = [&](const QString &word) {
            return offThread([&] { return client.vocabularyId("tok-valid", word, ServiceClient::deadlineIn(10s), {}); });
        };
        QCOMPARE(id("Apple"), QString("v-apple"));
        QCOMPARE(id("apple"), QString("v-apple"));
        QCOMPARE(id("qqqx"), QString());
        QCOMPARE(id("qqqx"), QString());
        // Four lookups, two requests: "apple" is answered from "Apple" whatever its case, and the
        // answer that a word is unknown is remembered too.
        QCOMPARE(service.count("GET /vocabulary"), 2);
        // These characters must be encoded in the query. A bare & would end the value after "a",
        // and a bare + could be read as a space.
        QCOMPARE(id("a&b+c d"), QString("v-a&b+c d"));
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "tst_core_service.moc"
