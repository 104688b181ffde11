#pragma once

#include "base/filedescriptor.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;

// One running copy per user. The first launch holds a lock and listens on a
// local socket; a later launch finds the lock taken, asks the running copy
// to show its main window (or to look a text up), and ends without starting
// anything of its own. The lock dies with the process that held it, so a
// copy that crashed blocks nobody, and its socket file is cleared away.
//
// Plain POSIX calls rather than Qt Network: loading that module and the
// libraries behind it is a good part of what start-up would otherwise cost.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        // This is the running copy now.
        primary,
        // The running copy was asked to show its window.
        secondary,
        // Another copy holds the lock but could not be reached.
        unreachable,
        // This copy runs, but whether it is the only one is unknown: the
        // folder or the lock could not be used (the reason is on standard
        // error). Only a lock that another process holds stops a launch.
        unguarded,
    };

    // `folder` holds the lock file and the socket, both named after `name`.
    // It must be a real folder of this user that nobody else may enter; a
    // missing one is made so.
    explicit SingleInstance(QString folder = defaultFolder(), QString name = QStringLiteral("quivera"),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // `lookup`, when present, is what a later launch asks the running copy
    // to look up instead of only showing its window.
    Role claim(const std::optional<QString> &lookup = std::nullopt);

    // The longest text a later launch may hand over, in UTF-8 bytes.
    static constexpr int lookupLimit = 1024;

    QString socketPath() const;
    // The user's runtime folder when it is a private one, else a folder of
    // our own in the temporary folder, "quivera-<user id>".
    static QString defaultFolder();

signals:
    // A later launch asked for the main window.
    void showRequested();
    // A later launch asked for `text` to be looked up.
    void lookupRequested(const QString &text);

private:
    // One connected later launch, read as its bytes arrive.
    class Peer;

    enum class Lock { taken, held, failed };
    Lock lock();
    void listen();
    bool handOver(const QByteArray &message) const;
    void accept();
    void read(const QByteArray &line);

    QString m_folder;
    QString m_name;
    FileDescriptor m_lock;
    FileDescriptor m_listener;
    // Declared after the listener, so it goes first.
    std::unique_ptr<QSocketNotifier> m_incoming;
};
