#pragma once

#include "base/records.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// The arithmetic of the main and the settings window: first sizes, the saved
// frame and the window level. An available area of nullopt means there is
// no screen.
namespace WindowGeometry {

// The settings key of the main window's saved frame.
inline constexpr char frameKey[] = "Quivera.Main";

// The main window's first content size: the available area less 40 × 45,
// at most 1160 × 800; without a screen, as on a 1400 × 900 one.
QSize firstMainSize(const std::optional<QRect> &available);
// The settings window's content size: the available area less 65 each way,
// at most 900 × 650.
QSize settingsSize(const std::optional<QRect> &available);
// A rectangle of `size` centred in `area`.
QRect centred(const QSize &size, const QRect &area);

// The saved form of a content frame: "x y width height".
QString encodeFrame(const QRect &frame);
std::optional<QRect> decodeFrame(const QString &text);
// The frame to restore from the saved text: nullopt when there is none, it
// does not decode, or it lies off every one of `screens`; a frame below
// `minimum` grows to it, keeping its top-left corner.
std::optional<QRect> restoredFrame(const std::optional<QString> &saved, const QList<QRect> &screens,
                                   const QSize &minimum);

// Whether the main window (and with it the settings window) floats above
// other windows: only while asked to and not in full screen.
bool staysOnTop(bool alwaysOnTop, bool fullScreen);

// Where the titlebar band's content may begin. The window manager draws the
// window buttons outside our content, so the values are fixed.
TitlebarMetrics titlebarMetrics(bool fullScreen);

} // namespace WindowGeometry
