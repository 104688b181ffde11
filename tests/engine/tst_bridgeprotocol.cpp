// The wire: framing of reply lines, reply shapes, time-outs and cancellation.

#include "bridgetestkit.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

// Scripts the fake engine's answers by method name and checks what the bridge makes of them.
// Engine output arrives in real time, while time-outs run on a manual clock except in the one test
// that uses the Qt scheduler. A closing round trip often serves as a barrier: once its ping is
// answered, whatever the engine wrote before that answer has been read, so counts checked
// afterwards would show a stray callback.
class TestBridgeProtocol : public QObject
{
    Q_OBJECT

private slots:
    void replyShapes_data();
    void replyShapes();
    void twoRepliesInOneChunkKeepTheirOrder();
    void timeoutWritesCancelAndDropsLateReply();
    void replyBeforeTimeoutWins();
    void timeoutsOfDifferentLengths();
    void timeoutOnTheRealClock();
    void cancellingTheTaskWritesOneCancelLine();
    void cancelledTokenOnEntrySendsNothing();
    void unencodableParamsFailBeforeSending();
    void overLongLinesAreDropped();
};

// The expected result is JSON text, decoded before comparing, so key order does not matter. A null
// code marks a row that expects success.
void TestBridgeProtocol::replyShapes_data()
{
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<QByteArray>("result"); // JSON
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    const QByteArray none = "null";
    QTest::newRow("plain result") << QByteArray(R"({"result":{"word":"hello","count":2}})")
                                  << QByteArray(R"({"count":2,"word":"hello"})") << QString() << QString();
    // The pauses make it likely that the pieces arrive in separate reads, so a line has to be kept
    // until its line feed comes.
    QTest::newRow("split over three writes")
        << QByteArray(R"({"result":{"word":"hello"},"split":3,"pauseMs":40})") << QByteArray(R"({"word":"hello"})")
        << QString() << QString();
    // Each of the five characters takes three bytes in UTF-8. Decoding every piece by itself would
    // garble a character cut in two, so the bytes must be joined into a line first.
    QTest::newRow("split inside a multi-byte character")
        << QByteArray(R"({"result":"释义：你好","split":9,"pauseMs":10})") << QByteArray(R"("释义：你好")") << QString() << QString();
    // Lines end at the line feed, which leaves a carriage return at the end of the text; it must
    // not stop the reply from being parsed.
    QTest::newRow("carriage return before line feed")
        << QByteArray(R"({"raw":"{\"id\":\"$id\",\"result\":7}\r\n"})") << QByteArray("7") << QString() << QString();
    // The lines that must not settle the request are a blank one, plain text, an array, a bare
    // string, an unclosed object, a numeric id, a missing id, an empty id and an id nobody is
    // waiting for. The stray results are 2 to 5, so accepting one of them would show up against
    // the expected 1.
    QTest::newRow("junk lines before the reply")
        << QByteArray(R"({"result":1,"before":["\n","plain text\n","[1,2]\n","\"$id\"\n","{\"id\":\"$id\"\n",)"
                      R"("{\"id\":42,\"result\":2}\n","{\"result\":3}\n","{\"id\":\"\",\"result\":4}\n",)"
                      R"("{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"result\":5}\n"]})")
        << QByteArray("1") << QString() << QString();
    QTest::newRow("missing result is null") << QByteArray(R"({"raw":"{\"id\":\"$id\"}\n"})") << none << QString()
                                            << QString();
    QTest::newRow("null error is success") << QByteArray(R"({"raw":"{\"id\":\"$id\",\"error\":null}\n"})") << none
                                           << QString() << QString();
    // When both fields are present the result of 1 is discarded and the caller sees a failure with
    // the engine's own code and message.
    QTest::newRow("error wins over result")
        << QByteArray(R"({"raw":"{\"id\":\"$id\",\"result\":1,\"error\":{\"code\":\"empty_notepad\",\"message\":\"词本是空的。\"}}\n"})")
        << none << QStringLiteral("empty_notepad") << QStringLiteral("词本是空的。");
    // An error of the wrong type still counts as a failure; it must not be taken for a success
    // with a null result.
    QTest::newRow("error that is not an object")
        << QByteArray(R"({"raw":"{\"id\":\"$id\",\"error\":\"boom\"}\n"})") << none << QString("") << QString("");
}

void TestBridgeProtocol::replyShapes()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(QByteArray, result);
    QFETCH(QString, code);
    QFETCH(QString, message);

    FakeEngineSetup setup;
    setup.writeScript({{"probe", behaviourFromText(behaviour)}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [outcome, reply] = recorder();
    bridge.request("probe", {}, 240, reply);
    // Nothing is delivered before request() returns, so the caller can finish its own setup first.
    QCOMPARE(outcome->calls, 0);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 20'000);
    QVERIFY(roundTrip(bridge)); // nothing the engine wrote is left unread
    QCOMPARE(outcome->calls, 1);
    // Tests for null, not for empty: a row whose code is empty but not null still expects a
    // failure.
    if (code.isNull()) {
        QVERIFY2(!outcome->failure, qPrintable(outcome->code()));
        QCOMPARE(outcome->result, J::decode(result).value());
    } else {
        QVERIFY(outcome->failure);
        QCOMPARE(outcome->code(), code);
        QCOMPARE(outcome->message(), message);
    }
}

void TestBridgeProtocol::twoRepliesInOneChunkKeepTheirOrder()
{
    FakeEngineSetup setup;
    // The engine holds back its echoes until two have gathered and then writes them together, so
    // one read can contain two complete lines.
    setup.writeScript({{"pair", behaviourFromText(R"({"echo":true,"hold":2})")}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    QStringList order;
    for (const char *name : {"first", "second"}) {
        // A failure puts its code in the list in place of the name, so it spoils the comparison
        // below instead of passing unnoticed.
        bridge.request("pair", {{"name", name}}, 240, [&order](const J &result, const std::optional<CoreFailure> &failure) {
            order.append(failure ? failure->code : result["name"].text());
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 20'000);
    QCOMPARE(order, QStringList({"first", "second"}));
}

void TestBridgeProtocol::timeoutWritesCancelAndDropsLateReply()
{
    FakeEngineSetup setup;
    // The delay is real time while the time-out is manual, so the test can let 240 s pass before
    // the 300 ms are over.
    setup.writeScript({{"slow", behaviourFromText(R"({"result":"late","delayMs":300})")}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [outcome, reply] = recorder();
    bridge.request("slow", {}, 240, reply);
    QTRY_COMPARE_WITH_TIMEOUT(setup.received("slow").size(), 1, 20'000);
    // The id is read from what the engine received, to compare with the one the cancel line names.
    const QString id = setup.received("slow").first().idText();

    scheduler.advance(239s);
    QCOMPARE(outcome->calls, 0);
    // 239 s + 1 s reaches the limit of 240 s exactly, and the callback runs within the advance,
    // without a turn of the event loop.
    scheduler.advance(1s);
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(outcome->code(), QStringLiteral("timeout"));
    QCOMPARE(outcome->message(), QStringLiteral("操作超时，请重试。"));

    QTRY_COMPARE_WITH_TIMEOUT(setup.received("cancel").size(), 1, 20'000);
    const J cancel = setup.received("cancel").first();
    QCOMPARE(cancel["params"], J(J::Object{{"id", id}}));
    // The cancel line is a request with a 36-character UUID of its own; the request it ends is
    // named in its params.
    QCOMPARE(cancel.idText().size(), 36);
    QVERIFY(cancel.idText() != id);

    // The engine answers anyway; the answer finds nobody.
    QTRY_VERIFY_WITH_TIMEOUT(setup.hasEvent("sent"), 20'000);
    // The ping is answered after the late reply was written, so by now the bridge has read that
    // reply and dropped it.
    QVERIFY(roundTrip(bridge));
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(outcome->code(), QStringLiteral("timeout"));
}

void TestBridgeProtocol::replyBeforeTimeoutWins()
{
    FakeEngineSetup setup;
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [outcome, reply] = recorder();
    bridge.request("quick", {{"word", "apple"}}, 7, reply);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 20'000);
    // No script was written, and the fake engine answers this method with the params it was sent.
    QCOMPARE(outcome->result, J(J::Object{{"word", "apple"}}));

    // 10 s is beyond this request's limit of 7 s: a time-out left behind would call back again or
    // send a cancel line.
    scheduler.advance(10s); // past the time-out
    QVERIFY(roundTrip(bridge));
    QCOMPARE(outcome->calls, 1);
    QVERIFY(setup.received("cancel").isEmpty());
}

void TestBridgeProtocol::timeoutsOfDifferentLengths()
{
    FakeEngineSetup setup;
    setup.writeScript({{"never", behaviourFromText(R"({"silent":true})")}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    // Sent longest first, so each shorter one must move the time-out earlier.
    auto [slow, slowReply] = recorder();
    bridge.request("never", {}, 240, slowReply);
    auto [answered, answeredReply] = recorder();
    // Answered before the clock moves, so its limit of 5 s passes during the first advance of 6 s
    // without effect.
    bridge.request("ping", {}, 5, answeredReply);
    auto [medium, mediumReply] = recorder();
    bridge.request("never", {}, 22, mediumReply);
    auto [fast, fastReply] = recorder();
    bridge.request("never", {}, 7, fastReply);
    QTRY_VERIFY_WITH_TIMEOUT(answered->done(), 20'000);

    // The advances add up to 6, 7, 22, 239 and 240 s: nothing is due at 6, the short request ends
    // at 7, the middle one at 22, nothing more at 239, and the long one at 240.
    scheduler.advance(6s);
    QCOMPARE(fast->calls + medium->calls + slow->calls, 0);
    scheduler.advance(1s);
    QCOMPARE(fast->code(), QStringLiteral("timeout"));
    QCOMPARE(medium->calls + slow->calls, 0);
    scheduler.advance(15s);
    QCOMPARE(medium->code(), QStringLiteral("timeout"));
    QCOMPARE(slow->calls, 0);
    scheduler.advance(217s);
    QCOMPARE(slow->calls, 0);
    scheduler.advance(1s);
    QCOMPARE(slow->code(), QStringLiteral("timeout"));
    QCOMPARE(answered->calls, 1);
    QVERIFY(!answered->failure);
    // One cancel line for each request that timed out and none for the answered ping.
    QTRY_COMPARE_WITH_TIMEOUT(setup.received("cancel").size(), 3, 20'000);
}

void TestBridgeProtocol::timeoutOnTheRealClock()
{
    FakeEngineSetup setup;
    setup.writeScript({{"never", behaviourFromText(R"({"silent":true})")}});
    QtScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [slow, slowReply] = recorder();
    bridge.request("never", {}, 240, slowReply);
    auto [fast, fastReply] = recorder();
    // Sent after the 240 s request, so the timer already set for that one must be brought forward;
    // otherwise this request would outlast the 20 s wait.
    bridge.request("never", {}, 1, fastReply);
    QTRY_VERIFY_WITH_TIMEOUT(fast->done(), 20'000);
    QCOMPARE(fast->code(), QStringLiteral("timeout"));
    QCOMPARE(slow->calls, 0);
}

void TestBridgeProtocol::cancellingTheTaskWritesOneCancelLine()
{
    FakeEngineSetup setup;
    setup.writeScript({{"never", behaviourFromText(R"({"silent":true})")}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    const CancelToken waiting = CancelToken::create();
    auto [cancelled, cancelledReply] = recorder();
    bridge.request("never", {}, 240, cancelledReply, waiting);
    const CancelToken finished = CancelToken::create();
    auto [answered, answeredReply] = recorder();
    bridge.request("ping", {}, 240, answeredReply, finished);
    QTRY_VERIFY_WITH_TIMEOUT(answered->done(), 20'000);

    waiting.cancel();
    // Cancelling a token after its request was answered must neither call the caller again nor
    // write a line; the counts below check both.
    finished.cancel(); // its request is over: nothing to tell the engine
    // Cancelling only sets things going; the caller is told on a later turn of the event loop.
    QCOMPARE(cancelled->calls, 0);
    QTRY_VERIFY(cancelled->done());
    QCOMPARE(cancelled->code(), QStringLiteral("cancelled"));
    QCOMPARE(cancelled->message(), QStringLiteral("操作已取消。"));

    // The ping is written after the cancel line, so once it is answered the engine has read that
    // line, and a second one would be in the log as well.
    QVERIFY(roundTrip(bridge));
    const QList<J> cancels = setup.received("cancel");
    QCOMPARE(cancels.size(), 1);
    QCOMPARE(cancels.first()["params"]["id"].text(), setup.received("never").first().idText());
    QCOMPARE(cancelled->calls, 1);
    QCOMPARE(answered->calls, 1);
    QVERIFY(!answered->failure);
}

void TestBridgeProtocol::cancelledTokenOnEntrySendsNothing()
{
    FakeEngineSetup setup;
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    const CancelToken token = CancelToken::create();
    // Cancelled before the request is made, which is the case request() has to notice on entry.
    token.cancel();
    auto [outcome, reply] = recorder();
    bridge.request("ping", {}, 240, reply, token);
    QCOMPARE(outcome->calls, 0);
    QTRY_VERIFY(outcome->done());
    QCOMPARE(*outcome->failure, CoreFailure::cancellation());
    QCOMPARE(bridge.enginePid(), -1); // not even launched
}

void TestBridgeProtocol::unencodableParamsFailBeforeSending()
{
    FakeEngineSetup setup;
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [outcome, reply] = recorder();
    // JSON has no way to write infinity. It sits inside a list beside a valid value, so the
    // failure has to come from encoding the nested values too.
    J::Object params{{"ok", 1}, {"list", J(J::Array{J(std::numeric_limits<double>::infinity())})}};
    bridge.request("bad", params, 240, reply);
    QCOMPARE(outcome->calls, 0);
    QTRY_VERIFY(outcome->done());
    QCOMPARE(outcome->code(), QStringLiteral("encode"));
    QVERIFY(!outcome->message().isEmpty());
    // A request that was never sent must not leave its time-out in the scheduler.
    QCOMPARE(scheduler.pendingCount(), std::size_t(0));

    QVERIFY(roundTrip(bridge));
    QCOMPARE(setup.received().size(), 1); // only the ping
}

void TestBridgeProtocol::overLongLinesAreDropped()
{
    // A small limit keeps the test quick; the flood of 3145728 bytes is three times this size.
    constexpr qsizetype limit = 1024 * 1024;
    FakeEngineSetup setup;
    // 3 MiB without a line feed, then a good reply; and a good-looking reply
    // line that is itself too long.
    setup.writeScript({{"flood", behaviourFromText(R"({"flood":3145728,"result":"after"})")},
                       {"huge", behaviourFromText(R"({"echo":true})")}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    // Set before the first request, so it already applies to the first line the engine writes.
    bridge.setLineLimit(limit);

    auto [flooded, floodedReply] = recorder();
    bridge.request("flood", {}, 240, floodedReply);
    QTRY_VERIFY_WITH_TIMEOUT(flooded->done(), 20'000);
    QVERIFY(!flooded->failure);
    // The overlong line is skipped up to its line feed and reading then goes on normally, so the
    // good reply behind it still arrives.
    QCOMPARE(flooded->result, J("after"));

    auto [huge, hugeReply] = recorder();
    // The padding alone is ten characters over the limit, so the echoed reply is too long whatever
    // the rest of the line adds.
    bridge.request("huge", {{"pad", QString(limit + 10, QLatin1Char('a'))}}, 240, hugeReply);
    // The first sent event belongs to the flood and the second to this reply, so the engine has
    // really answered before the bridge's silence is checked.
    QTRY_VERIFY_WITH_TIMEOUT(setup.events("sent").size() == 2, 20'000);
    QVERIFY(roundTrip(bridge));
    QCOMPARE(huge->calls, 0);
    // A dropped reply is not reported as such: the caller stays waiting until its own time-out
    // ends the request.
    scheduler.advance(240s);
    QCOMPARE(huge->code(), QStringLiteral("timeout"));
}

QTEST_GUILESS_MAIN(TestBridgeProtocol)
#include "tst_bridgeprotocol.moc"
