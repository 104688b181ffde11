/*
 * Feeds raw request lines to a Dispatcher and checks the replies that a ReplyCollector gathers.
 * The handlers come from a table rebuilt before each test: inline ones have answered when
 * handleLine() returns, concurrent ones answer later from a pool. Two of the concurrent handlers
 * wait at a gate shared with the test, which lets a test act while a request is surely running.
 * The rule behind most checks is that a request is answered once, whether its result, a
 * cancellation or the shutdown comes first. Replies are therefore often counted again after
 * shutdown(), when a late one would show.
 */
#include "core/dispatcher.h"
#include "core/params.h"
#include "coretestsupport.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Holds slow handlers until the test opens it (or their request is cancelled).
struct Gate
{
    std::mutex mutex;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any opened;
    bool open = false;
    // Tells a test that a handler is really running and not just queued. Both counters are atomic
    // since tests poll them without the mutex.
    std::atomic<int> started{0};
    // Counts handlers that have ended, including those whose answer is dropped and so leaves no
    // other trace.
    std::atomic<int> returned{0};

    void release()
    {
        {
            // The flag changes under the mutex. Otherwise a handler that has just found it false,
            // but is not yet asleep, could miss the notification and wait on.
            std::lock_guard lock(mutex);
            open = true;
        }
        // Wakes all waiters, as more than one handler may be at the gate, and does so after
        // unlocking, so that they need not queue for a mutex still held here.
        opened.notify_all();
    }
};

// Counts in its destructor, so every way out of a handler is covered. The handlers declare it
// before their lock, which means that it is destroyed after the lock is released. It still counts
// before the dispatcher has the answer in hand, so a test that needs the final number of replies
// must also wait for shutdown().
struct Returned
{
    std::atomic<int> &count;
    ~Returned() { ++count; }
};

} // namespace

class DispatcherTest : public QObject
{
    Q_OBJECT

private:
    Gate m_gate;
    MethodTable m_table;

    // Two handlers capture this to reach the gate, so the table's methods must not run once the
    // test object is gone.
    MethodTable makeTable()
    {
        MethodTable table;
        table.add("test.echo", Execution::Inline, [](const J &params, const CallContext &) { return params; });
        table.add("test.word", Execution::Inline, [](const J &params, const CallContext &) {
            return J(requireString(params, "word"));
        });
        // The return type is stated because a lambda that only throws would be deduced to return
        // void.
        table.add("test.throw", Execution::Inline, [](const J &, const CallContext &) -> J {
            throw std::runtime_error("boom");
        });
        // The handler itself succeeds; the failure comes later, since JSON has no form for NaN.
        table.add("test.nan", Execution::Inline, [](const J &, const CallContext &) {
            return J(std::numeric_limits<double>::quiet_NaN());
        });
        // Returns the id and method found in the call context, so a test can see that they reached
        // the worker.
        table.add("test.async", Execution::Concurrent, [](const J &params, const CallContext &call) {
            return J(J::Object{{"params", params}, {"id", call.id}, {"method", call.method}});
        });
        // Fails like test.word, but on a pool thread, so the error has to find its way from there
        // into the reply.
        table.add("test.asyncFail", Execution::Concurrent, [](const J &params, const CallContext &) {
            return J(requireString(params, "word"));
        });
        // Waits until released or cancelled, then answers: that answer must
        // be dropped once "cancel" has answered.
        table.add("test.slow", Execution::Concurrent, [this](const J &, const CallContext &call) {
            Returned done{m_gate.returned};
            ++m_gate.started;
            std::unique_lock lock(m_gate.mutex);
            // Returns when the gate opens or a stop is requested; the handler does not look at
            // which it was and answers the same either way.
            m_gate.opened.wait(lock, call.stop, [this] { return m_gate.open; });
            return J("slow done");
        });
        // Ignores cancellation altogether.
        table.add("test.stubborn", Execution::Concurrent, [this](const J &, const CallContext &) {
            Returned done{m_gate.returned};
            ++m_gate.started;
            std::unique_lock lock(m_gate.mutex);
            // Without the stop token only release() ends this wait, so a test that starts this
            // method has to open the gate before its dispatcher can finish.
            m_gate.opened.wait(lock, [this] { return m_gate.open; });
            return J("stubborn done");
        });
        return table;
    }

private slots:
    // Qt Test runs this before each test function and each data row, all on the same object, so a
    // gate opened by one test would otherwise stay open for the next. The flag is written without
    // the mutex, which requires that no handler of an earlier test is still waiting.
    void init()
    {
        m_gate.open = false;
        m_gate.started = 0;
        m_gate.returned = 0;
        m_table = makeTable();
    }

    void singleLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        // The one reply expected, or null for none.
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("result") << QByteArray(R"({"id":"a","method":"test.echo","params":{"x":[1,"二"]}})")
                                << QByteArray(R"({"id":"a","result":{"x":[1,"二"]}})");
        // The line arrives without its LF but with the CR, which must be accepted as white space.
        QTest::newRow("CR before LF") << QByteArray("{\"id\":\"a\",\"method\":\"test.echo\",\"params\":{}}\r")
                                      << QByteArray(R"({"id":"a","result":{}})");
        // Missing params become an empty object, which the echo returns; params of another type
        // are refused further down.
        QTest::newRow("params missing reads as empty")
            << QByteArray(R"({"id":"a","method":"test.echo"})") << QByteArray(R"({"id":"a","result":{}})");
        QTest::newRow("unknown method")
            << QByteArray(R"({"id":"a","method":"foo","params":{}})")
            << QByteArray(R"({"id":"a","error":{"code":"unknown_method","message":"未知的方法“foo”。"}})");
        QTest::newRow("method missing")
            << QByteArray(R"({"id":"a","params":{}})")
            << QByteArray(R"({"id":"a","error":{"code":"invalid_request","message":"请求缺少方法名。"}})");
        QTest::newRow("method not a string")
            << QByteArray(R"({"id":"a","method":7,"params":{}})")
            << QByteArray(R"({"id":"a","error":{"code":"invalid_request","message":"请求缺少方法名。"}})");
        QTest::newRow("params not an object")
            << QByteArray(R"({"id":"a","method":"test.echo","params":[1]})")
            << QByteArray(R"({"id":"a","error":{"code":"invalid_params","message":"方法“test.echo”的参数必须是一个对象。"}})");
        QTest::newRow("parameter missing")
            << QByteArray(R"({"id":"a","method":"test.word","params":{}})")
            << QByteArray(R"({"id":"a","error":{"code":"invalid_params","message":"参数“word”缺失或不是文本。"}})");
        QTest::newRow("parameter ill-typed, concurrent")
            << QByteArray(R"({"id":"a","method":"test.asyncFail","params":{"word":3}})")
            << QByteArray(R"({"id":"a","error":{"code":"invalid_params","message":"参数“word”缺失或不是文本。"}})");
        QTest::newRow("handler throws")
            << QByteArray(R"({"id":"a","method":"test.throw","params":{}})")
            << QByteArray(R"({"id":"a","error":{"code":"internal","message":"查词服务内部出错，请重试。"}})");
        QTest::newRow("result cannot be encoded")
            << QByteArray(R"({"id":"a","method":"test.nan","params":{}})")
            << QByteArray(R"({"id":"a","error":{"code":"internal","message":"查词服务内部出错，请重试。"}})");
        QTest::newRow("concurrent result")
            << QByteArray(R"({"id":"a","method":"test.async","params":{"w":"x"}})")
            << QByteArray(R"({"id":"a","result":{"params":{"w":"x"},"id":"a","method":"test.async"}})");

        // A default-constructed QByteArray is null, and the test asks for isNull(). An empty but
        // non-null array would be taken as an expected reply.
        const QByteArray none;
        QTest::newRow("not JSON") << QByteArray("hello {") << none;
        QTest::newRow("empty line") << QByteArray("") << none;
        QTest::newRow("blank line") << QByteArray(" \r") << none;
        QTest::newRow("array") << QByteArray(R"([{"id":"a","method":"test.echo"}])") << none;
        // Without a text id there is nothing a reply could be addressed to, so the line is
        // dropped; the same holds for a number as id.
        QTest::newRow("no id") << QByteArray(R"({"method":"test.echo","params":{}})") << none;
        QTest::newRow("numeric id") << QByteArray(R"({"id":5,"method":"test.echo","params":{}})") << none;
        // The cancel line gets no reply of its own, although it has a valid id "c".
        QTest::newRow("cancel of unknown id") << QByteArray(R"({"id":"c","method":"cancel","params":{"id":"zz"}})") << none;
        QTest::newRow("cancel without id") << QByteArray(R"({"id":"c","method":"cancel","params":{}})") << none;
    }

    // Lines that are no request: answered under the id that can be read near
    // their start, so the caller need not wait for its time-out; skipped when
    // there is none to read.
    void hostileLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");

        // The byte position counts from 1. The head below is 40 bytes long, so in the first row
        // the braces take bytes 41 to 43, the blank 44 and the stray x byte 45.
        const QString syntax = QStringLiteral("请求无效：不是正确的 JSON（第 %1 个字节处出错）。");
        const QString tooDeep = QStringLiteral("请求无效：数组和对象的嵌套超过了 512 层。");
        const QByteArray head = "{\"id\":\"a\",\"method\":\"test.echo\",\"params\":";
        // A depth of 2 gives params of [[]]; the last brace closes the request itself.
        const auto nested = [&head](int depth) {
            return head + QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
        };

        QTest::newRow("text after a request") << head + "{}} x" << "a" << syntax.arg(45);
        QTest::newRow("params 513 deep") << nested(513) << "a" << tooDeep;
        QTest::newRow("params 100,000 deep") << nested(100'000) << "a" << tooDeep;
        // After the 40 bytes of the head, the opening brace, "w", the colon, the quote and ab fill
        // bytes 41 to 48, which puts the bad byte at 49.
        QTest::newRow("invalid UTF-8 in a parameter")
            << head + "{\"w\":\"ab\xff\"}}" << "a" << QStringLiteral("请求无效：第 49 个字节起的内容不是 UTF-8 文字。");
        // One zero more than the limit, even before the array and the other members are counted.
        QTest::newRow("too many values")
            << head + "[" + QByteArray("0,").repeated(Dispatcher::maxRequestValues) + "0]}" << "a"
            << QStringLiteral("请求过大：其中的值超过 250,000 个，请分批发送。");
        // The text alone is as long as a whole request may be, so the head and the quotes push the
        // line over the limit.
        QTest::newRow("longer than a request may be")
            << head + "\"" + QByteArray(Dispatcher::maxRequestBytes, 'x') + "\"}" << "a"
            << QStringLiteral("请求过大：超过 8 MB，请分批发送。");
        QTest::newRow("cut short") << head + "{\"w\":\"x" << "a" << QStringLiteral("请求无效：JSON 文本不完整。");
        // The brackets and the escaped quote inside the text must not be taken for the end of the
        // params, or the id behind them would be missed. The stray x is byte 65.
        QTest::newRow("id after other members")
            << QByteArray("{\"params\":{\"x\":\"}]\\\"{\",\"y\":[{}]},\"method\":\"test.echo\",\"id\":\"b\"} x") << "b" << syntax.arg(65);
        // The reply must carry the decoded id, an é and a line break, not the escapes as written.
        QTest::newRow("escaped id") << QByteArray("{ \"id\" : \"\\u00e9\\n\" , \"method\":\"test.echo\"} x") << "\u00e9\n"
                                    << syntax.arg(45);
        QTest::newRow("the last id counts") << QByteArray("{\"id\":\"a\",\"id\":\"b\",\"params\":[") << "b" << QStringLiteral("请求无效：JSON 文本不完整。");
        // The error is placed at byte 11, where the broken word begins, yet the id behind it is
        // still found.
        QTest::newRow("id after a broken scalar")
            << QByteArray("{\"method\":tru,\"id\":\"a\"}") << "a" << syntax.arg(11);
        QTest::newRow("broken before the params")
            << QByteArray("{\"id\":\"a\" \"method\":\"test.echo\"}") << "a" << syntax.arg(11);

        // A null id marks the rows in which the line gets no reply at all.
        const QString none;
        QTest::newRow("cancel that does not decode")
            << QByteArray("{\"id\":\"c\",\"method\":\"cancel\",\"params\":{\"id\":\"a\"}} x") << none << none;
        QTest::newRow("numeric id") << QByteArray("{\"id\":5,\"method\":\"test.echo\"} x") << none << none;
        // The last id counts here too, and as it is a number, the earlier text id is not used in
        // its place.
        QTest::newRow("numeric id after a string id") << QByteArray("{\"id\":\"a\",\"id\":5,\"method\":\"test.echo\"} x") << none << none;
        QTest::newRow("id of invalid UTF-8") << QByteArray("{\"id\":\"a\xff\",\"method\":\"test.echo\"}") << none << none;
        QTest::newRow("unterminated id") << QByteArray("{\"id\":\"abc") << none << none;
        // The padding of 5000 bytes moves the id out of the part of the line that is searched.
        QTest::newRow("id past the start of the line")
            << "{\"params\":{\"pad\":\"" + QByteArray(5000, 'x') + "\"},\"id\":\"late\"} x" << none << none;
        QTest::newRow("not an object") << QByteArray("[\"id\",\"a\"] x") << none << none;
        // Only an id of the outer object names the request; one inside the params is the method's
        // own data.
        QTest::newRow("id of a nested object") << QByteArray("{\"params\":{\"id\":\"a\"} x") << none << none;
    }

    void hostileLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, id);
        QFETCH(QString, message);

        ReplyCollector replies;
        {
            Dispatcher dispatcher(m_table, replies.sink());
            dispatcher.handleLine(line);
            // Still serving: the next request is answered as usual.
            dispatcher.handleLine(requestLine("next", "test.echo"));
            // After this no further reply can arrive, so the counts below are final.
            QVERIFY(dispatcher.shutdown(10s));
        }
        QCOMPARE(replies.repliesFor("next").size(), 1);
        if (id.isNull()) {
            QCOMPARE(replies.count(), 1);
            return;
        }
        QCOMPARE(replies.count(), 2);
        const J expected(J::Object{{"id", id},
                                   {"error", J(J::Object{{"code", "invalid_request"}, {"message", message}})}});
        // The refusal comes first, because it is given while the bad line is handled, before the
        // next one is passed in.
        QCOMPARE(replies.replies().first(), expected);
    }

    void singleLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);

        ReplyCollector replies;
        {
            Dispatcher dispatcher(m_table, replies.sink());
            dispatcher.handleLine(line);
            // Concurrent methods answer from the pool; the end of input would cancel them.
            if (!expected.isNull())
                QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
            QVERIFY(dispatcher.shutdown(10s));
        }
        if (expected.isNull()) {
            QCOMPARE(replies.count(), 0);
        } else {
            QCOMPARE(replies.count(), 1);
            // Both sides are compared as decoded values, so the order of members and the spacing
            // do not matter.
            QCOMPARE(replies.replies().first(), decodeOrNull(expected.constData()));
        }
    }

    void manyRequestsAnsweredOnceEach()
    {
        ReplyCollector replies;
        Dispatcher dispatcher(m_table, replies.sink(), 4);
        constexpr int count = 300;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("id-%1").arg(i);
            // Odd numbers run in the pool and even ones inline, 150 of each, so the replies of
            // both kinds mix.
            dispatcher.handleLine(requestLine(id, i % 2 ? "test.async" : "test.echo", J(J::Object{{"n", i}})));
            // Happens at 0, 50, 100 and so on up to 250. These six lines must add nothing to the
            // 300 replies.
            if (i % 50 == 0)
                dispatcher.handleLine("garbage");
        }
        // All answers are awaited before shutdown(), which would cancel those still running.
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), count, 30000);
        QVERIFY(dispatcher.shutdown(10s));
        QCOMPARE(replies.count(), count);
        for (int i = 0; i < count; ++i) {
            // The total alone could hide one id answered twice and another not at all, so each id
            // is checked too.
            const QList<J> forId = replies.repliesFor(QStringLiteral("id-%1").arg(i));
            QCOMPARE(forId.size(), 1);
            QVERIFY(!forId.first().contains(u"error"));
        }
    }

    void cancelAnswersRunningRequestOnce()
    {
        ReplyCollector replies;
        Dispatcher dispatcher(m_table, replies.sink());
        dispatcher.handleLine(requestLine("slow", "test.slow"));
        // The cancellation has to meet a handler that is already running, not a queued one.
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.started.load(), 1, 10000);

        // The reading side is free while the slow method runs.
        dispatcher.handleLine(requestLine("quick", "test.echo"));
        // Compared without waiting: an inline reply is there when handleLine() returns.
        QCOMPARE(replies.repliesFor("quick").size(), 1);

        dispatcher.handleLine(cancelLine("slow"));
        // The cancelled reply also has to be there at once, without waiting for the handler to
        // return.
        QList<J> answers = replies.repliesFor("slow");
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first()["error"], decodeOrNull(R"({"code":"cancelled","message":"操作已取消。"})"));

        // The handler saw its cancellation and returned; its answer is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.returned.load(), 1, 10000);
        QVERIFY(dispatcher.shutdown(10s));
        QCOMPARE(replies.repliesFor("slow").size(), 1);
        // One cancellation for "slow" and one result for "quick".
        QCOMPARE(replies.count(), 2);
    }

    void cancelAfterAnswerIsSilent()
    {
        ReplyCollector replies;
        Dispatcher dispatcher(m_table, replies.sink());
        dispatcher.handleLine(requestLine("done", "test.async"));
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
        // The request has already been answered, so neither this cancellation nor its repetition
        // finds anything to end.
        dispatcher.handleLine(cancelLine("done"));
        dispatcher.handleLine(cancelLine("done"));
        QVERIFY(dispatcher.shutdown(10s));
        QCOMPARE(replies.count(), 1);
        QVERIFY(replies.replies().first().contains(u"result"));
    }

    void releasedSlowRequestAnswersNormally()
    {
        ReplyCollector replies;
        Dispatcher dispatcher(m_table, replies.sink());
        dispatcher.handleLine(requestLine("slow", "test.slow"));
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.started.load(), 1, 10000);
        QCOMPARE(dispatcher.runningCount(), 1);
        m_gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
        QCOMPARE(replies.replies().first(), decodeOrNull(R"({"id":"slow","result":"slow done"})"));
        // No waiting here either: by the time a reply can be seen, its request must no longer
        // count as running.
        QCOMPARE(dispatcher.runningCount(), 0);
    }

    void duplicateIdOfRunningRequestIsRefused()
    {
        ReplyCollector replies;
        Dispatcher dispatcher(m_table, replies.sink());
        dispatcher.handleLine(requestLine("same", "test.slow"));
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.started.load(), 1, 10000);
        // An inline method is refused as well while the id is in use. The refusal carries that
        // same id, so a caller sees two replies under it.
        dispatcher.handleLine(requestLine("same", "test.echo"));
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.replies().first()["error"]["code"].text(), QStringLiteral("invalid_request"));

        // The refused duplicate must not disturb the first request, which still gives its result.
        m_gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 2, 10000);
        QCOMPARE(replies.replies().last()["result"].text(), QStringLiteral("slow done"));
    }

    // End of input: everything in flight is answered "cancelled" at once, the
    // wait for a handler that ignores cancellation is bounded, and later
    // concurrent requests are refused the same way.
    void shutdownCancelsAndWaitsBounded()
    {
        ReplyCollector replies;
        Dispatcher dispatcher(m_table, replies.sink());
        dispatcher.handleLine(requestLine("slow", "test.slow"));
        dispatcher.handleLine(requestLine("stubborn", "test.stubborn"));
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.started.load(), 2, 10000);

        // False after 50 ms, because the stubborn handler is still at the gate. Both requests have
        // been answered by then all the same.
        QVERIFY(!dispatcher.shutdown(50ms));
        const J cancelled = decodeOrNull(R"({"code":"cancelled","message":"操作已取消。"})");
        QCOMPARE(replies.count(), 2);
        QCOMPARE(replies.repliesFor("slow").first()["error"], cancelled);
        QCOMPARE(replies.repliesFor("stubborn").first()["error"], cancelled);
        // Only the slow handler reacts to the stop request, so one has returned and one is still
        // waiting.
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.returned.load(), 1, 10000);

        dispatcher.handleLine(requestLine("late", "test.async"));
        QCOMPARE(replies.repliesFor("late").first()["error"], cancelled);

        // The gate must open before the second shutdown(), which would otherwise use up its ten
        // seconds and return false.
        m_gate.release();
        QVERIFY(dispatcher.shutdown(10s));
        QCOMPARE(m_gate.returned.load(), 2);
        // The cancellations of "slow", "stubborn" and "late". What the two handlers returned
        // afterwards was dropped.
        QCOMPARE(replies.count(), 3);
    }

    void tableRefusesDoubleRegistration()
    {
        MethodTable table;
        const MethodHandler handler = [](const J &, const CallContext &) { return J(); };
        table.add("a.b", Execution::Inline, handler);
        // The name alone decides; another kind of execution does not make it a different method.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, table.add("a.b", Execution::Concurrent, handler));
        // The name "cancel" is refused even in a table that does not hold it, since the dispatcher
        // acts on it itself.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, table.add("cancel", Execution::Inline, handler));
        // The refused second registration leaves the first entry in the table.
        QVERIFY(table.find("a.b"));
        QVERIFY(!table.find("a.c"));
    }
};

QTEST_GUILESS_MAIN(DispatcherTest)
#include "tst_dispatcher.moc"
