#pragma once

#include <QColor>
#include <QObject>
#include <QRgb>

#include <optional>

class QWidget;

enum class Appearance { Light, Dark };

// The application's twelve named colours. All but accent() switch between a
// light and a dark value with the desktop's appearance; widgets that paint
// with them call Palette::watch(this) so they repaint when it changes.
class Palette final : public QObject
{
    Q_OBJECT
public:
    // The process-wide instance (for the signal). Needs a QGuiApplication.
    static Palette &instance();

    static QColor accent();
    static QColor deep();
    static QColor ink();
    static QColor muted();
    static QColor canvas();
    static QColor paper();
    static QColor chrome();
    static QColor sidebar();
    static QColor control();
    static QColor wash();
    static QColor border();
    static QColor splitGrip();

    // The appearance colours resolve in now: the override when set,
    // otherwise the one the desktop's palette suggests.
    static Appearance appearance();
    // Forces one appearance (tests, the gallery); nullopt follows the desktop
    // again. Emits appearanceChanged when the effective appearance changes.
    static void setAppearanceOverride(std::optional<Appearance> appearance);

    // Dark when the window colour is darker than mid-grey, else light: Qt 6.4
    // has no colour-scheme query, but every desktop theme paints windows dark
    // in dark mode.
    static Appearance appearanceForWindowColor(const QColor &window);
    // The desktop's appearance: its stated preference (the settings portal's
    // "color-scheme": 1 prefers dark, 2 prefers light) when it states one,
    // otherwise what the window colour says. GNOME's dark style changes only
    // the preference, not the palette Qt gets.
    static Appearance desktopAppearance(std::optional<uint> colorScheme, const QColor &window);

    // One colour in a given appearance, from two 0xRRGGBB values.
    static QColor adaptive(QRgb light, QRgb dark, Appearance appearance);
    static QColor adaptive(QRgb light, QRgb dark) { return adaptive(light, dark, appearance()); }

    // True when the desktop asks for no animations, or the override says so.
    // Read from the desktop's settings on first use, then kept up to date
    // where the settings portal reports changes.
    static bool reduceMotion();
    static void setReduceMotionOverride(std::optional<bool> reduce);

    // Repaints `widget` (update()) whenever the appearance changes, for as
    // long as the widget lives.
    static void watch(QWidget *widget);

signals:
    void appearanceChanged(Appearance appearance);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Palette();
    void listenToPortal();
    void refresh();

    std::optional<uint> m_colorScheme;
    Appearance m_desktop = Appearance::Light;
    std::optional<Appearance> m_override;
    Appearance m_effective = Appearance::Light;
};
