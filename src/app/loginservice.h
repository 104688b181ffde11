#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Starting the application when the user logs in: an XDG autostart entry,
// "quivera.desktop" in the autostart folder of the user's configuration.
namespace LoginService {

// "$XDG_CONFIG_HOME/autostart/quivera.desktop"; ~/.config stands for an
// unset or relative XDG_CONFIG_HOME.
QString autostartFile();

// The Exec value that runs `executable` with no arguments: the path quoted
// and escaped so that no character in it can change the command.
QString execValue(const QString &executable);

// The autostart entry that starts `executable`; nullopt when the path is not
// absolute or holds control characters, which no entry can carry safely.
std::optional<QByteArray> desktopEntry(const QString &executable);

// Writes (true) or removes (false) the autostart entry for `executable`,
// atomically; nothing when it already is as asked. Nullopt on success,
// otherwise what went wrong. Blocks on the disk: not for the main thread.
std::optional<QString> apply(bool enabled, const QString &executable);

} // namespace LoginService
