#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/store/contextsentencestore.h"
#include "coretestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The engine over the fixture dictionary and a profile folder the test owns.
struct Engine : CoreEngine
{
    explicit Engine(const QString &profile)
        : CoreEngine([profile](const QTemporaryDir &) { return EnginePaths{fixtureResources(), profile}; })
    {
    }

    J list() { return call("contextSentences.list")["result"]; }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

J sentenceParams(const QString &word, const QString &sentence)
{
    return J(J::Object{{"word", word}, {"sentence", sentence}, {"translation", "译文"}, {"source", "自建例句"}});
}

} // namespace

class StoreTest : public QObject
{
    Q_OBJECT

private slots:
    // The sentence editor's shape, then a restart: the record is all there.
    void savedSentencesSurviveARestart()
    {
        QTemporaryDir folder;
        const QString profile = folder.filePath("profile"); // not there yet
        J saved;
        {
            Engine engine(profile);
            QCOMPARE(engine.list(), J(J::Array{}));
            saved = engine.call("contextSentences.save",
                                J(J::Object{{"word", " apple "}, {"sentence", " I ate an apple. "}, {"translation", "我吃了个苹果。"},
                                            {"source", "自建例句"}}))["result"];
        }
        Engine restarted(profile);
        const J listed = restarted.list();
        QCOMPARE(listed.arrayValue().size(), 1);
        const J &record = listed.arrayValue().first();
        QCOMPARE(record, saved);
        QVERIFY(!record["id"].text().isEmpty());
        QCOMPARE(record["word"].text(), QStringLiteral("apple"));
        QCOMPARE(record["sentence"].text(), QStringLiteral("I ate an apple."));
        QCOMPARE(record["translation"].text(), QStringLiteral("我吃了个苹果。"));
        QCOMPARE(record["source"].text(), QStringLiteral("自建例句"));
        QCOMPARE(record["matchedForm"].text(), QStringLiteral("apple"));
        QCOMPARE(record["tags"], J(J::Array{}));
        QVERIFY(record["reviewCount"].isNumber());
        QCOMPARE(record["reviewCount"].intValue(), 0);
        QCOMPARE(record["origin"].text(), QStringLiteral("local"));
        QCOMPARE(record["cloudId"], J(""));
        QVERIFY(record["createdAt"].doubleValue() > 7e8); // seconds since 2001, after 2023
        QCOMPARE(QFileInfo(profile).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
    }

    // The translation page's shape: the engine cuts the sentence out.
    void paragraphShapeCutsTheSentence()
    {
        QTemporaryDir folder;
        Engine engine(folder.path());
        const J reply = engine.call("contextSentences.save",
                                    J(J::Object{{"word", "abandon"}, {"matchedForm", "abandon"},
                                                {"paragraph", "We stayed. They abandoned the plan. Then we left."},
                                                {"translation", "我们留下了。他们放弃了计划。然后我们走了。"},
                                                {"source", "截图翻译"}}));
        QVERIFY2(reply["error"].isNull(), qPrintable(reply["error"]["message"].text()));
        const J &record = engine.list().arrayValue().value(0);
        QCOMPARE(record["sentence"].text(), QStringLiteral("They abandoned the plan."));
        QCOMPARE(record["translation"].text(), QStringLiteral("他们放弃了计划。"));
        QCOMPARE(record["matchedForm"].text(), QStringLiteral("abandoned"));
        QCOMPARE(record["source"].text(), QStringLiteral("截图翻译"));
    }

    // The same word and sentence again (other case and spacing) updates the
    // record instead of adding a second one; an empty translation keeps the old.
    void savingAgainUpdatesTheRecord()
    {
        QTemporaryDir folder;
        Engine engine(folder.path());
        const J first = engine.call("contextSentences.save", sentenceParams("Apple", "I ate an apple."))["result"];
        engine.call("contextSentences.save",
                    J(J::Object{{"word", "apple"}, {"sentence", "i ate  an APPLE."}, {"translation", ""}, {"source", "段落翻译"}}));
        const J listed = engine.list();
        QCOMPARE(listed.arrayValue().size(), 1);
        const J &record = listed.arrayValue().first();
        QCOMPARE(record["id"], first["id"]);
        QCOMPARE(record["translation"].text(), QStringLiteral("译文"));
        QCOMPARE(record["source"].text(), QStringLiteral("段落翻译"));
    }

    void badSavesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("code");
        QTest::newRow("no word") << QByteArray(R"({"sentence":"A b."})") << "invalid_params";
        QTest::newRow("blank word") << QByteArray(R"({"word":"  ","sentence":"A b."})") << "invalid_params";
        QTest::newRow("no sentence nor paragraph") << QByteArray(R"({"word":"apple"})") << "invalid_params";
        QTest::newRow("blank sentence") << QByteArray(R"({"word":"apple","sentence":"  "})") << "invalid_params";
        QTest::newRow("word not in paragraph") << QByteArray(R"({"word":"apple","paragraph":"No fruit here."})") << "not_found";
        QTest::newRow("sentence too long")
            << QByteArray(R"({"word":"apple","sentence":")" + QByteArray(2001, 'a') + R"("})") << "invalid_params";
        QTest::newRow("sentence not text") << QByteArray(R"({"word":"apple","sentence":5})") << "invalid_params";
    }
    void badSavesAreRefused()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, code);
        QTemporaryDir folder;
        Engine engine(folder.path());
        const J reply = engine.call("contextSentences.save", decodeOrNull(params));
        QCOMPARE(reply["error"]["code"].text(), code);
        QVERIFY(!reply["error"]["message"].text().isEmpty());
        QVERIFY(!QFile::exists(engine.services.contextSentences.path()));
    }

    // A file that does not decode is listed as empty and left alone; the
    // next save moves it aside whole before writing a new one.
    void aDamagedFileIsMovedAsideNotOverwritten_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("not json") << QByteArray("{\"items\":[{\"word\":\"keep me\"");
        QTest::newRow("wrong shape") << QByteArray(R"({"items":"none"})");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
    }
    void aDamagedFileIsMovedAsideNotOverwritten()
    {
        QFETCH(QByteArray, damaged);
        QTemporaryDir folder;
        Engine engine(folder.path());
        const QString path = engine.services.contextSentences.path();
        QVERIFY(writeFile(path, damaged));

        QCOMPARE(engine.list(), J(J::Array{}));
        QCOMPARE(readFile(path), damaged);

        const J reply = engine.call("contextSentences.save", sentenceParams("apple", "An apple."));
        QVERIFY2(reply["error"].isNull(), qPrintable(reply["error"]["message"].text()));
        const QStringList aside = QDir(folder.path()).entryList({ContextSentenceStore::fileName() + ".bad-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(folder.filePath(aside.first())), damaged);
        QCOMPARE(engine.list().arrayValue().size(), 1);
    }

    // Elements that are not records are skipped, the rest kept as they are.
    void foreignElementsAreSkipped()
    {
        QTemporaryDir folder;
        Engine engine(folder.path());
        QVERIFY(writeFile(engine.services.contextSentences.path(),
                          R"({"version":1,"items":[1,"x",{"id":"a","word":"w","sentence":"s","extra":true}]})"));
        QCOMPARE(engine.list(), J(J::Array{J(J::Object{{"id", "a"}, {"word", "w"}, {"sentence", "s"}, {"extra", true}})}));
    }

    // Saves from many workers at once: every one lands, none is lost.
    void concurrentSavesAllLand()
    {
        QTemporaryDir folder;
        Engine engine(folder.path());
        constexpr int count = 40;
        for (int i = 0; i < count; ++i)
            engine.send(QStringLiteral("s%1").arg(i), "contextSentences.save",
                        sentenceParams("word", QStringLiteral("Sentence number %1 has a word.").arg(i)));
        for (int i = 0; i < count; ++i)
            QVERIFY(engine.await(QStringLiteral("s%1").arg(i))["error"].isNull());
        QCOMPARE(engine.list().arrayValue().size(), count);
        // Nothing but the file itself: no stray temporary files.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{ContextSentenceStore::fileName()});
    }

    // A profile path that cannot be a folder: a clear error, no crash.
    void unwritableProfileIsAnError()
    {
        QTemporaryDir folder;
        const QString blocker = folder.filePath("blocker");
        QVERIFY(writeFile(blocker, "a file, not a folder"));
        Engine engine(blocker + "/profile");
        const J reply = engine.call("contextSentences.save", sentenceParams("apple", "An apple."));
        QCOMPARE(reply["error"]["code"].text(), QStringLiteral("store"));
        QVERIFY(!reply["error"]["message"].text().isEmpty());
        QCOMPARE(engine.list(), J(J::Array{}));
    }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "tst_core_store.moc"
