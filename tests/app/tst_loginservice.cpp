// Start at login: the autostart entry, its Exec quoting, and writing and
// removing it under the user's configuration folder.

#include "app/loginservice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Runs the service against a temporary configuration folder that all the tests share. Qt Test
// calls the slots in the order they are declared, so a test that changes XDG_CONFIG_HOME or leaves
// an entry behind would affect those after it; each one puts things back before it ends.
class TestLoginService : public QObject
{
    Q_OBJECT

private:
    // Stands in for the user's configuration folder during the whole run and is deleted with the
    // test object.
    QTemporaryDir m_config;
    QByteArray m_savedConfig;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void cleanupTestCase() { qputenv("XDG_CONFIG_HOME", m_savedConfig); }

    // Each row pairs a program path with the complete Exec value, including the double quotes
    // around it. The raw strings show the backslashes exactly as they stand in the file.
    void execQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/quivera" << R"("/usr/bin/quivera")";
        QTest::newRow("spaces") << "/opt/My Apps/quivera" << R"("/opt/My Apps/quivera")";
        // Inside double quotes these characters need no escape, so the path comes through
        // unchanged.
        QTest::newRow("shell characters") << "/opt/a;b&c|d>e<f*g?h#i(j)k~l'm/quivera"
                                          << R"("/opt/a;b&c|d>e<f*g?h#i(j)k~l'm/quivera")";
        // Escaped for the command line, then each backslash doubled again for
        // the desktop-entry string.
        QTest::newRow("dollar") << "/opt/$HOME/quivera" << R"("/opt/\\$HOME/quivera")";
        QTest::newRow("backquote") << "/opt/`id`/quivera" << R"("/opt/\\`id\\`/quivera")";
        QTest::newRow("double quote") << "/opt/a\"b/quivera" << R"("/opt/a\\"b/quivera")";
        // One backslash becomes two for the command line, and each of those is doubled for the
        // entry string, which makes four.
        QTest::newRow("backslash") << "/opt/a\\b/quivera" << R"("/opt/a\\\\b/quivera")";
        // A percent sign starts a field code in an Exec value. It is escaped by doubling it, not
        // with a backslash, so 100%u becomes 100%%u.
        QTest::newRow("field code") << "/opt/100%u/quivera" << R"("/opt/100%%u/quivera")";
        QTest::newRow("chinese") << "/home/用户/quivera" << R"("/home/用户/quivera")";
    }

    void execQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(LoginService::execValue(path), exec);
    }

    // Compares the whole entry byte for byte after decoding it as UTF-8, so the order of the keys
    // and the final line break count too.
    void entry()
    {
        const std::optional<QByteArray> entry = LoginService::desktopEntry(QStringLiteral("/opt/My Apps/quivera"));
        QVERIFY(entry);
        QCOMPARE(QString::fromUtf8(*entry), QStringLiteral("[Desktop Entry]\n"
                                                           "Type=Application\n"
                                                           "Name=奎薇查词\n"
                                                           "Comment=英汉词典\n"
                                                           "Exec=\"/opt/My Apps/quivera\"\n"
                                                           "Terminal=false\n"
                                                           "X-GNOME-Autostart-enabled=true\n"));
    }

    // Paths that must not get an entry: one that is not absolute would depend on the folder the
    // login session starts in, and a line break would end the Exec line and begin another key.
    void unsafePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("relative") << "bin/quivera";
        QTest::newRow("empty") << "";
        QTest::newRow("new line") << "/opt/a\nExec=rm -rf ~/quivera";
        QTest::newRow("carriage return") << "/opt/a\rb/quivera";
        QTest::newRow("tab") << "/opt/a\tb/quivera";
    }

    void unsafePaths()
    {
        QFETCH(QString, path);
        QVERIFY(!LoginService::desktopEntry(path));
        // apply() returns an error text or nothing, so a true value here means that it refused.
        // The next line makes sure it did so without leaving a file.
        QVERIFY(LoginService::apply(true, path));
        QVERIFY(!QFile::exists(LoginService::autostartFile()));
    }

    void autostartFolder_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("file");
        QTest::newRow("set") << QByteArray("/srv/config") << "/srv/config/autostart/quivera.desktop";
        // An empty value and a relative one lead to the same place, .config in the home folder;
        // only an absolute path is taken from the variable.
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.config/autostart/quivera.desktop";
        QTest::newRow("relative") << QByteArray("config") << QDir::homePath() + "/.config/autostart/quivera.desktop";
    }

    void autostartFolder()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, file);
        qputenv("XDG_CONFIG_HOME", config);
        const QString found = LoginService::autostartFile();
        // Put back before the comparison, because QCOMPARE leaves the function when it fails and
        // the later tests would then work in the wrong folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QCOMPARE(found, file);
    }

    void writeAndRemove()
    {
        const QString file = m_config.filePath(QStringLiteral("autostart/quivera.desktop"));
        QCOMPARE(LoginService::autostartFile(), file);

        // The folder it makes is the user's alone, whatever the umask.
        const mode_t umaskBefore = umask(0);
        const std::optional<QString> registered = LoginService::apply(true, QStringLiteral("/opt/quivera/bin/quivera"));
        umask(umaskBefore);
        QCOMPARE(registered, std::nullopt);
        // The mask keeps the user, group and other bits and drops Qt's separate owner bits, which
        // would otherwise be set as well and spoil the comparison.
        QCOMPARE(QFile::permissions(m_config.filePath("autostart")) & 0x0777,
                 QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), *LoginService::desktopEntry(QStringLiteral("/opt/quivera/bin/quivera")));
        written.close();

        // Registering again, or after the program moved, leaves one entry.
        QCOMPARE(LoginService::apply(true, QStringLiteral("/opt/quivera/bin/quivera")), std::nullopt);
        // The same call with a new path replaces the entry's content, so a moved program is
        // started from its new place and not from both.
        QCOMPARE(LoginService::apply(true, QStringLiteral("/usr/local/bin/quivera")), std::nullopt);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("Exec=\"/usr/local/bin/quivera\"\n"));
        written.close();
        QCOMPARE(QDir(m_config.filePath("autostart")).entryList(QDir::Files), QStringList{"quivera.desktop"});

        QCOMPARE(LoginService::apply(false, QStringLiteral("/usr/local/bin/quivera")), std::nullopt);
        QVERIFY(!QFile::exists(file));
        // Nothing to remove is no failure.
        QCOMPARE(LoginService::apply(false, QStringLiteral("/usr/local/bin/quivera")), std::nullopt);
    }

    void unwritableFolder()
    {
        // The autostart folder's place is taken by a file.
        QTemporaryDir config;
        QFile blocker(config.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // The folder cannot be made where a file already has its name, so apply() must report an
        // error text and not claim success.
        const std::optional<QString> error = LoginService::apply(true, QStringLiteral("/usr/bin/quivera"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(error);
    }
};

// The service needs no windows, so these tests run without a GUI application and without a
// display.
QTEST_GUILESS_MAIN(TestLoginService)
#include "tst_loginservice.moc"
