#include "ui/kit/palette.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace {

std::optional<bool> reduceMotionOverride;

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

// Asked once per process: the desktop's wish for no animations. GNOME keeps
// it in GSettings, GTK themes and KDE in their settings files.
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

    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (!gsettings.isEmpty() && qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        QProcess process;
        process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                                  QStringLiteral("enable-animations")});
        if (process.waitForFinished(1500) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0) {
            const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
            if (answer == QLatin1String("false"))
                return true;
            if (answer == QLatin1String("true"))
                return false;
        } else {
            process.kill();
            process.waitForFinished(500);
        }
    }

    for (const char *folder : {"gtk-4.0", "gtk-3.0"}) {
        const auto enabled = gtkAnimationsSetting(config + QLatin1Char('/') + QLatin1String(folder)
                                                  + QStringLiteral("/settings.ini"));
        if (enabled)
            return !*enabled;
    }
    return false;
}

} // namespace

Palette::Palette()
{
    if (qApp)
        qApp->installEventFilter(this);
    m_desktop = appearanceForWindowColor(QGuiApplication::palette().color(QPalette::Window));
    m_effective = m_desktop;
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
        m_desktop = appearanceForWindowColor(QGuiApplication::palette().color(QPalette::Window));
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
    static const bool desktop = desktopReducesMotion();
    return desktop;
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
