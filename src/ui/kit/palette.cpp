#include "ui/kit/palette.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <functional>

namespace {

std::optional<bool> reduceMotionOverride;
// The desktop's wish, once asked; later changes come from the portal.
std::optional<bool> desktopReduceMotion;

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps values in variants, older versions twice.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<uint> colorSchemeOf(const QVariant &value)
{
    bool ok = false;
    const uint scheme = unwrapped(value).toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

// A desktop the portal can speak for: not the headless platforms tests and
// tools run on.
bool hasDesktop()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")
           && QDBusConnection::sessionBus().isConnected();
}

// "gtk-enable-animations" from a GTK settings.ini, when it is set there.
std::optional<bool> gtkAnimationsSetting(const QString &file)
{
    if (!QFile::exists(file))
        return std::nullopt;
    QSettings ini(file, QSettings::IniFormat);
    const QVariant value = ini.value(QStringLiteral("Settings/gtk-enable-animations"));
    if (!value.isValid())
        return std::nullopt;
    const QString text = value.toString().trimmed().toLower();
    return !(text == QLatin1String("false") || text == QLatin1String("0"));
}

// Asked once per process: the desktop's wish for no animations, as KDE and
// GTK keep it in their settings files. GNOME keeps it in GSettings, which the
// settings portal answers (see listenToPortal()).
bool desktopReducesMotion()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);

    const QString kde = config + QStringLiteral("/kdeglobals");
    if (QFile::exists(kde)) {
        QSettings globals(kde, QSettings::IniFormat);
        const QVariant factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor"));
        if (factor.isValid())
            return factor.toDouble() <= 0.0;
    }

    for (const char *folder : {"gtk-4.0", "gtk-3.0"}) {
        const auto enabled = gtkAnimationsSetting(config + QLatin1Char('/') + QLatin1String(folder)
                                                  + QStringLiteral("/settings.ini"));
        if (enabled)
            return !*enabled;
    }
    return false;
}

// Receives the settings portal's change signal (QtDBus delivers signals to
// slots only) and hands each change on.
class PortalListener final : public QObject
{
    Q_OBJECT
public:
    using Changed = std::function<void(const QString &group, const QString &key, const QVariant &value)>;

    PortalListener(Changed changed, QObject *parent)
        : QObject(parent)
        , m_changed(std::move(changed))
    {
    }

public slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        m_changed(group, key, unwrapped(value.variant()));
    }

private:
    Changed m_changed;
};

} // namespace

Palette::Palette()
{
    if (qApp) {
        qApp->installEventFilter(this);
        if (hasDesktop())
            listenToPortal();
    }
    m_desktop = desktopAppearance(m_colorScheme, QGuiApplication::palette().color(QPalette::Window));
    m_effective = m_desktop;
}

void Palette::listenToPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked once, briefly: the answer decides the first frame's colours, and
    // a desktop without the portal answers at once that it has none.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                       QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    const QDBusMessage reply = bus.call(read, QDBus::Block, 300);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_colorScheme = colorSchemeOf(reply.arguments().constFirst());

    // GNOME's animation switch comes through the portal too. Nothing on the
    // first frame moves, so the answer is not waited for: it replaces what
    // the settings files said when it comes.
    QDBusMessage animations = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                             QStringLiteral("Read"));
    animations << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(animations, 1500), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *call) {
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QVariant enabled = unwrapped(reply.arguments().constFirst());
            if (enabled.typeId() == QMetaType::Bool)
                desktopReduceMotion = !enabled.toBool();
        }
        call->deleteLater();
    });

    // Owned by the application, so it goes while the bus is still there.
    auto *listener = new PortalListener(
        [this](const QString &group, const QString &key, const QVariant &value) {
            if (group == appearanceNamespace && key == colorSchemeKey) {
                m_colorScheme = colorSchemeOf(value);
                m_desktop = desktopAppearance(m_colorScheme, QGuiApplication::palette().color(QPalette::Window));
                refresh();
            } else if (group == QLatin1String("org.gnome.desktop.interface")
                       && key == QLatin1String("enable-animations")) {
                desktopReduceMotion = !value.toBool();
            } else if (group == QLatin1String("org.kde.kdeglobals.KDE")
                       && key == QLatin1String("AnimationDurationFactor")) {
                desktopReduceMotion = value.toDouble() <= 0.0;
            }
        },
        qApp);
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), listener,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

Palette &Palette::instance()
{
    // Built on first use by the interface thread; a function-local static is
    // initialised exactly once even if two threads race for it.
    static Palette palette;
    return palette;
}

bool Palette::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        m_desktop = desktopAppearance(m_colorScheme, QGuiApplication::palette().color(QPalette::Window));
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void Palette::refresh()
{
    const Appearance now = m_override.value_or(m_desktop);
    if (now == m_effective)
        return;
    m_effective = now;
    emit appearanceChanged(now);
}

Appearance Palette::appearance()
{
    return instance().m_effective;
}

void Palette::setAppearanceOverride(std::optional<Appearance> appearance)
{
    Palette &palette = instance();
    palette.m_override = appearance;
    palette.refresh();
}

Appearance Palette::appearanceForWindowColor(const QColor &window)
{
    if (!window.isValid())
        return Appearance::Light;
    return window.toHsl().lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

Appearance Palette::desktopAppearance(std::optional<uint> colorScheme, const QColor &window)
{
    if (colorScheme == 1u)
        return Appearance::Dark;
    if (colorScheme == 2u)
        return Appearance::Light;
    return appearanceForWindowColor(window);
}

QColor Palette::adaptive(QRgb light, QRgb dark, Appearance appearance)
{
    return QColor::fromRgb(appearance == Appearance::Dark ? dark : light);
}

QColor Palette::accent() { return QColor::fromRgb(0x34BCFC); }
QColor Palette::deep() { return adaptive(0x087FAF, 0x73D1FE); }
QColor Palette::ink() { return adaptive(0x25384A, 0xE6F1F8); }
QColor Palette::muted() { return adaptive(0x647E93, 0xACC3D3); }
QColor Palette::canvas() { return adaptive(0xF3F7FB, 0x161F28); }
QColor Palette::paper() { return adaptive(0xFFFFFF, 0x202C37); }
QColor Palette::chrome() { return adaptive(0xF9FCFF, 0x1D2934); }
QColor Palette::sidebar() { return adaptive(0xF6FAFE, 0x192632); }
QColor Palette::control() { return adaptive(0xFFFFFF, 0x263542); }
QColor Palette::wash() { return adaptive(0xE8F7FF, 0x17394D); }
QColor Palette::border() { return adaptive(0xE2EAF2, 0x344759); }
QColor Palette::splitGrip() { return adaptive(0xCCDDEB, 0x50677B); }

bool Palette::reduceMotion()
{
    if (reduceMotionOverride)
        return *reduceMotionOverride;
    if (!desktopReduceMotion)
        desktopReduceMotion = desktopReducesMotion();
    return *desktopReduceMotion;
}

void Palette::setReduceMotionOverride(std::optional<bool> reduce)
{
    reduceMotionOverride = reduce;
}

void Palette::watch(QWidget *widget)
{
    // The widget as context ends the connection when it is destroyed.
    QObject::connect(&instance(), &Palette::appearanceChanged, widget, [widget] { widget->update(); });
}

#include "palette.moc"
