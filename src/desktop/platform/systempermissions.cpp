/*
 * Probes what the desktop session allows (reading other programs through the accessibility bus,
 * capturing the screen, watching keys) and reacts when something is lacking. systemProbe()
 * supplies the probe that PermissionCenter works with; openSettings() goes back to it to flip the
 * accessibility switch, then starts the desktop's settings program or returns a message for the
 * user. The D-Bus questions block the calling thread, so they carry short timeouts, and a failed
 * or late answer counts as a no.
 */
#include "permissioncenter.h"
#include "screencapture.h"
#include "x11support.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <unistd.h>

namespace {

bool otherApplicationAnswers(const QString &address);

const QString a11yService = QStringLiteral("org.a11y.Bus");
const QString a11yPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
// The limit holds for one call, not for a whole probe: GetAddress, Get and GetChildren can each
// use it up, 900 ms together, before any application is asked for its role.
constexpr int busTimeoutMs = 300;

// The desktop probe: the session bus for the accessibility switch, the X
// server for capture and the key watch.
class SystemProbe final : public PermissionProbe
{
public:
    // Goes from cheap to costly: the launcher's address, then the IsEnabled switch, and only when
    // that is off or unreadable a connection to the accessibility bus itself. An application that
    // answers there is proof enough, whatever the switch says.
    bool accessibility() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        // The bus itself must answer.
        QDBusInterface launcher(a11yService, a11yPath, QStringLiteral("org.a11y.Bus"), bus);
        launcher.setTimeout(busTimeoutMs);
        const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
        // The address is also what the fallback below connects to, so without it nothing is left
        // to try.
        if (!address.isValid() || address.value().isEmpty())
            return false;
        QDBusInterface properties(a11yService, a11yPath, propertiesInterface, bus);
        properties.setTimeout(busTimeoutMs);
        // Properties.Get wraps its value in a D-Bus variant, hence the two steps of unwrapping
        // before toBool().
        const QDBusReply<QDBusVariant> enabled =
            properties.call(QStringLiteral("Get"), statusInterface, QStringLiteral("IsEnabled"));
        if (enabled.isValid() && enabled.value().variant().toBool())
            return true;
        return otherApplicationAnswers(address.value());
    }

    bool screen() override
    {
        // In a Wayland session only the portal's screenshot dialog can.
        if (ScreenCapture::waylandSession())
            return ScreenCapture::create()->unsupportedMessage().isEmpty();
        return X11::session();
    }

    bool keyWatch() override
    {
        // Must come before the query, which hands the display to Xlib.
        if (!X11::session())
            return false;
        int major = 0, minor = 0;
        // Zero means the server lacks the RECORD extension; the version numbers have to be
        // received but play no part in the answer.
        return XRecordQueryVersion(X11::display(), &major, &minor) != 0;
    }

    bool enableAccessibility() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusInterface properties(a11yService, a11yPath, propertiesInterface, bus);
        properties.setTimeout(busTimeoutMs);
        // The value travels as a variant, as Properties.Set demands. True means that the service
        // accepted the call; IsEnabled is not read back.
        const QDBusMessage reply = properties.call(QStringLiteral("Set"), statusInterface, QStringLiteral("IsEnabled"),
                                                   QVariant::fromValue(QDBusVariant(true)));
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

// Whether one of the first applications on the accessibility bus at
// `address`, other than this process, answers a question for its role.
bool otherApplicationAnswers(const QString &address)
{
    // Qt keeps connections by name, and connectToBus() with a name in use would return the old
    // connection; the counter gives "quivera-a11y-probe-1", then "-2" and so on.
    static int connections = 0;
    const QString name = QStringLiteral("quivera-a11y-probe-%1").arg(++connections);
    bool answered = false;
    {
        // The inner block ends this handle's life before disconnectFromBus() gives up the name.
        QDBusConnection a11y = QDBusConnection::connectToBus(address, name);
        if (a11y.isConnected()) {
            QDBusMessage children = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
                QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
            const QDBusMessage reply = a11y.call(children, QDBus::Block, busTimeoutMs);
            QList<AccessibilityCheck::Application> applications;
            // An error or a timeout leaves the list empty, so the check below has no application
            // to ask.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                // a(so): the applications' bus names and root paths.
                const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    AccessibilityCheck::Application application;
                    // The argument must be read with its exact D-Bus type, an object path, and
                    // becomes a plain string afterwards.
                    QDBusObjectPath path;
                    list.beginStructure();
                    list >> application.bus >> path;
                    list.endStructure();
                    application.path = path.path();
                    applications.append(application);
                }
                list.endArray();
            }
            // Asks the accessibility bus, not the session bus, because the applications' names
            // exist only there. No value means that the owner's process is unknown.
            const auto processOf = [&](const AccessibilityCheck::Application &application) -> std::optional<qint64> {
                const QDBusReply<uint> pid = a11y.interface()->servicePid(application.bus);
                if (!pid.isValid())
                    return std::nullopt;
                return qint64(pid.value());
            };
            // Any regular reply will do, since the role itself is not looked at; an error or a
            // timeout counts as silence.
            const auto answers = [&](const AccessibilityCheck::Application &application) {
                QDBusMessage role = QDBusMessage::createMethodCall(application.bus, application.path,
                                                                   QStringLiteral("org.a11y.atspi.Accessible"),
                                                                   QStringLiteral("GetRole"));
                const QDBusMessage answer = a11y.call(role, QDBus::Block, AccessibilityCheck::answerTimeoutMs);
                return answer.type() == QDBusMessage::ReplyMessage;
            };
            answered = AccessibilityCheck::otherApplicationAnswers(applications, qint64(getpid()), processOf, answers);
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return answered;
}

// The desktop's own accessibility settings, where we know them.
bool openAccessibilitySettings()
{
    // The variable can hold several names joined by colons, so the tests look for a part of it:
    // "ubuntu:GNOME" becomes "UBUNTU:GNOME" and matches the first one.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    // True when the program was found and started, which does not prove that its page appeared.
    const auto tryRun = [](const QString &program, const QStringList &arguments) {
        return !QStandardPaths::findExecutable(program).isEmpty() && QProcess::startDetached(program, arguments);
    };
    if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY")))
        return tryRun(QStringLiteral("gnome-control-center"), {QStringLiteral("universal-access")});
    if (desktop.contains(QLatin1String("KDE")))
        return tryRun(QStringLiteral("systemsettings"), {QStringLiteral("kcm_access")});
    if (desktop.contains(QLatin1String("XFCE")))
        return tryRun(QStringLiteral("xfce4-accessibility-settings"), {});
    if (desktop.contains(QLatin1String("MATE")))
        return tryRun(QStringLiteral("mate-at-properties"), {});
    return false;
}

} // namespace

std::unique_ptr<PermissionProbe> PermissionCenter::systemProbe()
{
    return std::make_unique<SystemProbe>();
}

// An empty string means that something was done and the user needs no message; otherwise the text
// says what to do by hand.
QString PermissionCenter::openSettings(Kind kind)
{
    switch (kind) {
    case Kind::accessibility: {
        // Both steps run whatever the other gives, and one success is enough.
        const bool switched = m_probe->enableAccessibility();
        const bool opened = openAccessibilitySettings();
        m_lastProbe.reset(); // the next question probes again
        if (switched || opened)
            return {};
        return QStringLiteral("未能打开辅助功能开关。请在桌面的系统设置里打开「辅助功能」（屏幕阅读器或辅助技术），"
                              "并确认已安装 at-spi2-core，然后重新打开奎薇查词。");
    }
    case Kind::screen:
        if (ScreenCapture::waylandSession())
            return QStringLiteral("在 Wayland 会话中，截图翻译需要桌面的截图服务（xdg-desktop-portal），请安装后重新登录；"
                                  "图片取词只能在 X11（Xorg）会话中使用。");
        return QStringLiteral("图片取词和截图翻译需要在 X11 会话中运行；在 Wayland 会话中，请登录时选择 X11（Xorg）会话。");
    case Kind::keyWatch:
        return QStringLiteral("连续两次 Ctrl+C 查词需要 X11 会话和 X 服务器的 RECORD 扩展；在 Wayland 会话中不可用。");
    }
    return {};
}
