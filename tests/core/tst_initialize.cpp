/*
 * Tests startup inside the test process: how the dictionary file, the provider label and the
 * folders are found and what "initialize" reports about them. The main test puts one kind of
 * dictionary file into a temporary folder, builds EngineServices on it, registers the methods and
 * sends one request line through a Dispatcher whose replies go to a collector. The other tests
 * call Dictionary, TranslationConfig or EnginePaths directly. Those that change environment
 * variables do so through an EnvironmentGuard, and each reads the settings only after setting the
 * variable.
 */
#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/translate/translationconfig.h"
#include "coretestsupport.h"
#include "dictionaryfixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace DictionaryFixture;

class InitializeTest : public QObject
{
    Q_OBJECT

private slots:
    void initialize_data()
    {
        // QtTest runs this function before initialize() and then calls that once per row. The
        // values in a row must match these columns in order and type, hence the explicit qint64.
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qint64>("wordCount");
        QTest::addColumn<QString>("warning");

        QTest::newRow("ready") << "ready" << qint64(4321) << QString();
        // A count of zero is valid when the dictionary says so, so the missing warning is what
        // tells this row from the failures below.
        QTest::newRow("ready, empty dictionary") << "zero" << qint64(0) << QString();
        QTest::newRow("missing") << "missing" << qint64(0) << missingWarning;
        QTest::newRow("not SQLite") << "garbage" << qint64(0) << damagedWarning;
        // SQLite accepts a zero-byte file as a database without tables, so opening it successfully
        // is not enough to call the dictionary ready.
        QTest::newRow("empty file") << "empty" << qint64(0) << damagedWarning;
        QTest::newRow("a folder") << "folder" << qint64(0) << damagedWarning;
        QTest::newRow("no meta table") << "no meta" << qint64(0) << damagedWarning;
        QTest::newRow("word count missing") << "no count" << qint64(0) << damagedWarning;
        QTest::newRow("word count not a number") << "text count" << qint64(0) << damagedWarning;
        // The stored -5 must not reach the reply; like the other damaged files it is reported as
        // 0.
        QTest::newRow("word count negative") << "negative" << qint64(0) << damagedWarning;
        // The stored count of 10 is well formed here, yet the result is 0: a wrong schema version
        // rules out the whole file.
        QTest::newRow("unknown schema") << "schema 2" << qint64(0) << damagedWarning;
        QTest::newRow("schema missing") << "no schema" << qint64(0) << damagedWarning;
    }

    void initialize()
    {
        QFETCH(QString, shape);
        QFETCH(qint64, wordCount);
        QFETCH(QString, warning);

        QTemporaryDir resources;
        QVERIFY(resources.isValid());
        const QString file = resources.filePath(Dictionary::fileName());
        // Stays true for "missing", which matches no branch and leaves the folder empty.
        bool made = true;
        if (shape == "ready")
            made = writeDatabase(file, validMeta(4321));
        else if (shape == "zero")
            made = writeDatabase(file, validMeta(0));
        else if (shape == "garbage")
            made = writeBytes(file, QByteArray("this is not a database, just some words\n").repeated(200));
        else if (shape == "empty")
            made = writeBytes(file, {});
        else if (shape == "folder")
            made = QDir(resources.path()).mkdir(Dictionary::fileName());
        else if (shape == "no meta")
            made = writeDatabase(file, {}, false);
        else if (shape == "no count")
            made = writeDatabase(file, {{"schema_version", QString::number(Dictionary::schemaVersion)}});
        else if (shape == "text count")
            made = writeDatabase(file, {{"schema_version", QString::number(Dictionary::schemaVersion)}, {"word_count", "many"}});
        else if (shape == "negative")
            made = writeDatabase(file, {{"schema_version", QString::number(Dictionary::schemaVersion)}, {"word_count", "-5"}});
        else if (shape == "schema 2")
            made = writeDatabase(file, {{"schema_version", QString::number(Dictionary::schemaVersion + 1)}, {"word_count", "10"}});
        else if (shape == "no schema")
            made = writeDatabase(file, {{"word_count", "10"}});
        QVERIFY(made);

        EngineServices services(EnginePaths{resources.path(), resources.filePath("profile")}, TranslationConfig{"测试翻译"});
        // An empty warning stands for a usable dictionary, so both readiness and an open handle
        // must agree with it. In the failing rows the handle has to be null.
        QCOMPARE(services.dictionary.isReady(), warning.isEmpty());
        QCOMPARE(services.dictionary.handle() != nullptr, warning.isEmpty());

        MethodTable table;
        registerEngineMethods(table, services);
        ReplyCollector replies;
        // Declared last and so destroyed first, while the table, the services and the collector it
        // was set up with still exist.
        Dispatcher dispatcher(table, replies.sink());
        dispatcher.handleLine(R"({"id":"init","method":"initialize","params":{}})");
        QCOMPARE(replies.count(), 1);
        // The whole result is compared, not single fields, so even the empty warning of a ready
        // dictionary must be present as text.
        const J expected(J::Object{{"wordCount", wordCount}, {"translationProvider", "测试翻译"}, {"warning", warning}});
        QCOMPARE(replies.replies().first()["result"], expected);
    }

    // The dictionary is opened read-only: the engine never changes it.
    void dictionaryOpenedReadOnly()
    {
        QTemporaryDir resources;
        const QString file = resources.filePath(Dictionary::fileName());
        QVERIFY(writeDatabase(file, validMeta(3)));
        Dictionary dictionary(file);
        QVERIFY(dictionary.isReady());
        // Returns 1 for read-only, 0 for writable and -1 for an unknown database name. It is
        // checked as well as the DELETE, which could also fail for other reasons, such as a
        // missing table.
        QCOMPARE(sqlite3_db_readonly(dictionary.handle(), "main"), 1);
        QVERIFY(sqlite3_exec(dictionary.handle(), "DELETE FROM words", nullptr, nullptr, nullptr) != SQLITE_OK);
    }

    void providerLabel_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("label");

        QTest::newRow("unset") << QByteArray() << TranslationConfig::defaultProviderLabel();
        // Two spaces trim to nothing, so a blank label counts as not configured.
        QTest::newRow("blank") << QByteArray("  ") << TranslationConfig::defaultProviderLabel();
        QTest::newRow("configured") << QByteArray(" 有道翻译 ") << "有道翻译";
    }

    void providerLabel()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, label);
        const EnvironmentGuard guard("QUIVERA_TRANSLATION_PROVIDER");
        guard.set(variable);
        QCOMPARE(TranslationConfig::fromEnvironment().providerLabel, label);
    }

    // Only an absolute QUIVERA_RESOURCES counts; otherwise the folder above
    // the executable's own, whatever the current directory is.
    void resourcesFolder_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("fromVariable");

        // The expected path has no slash at the end, so this row also covers the cleaning of the
        // path.
        QTest::newRow("absolute") << QByteArray("/opt/quivera/share/quivera/") << true;
        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("relative") << QByteArray("share/quivera") << false;
        QTest::newRow("dot") << QByteArray(".") << false;
    }

    void resourcesFolder()
    {
        QFETCH(QByteArray, variable);
        QFETCH(bool, fromVariable);
        const EnvironmentGuard guard("QUIVERA_RESOURCES");
        guard.set(variable);
        // cleanPath() works on the text alone: "/a/bin/.." becomes "/a". Neither folder has to
        // exist for the comparison. The fallback is relative to this test's own executable, since
        // that is the running application.
        const QString expected = fromVariable ? QString("/opt/quivera/share/quivera")
                                              : QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
        QCOMPARE(EnginePaths::fromEnvironment().resources, expected);
    }

    void profileFolder()
    {
        const EnvironmentGuard guard("QUIVERA_PROFILE");
        guard.set("/home/someone/.local/share/Quivera");
        QCOMPARE(EnginePaths::fromEnvironment().profile, QString("/home/someone/.local/share/Quivera"));
        // A relative path must be dropped, not made absolute: "relative/profile" resolved against
        // the current directory would not end in "/Quivera".
        guard.set("relative/profile");
        QVERIFY(EnginePaths::fromEnvironment().profile.endsWith("/Quivera"));
        QVERIFY(QDir::isAbsolutePath(EnginePaths::fromEnvironment().profile));
    }
};

// Creates a QCoreApplication without a GUI; applicationDirPath() in resourcesFolder() depends on
// it.
QTEST_GUILESS_MAIN(InitializeTest)
#include "tst_initialize.moc"
