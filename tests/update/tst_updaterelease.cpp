/*
 * Checks the rules of the release module without any network: comparing versions, accepting a
 * release answer, choosing the package, allowing plain http on loopback and naming routes. The
 * functions under test get their endpoints as an argument, so made-up hosts from testEndpoints()
 * are enough and no global state is set. Most checks are tables, where a _data() method lists the
 * cases and the method of the same name runs each one. The rows mostly differ from a valid case in
 * one point, so a failing row names the broken rule.
 */
#include "update/updaterelease.h"

#include <QTest>

using namespace UpdateRelease;

// Lets a J value be a column of test data and be read back with QFETCH.
Q_DECLARE_METATYPE(J)

namespace {

// Hosts carry port 443 explicitly although the URLs leave it out, so comparing them has to fill in
// the default https port. The two mirrors are not among the download hosts.
Endpoints testEndpoints()
{
    Endpoints ends;
    ends.official = QStringLiteral("https://api.example/repos/Orvalen/Quivera/releases/latest");
    ends.apiHost = QStringLiteral("api.example:443");
    ends.pagePrefix = QStringLiteral("https://pages.example/Orvalen/Quivera");
    ends.pageHost = QStringLiteral("pages.example:443");
    ends.ghfastPrefix = QStringLiteral("https://fast.example/");
    ends.ghproxyPrefix = QStringLiteral("https://proxy.example/");
    ends.downloadHosts = {ends.pageHost, QStringLiteral("assets.example:443")};
    return ends;
}

// "extra" is pasted right after the page address, so it must start with a comma, as in
// ",\"draft\":true". The tag fills both the name and the end of the page address, which have to
// agree.
QByteArray releaseJson(const QString &tag, const QString &extra = {})
{
    return QStringLiteral("{\"tag_name\":\"%1\",\"html_url\":\"https://pages.example/Orvalen/Quivera/releases/tag/%1\"%2}")
        .arg(tag, extra)
        .toUtf8();
}

// The size is a J and not a number, so that rows can pass a fraction or a text.
J asset(const QString &name, const QString &url, const QString &digest, const J &size)
{
    return J(J::Object{{QStringLiteral("name"), J(name)},
                       {QStringLiteral("browser_download_url"), J(url)},
                       {QStringLiteral("digest"), J(digest)},
                       {QStringLiteral("size"), size}});
}

// 64 digits is the length of a SHA-256 digest in hex.
const QString goodDigest = QStringLiteral("sha256:") + QString(64, QLatin1Char('a'));
const QString downloadUrl =
    QStringLiteral("https://pages.example/Orvalen/Quivera/releases/download/v2.7.0/Quivera-2.7.0-linux-x86_64.tar.gz");
const QString packageFile = QStringLiteral("Quivera-2.7.0-linux-x86_64.tar.gz");

} // namespace

class TestUpdateRelease : public QObject
{
    Q_OBJECT

private slots:
    void versionsCompareByNumber_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Compared as text 2.10 would come before 2.9; as numbers, 10 is greater than 9.
        QTest::newRow("2.10 after 2.9.3") << "2.10.0" << "2.9.3" << 1;
        QTest::newRow("equal") << "2.6.8" << "2.6.8" << 0;
        QTest::newRow("longer is newer") << "2.6.8.1" << "2.6.8" << 1;
        // 07 and 7 are the same number, so the two versions are equal although their texts differ.
        QTest::newRow("leading zeros") << "2.07" << "2.7" << 0;
        QTest::newRow("older") << "1.99" << "2.0" << -1;
    }
    void versionsCompareByNumber()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(compareVersions(a, b), order);
        // Swapping the sides must flip the sign, which also covers the opposite of each row.
        QCOMPARE(compareVersions(b, a), -order);
    }

    void releaseAnswersAreChecked_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("finalUrl");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        const Endpoints ends = testEndpoints();
        const QString official = ends.official;
        // A mirror's address is its prefix followed by the whole official address.
        const QString mirror = ends.ghproxyPrefix + official;
        QTest::newRow("three groups with v") << official << official << releaseJson("v2.7.0") << true;
        QTest::newRow("two groups") << official << official << releaseJson("2.7") << true;
        QTest::newRow("four groups") << official << official << releaseJson("2.7.0.1") << true;
        QTest::newRow("one group") << official << official << releaseJson("2") << false;
        QTest::newRow("five groups") << official << official << releaseJson("2.7.0.1.5") << false;
        QTest::newRow("suffix") << official << official << releaseJson("2.7.0-beta") << false;
        QTest::newRow("capital V") << official << official << releaseJson("V2.7.0") << false;
        // The JSON text holds the escape \n, so the decoded tag ends in a real line break. A
        // pattern whose end also matches before a last line break would wrongly take it.
        QTest::newRow("final line break") << official << official << releaseJson("2.7.0\\n") << false;
        // The tag has a "v" and the page address does not, so the page belongs to another tag.
        QTest::newRow("page of another tag")
            << official << official
            << QByteArray("{\"tag_name\":\"v2.7.0\",\"html_url\":\"https://pages.example/Orvalen/Quivera/releases/tag/2.7.0\"}")
            << false;
        QTest::newRow("draft") << official << official << releaseJson("2.7.0", ",\"draft\":true") << false;
        QTest::newRow("prerelease") << official << official << releaseJson("2.7.0", ",\"prerelease\":true") << false;
        // Only the JSON value true marks a prerelease; the text "true" does not.
        QTest::newRow("prerelease as text") << official << official << releaseJson("2.7.0", ",\"prerelease\":\"true\"")
                                            << true;
        QTest::newRow("official ended elsewhere")
            << official << QStringLiteral("https://other.example/x") << releaseJson("2.7.0") << false;
        // A mirror may redirect to another https host, while the official address must end on its
        // own.
        QTest::newRow("mirror may end anywhere")
            << mirror << QStringLiteral("https://other.example/x") << releaseJson("2.7.0") << true;
        QTest::newRow("plain http") << mirror << QStringLiteral("http://other.example/x") << releaseJson("2.7.0")
                                    << false;
        QTest::newRow("not JSON") << official << official << QByteArray("{") << false;
        QByteArray limit = releaseJson("2.7.0");
        // Blanks after a JSON value are legal, so padding changes nothing but the length:
        // 2,000,000 bytes pass and 2,000,001 do not.
        limit.append(QByteArray(2'000'000 - limit.size(), ' '));
        QTest::newRow("exactly the limit") << official << official << limit << true;
        QTest::newRow("one byte over") << official << official << (limit + ' ') << false;
    }
    void releaseAnswersAreChecked()
    {
        QFETCH(QString, address);
        QFETCH(QString, finalUrl);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QCOMPARE(validateRelease(address, QUrl(finalUrl), body, testEndpoints()).has_value(), accepted);
    }

    void packageSelection_data()
    {
        QTest::addColumn<J>("assets");
        QTest::addColumn<bool>("chosen");
        const J good = asset(packageFile, downloadUrl, goodDigest, J(1234));
        QTest::newRow("valid") << J(J::Array{good}) << true;
        QTest::newRow("other platform only")
            << J(J::Array{asset(QStringLiteral("Quivera-2.7.0-macOS-x64.zip"), downloadUrl, goodDigest, J(1))}) << false;
        // The first asset of the right name decides. Its address is wrong, and the good one after
        // it is not tried.
        QTest::newRow("first of the name only")
            << J(J::Array{asset(packageFile, QStringLiteral("https://evil.example/x"), goodDigest, J(1)), good})
            << false;
        // toUpper() also changes the prefix, so that is put back and only the 64 digits stay in
        // upper case.
        QTest::newRow("upper-case digest")
            << J(J::Array{asset(packageFile, downloadUrl, goodDigest.toUpper().replace("SHA256", "sha256"), J(1))})
            << false;
        QTest::newRow("size 0") << J(J::Array{asset(packageFile, downloadUrl, goodDigest, J(0))}) << false;
        // The upper bound is exclusive: a size of exactly 2,000,000,000 is already refused.
        QTest::newRow("size 2e9") << J(J::Array{asset(packageFile, downloadUrl, goodDigest, J(2'000'000'000))})
                                  << false;
        QTest::newRow("fractional size") << J(J::Array{asset(packageFile, downloadUrl, goodDigest, J(1234.5))})
                                         << false;
        QTest::newRow("size as text") << J(J::Array{asset(packageFile, downloadUrl, goodDigest, J("12"))}) << false;
    }
    void packageSelection()
    {
        QFETCH(J, assets);
        QFETCH(bool, chosen);
        // The expected file name and download address are derived from this tag, so it must match
        // packageFile and downloadUrl.
        const J release(J::Object{{QStringLiteral("tag_name"), J("v2.7.0")}, {QStringLiteral("assets"), assets}});
        const std::optional<Package> package = selectPackage(release, testEndpoints());
        QCOMPARE(package.has_value(), chosen);
        // The version comes without its "v" and the digest without "sha256:". The size is compared
        // with 1234 because "valid" is the only row that is chosen.
        if (package) {
            QCOMPARE(package->version, QStringLiteral("2.7.0"));
            QCOMPARE(package->digest, QString(64, QLatin1Char('a')));
            QCOMPARE(package->url.toString(), downloadUrl);
            QCOMPARE(package->size, 1234);
        }
    }

    // Plain http is for a test server on this machine only.
    void plainHttpOnlyToLoopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080/latest" << true;
        QTest::newRow("elsewhere in 127/8") << "http://127.8.9.10/latest" << true;
        // 127.1 is a short way to write 127.0.0.1.
        QTest::newRow("short IPv4 form") << "http://127.1/latest" << true;
        QTest::newRow("localhost") << "http://localhost:9000/latest" << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:8080/latest" << true;
        QTest::newRow("IPv4-mapped loopback") << "http://[::ffff:127.0.0.1]/latest" << true;
        QTest::newRow("private IPv4") << "http://10.0.0.1/latest" << false;
        QTest::newRow("128.0.0.1") << "http://128.0.0.1/latest" << false;
        QTest::newRow("IPv6 ::2") << "http://[::2]/latest" << false;
        QTest::newRow("IPv4-mapped elsewhere") << "http://[::ffff:10.0.0.1]/latest" << false;
        // It starts like the loopback address but is a host name, which could lead anywhere.
        QTest::newRow("a name") << "http://127.0.0.1.example/latest" << false;
    }

    void plainHttpOnlyToLoopback()
    {
        QFETCH(QString, address);
        QFETCH(bool, loopback);
        Endpoints ends = testEndpoints();
        ends.plainLoopback = true;
        QCOMPARE(isSecure(QUrl(address), ends), loopback);
        // Never without the test set-up.
        ends.plainLoopback = false;
        QVERIFY(!isSecure(QUrl(address), ends));

        // The set-up itself: an official address of plain http on loopback.
        qputenv("QUIVERA_UPDATE_URL", address.toUtf8());
        QCOMPARE(Endpoints::fromEnvironment().plainLoopback, loopback);
        qunsetenv("QUIVERA_UPDATE_URL");
    }

    void sourcesAndRoutes()
    {
        const Endpoints ends = testEndpoints();
        const QUrl release(downloadUrl);
        QCOMPARE(sourceFromValue(QStringLiteral("gh-proxy")), Source::proxy);
        // The stored value is matched by exact case; "GHFast" is the label shown to the user, not
        // a value.
        QCOMPARE(sourceFromValue(QStringLiteral("GHFast")), std::nullopt);
        QCOMPARE(sourceUrl(Source::proxy, release, ends).toString(), QStringLiteral("https://proxy.example/") + downloadUrl);
        QCOMPARE(sourceUrl(Source::github, release, ends), release);
        QCOMPARE(routeLabel(Source::fast, std::nullopt, ends), QStringLiteral("GHFast"));
        QCOMPARE(routeLabel(Source::fast, QUrl(QStringLiteral("https://fast.example/a")), ends), QStringLiteral("GHFast"));
        // When a mirror redirects, the label shows where the file came from: a listed download
        // host appears as GitHub, another one by its name.
        QCOMPARE(routeLabel(Source::fast, QUrl(QStringLiteral("https://assets.example/a")), ends),
                 QStringLiteral("GHFast → GitHub 官方"));
        QCOMPARE(routeLabel(Source::fast, QUrl(QStringLiteral("https://cdn.example/a")), ends),
                 QStringLiteral("GHFast → cdn.example"));
        QCOMPARE(routeLabel(Source::automatic, QUrl(QStringLiteral("https://cdn.example/a")), ends),
                 QStringLiteral("自动选择"));
        QCOMPARE(candidates(false), QList<Source>{Source::github});
        // The list is in the order of the attempts, with GitHub last as the fallback.
        QCOMPARE(candidates(true), (QList<Source>{Source::fast, Source::proxy, Source::github}));
        // The host is a listed one, so the refusal comes from the plain http address.
        QVERIFY(!isReleaseDownload(QUrl(QStringLiteral("http://assets.example/a")), ends));
    }
};

QTEST_GUILESS_MAIN(TestUpdateRelease)
#include "tst_updaterelease.moc"
