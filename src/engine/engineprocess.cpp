#include "engineprocess.h"

#include <QFile>
#include <QMetaObject>
#include <QProcessEnvironment>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// What the reader thread shares with its owner. The thread keeps its own
// reference, so a detached thread can finish after the owner is gone.
struct EngineProcess::Shared
{
    std::mutex lock;
    // Guarded by `lock`: null once the owner is being destroyed, so nothing
    // is posted to it any more.
    EngineProcess *owner = nullptr;
    // Guarded by `lock`: set when waitpid has collected the child, after which
    // its pid may belong to another process and must not be signalled.
    bool reaped = false;
    std::atomic<bool> running{false};
    pid_t pid = -1;
    int output = -1;
    int errors = -1;
    int pidfd = -1;

    ~Shared()
    {
        for (int fd : {output, errors, pidfd}) {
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

// A write to a pipe whose reader has gone raises SIGPIPE, which by default
// ends the application (and which test harnesses treat as a crash). The
// signal is blocked on the writing thread around the write and a SIGPIPE it
// raised is taken back, so the write just fails with EPIPE; the process-wide
// disposition stays whatever it is.
class SigpipeGuard
{
public:
    SigpipeGuard()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigpipeGuard()
    {
        // SIGPIPE does not queue: taking it back can swallow nothing else.
        if (m_raised) {
            const timespec now = {0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    void raised() { m_raised = true; }

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_raised = false;
};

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

void post(EngineProcess::Shared &shared, std::function<void(EngineProcess &)> call)
{
    // Holding the lock keeps the owner from being destroyed mid-post; events
    // posted before the owner goes are discarded with it.
    std::lock_guard guard(shared.lock);
    EngineProcess *owner = shared.owner;
    if (!owner)
        return;
    QMetaObject::invokeMethod(owner, [owner, call = std::move(call)] { call(*owner); }, Qt::QueuedConnection);
}

void postChunk(EngineProcess::Shared &shared, const char *data, ssize_t size)
{
    post(shared, [chunk = QByteArray(data, size)](EngineProcess &owner) {
        if (owner.onOutput)
            owner.onOutput(chunk);
    });
}

// Reads what is there now; false on end of file or a hard error.
bool readOutput(EngineProcess::Shared &shared, char *buffer, std::size_t capacity, bool untilEmpty)
{
    for (;;) {
        const ssize_t n = ::read(shared.output, buffer, capacity);
        if (n > 0) {
            postChunk(shared, buffer, n);
            if (!untilEmpty)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

bool discardErrors(int fd, char *buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, capacity);
        if (n > 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

bool tryReap(EngineProcess::Shared &shared, EngineProcess::Exit &exit)
{
    std::lock_guard guard(shared.lock);
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(shared.pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    // Either collected now, or (ECHILD) collected by someone else: gone anyway.
    shared.reaped = true;
    shared.running = false;
    if (result == shared.pid) {
        if (WIFEXITED(status))
            exit.code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            exit.signal = WTERMSIG(status);
    }
    return true;
}

void readerLoop(std::shared_ptr<EngineProcess::Shared> shared)
{
    constexpr std::size_t capacity = 64 * 1024;
    std::vector<char> buffer(capacity);
    bool outputOpen = true;
    bool errorsOpen = true;
    // Without a pidfd the child's end is noticed by polling waitpid.
    const int timeout = shared->pidfd >= 0 ? -1 : 20;

    for (;;) {
        pollfd fds[3];
        nfds_t count = 0;
        int outputSlot = -1, errorsSlot = -1, pidSlot = -1;
        if (outputOpen) {
            outputSlot = int(count);
            fds[count++] = {shared->output, POLLIN, 0};
        }
        if (errorsOpen) {
            errorsSlot = int(count);
            fds[count++] = {shared->errors, POLLIN, 0};
        }
        if (shared->pidfd >= 0) {
            pidSlot = int(count);
            fds[count++] = {shared->pidfd, POLLIN, 0};
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // Should not happen; do not spin.
            ::usleep(20'000);
        }
        if (outputSlot >= 0 && fds[outputSlot].revents)
            outputOpen = readOutput(*shared, buffer.data(), capacity, false);
        if (errorsSlot >= 0 && fds[errorsSlot].revents)
            errorsOpen = discardErrors(shared->errors, buffer.data(), capacity);

        const bool exitSignalled = pidSlot >= 0 && fds[pidSlot].revents;
        EngineProcess::Exit exit;
        if ((exitSignalled || pidSlot < 0) && tryReap(*shared, exit)) {
            // Everything the child wrote before it ended is in the pipe now;
            // hand it over before the exit notice.
            if (outputOpen)
                readOutput(*shared, buffer.data(), capacity, true);
            post(*shared, [exit](EngineProcess &owner) {
                if (owner.onExit)
                    owner.onExit(exit);
            });
            return;
        }
    }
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
    bool reaped;
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->owner = nullptr;
        reaped = m_shared->reaped;
    }
    // A reaped child means the thread is past its last post and about to
    // return; otherwise it keeps draining the child's output (so the child
    // never blocks on a full pipe) and reaps it whenever it ends.
    if (reaped)
        m_reader.join();
    else
        m_reader.detach();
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

    int input[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int *pair : {input, output, errors}) {
            closeFd(pair[0]);
            closeFd(pair[1]);
        }
    };
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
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
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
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
    closeFd(errors[1]);
    if (spawned != 0) {
        closeAll();
        return fail(errnoText(spawned));
    }

    m_input = input[1];
    m_shared->owner = this;
    m_shared->pid = pid;
    m_shared->output = output[0];
    m_shared->errors = errors[0];
    setNonBlocking(m_shared->output);
    setNonBlocking(m_shared->errors);
#ifdef SYS_pidfd_open
    m_shared->pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    m_shared->running = true;
    try {
        m_reader = std::thread(readerLoop, m_shared);
    } catch (const std::system_error &e) {
        // Without a reader nobody would reap the child: end it here.
        closeFd(m_input);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_shared->running = false;
        m_shared->reaped = true;
        return fail(QString::fromLocal8Bit(e.what()));
    }
    m_started = true;
    return true;
}

bool EngineProcess::write(QByteArrayView data)
{
    if (m_input < 0)
        return false;
    SigpipeGuard guard;
    const char *cursor = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(m_input, cursor, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                guard.raised();
            return false;
        }
        cursor += n;
        left -= n;
    }
    return true;
}

void EngineProcess::closeInput()
{
    closeFd(m_input);
}

bool EngineProcess::isRunning() const
{
    return m_shared->running;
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
    if (!m_started)
        return;
    std::lock_guard guard(m_shared->lock);
    if (!m_shared->reaped)
        ::kill(m_shared->pid, signal);
}
