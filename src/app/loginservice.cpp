/*
 * Makes the autostart entry on disk match a yes-or-no setting. apply() builds the wanted bytes
 * with desktopEntry(), which quotes the path through execValue(), and replaces the file at
 * autostartFile() only when its content differs. Nothing is remembered between calls: the file
 * itself is the only record, and a failure comes back as text.
 */
#include "app/loginservice.h"

#include "base/profilefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace LoginService {

QString autostartFile()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/autostart/quivera.desktop"));
}

QString execValue(const QString &executable)
{
    // Inside double quotes the command line gives meaning to ", `, $ and \,
    // so each is escaped; "%" starts a field code unless doubled. The value
    // is then escaped once more as a desktop-entry string, which doubles
    // every backslash.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // Runs over the finished string, so the backslashes added in the loop are doubled too: a$b is
    // first quoted as "a\$b" and ends as "a\\$b", while 50% just becomes "50%%".
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

std::optional<QByteArray> desktopEntry(const QString &executable)
{
    if (!QDir::isAbsolutePath(executable))
        return std::nullopt;
    // A line break in the path would end the Exec line and let the rest be read as further keys.
    const bool control =
        std::any_of(executable.begin(), executable.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (control)
        return std::nullopt;
    // A single arg() call does not rescan what it inserts, so a "%1" within the path is not taken
    // for a placeholder.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=奎薇查词\n"
                                         "Comment=英汉词典\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(executable));
    return entry.toUtf8();
}

std::optional<QString> apply(bool enabled, const QString &executable)
{
    const QString path = autostartFile();
    if (!enabled) {
        QFile file(path);
        if (!file.exists() || file.remove())
            return std::nullopt;
        return QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
    }

    const std::optional<QByteArray> entry = desktopEntry(executable);
    if (!entry)
        return QStringLiteral("the program path cannot go into an autostart entry: %1").arg(executable);
    QFile current(path);
    // A file that is missing or cannot be read counts as different and goes on to be written.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == *entry)
        return std::nullopt;
    current.close();

    // Missing parents too are made owner-only, whatever the umask.
    if (const std::optional<QString> problem = ensurePrivateFolder(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot use the folder of %1: %2").arg(path, *problem);
    QSaveFile file(path);
    // The bytes go to a temporary file that commit() renames over the entry, so a short write or
    // failed commit leaves the earlier entry as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*entry) != entry->size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace LoginService
