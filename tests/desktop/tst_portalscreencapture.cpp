// Screenshots through the desktop portal, against a small fake portal that
// this test puts on its own session bus (run under dbus-run-session): the
// request handle, the Response signal, the file read into memory and
// cleared from the temporary folder, a cancel, a failure, an error reply, a
// portal that is not there, and an address that is not a local file.

#include "desktop/platform/portalscreencapture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's screenshot method on a connection of its own. It answers each
// request through the Response signal on the request's path, as `reply` says.
class FakePortal final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    struct Reply
    {
        uint code = 0;
        QVariantMap results;
        bool error = false;  // a D-Bus error instead of a request
        bool silent = false; // never answers
    };
    Reply reply;
    QList<QVariantMap> asked;
    QStringList senders;

    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

public slots:
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options)
    {
        asked.append(options);
        senders.append(message().service());
        if (reply.error) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
            return {};
        }
        const QString path =
            PortalScreenCapture::requestPath(message().service(), options.value(QStringLiteral("handle_token")).toString());
        const Reply answer = reply;
        if (answer.silent)
            return QDBusObjectPath(path);
        QTimer::singleShot(20, this, [this, path, answer] {
            QDBusMessage signal =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << answer.code << answer.results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

} // namespace

class PortalScreenCaptureTest : public QObject
{
    Q_OBJECT

    QDBusConnection m_portalBus{QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))};
    std::unique_ptr<FakePortal> m_portal;
    QTemporaryDir m_temporary; // stands for the temporary folder
    QTemporaryDir m_pictures;  // somewhere the user keeps pictures

    static QString writePicture(const QString &folder, QColor color)
    {
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(color);
        const QString path = folder + QStringLiteral("/Screenshot.png");
        image.save(path);
        return path;
    }

    static ScreenCapture::Result capture(PortalScreenCapture &portal)
    {
        QObject context;
        std::optional<ScreenCapture::Result> result;
        portal.image(QRectF(0, 0, 10, 10), &context, [&](ScreenCapture::Result r) { result = std::move(r); });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
            return CoreFailure{QStringLiteral("test"), QStringLiteral("no answer")};
        return *result;
    }

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected() || !m_portalBus.isConnected())
            QSKIP("needs a session bus (dbus-run-session)");
        QVERIFY(m_temporary.isValid() && m_pictures.isValid());
        qputenv("TMPDIR", m_temporary.path().toLocal8Bit());
    }

    void noPortalSaysSo()
    {
        PortalScreenCapture portal;
        QVERIFY(portal.unsupportedMessage().contains(QStringLiteral("截图服务")));
        const auto result = capture(portal);
        QVERIFY(std::holds_alternative<CoreFailure>(result));
        QCOMPARE(std::get<CoreFailure>(result).code, QStringLiteral("capture"));

        // From here on the fake portal is on the bus.
        m_portal = std::make_unique<FakePortal>(m_portalBus);
        QVERIFY(m_portalBus.registerObject(portalPath, m_portal.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(m_portalBus.registerService(portalService));
        QCOMPARE(portal.unsupportedMessage(), QString());
    }

    void aPictureIsReadAndClearedFromTheTemporaryFolder()
    {
        PortalScreenCapture portal;
        const QString path = writePicture(m_temporary.path(), Qt::red);
        m_portal->reply = {0, {{QStringLiteral("uri"), QUrl::fromLocalFile(path).toString()}}};
        const auto result = capture(portal);
        QVERIFY(std::holds_alternative<QImage>(result));
        QCOMPARE(std::get<QImage>(result).size(), QSize(64, 32));
        QCOMPARE(std::get<QImage>(result).pixelColor(3, 3), QColor(Qt::red));
        QVERIFY(!QFile::exists(path));
        // The user picks the region in the portal's own dialog; each request
        // has a token of its own, on the path the portal answers on.
        const QVariantMap options = m_portal->asked.last();
        QCOMPARE(options.value(QStringLiteral("interactive")).toBool(), true);
        QVERIFY(!options.value(QStringLiteral("handle_token")).toString().isEmpty());
        QCOMPARE(m_portal->senders.last(), QDBusConnection::sessionBus().baseService());
        capture(portal);
        QVERIFY(m_portal->asked.last().value(QStringLiteral("handle_token")) != options.value(QStringLiteral("handle_token")));
    }

    void aPictureSavedElsewhereStays()
    {
        PortalScreenCapture portal;
        const QString path = writePicture(m_pictures.path(), Qt::blue);
        m_portal->reply = {0, {{QStringLiteral("uri"), QUrl::fromLocalFile(path).toString()}}};
        const auto result = capture(portal);
        QVERIFY(std::holds_alternative<QImage>(result));
        QVERIFY(QFile::exists(path));
    }

    void cancelAndFailures_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        const QString failed = QStringLiteral("桌面的截图服务未能完成截图。");
        QTest::newRow("cancelled") << 1u << QString() << false << QStringLiteral("cancelled") << QStringLiteral("已取消截图。");
        QTest::newRow("other failure") << 2u << QString() << false << QStringLiteral("capture") << failed;
        QTest::newRow("error reply") << 0u << QString() << true << QStringLiteral("capture") << failed;
        QTest::newRow("no address") << 0u << QString() << false << QStringLiteral("capture") << failed;
        QTest::newRow("remote address") << 0u << QStringLiteral("https://example.com/Screenshot.png") << false
                                        << QStringLiteral("capture") << failed;
        QTest::newRow("another host's file") << 0u << QStringLiteral("file://elsewhere/tmp/Screenshot.png") << false
                                             << QStringLiteral("capture") << failed;
        QTest::newRow("missing file") << 0u << QStringLiteral("file:///nonexistent/Screenshot.png") << false
                                      << QStringLiteral("capture") << failed;
        QTest::newRow("not a picture") << 0u << QStringLiteral("file:///etc/hostname") << false
                                       << QStringLiteral("capture") << failed;
        QTest::newRow("not a file") << 0u << QStringLiteral("file:///dev/zero") << false << QStringLiteral("capture")
                                    << failed;
    }

    void cancelAndFailures()
    {
        QFETCH(uint, code);
        QFETCH(QString, uri);
        QFETCH(bool, error);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        PortalScreenCapture portal;
        m_portal->reply = {code, uri.isEmpty() ? QVariantMap{} : QVariantMap{{QStringLiteral("uri"), uri}}, error};
        const auto result = capture(portal);
        QVERIFY(std::holds_alternative<CoreFailure>(result));
        QCOMPARE(std::get<CoreFailure>(result).code, failure);
        QCOMPARE(std::get<CoreFailure>(result).message, message);
    }

    void anAnswerFromAnyoneButThePortalIsIgnored()
    {
        // Another client sends a Response on our request's path first.
        PortalScreenCapture portal;
        const QString path = writePicture(m_temporary.path(), Qt::green);
        m_portal->reply = {0, {{QStringLiteral("uri"), QUrl::fromLocalFile(path).toString()}}};
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
        QObject context;
        std::optional<ScreenCapture::Result> result;
        portal.image(QRectF(), &context, [&](ScreenCapture::Result r) { result = std::move(r); });
        const int before = int(m_portal->asked.size());
        QVERIFY(QTest::qWaitFor([&] { return m_portal->asked.size() > before; }, 5000));
        const QString token = m_portal->asked.last().value(QStringLiteral("handle_token")).toString();
        QDBusMessage forged = QDBusMessage::createSignal(
            PortalScreenCapture::requestPath(QDBusConnection::sessionBus().baseService(), token),
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        forged << 1u << QVariantMap{};
        other.send(forged);
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        QVERIFY(std::holds_alternative<QImage>(*result));
        QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    }

    // Last: the portal leaves the bus.
    void aPortalThatGoesAwayFails()
    {
        PortalScreenCapture portal;
        m_portal->reply = {};
        m_portal->reply.silent = true;
        QObject context;
        std::optional<ScreenCapture::Result> result;
        const int before = int(m_portal->asked.size());
        portal.image(QRectF(), &context, [&](ScreenCapture::Result r) { result = std::move(r); });
        QVERIFY(QTest::qWaitFor([&] { return m_portal->asked.size() > before; }, 5000));
        QTest::qWait(50);
        QVERIFY(!result);
        QVERIFY(m_portalBus.unregisterService(portalService));
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        QVERIFY(std::holds_alternative<CoreFailure>(*result));
        QCOMPARE(std::get<CoreFailure>(*result).code, QStringLiteral("capture"));
    }
};

QTEST_MAIN(PortalScreenCaptureTest)
#include "tst_portalscreencapture.moc"
