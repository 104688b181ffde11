/*
 * Runs the release check, the transfer and the whole update service against local servers that
 * play the official site, two mirrors, an asset host and a plain http host. Before each test
 * init() starts new servers and points the global endpoints at their ports, so a test only has to
 * register routes. Service then wraps one AppUpdates with its own profile, settings and clock,
 * runs an operation to its end and records each status text. The tests compare that text, the
 * offered or downloaded package and the files left in the profile's updates folder.
 */
#include "base/preferences.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "update/appupdates.h"
#include "update/updatetransfer.h"

#include "releaseserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using UpdateRelease::Endpoints;

namespace {

// resetServers() builds the official address from this same path, so a route registered under it
// is the one the check asks for.
const QString latestPath = QStringLiteral("/repos/Orvalen/Quivera/releases/latest");

// Lower-case hex, the form release() places after "sha256:".
QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// This process's resident memory, in bytes.
qint64 residentBytes()
{
    // Where this file cannot be opened the function gives 0, so the difference between two
    // readings is then 0 as well.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmRSS:   12345 kB": mid(6) drops the label, trimming leaves "12345
        // kB", and the first word times 1024 gives 12641280 bytes.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

class TestUpdateDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_certificates;
    // The five servers are replaced before every test, so neither routes nor recorded requests
    // carry over. Their ports change too, which is why addresses are built from origin() on
    // demand.
    std::unique_ptr<ReleaseServer> m_github; // the API, the pages and the downloads
    std::unique_ptr<ReleaseServer> m_fast;
    std::unique_ptr<ReleaseServer> m_proxy;
    // Its host and port are listed in downloadHosts, so an official-only transfer may be
    // redirected here; m_fast is not listed and serves as the foreign host.
    std::unique_ptr<ReleaseServer> m_assets; // a release-asset host
    std::unique_ptr<ReleaseServer> m_plain;
    // The announced size and digest are taken from these bytes, so a test makes a bad download by
    // serving fewer, more or other bytes.
    QByteArray m_package = QByteArray(400'000, 'p');

    QString downloadPath(const QString &version = QStringLiteral("2.7.0")) const
    {
        return QStringLiteral("/Orvalen/Quivera/releases/download/v%1/Quivera-%1-linux-x86_64.tar.gz").arg(version);
    }
    QString downloadUrl() const { return m_github->origin() + downloadPath(); }
    // A mirror's prefix ends in "/" and the full official URL follows it, so the mirror sees "/"
    // plus that URL as the request path.
    QString mirrored() const { return QStringLiteral("/") + downloadUrl(); }

    // The first arg() call fills %1 to %4 in one pass and leaves %5, which the second call
    // replaces with the size. The digest is given without its "sha256:" prefix.
    QByteArray release(const QString &version, qint64 size, const QByteArray &digest) const
    {
        return QStringLiteral("{\"tag_name\":\"v%1\",\"html_url\":\"%2/Orvalen/Quivera/releases/tag/v%1\",\"body\":\"更新内容\","
                              "\"assets\":[{\"name\":\"Quivera-%1-linux-x86_64.tar.gz\",\"browser_download_url\":\"%2%3\","
                              "\"digest\":\"sha256:%4\",\"size\":%5}]}")
            .arg(version, m_github->origin(), downloadPath(version), QString::fromLatin1(digest))
            .arg(size)
            .toUtf8();
    }

    void resetServers()
    {
        m_github = std::make_unique<ReleaseServer>(m_certificates.path());
        m_fast = std::make_unique<ReleaseServer>(m_certificates.path());
        m_proxy = std::make_unique<ReleaseServer>(m_certificates.path());
        m_assets = std::make_unique<ReleaseServer>(m_certificates.path());
        m_plain = std::make_unique<ReleaseServer>();
        // Filled only after the servers exist, since each address contains a port chosen at their
        // start.
        Endpoints ends;
        ends.official = m_github->origin() + latestPath;
        ends.apiHost = QUrl(m_github->origin()).host() + QStringLiteral(":") + QString::number(QUrl(m_github->origin()).port());
        ends.pagePrefix = m_github->origin() + QStringLiteral("/Orvalen/Quivera");
        ends.pageHost = ends.apiHost;
        ends.ghfastPrefix = m_fast->origin() + QStringLiteral("/");
        ends.ghproxyPrefix = m_proxy->origin() + QStringLiteral("/");
        // Entries are "host:port", so two servers on the same loopback address still count as
        // different hosts.
        ends.downloadHosts = {ends.pageHost, QStringLiteral("127.0.0.1:") + QString::number(QUrl(m_assets->origin()).port())};
        ends.caFile = m_certificates.filePath(QStringLiteral("cert.pem"));
        UpdateRelease::setEndpoints(ends);
    }

    // The order of the members matters: preferences is built from settings and the scheduler's
    // time, and updates uses all of them. Destruction runs backwards, so updates goes first.
    struct Service
    {
        QTemporaryDir profile;
        MemorySettingsStore settings;
        ManualScheduler scheduler;
        Preferences preferences{settings, scheduler.now()};
        std::unique_ptr<AppUpdates> updates;
        QStringList statuses;

        explicit Service(const QString &source)
        {
            // Set before the service is created, so it starts with the source under test. The
            // options name 2.6.8 as the running version, which makes 2.7.0 an update and 2.6.8
            // none.
            preferences.setUpdateSource(source);
            updates = std::make_unique<AppUpdates>(
                preferences, settings, scheduler,
                AppUpdates::Options{profile.path(), QStringLiteral("2.6.8"), [] {}, {}, {}});
            QObject::connect(updates.get(), &UpdateService::statusChanged, updates.get(),
                             [this] { statuses.append(updates->status()); });
        }
        // Hands the operation a callback to call at its end and keeps the event loop running
        // meanwhile. False means that the callback did not come within 20 s.
        bool run(std::function<void(std::function<void()>)> operation)
        {
            bool finished = false;
            operation([&finished] { finished = true; });
            return QTest::qWaitFor([&] { return finished; }, 20000);
        }
        QStringList leftovers() const
        {
            // Hidden files are listed too, so a partial file under a dotted name would also be
            // noticed. A folder that was never created gives an empty list.
            return QDir(profile.filePath(QStringLiteral("updates"))).entryList(QDir::Files | QDir::Hidden);
        }
    };

private slots:
    // Qt Test runs this once before the first init(), so the certificate is there when the servers
    // are given its folder.
    void initTestCase() { QVERIFY(ReleaseServer::makeCertificate(m_certificates.path())); }
    void init() { resetServers(); }

    void officialAnswerWinsWithoutAskingMirrors()
    {
        // The size and digest describe no real file; nothing is downloaded in this test.
        m_github->route(latestPath, {200, release(QStringLiteral("2.7.0"), 10, sha256("x"))});
        std::optional<std::pair<J, bool>> answer;
        bool done = false;
        AppUpdates::fetchRelease(this, CancelToken::create(), [&](auto result) {
            answer = result;
            done = true;
        });
        QTRY_VERIFY(done);
        QVERIFY(answer && answer->second);
        // A mirror asked with some delay would show up in this time; checking right after the
        // answer could miss it.
        QTest::qWait(800);
        QVERIFY(m_fast->requests.isEmpty());
        QVERIFY(m_proxy->requests.isEmpty());
    }

    void slowOrRedirectedOfficialLosesToAMirror_data()
    {
        QTest::addColumn<bool>("redirected");
        QTest::newRow("official slow") << false;
        QTest::newRow("official sent elsewhere") << true;
    }
    void slowOrRedirectedOfficialLosesToAMirror()
    {
        QFETCH(bool, redirected);
        const QByteArray body = release(QStringLiteral("2.7.0"), 10, sha256("x"));
        if (redirected) {
            // The redirect leads to a valid release on another host, so the official answer fails
            // for where it ended, not for its content.
            m_github->route(latestPath, {302, {}, "Location: " + m_assets->origin().toUtf8() + "/latest\r\n"});
            m_assets->route(QStringLiteral("/latest"), {200, body});
        } else {
            // The official answer is held back for 5000 ms, well beyond the 3000 ms the test
            // allows for the whole check.
            m_github->route(latestPath, {200, body, {}, 5000});
        }
        // Only this mirror has a route, so the accepted answer must come from it; the other one
        // has nothing to offer.
        m_proxy->route(QStringLiteral("/") + m_github->origin() + latestPath, {200, body});
        std::optional<std::pair<J, bool>> answer;
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        AppUpdates::fetchRelease(this, CancelToken::create(), [&](auto result) {
            answer = result;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(answer);
        // The second part of the answer is true for the official address and false for a mirror.
        QVERIFY(!answer->second);
        QVERIFY(clock.elapsed() < 3000);
    }

    // "start" names both the case and the path that is asked, so "plain" requests /plain. No route
    // is registered for "404".
    void transferRules_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("officialOnly");
        QTest::addColumn<int>("failure");
        QTest::newRow("redirect to plain http") << "plain" << false << int(UpdateTransfer::Failure::badServerResponse);
        QTest::newRow("official redirect to a foreign host")
            << "foreign" << true << int(UpdateTransfer::Failure::badServerResponse);
        QTest::newRow("mirror redirect to any https host") << "foreign" << false << int(UpdateTransfer::Failure::none);
        QTest::newRow("official redirect to an asset host") << "asset" << true << int(UpdateTransfer::Failure::none);
        QTest::newRow("partial content") << "206" << false << int(UpdateTransfer::Failure::badServerResponse);
        QTest::newRow("not found") << "404" << false << int(UpdateTransfer::Failure::badServerResponse);
        QTest::newRow("more than announced, stopped while arriving")
            << "flood" << false << int(UpdateTransfer::Failure::tooLarge);
    }
    void transferRules()
    {
        QFETCH(QString, start);
        QFETCH(bool, officialOnly);
        QFETCH(int, failure);
        m_plain->route(QStringLiteral("/file"), {200, "data"});
        m_fast->route(QStringLiteral("/file"), {200, "data"});
        m_assets->route(QStringLiteral("/file"), {200, "data"});
        m_github->route(QStringLiteral("/plain"), {302, {}, "Location: " + m_plain->origin().toUtf8() + "/file\r\n"});
        m_github->route(QStringLiteral("/foreign"), {302, {}, "Location: " + m_fast->origin().toUtf8() + "/file\r\n"});
        m_github->route(QStringLiteral("/asset"), {302, {}, "Location: " + m_assets->origin().toUtf8() + "/file\r\n"});
        m_github->route(QStringLiteral("/206"), {206, "data"});
        // Sends far more than the limit and never ends on its own.
        m_github->route(QStringLiteral("/flood"), {200, QByteArray(3'000'000, 'f'), {}, 0, 2'000'000});
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("file"));
        UpdateTransfer transfer;
        UpdateTransfer::Options options;
        options.officialOnly = officialOnly;
        // The flood reply is 3,000,000 bytes long and sends 2,000,000 of them, so the limit is
        // crossed while data still arrives and the connection stays open.
        options.sizeLimit = 1'000'000;
        options.destination = destination;
        std::optional<UpdateTransfer::Outcome> outcome;
        transfer.start(UpdateTransfer::downloadRequest(QUrl(m_github->origin() + QLatin1Char('/') + start)), options,
                       {}, [&](const UpdateTransfer::Outcome &result) { outcome = result; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
        QCOMPARE(int(outcome->failure), failure);
        // The destination exists exactly when the transfer succeeded; a failed one must not leave
        // a file there.
        QCOMPARE(QFileInfo::exists(destination), failure == int(UpdateTransfer::Failure::none));
        // After a redirect the outcome names the address that really served the file, not the one
        // first asked.
        if (start == QLatin1String("foreign") && !officialOnly)
            QCOMPARE(outcome->finalUrl, QUrl(m_fast->origin() + QStringLiteral("/file")));
    }

    // A failure answer's body is never read, and no body outlasts the
    // transfer's deadline: a peer that sends forever costs neither memory
    // nor more than the time-out.
    void endlessAnswersEndWithTheFailureText_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("status");
        // Pause between pieces of the body: 0 sends without a pause, 50 keeps a 200 answer
        // trickling until the time-out ends it.
        QTest::addColumn<int>("dripMs");
        QTest::addColumn<QString>("message");
        const QString check = QStringLiteral("暂时无法检查更新，请稍后重试。");
        const QString download = QStringLiteral("GitHub 官方 下载未完成，可重试或切换下载源。");
        QTest::newRow("metadata: 404 at every address") << "check" << 404 << 0 << check;
        QTest::newRow("metadata: 302 without an address") << "check" << 302 << 0 << check;
        QTest::newRow("metadata: 200 dripping past the time-out") << "check" << 200 << 50 << check;
        QTest::newRow("download: 404") << "download" << 404 << 0 << download;
        QTest::newRow("download: 500 after a redirect") << "redirected download" << 500 << 0 << download;
    }
    void endlessAnswersEndWithTheFailureText()
    {
        QFETCH(QString, step);
        QFETCH(int, status);
        QFETCH(int, dripMs);
        QFETCH(QString, message);
        ReleaseServer::Reply endless{status, {}};
        endless.endless = true;
        endless.dripMs = dripMs;
        Service service(QStringLiteral("official"));
        if (step == QLatin1String("check")) {
            // All three addresses get the endless reply, since one good mirror would let the check
            // succeed.
            m_github->route(latestPath, endless);
            m_proxy->route(QStringLiteral("/") + m_github->origin() + latestPath, endless);
            m_fast->route(QStringLiteral("/") + m_github->origin() + latestPath, endless);
        } else {
            // A download needs an offer first, so the release is answered properly and only the
            // package address is endless.
            m_github->route(latestPath, {200, release(QStringLiteral("2.7.0"), m_package.size(), sha256(m_package))});
            QVERIFY(service.run([&](auto done) { service.updates->check(false, done); }));
            QVERIFY(service.updates->hasPackage());
            if (step == QLatin1String("redirected download")) {
                m_github->route(downloadPath(), {302, {}, "Location: " + m_assets->origin().toUtf8() + "/file\r\n"});
                m_assets->route(QStringLiteral("/file"), endless);
            } else {
                m_github->route(downloadPath(), endless);
            }
        }
        // Read after the preparing check, so that its memory is not counted against the operation
        // under test.
        const qint64 before = residentBytes();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(service.run([&](auto done) {
            if (step == QLatin1String("check"))
                service.updates->check(false, done);
            else
                service.updates->download([done](bool) { done(); });
        }));
        QCOMPARE(service.updates->status(), message);
        // The metadata's time-out is 6 s; a failure status ends at once.
        QVERIFY2(clock.elapsed() < (dripMs > 0 ? 9000 : 3000), qPrintable(QString::number(clock.elapsed())));
        // The bound is 64 MiB, 67,108,864 bytes; buffering an endless body would soon pass it.
        QVERIFY2(residentBytes() - before < 64 * 1024 * 1024, qPrintable(QString::number(residentBytes() - before)));
        QVERIFY(service.leftovers().isEmpty());
    }

    void automaticSourceFallsBackToGitHub()
    {
        // The first mirror has no route, the second sends 1000 of the 400,000 announced bytes, and
        // GitHub sends the whole file, so the run must go through all three.
        m_github->route(latestPath, {200, release(QStringLiteral("2.7.0"), m_package.size(), sha256(m_package))});
        m_proxy->route(mirrored(), {200, m_package.left(1000)});
        m_github->route(downloadPath(), {200, m_package});
        Service service(QStringLiteral("auto"));
        QVERIFY(service.run([&](auto done) { service.updates->check(false, done); }));
        QCOMPARE(service.updates->status(), QStringLiteral("发现新版 2.7.0，可以下载更新。"));
        bool ok = false;
        QVERIFY(service.run([&](auto done) {
            service.updates->download([&ok, done](bool result) {
                ok = result;
                done();
            });
        }));
        QVERIFY(ok);
        QVERIFY(service.statuses.contains(QStringLiteral("正在连接 GHFast…")));
        QVERIFY(service.statuses.contains(QStringLiteral("正在连接 GH-Proxy…")));
        QVERIFY(service.statuses.contains(QStringLiteral("正在连接 GitHub 官方…")));
        QCOMPARE(service.updates->status(), QStringLiteral("新版已通过 GitHub 官方 下载，可更新并重启。"));
        // Only the finished package remains; the attempts that failed before it leave nothing
        // behind.
        QCOMPARE(service.leftovers(), QStringList{QStringLiteral("Quivera-2.7.0-linux-x86_64.tar.gz")});
        QCOMPARE(*service.updates->downloaded(),
                 service.profile.filePath(QStringLiteral("updates/Quivera-2.7.0-linux-x86_64.tar.gz")));
    }

    void chosenSourceFailuresEndTheRun_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<bool>("officialReachable");
        QTest::addColumn<QString>("message");
        // The same length as the real package but other bytes, so only the digest can tell them
        // apart. The next row is one byte longer and fails on size.
        QTest::newRow("mirror sends another file") << "gh-proxy" << QByteArray(400'000, 'q') << true
                                                   << QStringLiteral("GH-Proxy 的下载文件校验未通过。");
        QTest::newRow("mirror sends a longer file") << "gh-proxy" << QByteArray(400'001, 'q') << true
                                                    << QStringLiteral("GH-Proxy 返回的文件大小不符。");
        QTest::newRow("official unreachable, mirror unverified")
            << "ghfast" << QByteArray() << false
            << QStringLiteral("暂时无法从 GitHub 核对 GHFast 的更新文件，请稍后重试或切换下载源。");
        QTest::newRow("official fails") << "official" << QByteArray() << true
                                        << QStringLiteral("GitHub 官方 下载未完成，可重试或切换下载源。");
    }
    void chosenSourceFailuresEndTheRun()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, served);
        QFETCH(bool, officialReachable);
        QFETCH(QString, message);
        const QByteArray body = release(QStringLiteral("2.7.0"), m_package.size(), sha256(m_package));
        // The offer came from a mirror, so the run asks the official address.
        m_proxy->route(QStringLiteral("/") + m_github->origin() + latestPath, {200, body});
        // Delayed by 5 s so that the mirror's answer is taken and officialMetadata() is false. The
        // route is replaced below, before the download asks the official address again.
        m_github->route(latestPath, {200, body, {}, 5000});
        Service service(source);
        QVERIFY(service.run([&](auto done) { service.updates->check(false, done); }));
        QVERIFY(!service.updates->officialMetadata());
        if (officialReachable)
            m_github->route(latestPath, {200, body});
        else
            m_github->route(latestPath, {500, "down"});
        // Used by the gh-proxy rows. The "official fails" row relies on the official package path
        // having no route.
        m_proxy->route(mirrored(), {200, served});
        QVERIFY(service.run([&](auto done) { service.updates->download([done](bool) { done(); }); }));
        QCOMPARE(service.updates->status(), message);
        QCOMPARE(service.updates->downloaded(), std::nullopt);
        QVERIFY(service.leftovers().isEmpty());
    }

    void cancellingAStalledDownload()
    {
        m_github->route(latestPath, {200, release(QStringLiteral("2.7.0"), m_package.size(), sha256(m_package))});
        // Sends 1000 of the 400,000 bytes and then stalls, so the download is surely still running
        // when it is cancelled.
        m_github->route(downloadPath(), {200, m_package, {}, 0, 1000});
        Service service(QStringLiteral("official"));
        QVERIFY(service.run([&](auto done) { service.updates->check(false, done); }));
        bool finished = false;
        service.updates->download([&](bool) { finished = true; });
        QTRY_COMPARE(service.updates->receivedBytes().value_or(0), 1000);
        QVERIFY(service.updates->canCancel());
        // Drops the statuses from the check and the connection, leaving just the two that
        // cancelling produces.
        service.statuses.clear();
        service.updates->cancelCurrentOperation();
        QTRY_VERIFY(finished);
        QCOMPARE(service.statuses,
                 (QStringList{QStringLiteral("正在取消…"), QStringLiteral("下载已取消，稍后可重新下载。")}));
        QVERIFY(!service.updates->phase());
        QVERIFY(!service.updates->cancelling());
        QVERIFY(service.leftovers().isEmpty());
    }

    void checkResults()
    {
        Service service(QStringLiteral("official"));
        int announced = 0;
        service.updates->onAvailable = [&] { ++announced; };
        // Two days back, so the automatic check is due. Each run renews the time, which is why it
        // is set back again before the second one.
        service.settings.set(QStringLiteral("lastUpdateCheck"), service.scheduler.now().addDays(-2));
        m_github->route(latestPath, {200, release(QStringLiteral("2.7.0"), 10, sha256("x"))});
        QVERIFY(service.run([&](auto done) { service.updates->check(true, done); }));
        QVERIFY(service.run([&](auto done) {
            service.settings.set(QStringLiteral("lastUpdateCheck"), service.scheduler.now().addDays(-2));
            service.updates->check(true, done);
        }));
        // The same version was found twice but is announced once.
        QCOMPARE(announced, 1);
        QVERIFY(service.updates->hasPackage());
        // The running version itself: the earlier offer of 2.7.0 must be withdrawn.
        m_github->route(latestPath, {200, release(QStringLiteral("2.6.8"), 10, sha256("x"))});
        QVERIFY(service.run([&](auto done) { service.updates->check(false, done); }));
        QCOMPARE(service.updates->status(), QStringLiteral("当前版本 2.6.8 无需更新。"));
        QVERIFY(!service.updates->hasPackage());
        m_github->route(latestPath, {500, "down"});
        QVERIFY(service.run([&](auto done) { service.updates->check(false, done); }));
        QCOMPARE(service.updates->status(), QStringLiteral("暂时无法检查更新，请稍后重试。"));
        // Checked a moment ago: an automatic check is not due.
        m_github->requests.clear();
        QVERIFY(service.run([&](auto done) { service.updates->check(true, done); }));
        QVERIFY(m_github->requests.isEmpty());
    }
};

// No widget is used, so the tests run without a display. The .moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_updatedownload.moc"
