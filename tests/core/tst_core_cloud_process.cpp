// The real Quivera.Core executable against the fake vocabulary service: the
// address comes from the environment, the token only through a request.

#include "coretestsupport.h"
#include "fakevocabservice.h"

#include <QTemporaryDir>
#include <QTest>

// Each case runs its own engine process over a fresh temporary folder and its own copy of the
// environment, so neither depends on what the other left behind.
class CloudProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void bindsAndListsThroughTheEngine()
    {
        // Declared before the engine, so it is destroyed after it, even when a failed QVERIFY
        // returns early.
        FakeVocabService service;
        // The one book here is the one entry counted in the list reply below.
        service.books.append({"b1", "四级", "apple"});
        QTemporaryDir folder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIVERA_RESOURCES", folder.path());
        environment.insert("QUIVERA_PROFILE", folder.filePath("profile"));
        environment.insert("QUIVERA_VOCABULARY_SERVICE_URL", service.base().toString());

        EngineRun engine(QStringLiteral(QUIVERA_CORE_EXECUTABLE), environment);
        QVERIFY(engine.started());
        const QString key = engine.call("1", "account.set", params("token", "tok-valid"))["result"]["accountKey"].text();
        QVERIFY(!key.isEmpty());
        const J list = engine.call("2", "notepads.list", params("accountKey", key));
        QCOMPARE(list["result"].arrayValue().size(), 1);
        // The second call carried only the account key, so this header shows that the engine
        // itself matched the key to the token given in the first.
        QCOMPARE(service.requests.back().authorization, QByteArray("Bearer tok-valid"));
        QVERIFY(engine.finishes());
    }

    // An address that is neither https nor loopback is refused outright,
    // never replaced by another one.
    void refusesAPlainHttpAddressElsewhere()
    {
        QTemporaryDir folder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIVERA_RESOURCES", folder.path());
        environment.insert("QUIVERA_PROFILE", folder.filePath("profile"));
        environment.insert("QUIVERA_VOCABULARY_SERVICE_URL", "http://open.example.com/open");

        EngineRun engine(QStringLiteral(QUIVERA_CORE_EXECUTABLE), environment);
        // The bad address does not keep the engine from starting: the refusal comes as the error
        // code of a later request, and the process must still finish.
        QVERIFY(engine.started());
        const QString key = engine.call("1", "account.set", params("token", "tok-valid"))["result"]["accountKey"].text();
        QCOMPARE(engine.call("2", "account.validate", params("accountKey", key))["error"]["code"], J("service_config"));
        QVERIFY(engine.finishes());
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(CloudProcessTest)
#include "tst_core_cloud_process.moc"
