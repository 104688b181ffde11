// The speech, translation, text and store methods through the real
// Quivera.Core executable: its environment, its threads and its profile.

#include "coretestsupport.h"
#include "translationserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs the engine executable twice over one temporary profile. The first run takes in an old
// sentence file, answers one request of each kind and saves a sentence; the second must list both
// sentences. The first run has to finish before the second starts, because the second list is what
// shows that the records outlived the process.
class StoreProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void methodsWorkInTheRealEngine()
    {
        FakeTranslationServer server;
        QTemporaryDir profile;
        // An earlier version's sentence file, moved in on the first start.
        {
            QFile old(profile.filePath("context-sentences.json"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(R"({"version":1,"items":[{"id":"old","word":"pear","sentence":"A pear.","reviewCount":2}]})");
        }
        // The child inherits the system environment, and insert replaces a value of the same name,
        // so settings on the test machine cannot redirect these four.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIVERA_RESOURCES", fixtureResources());
        environment.insert("QUIVERA_PROFILE", profile.path());
        environment.insert("QUIVERA_TRANSLATE_URL", server.url().toString());
        environment.insert("QUIVERA_TRANSLATION_PROVIDER", "测试翻译");

        {
            EngineRun engine(QStringLiteral(QUIVERA_CORE_EXECUTABLE), environment);
            QVERIFY(engine.started());
            QCOMPARE(engine.call("i", "initialize", J(J::Object{}))["result"]["translationProvider"].text(),
                     QStringLiteral("测试翻译"));

            const J translated = engine.call("t", "translate", J(J::Object{{"text", "Good morning."}, {"direction", "en|zh-CN"}}));
            QCOMPARE(translated["result"], J(J::Object{{"text", "zh:Good morning."}, {"provider", "测试翻译"}}));

            // The curly quotes are part of the text sent, so a quoted word must still be
            // classified as a word.
            const J kind = engine.call("c", "text.classify", J(J::Object{{"text", "“apple”"}}));
            QCOMPARE(kind["result"]["kind"].text(), QStringLiteral("Word"));

            // Audio travels as base64 inside the JSON reply; RIFF opens a WAV file, so this checks
            // the container and not the sound.
            const J audio = engine.call("p", "pronunciation", J(J::Object{{"word", "apple"}, {"accent", "en-GB"}}));
            QVERIFY(QByteArray::fromBase64(audio["result"]["audio"].text().toLatin1()).startsWith("RIFF"));

            // The paragraph holds the word only as "apples" in its second sentence, so that
            // sentence is cut out and paired with the second sentence of the translation, which
            // the next run checks.
            const J saved = engine.call("s", "contextSentences.save",
                                        J(J::Object{{"word", "apple"}, {"matchedForm", "apple"},
                                                    {"paragraph", "Hi. I like apples."}, {"translation", "你好。我喜欢苹果。"},
                                                    {"source", "段落翻译"}}));
            QCOMPARE(saved["result"]["sentence"].text(), QStringLiteral("I like apples."));
            QVERIFY(engine.finishes());
        }
        EngineRun again(QStringLiteral(QUIVERA_CORE_EXECUTABLE), environment);
        QVERIFY(again.started());
        const J listed = again.call("l", "contextSentences.list", J(J::Object{}))["result"];
        QCOMPARE(listed.arrayValue().size(), 2);
        // The imported record stays ahead of the one saved after it.
        QCOMPARE(listed.arrayValue().first()["id"].text(), QStringLiteral("old"));
        QCOMPARE(listed.arrayValue().first()["reviewCount"].intValue(), 2);
        QCOMPARE(listed.arrayValue().last()["translation"].text(), QStringLiteral("我喜欢苹果。"));
        QVERIFY(QFile::exists(profile.filePath("context-sentences.json.migrated")));
        QVERIFY(QFile::exists(profile.filePath("study.sqlite3")));
        QVERIFY(again.finishes());
    }
};

QTEST_GUILESS_MAIN(StoreProcessTest)
#include "tst_core_store_process.moc"
