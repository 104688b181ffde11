#include "engineprocess.h"

#include <QFile>
#include <QMetaObject>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The child's descriptors and state. The owner reads the output on its own
// thread through socket notifiers; if it goes while the child still runs,
// a detached thread takes this over to drain the output and reap the child.
struct EngineProcess::Shared
{
    pid_t pid = -1;
    int output = -1;
    int pidfd = -1;
    // Set when waitpid has collected the child, after which its pid may
    // belong to another process and must not be signalled.
    bool reaped = false;
    bool outputOpen = true;
    // Output read while a write waited, not yet handed over; and whether a
    // call to hand it over is on its way.
    std::deque<QByteArray> aside;
    bool asidePosted = false;
    // Set by the owner's destructor; a callback that destroyed its owner
    // finds it here and touches nothing more.
    bool ownerGone = false;
    // How many callbacks are running now (they may nest through a local
    // event loop); the notifiers are not deleted under their feet.
    int delivering = 0;
    std::unique_ptr<QSocketNotifier> outputNotifier;
    std::unique_ptr<QSocketNotifier> exitNotifier;
    std::unique_ptr<QTimer> exitPoll; // without a pidfd
    std::vector<char> buffer = std::vector<char>(64 * 1024);

    ~Shared()
    {
        for (int fd : {output, pidfd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

namespace {

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads what is there now and throws it away; false on end of file or a
// hard error.
bool discard(int fd, char *buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, capacity);
        if (n > 0) {
            if (std::size_t(n) < capacity)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

// Collects the child if it has ended.
bool tryReap(EngineProcess::Shared &shared, EngineProcess::Exit &exit)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(shared.pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    // Either collected now, or (ECHILD) collected by someone else: gone anyway.
    shared.reaped = true;
    if (result == shared.pid) {
        if (WIFEXITED(status))
            exit.code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            exit.signal = WTERMSIG(status);
    }
    return true;
}

// After the owner has gone: keeps draining the child's output (so it never
// blocks on a full pipe) and reaps it whenever it ends.
void drainUntilReaped(std::shared_ptr<EngineProcess::Shared> shared)
{
    bool outputOpen = shared->output >= 0;
    // Without a pidfd the child's end is noticed by polling waitpid.
    const int timeout = shared->pidfd >= 0 ? -1 : 20;
    EngineProcess::Exit exit;
    while (!tryReap(*shared, exit)) {
        pollfd fds[2];
        nfds_t count = 0;
        if (outputOpen)
            fds[count++] = {shared->output, POLLIN, 0};
        if (shared->pidfd >= 0)
            fds[count++] = {shared->pidfd, POLLIN, 0};
        const int ready = ::poll(fds, count, count > 0 ? timeout : 20);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // Should not happen; do not spin.
            ::usleep(20'000);
        }
        if (outputOpen && fds[0].revents)
            outputOpen = discard(shared->output, shared->buffer.data(), shared->buffer.size());
    }
}

// Runs one of the owner's callbacks; false when the owner was destroyed in it.
template <typename Call>
bool deliver(EngineProcess::Shared &shared, Call &&call)
{
    ++shared.delivering;
    call();
    --shared.delivering;
    return !shared.ownerGone;
}

// Hands over what the child has written, chunk by chunk in the order read:
// first what a blocked write() put aside, then the pipe until it is empty for
// now. False when the owner was destroyed in a callback. The state comes by
// value: it must outlive such an owner.
bool readOutput(EngineProcess &owner, std::shared_ptr<EngineProcess::Shared> shared)
{
    EngineProcess::Shared &state = *shared;
    state.asidePosted = false;
    bool drained = false;
    for (;;) {
        // A callback may write, and a write that waits reads aside: that
        // output comes before anything still in the pipe.
        if (!state.aside.empty()) {
            const QByteArray chunk = std::move(state.aside.front());
            state.aside.pop_front();
            if (owner.onOutput && !deliver(state, [&] { owner.onOutput(chunk); }))
                return false;
            continue;
        }
        if (drained || !state.outputOpen)
            return true;
        const ssize_t n = ::read(state.output, state.buffer.data(), state.buffer.size());
        if (n > 0) {
            drained = std::size_t(n) < state.buffer.size();
            // A copy: a nested event loop in the callback may read again.
            const QByteArray chunk(state.buffer.data(), n);
            if (owner.onOutput && !deliver(state, [&] { owner.onOutput(chunk); }))
                return false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        // End of file (or a hard error): nothing more will come.
        state.outputOpen = false;
        if (state.outputNotifier)
            state.outputNotifier->setEnabled(false);
    }
}

// While a write waits for room in the child's input: reads the child's
// output aside, so a child blocked on writing its replies goes back to
// reading requests. What is read is handed over later, in order.
void waitForRoom(EngineProcess::Shared &state, int input)
{
    pollfd fds[2] = {{input, POLLOUT, 0}, {state.output, POLLIN, 0}};
    if (::poll(fds, state.outputOpen ? 2 : 1, -1) <= 0 || !state.outputOpen || !fds[1].revents)
        return;
    const ssize_t n = ::read(state.output, state.buffer.data(), state.buffer.size());
    if (n > 0) {
        state.aside.emplace_back(state.buffer.data(), n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        state.outputOpen = false;
        if (state.outputNotifier)
            state.outputNotifier->setEnabled(false);
    }
}

// Once the child has ended: the rest of its output, then the exit notice.
void checkExit(EngineProcess &owner, std::shared_ptr<EngineProcess::Shared> shared)
{
    EngineProcess::Shared &state = *shared;
    EngineProcess::Exit exit;
    if (state.reaped || !tryReap(state, exit))
        return;
    if (state.exitNotifier)
        state.exitNotifier->setEnabled(false);
    if (state.exitPoll)
        state.exitPoll->stop();
    // Everything the child wrote before it ended is in the pipe now. A read
    // that fills the buffer is followed by another, so this drains it.
    if (!readOutput(owner, shared))
        return;
    state.outputOpen = false;
    if (state.outputNotifier)
        state.outputNotifier->setEnabled(false);
    if (owner.onExit)
        deliver(state, [&] { owner.onExit(exit); });
}

// Deletes a notifier now, or on the next turn when a callback it started is
// still running.
template <typename T>
void dispose(std::unique_ptr<T> &object, bool inCallback)
{
    if (!object)
        return;
    if constexpr (std::is_same_v<T, QSocketNotifier>)
        object->setEnabled(false);
    else
        object->stop();
    if (inCallback)
        object.release()->deleteLater();
    else
        object.reset();
}

} // namespace

EngineProcess::EngineProcess(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {}

EngineProcess::~EngineProcess()
{
    if (!m_started)
        return;
    // The child is expected to end when its input ends; killing it here could
    // cut short whatever it still saves on the way out.
    closeInput();
    Shared &shared = *m_shared;
    shared.ownerGone = true;
    const bool inCallback = shared.delivering > 0;
    dispose(shared.outputNotifier, inCallback);
    dispose(shared.exitNotifier, inCallback);
    dispose(shared.exitPoll, inCallback);
    if (shared.reaped)
        return;
    // Hand the child to a thread of its own, which keeps reading its output
    // and reaps it whenever it ends, so nothing blocks and no zombie remains.
    try {
        std::thread(drainUntilReaped, m_shared).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the child stays a zombie until it is collected
        // at the application's exit, which is still better than waiting here.
        qWarning("EngineProcess: no thread to reap the child %d", int(shared.pid));
    }
}

bool EngineProcess::start(const Launch &launch, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (m_started)
        return fail(QStringLiteral("already started"));

    int input[2] = {-1, -1}, output[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int *pair : {input, output}) {
            closeFd(pair[0]);
            closeFd(pair[1]);
        }
    };
    // The child's input is a socket rather than a pipe: a write to a pipe
    // whose reader has gone raises SIGPIPE, which by default ends the
    // application, and keeping it off costs two system calls a write; a
    // socket takes MSG_NOSIGNAL and just fails with EPIPE. The child reads
    // it like any input.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        const int saved = errno;
        closeAll();
        return fail(errnoText(saved));
    }

    const QByteArray program = QFile::encodeName(launch.program);
    const QByteArray directory = QFile::encodeName(launch.workingDirectory);
    QList<QByteArray> argStore{program};
    for (const QString &argument : launch.arguments)
        argStore.append(argument.toLocal8Bit());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = launch.environment.begin(); it != launch.environment.end(); ++it)
        environment.insert(it.key(), it.value());
    QList<QByteArray> envStore;
    for (const QString &entry : environment.toStringList())
        envStore.append(entry.toLocal8Bit());
    std::vector<char *> argv, envp;
    for (QByteArray &argument : argStore)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (QByteArray &entry : envStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // The error output goes nowhere: nothing reads it, and it can never fill
    // up and block the child.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    // The child starts with SIGPIPE at its default (an ignored signal would be
    // inherited across exec, should anyone here ignore it) and with no signal
    // blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(input[0]);
    closeFd(output[1]);
    if (spawned != 0) {
        closeAll();
        return fail(errnoText(spawned));
    }

    m_input = input[1];
    // Our end only: a write that would block waits in write(), reading the
    // child's output meanwhile.
    setNonBlocking(m_input);
    Shared &shared = *m_shared;
    shared.pid = pid;
    shared.output = output[0];
    setNonBlocking(shared.output);
#ifdef SYS_pidfd_open
    shared.pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    m_started = true;

    // Output is read on this thread the moment it arrives: no hand-over
    // from another thread, no event posted per chunk.
    shared.outputNotifier = std::make_unique<QSocketNotifier>(shared.output, QSocketNotifier::Read);
    QObject::connect(shared.outputNotifier.get(), &QSocketNotifier::activated, this,
                     [this] { readOutput(*this, m_shared); });
    if (shared.pidfd >= 0) {
        shared.exitNotifier = std::make_unique<QSocketNotifier>(shared.pidfd, QSocketNotifier::Read);
        QObject::connect(shared.exitNotifier.get(), &QSocketNotifier::activated, this,
                         [this] { checkExit(*this, m_shared); });
    } else {
        shared.exitPoll = std::make_unique<QTimer>();
        QObject::connect(shared.exitPoll.get(), &QTimer::timeout, this, [this] { checkExit(*this, m_shared); });
        shared.exitPoll->start(20);
    }
    return true;
}

bool EngineProcess::write(QByteArrayView data)
{
    if (m_input < 0)
        return false;
    Shared &state = *m_shared;
    const char *cursor = data.data();
    qsizetype left = data.size();
    bool written = true;
    while (left > 0) {
        const ssize_t n = ::send(m_input, cursor, std::size_t(left), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                waitForRoom(state, m_input);
                continue;
            }
            written = false;
            break;
        }
        cursor += n;
        left -= n;
    }
    // Never from inside this call: output read aside is handed over on the
    // next turn (or sooner, by the next read of the pipe).
    if (!state.aside.empty() && !state.asidePosted) {
        state.asidePosted = true;
        QMetaObject::invokeMethod(this, [this] { readOutput(*this, m_shared); }, Qt::QueuedConnection);
    }
    return written;
}

void EngineProcess::closeInput()
{
    closeFd(m_input);
}

bool EngineProcess::isRunning() const
{
    return m_started && !m_shared->reaped;
}

pid_t EngineProcess::pid() const
{
    return m_started ? m_shared->pid : -1;
}

void EngineProcess::terminate()
{
    sendSignal(SIGTERM);
}

void EngineProcess::kill()
{
    sendSignal(SIGKILL);
}

void EngineProcess::sendSignal(int signal)
{
    if (m_started && !m_shared->reaped)
        ::kill(m_shared->pid, signal);
}
