// Related words, examples and offline definitions through the real
// Quivera.Core executable over the fixture dictionary.

#include "coretestsupport.h"

#include <QTemporaryDir>
#include <QTest>

// Starts the engine as a separate process, sends it named requests with an id and checks the
// decoded replies, so the wiring from request to dictionary is tested rather than the ranking.
class RelatedProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void methodsAnswerThroughThePipe()
    {
        QTemporaryDir profile;
        // The child keeps the system's variables and gets its own resources and profile. The
        // online address is removed, so a value set on the machine cannot change the definitions
        // checked below.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIVERA_RESOURCES", fixtureResources());
        environment.insert("QUIVERA_PROFILE", profile.path());
        environment.remove("QUIVERA_ONLINE_DICTIONARY_URL");
        EngineRun engine(QStringLiteral(QUIVERA_CORE_EXECUTABLE), environment);
        QVERIFY(engine.started());

        const J related = engine.call("r", "dictionary.related", J(J::Object{{"word", "abandon"}}))["result"];
        for (const char *group : {"synonyms", "similar", "derivatives", "phrases"})
            QVERIFY2(related[group].isArray(), group);
        QVERIFY(!related["synonyms"].arrayValue().isEmpty());

        const J examples = engine.call("e", "examples", J(J::Object{{"word", "run"}, {"paperType", "ALL"}, {"offset", 10}}))["result"];
        // With offset 10 the page has items only if the total is above 10; a total of 11 leaves
        // one.
        QVERIFY(examples["total"].intValue() > 10);
        QCOMPARE(examples["receivedCount"].intValue(), qint64(examples["items"].arrayValue().size()));

        const J online = engine.call("o", "dictionary.online", J(J::Object{{"word", "apple"}}))["result"];
        QCOMPARE(online["sourceLabel"].text(), QStringLiteral("WordNet 3.0"));
        // An unknown word is no error: the whole reply is compared, its id echoed and its result
        // null.
        QCOMPARE(engine.call("n", "dictionary.online", J(J::Object{{"word", "zzyzxq"}})), decodeOrNull(R"({"id":"n","result":null})"));
        QVERIFY(engine.finishes());
    }
};

QTEST_GUILESS_MAIN(RelatedProcessTest)
#include "tst_core_related_process.moc"
