#include "app/singleinstance.h"

#include "base/profilefiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One line each: "show", or "lookup " and the text in UTF-8.
const QByteArray showMessage = QByteArrayLiteral("show\n");
const QByteArray lookupPrefix = QByteArrayLiteral("lookup ");
constexpr qsizetype messageLimit = qsizetype(sizeof("lookup ") - 1) + SingleInstance::lookupLimit + 1;
// A starting copy takes the lock a moment before it listens.
constexpr int handOverMs = 5000;
constexpr int retryMs = 50;
// A peer that says nothing useful is dropped after this.
constexpr int peerTimeoutMs = 5000;

// Only our own user may ask for the window, and only our own user's copy
// may hear what a later launch looks up; the folder and the socket's
// permissions say so too, and the peer's own word is checked besides.
bool sameUser(int descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

// The address of the socket at `path`, or nothing when the path is longer
// than a local socket's address holds.
std::optional<sockaddr_un> socketAddress(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    if (bytes.isEmpty() || bytes.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return address;
}

// Why `folder` cannot hold the lock and the socket, or nullopt: it must be a
// real folder, not a link, of this user, that nobody else may enter. Anyone
// may have made a folder of that name in the temporary folder first.
std::optional<QString> unfitFolder(const QString &folder)
{
    struct stat info {};
    if (lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("not a folder of its own");
    if (info.st_uid != geteuid())
        return QStringLiteral("it belongs to another user");
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("others may enter it");
    return std::nullopt;
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

// Whether `descriptor` became ready for `events` (or failed) in time.
bool waitFor(int descriptor, short events, const QDeadlineTimer &deadline)
{
    pollfd entry{descriptor, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, remainingMs(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool connectBefore(int descriptor, const sockaddr_un &address, const QDeadlineTimer &deadline)
{
    if (connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    // Anything else means nobody listens yet (no file, refused) or the
    // queue is full: the caller tries again.
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    if (!waitFor(descriptor, POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool sendAll(int descriptor, QByteArrayView message, const QDeadlineTimer &deadline)
{
    while (!message.isEmpty()) {
        // MSG_NOSIGNAL: a copy that went away is a failure, not SIGPIPE.
        const ssize_t sent = send(descriptor, message.data(), size_t(message.size()), MSG_NOSIGNAL);
        if (sent >= 0) {
            message = message.sliced(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(descriptor, POLLOUT, deadline))
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

class SingleInstance::Peer final : public QObject
{
public:
    Peer(FileDescriptor socket, SingleInstance &owner)
        : QObject(&owner), m_owner(owner), m_socket(std::move(socket)),
          m_notifier(m_socket.get(), QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Peer::receive);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, &Peer::drop);
        m_timeout.start(peerTimeoutMs);
    }

private:
    void receive()
    {
        for (;;) {
            const qsizetype held = m_received.size();
            m_received.resize(messageLimit);
            const ssize_t got = recv(m_socket.get(), m_received.data() + held, size_t(messageLimit - held), 0);
            m_received.resize(held + std::max<ssize_t>(got, 0));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            const qsizetype end = m_received.indexOf('\n');
            if (end >= 0) {
                // The first line is the whole message; the rest is ignored.
                const QByteArray line = m_received.left(end + 1);
                drop();
                m_owner.read(line);
                return;
            }
            // A line longer than any message is not one; an end or an error
            // before the line ends is nothing.
            if (got <= 0 || m_received.size() >= messageLimit) {
                drop();
                return;
            }
        }
    }

    void drop()
    {
        m_timeout.stop();
        m_notifier.setEnabled(false);
        m_socket.reset();
        deleteLater();
    }

    SingleInstance &m_owner;
    FileDescriptor m_socket;
    // Declared after the socket, so it goes first.
    QSocketNotifier m_notifier;
    QTimer m_timeout;
    QByteArray m_received;
};

SingleInstance::SingleInstance(QString folder, QString name, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_name(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    m_incoming.reset();
    // Ours to remove: we hold the lock. The lock file stays, since removing
    // it could let two later launches lock two different files.
    if (m_listener.valid())
        unlink(QFile::encodeName(socketPath()).constData());
}

QString SingleInstance::defaultFolder()
{
    // Without a runtime folder (su, ssh, some containers), one of our own,
    // named for the user so that every launch finds the same one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && !unfitFolder(runtime))
        return runtime;
    return QDir(QDir::tempPath()).filePath(QStringLiteral("quivera-%1").arg(geteuid()));
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::claim(const std::optional<QString> &lookup)
{
    ensurePrivateFolder(m_folder);
    if (const std::optional<QString> unfit = unfitFolder(m_folder)) {
        qWarning("quivera: cannot keep the lock in %s (%s); starting without checking for another running copy",
                 qPrintable(m_folder), qPrintable(*unfit));
        return Role::unguarded;
    }
    switch (lock()) {
    case Lock::taken:
        // Even without a socket this is the only copy: the lock is ours.
        // Later launches just cannot reach it.
        listen();
        return Role::primary;
    case Lock::failed:
        return Role::unguarded;
    case Lock::held:
        break;
    }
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

SingleInstance::Lock SingleInstance::lock()
{
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    // The kernel drops the lock when its holder dies, however it ends. The
    // lock belongs to this open file, so even a second claim from this
    // process is refused.
    FileDescriptor file(open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    int error = errno;
    if (file.valid()) {
        if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            m_lock = std::move(file);
            return Lock::taken;
        }
        error = errno;
        if (error == EWOULDBLOCK)
            return Lock::held;
    }
    qWarning("quivera: cannot lock %s (%s); starting without checking for another running copy", path.constData(),
             std::strerror(error));
    return Lock::failed;
}

void SingleInstance::listen()
{
    const QString path = socketPath();
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) {
        qWarning("quivera: cannot listen on %s: the path is too long for a local socket", qPrintable(path));
        return;
    }
    // A socket file left by a copy that crashed would make binding fail;
    // holding the lock, we know no live copy uses it.
    unlink(address->sun_path);
    FileDescriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const bool bound =
        listener.valid() && bind(listener.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0;
    // The folder is the user's own; the socket is closed to others too, and
    // peers are checked.
    if (!bound || chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(listener.get(), SOMAXCONN) != 0) {
        const int error = errno;
        if (bound)
            unlink(address->sun_path);
        qWarning("quivera: cannot listen on %s: %s", qPrintable(path), std::strerror(error));
        return;
    }
    m_listener = std::move(listener);
    m_incoming = std::make_unique<QSocketNotifier>(m_listener.get(), QSocketNotifier::Read);
    connect(m_incoming.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
}

bool SingleInstance::handOver(const QByteArray &message) const
{
    const std::optional<sockaddr_un> address = socketAddress(socketPath());
    if (!address)
        return false;
    const QDeadlineTimer deadline(handOverMs);
    do {
        FileDescriptor peer(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!peer.valid())
            return false;
        if (connectBefore(peer.get(), *address, deadline)) {
            if (!sameUser(peer.get()))
                return false;
            if (sendAll(peer.get(), message, deadline))
                return true;
        }
        QThread::msleep(ulong(std::min(retryMs, remainingMs(deadline))));
    } while (!deadline.hasExpired());
    return false;
}

void SingleInstance::accept()
{
    for (;;) {
        FileDescriptor peer(accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peer.valid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Owned by this object as its parent, until it deletes itself.
        if (sameUser(peer.get()))
            new Peer(std::move(peer), *this);
    }
}

void SingleInstance::read(const QByteArray &line)
{
    if (line == showMessage) {
        emit showRequested();
    } else if (line.startsWith(lookupPrefix)) {
        const QByteArray text = line.mid(lookupPrefix.size()).chopped(1);
        // Only valid UTF-8 is taken as text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(text);
        if (!decoder.hasError() && !decoded.trimmed().isEmpty())
            emit lookupRequested(decoded);
    }
}
