// The accessibility probe against the real accessibility bus: with the
// bus's switch off, access counts as allowed exactly while another
// application answers over it; this process's own registration never counts.

#include "desktop/platform/permissioncenter.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

class AccessibilityProbeTest : public QObject
{
    Q_OBJECT

    static bool setEnabled(bool on)
    {
        QDBusInterface properties(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
        const QDBusMessage reply = properties.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"),
                                                   QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(on)));
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private slots:
    void anotherApplicationAnsweringCounts()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server and the accessibility bus");
        auto probe = PermissionCenter::systemProbe();
        QVERIFY(setEnabled(false));
        // Only this process is on the bus.
        QVERIFY(!probe->accessibility());

        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(QUIVERA_TEXTWINDOW), {});
        QVERIFY(window.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return probe->accessibility(); }, 20000));

        window.closeWriteChannel();
        QVERIFY(window.waitForFinished(5000));
        QVERIFY(QTest::qWaitFor([&] { return !probe->accessibility(); }, 10000));
        // The switch on is enough by itself.
        QVERIFY(setEnabled(true));
        QVERIFY(probe->accessibility());
    }
};

QTEST_MAIN(AccessibilityProbeTest)
#include "tst_accessibilityprobe.moc"
