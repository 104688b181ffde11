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
    std::condition_variable_any opened;
    bool open = false;
    std::atomic<int> started{0};
    std::atomic<int> returned{0};

    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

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

    MethodTable makeTable()
    {
        MethodTable table;
        table.add("test.echo", Execution::Inline, [](const J &params, const CallContext &) { return params; });
        table.add("test.word", Execution::Inline, [](const J &params, const CallContext &) {
            return J(requireString(params, "word"));
        });
        table.add("test.throw", Execution::Inline, [](const J &, const CallContext &) -> J {
            throw std::runtime_error("boom");
        });
        table.add("test.nan", Execution::Inline, [](const J &, const CallContext &) {
            return J(std::numeric_limits<double>::quiet_NaN());
        });
        table.add("test.async", Execution::Concurrent, [](const J &params, const CallContext &call) {
            return J(J::Object{{"params", params}, {"id", call.id}, {"method", call.method}});
        });
        table.add("test.asyncFail", Execution::Concurrent, [](const J &params, const CallContext &) {
            return J(requireString(params, "word"));
        });
        // Waits until released or cancelled, then answers: that answer must
        // be dropped once "cancel" has answered.
        table.add("test.slow", Execution::Concurrent, [this](const J &, const CallContext &call) {
            Returned done{m_gate.returned};
            ++m_gate.started;
            std::unique_lock lock(m_gate.mutex);
            m_gate.opened.wait(lock, call.stop, [this] { return m_gate.open; });
            return J("slow done");
        });
        // Ignores cancellation altogether.
        table.add("test.stubborn", Execution::Concurrent, [this](const J &, const CallContext &) {
            Returned done{m_gate.returned};
            ++m_gate.started;
            std::unique_lock lock(m_gate.mutex);
            m_gate.opened.wait(lock, [this] { return m_gate.open; });
            return J("stubborn done");
        });
        return table;
    }

private slots:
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
        QTest::newRow("CR before LF") << QByteArray("{\"id\":\"a\",\"method\":\"test.echo\",\"params\":{}}\r")
                                      << QByteArray(R"({"id":"a","result":{}})");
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

        const QByteArray none;
        QTest::newRow("not JSON") << QByteArray("hello {") << none;
        QTest::newRow("empty line") << QByteArray("") << none;
        QTest::newRow("blank line") << QByteArray(" \r") << none;
        QTest::newRow("array") << QByteArray(R"([{"id":"a","method":"test.echo"}])") << none;
        QTest::newRow("no id") << QByteArray(R"({"method":"test.echo","params":{}})") << none;
        QTest::newRow("numeric id") << QByteArray(R"({"id":5,"method":"test.echo","params":{}})") << none;
        QTest::newRow("cancel of unknown id") << QByteArray(R"({"id":"c","method":"cancel","params":{"id":"zz"}})") << none;
        QTest::newRow("cancel without id") << QByteArray(R"({"id":"c","method":"cancel","params":{}})") << none;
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
            dispatcher.handleLine(requestLine(id, i % 2 ? "test.async" : "test.echo", J(J::Object{{"n", i}})));
            if (i % 50 == 0)
                dispatcher.handleLine("garbage");
        }
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), count, 30000);
        QVERIFY(dispatcher.shutdown(10s));
        QCOMPARE(replies.count(), count);
        for (int i = 0; i < count; ++i) {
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
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.started.load(), 1, 10000);

        // The reading side is free while the slow method runs.
        dispatcher.handleLine(requestLine("quick", "test.echo"));
        QCOMPARE(replies.repliesFor("quick").size(), 1);

        dispatcher.handleLine(cancelLine("slow"));
        QList<J> answers = replies.repliesFor("slow");
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first()["error"], decodeOrNull(R"({"code":"cancelled","message":"操作已取消。"})"));

        // The handler saw its cancellation and returned; its answer is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.returned.load(), 1, 10000);
        QVERIFY(dispatcher.shutdown(10s));
        QCOMPARE(replies.repliesFor("slow").size(), 1);
        QCOMPARE(replies.count(), 2);
    }

    void cancelAfterAnswerIsSilent()
    {
        ReplyCollector replies;
        Dispatcher dispatcher(m_table, replies.sink());
        dispatcher.handleLine(requestLine("done", "test.async"));
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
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
        QCOMPARE(dispatcher.runningCount(), 0);
    }

    void duplicateIdOfRunningRequestIsRefused()
    {
        ReplyCollector replies;
        Dispatcher dispatcher(m_table, replies.sink());
        dispatcher.handleLine(requestLine("same", "test.slow"));
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.started.load(), 1, 10000);
        dispatcher.handleLine(requestLine("same", "test.echo"));
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.replies().first()["error"]["code"].text(), QStringLiteral("invalid_request"));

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

        QVERIFY(!dispatcher.shutdown(50ms));
        const J cancelled = decodeOrNull(R"({"code":"cancelled","message":"操作已取消。"})");
        QCOMPARE(replies.count(), 2);
        QCOMPARE(replies.repliesFor("slow").first()["error"], cancelled);
        QCOMPARE(replies.repliesFor("stubborn").first()["error"], cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(m_gate.returned.load(), 1, 10000);

        dispatcher.handleLine(requestLine("late", "test.async"));
        QCOMPARE(replies.repliesFor("late").first()["error"], cancelled);

        m_gate.release();
        QVERIFY(dispatcher.shutdown(10s));
        QCOMPARE(m_gate.returned.load(), 2);
        QCOMPARE(replies.count(), 3);
    }

    void tableRefusesDoubleRegistration()
    {
        MethodTable table;
        const MethodHandler handler = [](const J &, const CallContext &) { return J(); };
        table.add("a.b", Execution::Inline, handler);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, table.add("a.b", Execution::Concurrent, handler));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, table.add("cancel", Execution::Inline, handler));
        QVERIFY(table.find("a.b"));
        QVERIFY(!table.find("a.c"));
    }
};

QTEST_GUILESS_MAIN(DispatcherTest)
#include "tst_dispatcher.moc"
