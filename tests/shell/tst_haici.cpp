// The Haici launcher's pure rules: the word page address, the site rule and
// the configured host; and that the web engine stays out of the process until
// the window is first opened.
#include "shell/haicilauncher.h"

#include <QFile>
#include <QTest>

namespace {

// Sets an environment variable for one scope.
class ScopedVariable
{
public:
    // The initializer list reads the old value and the set flag before the body overwrites the
    // variable, so both describe the outer state. The name is kept as a pointer, not copied, and
    // must outlive the object; a string literal does.
    ScopedVariable(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // qgetenv gives an empty array both for an unset variable and for one set to nothing. The
        // flag tells them apart, so a variable that was unset is removed again and not left behind
        // as empty.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

class TestHaici : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before each test function and each data row, so a host set in the shell
    // that starts the tests cannot change the rows that expect dict.cn.
    void init() { qunsetenv("QUIVERA_HAICI_HOST"); }

    void wordPage_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("plain") << "export" << QByteArray("https://dict.cn/export");
        QTest::newRow("space") << "a b" << QByteArray("https://dict.cn/a%20b");
        // Left bare, the question mark would begin a query and the page path would be just "why".
        QTest::newRow("question mark") << "why?" << QByteArray("https://dict.cn/why%3F");
        // An escaped slash keeps the word one path segment; bare, it would name page "b" under
        // "a".
        QTest::newRow("slash") << "a/b" << QByteArray("https://dict.cn/a%2Fb");
        QTest::newRow("hash and percent") << "c#%" << QByteArray("https://dict.cn/c%23%25");
        QTest::newRow("path characters kept") << "it's-a_b.c~!$&()*+,;=:@"
                                              << QByteArray("https://dict.cn/it's-a_b.c~!$&()*+,;=:@");
        // Each character becomes three escaped bytes: 出 is E5 87 BA and 口 is E5 8F A3.
        QTest::newRow("Chinese as UTF-8 bytes") << "出口" << QByteArray("https://dict.cn/%E5%87%BA%E5%8F%A3");
        QTest::newRow("empty word is the front page") << "" << QByteArray("https://dict.cn/");
        // A lone surrogate has no UTF-8 form, so the expected address is empty and not one with a
        // replacement character in it.
        QTest::newRow("lone surrogate forms none") << QString(QChar(0xD800)) << QByteArray();
    }

    void wordPage()
    {
        QFETCH(QString, word);
        QFETCH(QByteArray, address);
        const QUrl page = HaiciLauncher::wordPage(word);
        QCOMPARE(page.toEncoded(), address);
        // The empty address skips these checks because the site rule refuses it, as the "empty"
        // row of allowed_data expects.
        if (!page.isEmpty()) {
            QVERIFY(HaiciLauncher::allowed(page));
            QVERIFY(!page.hasQuery());
        }
    }

    void allowed_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("the host") << "https://dict.cn/export" << true;
        QTest::newRow("a subdomain") << "https://m.dict.cn/export" << true;
        QTest::newRow("a deeper subdomain") << "https://a.b.dict.cn/" << true;
        // 443 is the https default, so writing it out names the same site; the other ports below
        // are refused.
        QTest::newRow("port 443") << "https://dict.cn:443/export" << true;
        QTest::newRow("host in upper case") << "https://DICT.cn/x" << true;
        QTest::newRow("http") << "http://dict.cn/export" << false;
        QTest::newRow("another scheme") << "ftp://dict.cn/export" << false;
        QTest::newRow("user name") << "https://me@dict.cn/export" << false;
        QTest::newRow("user name and password") << "https://me:pw@dict.cn/export" << false;
        // The user name is empty here, so a rule that looked at the user name alone would let this
        // row through.
        QTest::newRow("password only") << "https://:pw@dict.cn/export" << false;
        QTest::newRow("another port") << "https://dict.cn:8443/export" << false;
        QTest::newRow("port 80") << "https://dict.cn:80/export" << false;
        // The text ends in "dict.cn", so a suffix test has to include the dot before it to tell a
        // subdomain from another domain.
        QTest::newRow("suffix without a dot") << "https://xdict.cn/export" << false;
        QTest::newRow("host as a prefix") << "https://dict.cn.evil.com/" << false;
        QTest::newRow("another site") << "https://example.com/?q=dict.cn" << false;
        QTest::newRow("no host") << "https:///export" << false;
        QTest::newRow("relative") << "/export" << false;
        QTest::newRow("empty") << "" << false;
    }

    void allowed()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(HaiciLauncher::allowed(QUrl(address)), allowed);
    }

    void hostFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("host");
        QTest::newRow("a host") << QByteArray("haici.example") << "haici.example";
        QTest::newRow("lower-cased") << QByteArray("Haici.Example") << "haici.example";
        QTest::newRow("surrounding space") << QByteArray(" haici.example ") << "haici.example";
        QTest::newRow("empty") << QByteArray("") << "dict.cn";
        // From here on a bad value is dropped whole, not repaired: "evil.example:8443" gives
        // dict.cn, not evil.example.
        QTest::newRow("with a scheme") << QByteArray("https://evil.example") << "dict.cn";
        QTest::newRow("with a port") << QByteArray("evil.example:8443") << "dict.cn";
        QTest::newRow("with a path") << QByteArray("evil.example/x") << "dict.cn";
        QTest::newRow("with a user") << QByteArray("me@evil.example") << "dict.cn";
        QTest::newRow("empty label") << QByteArray("evil..example") << "dict.cn";
        QTest::newRow("leading dot") << QByteArray(".example") << "dict.cn";
        QTest::newRow("hyphen at a label's edge") << QByteArray("-evil.example") << "dict.cn";
        QTest::newRow("not ASCII") << QByteArray("海词.example") << "dict.cn";
    }

    void hostFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, host);
        // The destructor restores the variable even when a failing QCOMPARE returns from the
        // function early.
        const ScopedVariable variable("QUIVERA_HAICI_HOST", value);
        QCOMPARE(HaiciLauncher::host(), host);
        QCOMPARE(HaiciLauncher::wordPage("a b").toEncoded(), "https://" + host.toUtf8() + "/a%20b");
        QVERIFY(HaiciLauncher::allowed(QUrl("https://www." + host)));
        // The configured host replaces the default and is not added to it: with haici.example,
        // dict.cn itself is refused. Rows that fall back to dict.cn expect it allowed.
        QCOMPARE(HaiciLauncher::allowed(QUrl("https://dict.cn/")), host == QLatin1String("dict.cn"));
    }

    void webEngineIsNotLoadedUntilTheFirstOpen()
    {
        const HaiciLauncher launcher;
        QVERIFY(!launcher.loaded());
        // On Linux this file lists the libraries mapped into the process, so it would also show an
        // engine pulled in by linking, which loaded() alone could not tell.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libQt6WebEngine"));
        QVERIFY(HaiciLauncher::modulePath().endsWith(QLatin1String("/lib/quivera/libquivera_haici.so")));
    }
};

QTEST_MAIN(TestHaici)
#include "tst_haici.moc"
