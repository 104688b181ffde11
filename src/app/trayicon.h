#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

// The image of the application's tray item.
namespace TrayIcon {

// The side of the item's image, in device-independent pixels.
inline constexpr int side = 21;

// "owl-logo.png" from `resources` at the item's size; nullopt when it is
// missing or does not decode.
std::optional<QIcon> logo(const QString &resources);
// "奎" on the accent colour, for when the logo is missing.
QPixmap fallback(int pixels);
// The logo, else the fallback.
QIcon icon(const QString &resources);

} // namespace TrayIcon
