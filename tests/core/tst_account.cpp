/*
 * Checks how the engine binds, replaces and forgets an account, and which requests its key lets
 * through. Some tests go through "account.set" and look at the JSON reply as well as the state
 * behind it; others use an AccountState directly, without an engine. In both, bind or set yields a
 * key and requireSession either returns the session for that key or throws a MethodError.
 */
#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "coretestsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The engine's methods over a folder without a dictionary.
struct Engine : CoreEngine
{
    // The single reply to one "account.set", answered before it returns.
    J setAccount(const J &params)
    {
        // The number of replies so far makes a new id for each call, so await cannot pick up the
        // reply to an earlier one.
        const QString id = QStringLiteral("set-%1").arg(replies.count());
        send(id, "account.set", params);
        return await(id, 0);
    }
};

bool isUuidText(const QString &text)
{
    // Upper-case hex digits only, because the keys are compared by case: a lower-case key has to
    // fail here. Being static, the pattern is compiled once.
    static const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    return uuid.match(text).hasMatch();
}

} // namespace

class AccountTest : public QObject
{
    Q_OBJECT

private slots:
    void accountSet_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<bool>("bound");

        // Only a token with visible text binds. Null, empty, blank and missing all mean signing
        // out and are no errors.
        QTest::newRow("token") << QByteArray(R"({"token":"tk-123"})") << true;
        QTest::newRow("null forgets") << QByteArray(R"({"token":null})") << false;
        QTest::newRow("empty forgets") << QByteArray(R"({"token":""})") << false;
        QTest::newRow("blank forgets") << QByteArray(R"({"token":"  "})") << false;
        QTest::newRow("missing forgets") << QByteArray("{}") << false;
    }

    void accountSet()
    {
        QFETCH(QByteArray, params);
        QFETCH(bool, bound);

        Engine engine;
        // Bound first, so forgetting is seen to forget.
        engine.services.account.bind("old");
        const J reply = engine.setAccount(decodeOrNull(params.constData()));
        // Without a binding the key must still be a string, only an empty one. That is why the
        // type is checked apart from the emptiness.
        QCOMPARE(reply["result"]["authenticated"], J(bound));
        const QString key = reply["result"]["accountKey"].text();
        QVERIFY(reply["result"]["accountKey"].isString());
        QCOMPARE(isUuidText(key), bound);
        QCOMPARE(key.isEmpty(), !bound);
        QCOMPARE(engine.services.account.isBound(), bound);
    }

    void accountSetRefusesOtherKinds()
    {
        Engine engine;
        // A number is an error, unlike null, which forgets. The whole error object is compared, so
        // a change to the message's wording has to be made here too.
        const J reply = engine.setAccount(decodeOrNull(R"({"token":42})"));
        QCOMPARE(reply["error"], decodeOrNull(R"({"code":"invalid_params","message":"参数“token”不是文本。"})"));
        QVERIFY(!engine.services.account.isBound());
    }

    // A new binding makes a fresh key, and requests with the old key fail.
    void everyBindingHasAFreshKey()
    {
        Engine engine;
        // The same token is bound twice on purpose: the key must come from the binding and not
        // from the token.
        const QString first = engine.setAccount(decodeOrNull(R"({"token":"a"})"))["result"]["accountKey"].text();
        const QString second = engine.setAccount(decodeOrNull(R"({"token":"a"})"))["result"]["accountKey"].text();
        QVERIFY(isUuidText(first));
        QVERIFY(isUuidText(second));
        QVERIFY(first != second);
        QVERIFY_THROWS_EXCEPTION(MethodError, engine.services.account.requireSession(J(J::Object{{"accountKey", first}})));
        QCOMPARE(engine.services.account.requireSession(J(J::Object{{"accountKey", second}})).token, QString("a"));
    }

    void requireSession_data()
    {
        QTest::addColumn<QString>("token");
        // "<key>" stands for the key the binding returned.
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("current key") << "tok" << QByteArray(R"({"accountKey":"<key>"})") << true;
        QTest::newRow("other key") << "tok" << QByteArray(R"({"accountKey":"0000"})") << false;
        QTest::newRow("key missing") << "tok" << QByteArray("{}") << false;
        QTest::newRow("key not text") << "tok" << QByteArray(R"({"accountKey":5})") << false;
        // Refused although only the case differs, so the comparison of keys is exact.
        QTest::newRow("key in other case") << "tok" << QByteArray(R"({"accountKey":"<lower>"})") << false;
        // With nothing bound the stored key is empty as well. This row makes sure that an empty
        // key equal to it does not count as a match.
        QTest::newRow("nothing bound, empty key") << "" << QByteArray(R"({"accountKey":""})") << false;
        QTest::newRow("nothing bound, some key") << "" << QByteArray(R"({"accountKey":"0000"})") << false;
    }

    void requireSession()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, params);
        QFETCH(bool, allowed);

        AccountState account;
        const QString key = account.bind(token);
        // Rows without a placeholder pass through unchanged. The key is known only after bind, so
        // the data function cannot fill it in.
        params.replace("<key>", key.toUtf8()).replace("<lower>", key.toLower().toUtf8());
        const J request = decodeOrNull(params.constData());
        // Both ways out check `allowed`: a session returned for a bad key fails in the try block,
        // and a refusal of the good key fails in the handler.
        try {
            const AccountState::Session session = account.requireSession(request);
            QVERIFY(allowed);
            QCOMPARE(session.accountKey, key);
            QCOMPARE(session.token, token);
        } catch (const MethodError &error) {
            QVERIFY(!allowed);
            // The error quotes the key that was sent, not the one in force, so the receiver can
            // tell which account it concerns.
            QCOMPARE(error.toJson(), J(J::Object{{"code", "unauthorized"},
                                                {"message", "墨墨登录已失效，请重新登录。"},
                                                {"accountKey", request["accountKey"].text()}}));
        }
    }

    void forgottenAccountRefusesItsKey()
    {
        AccountState account;
        const QString key = account.bind("tok");
        // The key was good until this call, so the refusal below is due to the forgetting alone.
        account.forget();
        QVERIFY(!account.isBound());
        QVERIFY_THROWS_EXCEPTION(MethodError, account.requireSession(J(J::Object{{"accountKey", key}})));
    }
};

// Supplies a main() with an event loop but no GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AccountTest)
#include "tst_account.moc"
