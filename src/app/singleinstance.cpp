#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// One line each: "show", or "lookup " and the text in UTF-8.
const QByteArray showMessage = QByteArrayLiteral("show\n");
const QByteArray lookupPrefix = QByteArrayLiteral("lookup ");
constexpr qsizetype messageLimit = qsizetype(sizeof("lookup ") - 1) + SingleInstance::lookupLimit + 1;
// A starting copy takes the lock a moment before it listens.
constexpr int handOverMs = 5000;
// A peer that says nothing useful is dropped after this.
constexpr int peerTimeoutMs = 5000;

// Only our own user may ask for the window; the socket's permissions say so
// too, but the folder may be a shared one.
bool sameUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString name, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_name(std::move(name)),
      m_lock(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")))
{
    // Only a lock whose process is gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString SingleInstance::defaultName()
{
    if (!QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty())
        return QStringLiteral("quivera");
    return QStringLiteral("quivera-%1").arg(getuid());
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::claim(const std::optional<QString> &lookup)
{
    QDir().mkpath(m_folder);
    if (m_lock.tryLock(0))
        return listen() ? Role::primary : Role::unreachable;
    QByteArray message = showMessage;
    if (lookup) {
        // One line: line breaks become spaces; too long a text is cut.
        QByteArray text = lookup->simplified().toUtf8();
        if (text.size() > lookupLimit) {
            // Cut before the character that crosses the limit, never inside.
            qsizetype cut = lookupLimit;
            while (cut > 0 && (uchar(text.at(cut)) & 0xC0) == 0x80)
                --cut;
            text.truncate(cut);
        }
        message = lookupPrefix + text + '\n';
    }
    return handOver(message) ? Role::secondary : Role::unreachable;
}

bool SingleInstance::listen()
{
    // A socket file left by a copy that crashed would make listening fail;
    // holding the lock, we know no live copy uses it.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qWarning("quivera: cannot listen on %s: %s", qPrintable(socketPath()), qPrintable(m_server->errorString()));
        // Still the only copy: the lock is ours. Later launches just cannot
        // reach us.
        return true;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::handOver(const QByteArray &message)
{
    const QDeadlineTimer deadline(handOverMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(message);
            const bool written = socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
            socket.disconnectFromServer();
            if (written)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(peerTimeoutMs, socket, &QLocalSocket::abort);
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        // A line longer than any message is not one.
        if (socket->bytesAvailable() > messageLimit)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(messageLimit + 1);
    socket->disconnectFromServer();
    if (line == showMessage) {
        emit showRequested();
    } else if (line.startsWith(lookupPrefix) && line.endsWith('\n')) {
        const QByteArray text = line.mid(lookupPrefix.size()).chopped(1);
        // Only valid UTF-8 is taken as text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(text);
        if (!decoder.hasError() && !decoded.trimmed().isEmpty())
            emit lookupRequested(decoded);
    }
}
