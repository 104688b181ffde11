// The study database and the saved sentences through the engine's request
// loop: opening, upgrading and moving aside, a full disk and a read-only
// folder, the move of the old sentence file, and the sentence methods.

#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/store/legacysentences.h"
#include "core/store/studydatabase.h"
#include "coretestsupport.h"
#include "dictionaryfixture.h"
#include "sqlitenumber.h"
#include "../support/smallfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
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

// `count` sentences saved by an engine that then ends; false when one fails.
bool saveSentences(const QString &profile, int count)
{
    Engine engine(profile);
    for (int i = 0; i < count; ++i) {
        if (!engine.call("contextSentences.save", sentenceParams("word", QStringLiteral("Sentence %1 has a word.").arg(i)))["error"].isNull())
            return false;
    }
    return true;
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
        QCOMPARE(engine.list(), J(J::Array{}));
    }

    // A damaged or foreign file is moved aside with what it held, a new
    // one started, and "initialize" says so once.
    void aBadDatabaseIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("not a database") << QByteArray("garbage");
        QTest::newRow("another program's database") << QByteArray("foreign");
        QTest::newRow("damaged pages") << QByteArray("damaged");
    }
    void aBadDatabaseIsMovedAside()
    {
        QFETCH(QByteArray, kind);
        QTemporaryDir folder;
        const QString path = folder.filePath(StudyDatabase::fileName());
        if (kind == "garbage") {
            QVERIFY(writeFile(path, QByteArray(8192, 'x')));
        } else if (kind == "foreign") {
            QVERIFY(DictionaryFixture::writeDatabase(path, {}));
        } else {
            {
                Engine engine(folder.path());
                for (int i = 0; i < 200; ++i)
                    engine.call("contextSentences.save", sentenceParams("word", QStringLiteral("Sentence %1 has a word.").arg(i)));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 3 * 4096);
            file.seek(2 * 4096);
            file.write(QByteArray(4096, '\x5a'));
        }
        const QByteArray before = readFile(path);

        Engine engine(folder.path());
        const QString warning = engine.call("initialize")["result"]["warning"].text();
        QVERIFY2(warning.contains(QStringLiteral("已移到一旁")), qPrintable(warning));
        const QStringList aside = QDir(folder.path()).entryList({StudyDatabase::fileName() + ".bad-*"}, QDir::Files);
        QCOMPARE(aside.filter(QRegularExpression("bad-[0-9-]+$")).size(), 1);
        QCOMPARE(readFile(folder.filePath(aside.filter(QRegularExpression("bad-[0-9-]+$")).first())), before);

        QVERIFY(engine.call("contextSentences.save", sentenceParams("apple", "An apple."))["error"].isNull());
        QCOMPARE(engine.list().arrayValue().size(), 1);
        QCOMPARE(engine.call("initialize")["result"]["warning"].text(), QString());
    }

    // A full disk or a read-only folder at start is no damage: the file
    // stays where it is, its records are read, every write is refused
    // naming the cause, and saving comes back by itself once it clears.
    void aFullOrReadOnlyFolderLeavesTheFileAlone_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("cause");
        QTest::newRow("full disk") << true << QStringLiteral("磁盘空间不足");
        QTest::newRow("read-only folder") << false << QStringLiteral("文件夹只读");
    }
    void aFullOrReadOnlyFolderLeavesTheFileAlone()
    {
        QFETCH(bool, full);
        QFETCH(QString, cause);
        SmallFileSystem disk(2 * 1024 * 1024);
        if (!disk.isMounted())
            QSKIP("this sandbox cannot mount a file system of the test's own");
        constexpr int count = 30;
        QVERIFY(saveSentences(disk.path(), count));
        const QString path = disk.filePath(StudyDatabase::fileName());
        const QByteArray before = readFile(path);
        QVERIFY(full ? disk.fill() : disk.setReadOnly(true));

        Engine engine(disk.path());
        const QString warning = engine.call("initialize")["result"]["warning"].text();
        QVERIFY2(warning.contains(cause) && warning.contains(QStringLiteral("只能查看")), qPrintable(warning));
        QVERIFY2(!warning.contains(QStringLiteral("损坏")), qPrintable(warning));
        QCOMPARE(engine.list().arrayValue().size(), count);
        QVERIFY(QDir(disk.path()).entryList({"*.bad-*"}).isEmpty());

        for (const auto &[method, params] : {std::pair{"contextSentences.save", sentenceParams("apple", "An apple.")},
                                             {"contextQuiz.save", J(J::Object{{"questions", J::Array{}}})},
                                             {"mistakes.recordWrong", J(J::Object{{"word", "apple"}, {"reason", "拼写错误"}})}}) {
            const J error = engine.call(method, params)["error"];
            QCOMPARE(error["code"].text(), QStringLiteral("store"));
            QVERIFY2(error["message"].text() == QStringLiteral("学习记录未能保存：%1。").arg(cause), qPrintable(error["message"].text()));
        }
        QCOMPARE(readFile(path), before);

        QVERIFY(full ? disk.makeRoom() : disk.setReadOnly(false));
        QTRY_VERIFY_WITH_TIMEOUT(engine.call("contextSentences.save", sentenceParams("apple", "An apple."))["error"].isNull(), 10000);
        QCOMPARE(engine.list().arrayValue().size(), count + 1);
    }

    // The disk fills while the engine runs: the write fails naming the
    // cause, what was stored is still read, and the next write after room
    // is made lands.
    void aDiskThatFillsRefusesWritesOnly()
    {
        SmallFileSystem disk(2 * 1024 * 1024);
        if (!disk.isMounted())
            QSKIP("this sandbox cannot mount a file system of the test's own");
        Engine engine(disk.path());
        QVERIFY(engine.call("contextSentences.save", sentenceParams("apple", "An apple."))["error"].isNull());
        QVERIFY(disk.fill());
        QString refused;
        // The log has room for a few pages yet: fill until a write fails.
        for (int i = 0; i < 500 && refused.isEmpty(); ++i)
            refused = engine.call("contextSentences.save", sentenceParams("word", QStringLiteral("Sentence %1 has a word.").arg(i)))
                          ["error"]["message"].text();
        QCOMPARE(refused, QStringLiteral("学习记录未能保存：磁盘空间不足。"));
        QVERIFY(engine.list().arrayValue().size() >= 1);
        QVERIFY(disk.makeRoom());
        QVERIFY(engine.call("contextSentences.save", sentenceParams("pear", "A pear."))["error"].isNull());
        QVERIFY(QDir(disk.path()).entryList({"*.bad-*"}).isEmpty());
    }

    // Another program holds the file while the engine opens it and writes:
    // its own write transaction (readers go on), or the whole file under
    // exclusive locking (no one else even reads). Neither is damage: the
    // file stays, a write waits out the busy time and is refused naming the
    // holder, nothing stored goes, and once the holder lets go the next
    // write lands without a restart.
    void aBusyFileIsNoDamage_data()
    {
        QTest::addColumn<QByteArray>("hold");
        QTest::addColumn<bool>("readersGoOn");
        QTest::newRow("another write transaction") << QByteArray("BEGIN EXCLUSIVE") << true;
        QTest::newRow("exclusive locking")
            << QByteArray("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM context_sentences WHERE 0; COMMIT")
            << false;
    }
    void aBusyFileIsNoDamage()
    {
        QFETCH(QByteArray, hold);
        QFETCH(bool, readersGoOn);
        QTemporaryDir folder;
        constexpr int count = 5;
        QVERIFY(saveSentences(folder.path(), count));
        const QString path = folder.filePath(StudyDatabase::fileName());
        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
        const auto closeHolder = qScopeGuard([&holder] { sqlite3_close(holder); });
        QVERIFY(DictionaryFixture::exec(holder, QString::fromUtf8(hold)));

        Engine engine(folder.path());
        const QString warning = engine.call("initialize")["result"]["warning"].text();
        QVERIFY2(!warning.contains(QStringLiteral("损坏")), qPrintable(warning));
        if (!readersGoOn)
            QVERIFY2(warning.contains(QStringLiteral("文件正被其他程序占用")), qPrintable(warning));
        const J listed = engine.call("contextSentences.list");
        QVERIFY2(listed["error"].isNull(), qPrintable(listed["error"]["message"].text()));
        QCOMPARE(listed["result"].arrayValue().size(), count);

        for (const auto &[method, params] : {std::pair{"contextSentences.save", sentenceParams("apple", "An apple.")},
                                             {"mistakes.recordWrong", J(J::Object{{"word", "apple"}, {"reason", "拼写错误"}})}}) {
            const J error = engine.call(method, params)["error"];
            QCOMPARE(error["code"].text(), QStringLiteral("store"));
            QCOMPARE(error["message"].text(), QStringLiteral("学习记录未能保存：文件正被其他程序占用。"));
        }
        QVERIFY(QDir(folder.path()).entryList({"*.bad-*"}).isEmpty());

        if (readersGoOn)
            QVERIFY(DictionaryFixture::exec(holder, "COMMIT"));
        sqlite3_close(holder);
        holder = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(engine.call("contextSentences.save", sentenceParams("apple", "An apple."))["error"].isNull(), 15000);
        QVERIFY(engine.call("mistakes.recordWrong", J(J::Object{{"word", "apple"}, {"reason", "拼写错误"}}))["error"].isNull());
        QCOMPARE(engine.list().arrayValue().size(), count + 1);
        QCOMPARE(engine.call("mistakes.list")["result"].arrayValue().size(), 1);
        QVERIFY(QDir(folder.path()).entryList({"*.bad-*"}).isEmpty());
    }

    // A file from a newer engine is neither read nor touched.
    void aNewerDatabaseIsLeftAlone()
    {
        QTemporaryDir folder;
        {
            Engine engine(folder.path());
            QVERIFY(engine.call("contextSentences.save", sentenceParams("apple", "An apple."))["error"].isNull());
        }
        const QString path = folder.filePath(StudyDatabase::fileName());
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            QVERIFY(DictionaryFixture::exec(db, "PRAGMA user_version = 999"));
            sqlite3_close(db);
        }
        Engine engine(folder.path());
        QVERIFY(!engine.call("initialize")["result"]["warning"].text().isEmpty());
        QCOMPARE(engine.call("contextSentences.list")["error"]["code"].text(), QStringLiteral("store"));
        QCOMPARE(sqliteNumber(path, "PRAGMA user_version"), 999);
        QCOMPARE(sqliteNumber(path, "SELECT count(*) FROM context_sentences"), 1);
        QVERIFY(QDir(folder.path()).entryList({"*.bad-*"}).isEmpty());
    }

    // An upgrade step that fails is undone whole: the file keeps its
    // version and records, and the engine that knows only those reads it.
    void aFailedUpgradeLeavesTheOldFileUsable()
    {
        QTemporaryDir folder;
        const std::span<const StudySchemaStep> shipped = studySchemaSteps();
        {
            Engine engine(folder.path());
            QVERIFY(engine.call("contextSentences.save", sentenceParams("apple", "An apple."))["error"].isNull());
        }
        std::vector<StudySchemaStep> next(shipped.begin(), shipped.end());
        next.push_back({"CREATE TABLE notes_next (id TEXT); INSERT INTO context_sentences (id) VALUES ('no word')"});
        {
            StudyDatabase database(folder.path(), next);
            QVERIFY(!database.open());
            QVERIFY(database.takeWarning().contains(QStringLiteral("升级失败")));
            QVERIFY_THROWS_EXCEPTION(MethodError, StudyDatabase::Session{database});
        }
        const QString path = folder.filePath(StudyDatabase::fileName());
        QCOMPARE(sqliteNumber(path, "PRAGMA user_version"), qint64(shipped.size()));
        QCOMPARE(sqliteNumber(path, "SELECT count(*) FROM sqlite_master WHERE name = 'notes_next'"), 0);

        // A good next step applies, in its own transaction, over the same file.
        next.back() = {"CREATE TABLE notes_next (id TEXT)"};
        {
            StudyDatabase database(folder.path(), next);
            QVERIFY(database.open());
            QCOMPARE(database.usage("contextSentences").count, 1);
        }
        QCOMPARE(sqliteNumber(path, "PRAGMA user_version"), qint64(next.size()));
    }

    // The old sentence file moves into the database whole: ids, order,
    // review counts, tags and members we have no column for; the file is
    // kept as ".migrated" and nothing is imported twice.
    void theOldSentenceFileMovesIn()
    {
        QTemporaryDir folder;
        const QString json = folder.filePath(legacySentenceFileName());
        QVERIFY(writeFile(json, R"({"version":1,"items":[1,"x",)"
                                R"({"id":"a","word":"apple","sentence":"An apple.","reviewCount":3,"tags":["考研"],"createdAt":5,"mood":"happy"},)"
                                R"({"word":"pear","sentence":"A pear.","reviewCount":"two"}]})"));
        const QByteArray original = readFile(json);
        J first;
        {
            Engine engine(folder.path());
            QCOMPARE(engine.call("initialize")["result"]["warning"].text(), QString());
            first = engine.list();
        }
        QCOMPARE(first.arrayValue().size(), 2);
        const J &apple = first.arrayValue().at(0);
        QCOMPARE(apple["id"].text(), QStringLiteral("a"));
        QCOMPARE(apple["reviewCount"].intValue(), 3);
        QCOMPARE(apple["tags"], J::strings({"考研"}));
        QCOMPARE(apple["createdAt"].doubleValue(), 5.0);
        QCOMPARE(apple["mood"].text(), QStringLiteral("happy"));
        QCOMPARE(apple["origin"].text(), QStringLiteral("local"));
        const J &pear = first.arrayValue().at(1);
        QVERIFY(!pear["id"].text().isEmpty());
        // Read as the application would read it; the stored text stays in the file.
        QCOMPARE(pear["reviewCount"], J(0));
        QVERIFY(!QFile::exists(json));
        QCOMPARE(readFile(json + ".migrated"), original);

        // A start that ended half way (the file still ".migrating", the
        // records already in): nothing doubles.
        QVERIFY(QFile::rename(json + ".migrated", json + ".migrating"));
        Engine again(folder.path());
        QCOMPARE(again.list(), first);
        QVERIFY(QFile::exists(json + ".migrated"));
    }

    void aDamagedOldSentenceFileIsMovedAside()
    {
        QTemporaryDir folder;
        const QString json = folder.filePath(legacySentenceFileName());
        QVERIFY(writeFile(json, "{\"items\":[{\"word\":\"keep me\""));
        Engine engine(folder.path());
        QVERIFY(engine.call("initialize")["result"]["warning"].text().contains(QStringLiteral("已移到一旁")));
        const QStringList aside = QDir(folder.path()).entryList({legacySentenceFileName() + ".bad-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(folder.filePath(aside.first())), QByteArray("{\"items\":[{\"word\":\"keep me\""));
        QCOMPARE(engine.list(), J(J::Array{}));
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
        QCOMPARE(engine.call("contextSentences.list")["error"]["code"].text(), QStringLiteral("store"));
    }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "tst_core_store.moc"
