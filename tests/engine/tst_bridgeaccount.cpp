// Account binding: scoped methods, key injection, the unauthorized rule and
// setAccount.

#include "bridgetestkit.h"

#include <QTest>

namespace {

// account.set answers with the token itself as the key.
const char *bindingBehaviour = R"({"result":{"authenticated":true,"accountKey":"$params.token"}})";
// An unauthorized error naming the key the request carried.
const char *unauthorizedBehaviour =
    R"({"error":{"code":"unauthorized","message":"登录已失效。","accountKey":"$params.accountKey"}})";

// Runs setAccount to its end by spinning the event loop, and is true only if it finished without a
// failure. With bindingBehaviour scripted for account.set, the token comes back as the key, so
// bind(bridge, "KEY-1") leaves accountKey() at "KEY-1".
bool bind(CoreBridge &bridge, const QString &token)
{
    auto [outcome, done] = doneRecorder();
    bridge.setAccount(token, done);
    return QTest::qWaitFor([&] { return outcome->done(); }, 20'000) && !outcome->failure;
}

} // namespace

// Checks how the bridge ties requests to the bound account. Tests that need an engine script a
// fake one, build a bridge on it, usually bind a key first, then compare what the callbacks saw
// with what the engine logged. The bridge is declared after the setup and the scheduler, so it is
// destroyed before them.
class TestBridgeAccount : public QObject
{
    Q_OBJECT

private slots:
    void scopedMethods_data();
    void scopedMethods();
    void scopedRequestWithoutKeyIsRefused();
    void keyInjection();
    void unauthorizedForAnotherKeyKeepsBinding();
    void unauthorizedDropsKeyBeforeCallerHears();
    void unauthorizedWithInvalidatingCallbackCancelsScopedRequests();
    void invalidateAccountCancelsOnlyScopedRequests();
    void setAccount_data();
    void setAccount();
    void overtakenSetAccountIsCancelled();
};

// Pins both ways a name can match. A family needs its dot, so "notepads.list" is scoped and
// "notepads" is not; a single method must match whole, so "stubborn" is scoped and "stubborn.list"
// is not.
void TestBridgeAccount::scopedMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("scoped");
    QTest::newRow("notepads family") << "notepads.list" << true;
    QTest::newRow("study family") << "study.status" << true;
    QTest::newRow("notes.cloud") << "notes.cloud" << true;
    QTest::newRow("notes.publish") << "notes.publish" << true;
    QTest::newRow("stubborn") << "stubborn" << true;
    QTest::newRow("account.validate") << "account.validate" << true;
    QTest::newRow("notes.local") << "notes.local" << false;
    QTest::newRow("account.set") << "account.set" << false;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("prefix without dot") << "notepads" << false;
    QTest::newRow("stubborn family is not") << "stubborn.list" << false;
    QTest::newRow("contextSentences.cloud") << "contextSentences.cloud" << false;
}

void TestBridgeAccount::scopedMethods()
{
    QFETCH(QString, method);
    QFETCH(bool, scoped);
    QCOMPARE(CoreBridge::isAccountScoped(method), scoped);
}

void TestBridgeAccount::scopedRequestWithoutKeyIsRefused()
{
    FakeEngineSetup setup;
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [outcome, reply] = recorder();
    bridge.request("notepads.list", {}, 240, reply);
    // The refusal must not arrive from inside request() itself; the caller hears it on a later
    // turn of the event loop.
    QCOMPARE(outcome->calls, 0);
    QTRY_VERIFY(outcome->done());
    QCOMPARE(outcome->code(), QStringLiteral("cancelled"));
    QCOMPARE(outcome->message(), QStringLiteral("账号正在切换，请稍后重试。"));
    // The ping is sent after the refused request, so once it is answered, an empty list means the
    // request was never passed on, not that the engine had yet to log it.
    QVERIFY(roundTrip(bridge));
    QVERIFY(setup.received("notepads.list").isEmpty());
}

void TestBridgeAccount::keyInjection()
{
    FakeEngineSetup setup;
    setup.writeScript({{"account.set", behaviourFromText(bindingBehaviour)}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    QVERIFY(bind(bridge, "KEY-1"));
    QCOMPARE(bridge.accountKey(), QStringLiteral("KEY-1"));

    auto [scoped, scopedReply] = recorder();
    // The fake echoes the params it got, so the result shows what was really sent. The caller's
    // own "forged" key must be overwritten, not kept or merged.
    bridge.request("notepads.get", {{"id", "7"}, {"accountKey", "forged"}}, 240, scopedReply);
    auto [plain, plainReply] = recorder();
    bridge.request("notes.local", {{"word", "apple"}}, 240, plainReply);
    QTRY_VERIFY_WITH_TIMEOUT(scoped->done() && plain->done(), 20'000);
    QCOMPARE(scoped->result, J(J::Object{{"id", "7"}, {"accountKey", "KEY-1"}}));
    // Comparing the whole object also proves that no accountKey was added to an unscoped request.
    QCOMPARE(plain->result, J(J::Object{{"word", "apple"}}));
}

// The error names "OLD" while "NEW" is bound, as when a late answer concerns the previous account.
// The caller still gets the error, but the binding stays and onUnauthorized is not called.
void TestBridgeAccount::unauthorizedForAnotherKeyKeepsBinding()
{
    FakeEngineSetup setup;
    setup.writeScript({
        {"account.set", behaviourFromText(bindingBehaviour)},
        {"notepads.list",
         behaviourFromText(R"({"error":{"code":"unauthorized","message":"登录已失效。","accountKey":"OLD"}})")},
    });
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    int callbacks = 0;
    bridge.onUnauthorized = [&] { ++callbacks; };
    QVERIFY(bind(bridge, "NEW"));

    auto [outcome, reply] = recorder();
    bridge.request("notepads.list", {}, 240, reply);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 20'000);
    QCOMPARE(outcome->code(), QStringLiteral("unauthorized"));
    QCOMPARE(outcome->message(), QStringLiteral("登录已失效。"));
    QCOMPARE(bridge.accountKey(), QStringLiteral("NEW"));
    QCOMPARE(callbacks, 0);
}

void TestBridgeAccount::unauthorizedDropsKeyBeforeCallerHears()
{
    FakeEngineSetup setup;
    // Both replies come in one chunk: the second finds the key already gone.
    J behaviour = behaviourFromText(unauthorizedBehaviour);
    J::Object held = behaviour.objectValue();
    held.insert("hold", 2);
    setup.writeScript({{"account.set", behaviourFromText(bindingBehaviour)}, {"study.status", J(held)}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    int callbacks = 0;
    // Starts as a non-empty marker, so the empty value expected later can only have been stored by
    // the callback.
    QString keyInCallback = "unset";
    bridge.onUnauthorized = [&] {
        ++callbacks;
        keyInCallback = bridge.accountKey();
    };
    QVERIFY(bind(bridge, "K"));

    QList<int> callbacksSeenByCaller;
    QStringList codes;
    for (int i = 0; i < 2; ++i) {
        bridge.request("study.status", {}, 80, [&](const J &, const std::optional<CoreFailure> &failure) {
            // Samples the counter at the moment each reply is delivered. The expected {1, 1} means
            // onUnauthorized had already run before the first caller heard, and that the second
            // error did not raise it again.
            callbacksSeenByCaller.append(callbacks);
            codes.append(failure ? failure->code : QString());
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 2, 20'000);
    QCOMPARE(codes, QStringList({"unauthorized", "unauthorized"}));
    QCOMPARE(callbacks, 1);
    QCOMPARE(callbacksSeenByCaller, QList<int>({1, 1}));
    QCOMPARE(keyInCallback, QString());
    QCOMPARE(bridge.accountKey(), QString());
    QVERIFY(setup.received("cancel").isEmpty());
}

void TestBridgeAccount::unauthorizedWithInvalidatingCallbackCancelsScopedRequests()
{
    FakeEngineSetup setup;
    setup.writeScript({
        {"account.set", behaviourFromText(bindingBehaviour)},
        {"notepads.list", behaviourFromText(unauthorizedBehaviour)},
        {"study.status", behaviourFromText(R"({"silent":true})")},
        {"slow.unscoped", behaviourFromText(R"({"silent":true})")},
    });
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    int callbacks = 0;
    // What the application model does: expire the account, which drops the
    // binding while the failing request is still waiting.
    bridge.onUnauthorized = [&] {
        ++callbacks;
        bridge.invalidateAccount();
    };
    QVERIFY(bind(bridge, "K"));

    auto [other, otherReply] = recorder();
    // Sent before the failing request and never answered, so it is still waiting when the
    // unauthorized error arrives.
    bridge.request("study.status", {}, 80, otherReply);
    auto [unscoped, unscopedReply] = recorder();
    bridge.request("slow.unscoped", {}, 240, unscopedReply);
    auto [failing, failingReply] = recorder();
    bridge.request("notepads.list", {}, 240, failingReply);

    QTRY_VERIFY_WITH_TIMEOUT(failing->done(), 20'000);
    QCOMPARE(callbacks, 1);
    QCOMPARE(failing->calls, 1);
    // The callback's invalidateAccount() ends this request first, so the caller sees a
    // cancellation in place of "unauthorized". One call in all shows that the engine's error is
    // not delivered on top of it.
    QCOMPARE(failing->code(), QStringLiteral("cancelled"));
    QCOMPARE(failing->message(), QStringLiteral("操作已取消。"));
    QCOMPARE(other->calls, 1);
    QCOMPARE(other->code(), QStringLiteral("cancelled"));
    QCOMPARE(unscoped->calls, 0);
    QCOMPARE(bridge.accountKey(), QString());

    // Makes sure the engine has logged the cancel lines sent before the ping.
    QVERIFY(roundTrip(bridge));
    QSet<QString> cancelled;
    for (const J &line : setup.received("cancel"))
        cancelled.insert(line["params"]["id"].text());
    // The failing request is cancelled at the engine too, although the engine has already answered
    // it; slow.unscoped must not appear.
    QCOMPARE(cancelled, QSet<QString>({setup.received("notepads.list").first().idText(),
                                       setup.received("study.status").first().idText()}));
}

void TestBridgeAccount::invalidateAccountCancelsOnlyScopedRequests()
{
    FakeEngineSetup setup;
    setup.writeScript({
        {"account.set", behaviourFromText(bindingBehaviour)},
        {"stubborn", behaviourFromText(R"({"silent":true})")},
        {"dictionary.lookup", behaviourFromText(R"({"silent":true})")},
    });
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);
    QVERIFY(bind(bridge, "K"));

    auto [scoped, scopedReply] = recorder();
    bridge.request("stubborn", {}, 240, scopedReply);
    auto [plain, plainReply] = recorder();
    bridge.request("dictionary.lookup", {{"word", "apple"}}, 240, plainReply);
    bridge.invalidateAccount();
    // Checked with no turn of the event loop in between: invalidateAccount() calls the cancelled
    // callbacks before it returns, unlike the refusal of a request made without a key.
    QCOMPARE(scoped->calls, 1);
    QCOMPARE(scoped->code(), QStringLiteral("cancelled"));
    QCOMPARE(plain->calls, 0);
    QCOMPARE(bridge.accountKey(), QString());

    auto [later, laterReply] = recorder();
    // The key is gone now, so a new scoped request is refused with the "switching" message, not
    // the cancellation one.
    bridge.request("stubborn", {}, 240, laterReply);
    QTRY_VERIFY(later->done());
    QCOMPARE(later->message(), QStringLiteral("账号正在切换，请稍后重试。"));
}

void TestBridgeAccount::setAccount_data()
{
    QTest::addColumn<bool>("hasToken");
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");

    QTest::newRow("token bound") << true << QByteArray(bindingBehaviour) << QString() << "TOKEN";
    // The engine offers the key "K" here, yet without a token the bridge must stay unbound.
    QTest::newRow("no token: any success, no key")
        << false << QByteArray(R"({"result":{"authenticated":true,"accountKey":"K"}})") << QString() << QString();
    QTest::newRow("not authenticated")
        << true << QByteArray(R"({"result":{"authenticated":false,"accountKey":"K"}})") << "account" << QString();
    // Only a real boolean counts: the number 1 is rejected just like false.
    QTest::newRow("authenticated as a number")
        << true << QByteArray(R"({"result":{"authenticated":1,"accountKey":"K"}})") << "account" << QString();
    QTest::newRow("empty key") << true << QByteArray(R"({"result":{"authenticated":true,"accountKey":""}})")
                               << "account" << QString();
    QTest::newRow("engine error passes through")
        << true << QByteArray(R"({"error":{"code":"network","message":"网络不可用。"}})") << "network" << QString();
}

void TestBridgeAccount::setAccount()
{
    QFETCH(bool, hasToken);
    QFETCH(QByteArray, behaviour);
    QFETCH(QString, code);
    QFETCH(QString, key);

    FakeEngineSetup setup;
    setup.writeScript({{"account.set", J::decode(behaviour).value()}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [outcome, done] = doneRecorder();
    bridge.setAccount(hasToken ? std::optional<QString>("TOKEN") : std::nullopt, done);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 20'000);
    QCOMPARE(outcome->code(), code);
    // The wording is checked for the bridge's own "account" failure, which covers replies that
    // succeed but cannot be used.
    if (code == u"account")
        QCOMPARE(outcome->message(), QStringLiteral("未能载入墨墨账号，稍后会自动重试。"));
    QCOMPARE(bridge.accountKey(), key);
    const J sent = setup.received("account.set").first();
    // With no token the field is still sent, holding J(), rather than left out.
    QCOMPARE(sent["params"], J(J::Object{{"token", hasToken ? J("TOKEN") : J()}}));
    QVERIFY(!sent["params"].contains(u"accountKey"));
}

void TestBridgeAccount::overtakenSetAccountIsCancelled()
{
    FakeEngineSetup setup;
    setup.writeScript({{"account.set", behaviourFromText(bindingBehaviour)}});
    ManualScheduler scheduler;
    CoreBridge bridge(setup.paths(), scheduler);

    auto [first, firstDone] = doneRecorder();
    bridge.setAccount(QStringLiteral("FIRST"), firstDone);
    auto [second, secondDone] = doneRecorder();
    // Called before the event loop has run again, so the first call is still unanswered when the
    // second overtakes it.
    bridge.setAccount(QStringLiteral("SECOND"), secondDone);
    QTRY_VERIFY_WITH_TIMEOUT(first->done() && second->done(), 20'000);
    // The script would have accepted "FIRST" as well, so this failure comes from the bridge. Its
    // reply must not bind a key either, which is why the key is compared after both calls are
    // done.
    QCOMPARE(*first->failure, CoreFailure::cancellation());
    QVERIFY(!second->failure);
    QCOMPARE(bridge.accountKey(), QStringLiteral("SECOND"));
}

// Gives the tests an event loop, which the waiting macros and the bridge's replies need, without
// requiring a display.
QTEST_GUILESS_MAIN(TestBridgeAccount)
#include "tst_bridgeaccount.moc"
