/*
 * Keeps the state through which separate processes carry out one update on disk: a private job
 * folder with its locks and markers, and the staged and backup folders beside the installation.
 * createFolder() picks the id that goes into these names, and readJob() rebuilds the same Paths in
 * another process from the job file's place and content. AttemptLock tells a live attempt from one
 * that is over, exchange() swaps the folders, and spawn(), isAlive() and stopChild() look after
 * the processes started.
 */
#include "update/updatejob.h"

#include "base/j.h"
#include "update/packagemanifest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

extern char **environ;

namespace UpdateJob {

namespace {

const QString folderPrefix = QStringLiteral("Quivera.Update.");

QString upperId(const QUuid &id)
{
    // One fixed spelling, because readJob() turns a folder name into an id and back and expects
    // the identical text.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

CoreFailure pathFailure()
{
    return {QStringLiteral("updates"), QStringLiteral("更新任务路径无效。")};
}

} // namespace

std::optional<Installation> Installation::current()
{
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (executable.isEmpty())
        return std::nullopt;
    const QString root = QFileInfo(QFileInfo(executable).absolutePath() + QStringLiteral("/..")).canonicalFilePath();
    const std::optional<PackageArchive::Manifest> manifest = PackageArchive::readManifest(root);
    // For /opt/app/bin/tool the root is /opt/app. The manifest there must name this very
    // executable, so another binary put into the same tree does not count as the installation.
    if (!manifest || manifest->id != PackageArchive::applicationId()
        || QDir(root).filePath(manifest->executable) != executable)
        return std::nullopt;
    return Installation{root, executable};
}

QString Paths::staged() const
{
    // Beside the original and not in the temporary directory, because the rename in exchange()
    // cannot cross file systems.
    return QFileInfo(original).absolutePath() + QStringLiteral("/.Quivera-stage-") + upperId(id);
}

QString Paths::backup() const
{
    return QFileInfo(original).absolutePath() + QStringLiteral("/.Quivera-backup-") + upperId(id);
}

QString Paths::jobFile() const
{
    return marker(QStringLiteral("job.json"));
}

QString Paths::marker(const QString &name) const
{
    return folder + QLatin1Char('/') + name;
}

AttemptLock::AttemptLock(AttemptLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{
}

AttemptLock &AttemptLock::operator=(AttemptLock &&other) noexcept
{
    // Moving onto itself would close the descriptor and lose the lock. The -1 left in the source
    // keeps its destructor from closing what now belongs here.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

AttemptLock::~AttemptLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

AttemptLock AttemptLock::hold(const QString &folder)
{
    // Shared, so both sides can hold it together, and waiting, so a probe() testing the file at
    // that moment merely delays it.
    return take(folder + QStringLiteral("/lock"), LOCK_SH);
}

AttemptLock AttemptLock::exclusive(const QString &folder, const QString &name)
{
    return take(folder + QLatin1Char('/') + name, LOCK_EX | LOCK_NB);
}

AttemptLock AttemptLock::take(const QString &file, int operation)
{
    AttemptLock lock;
    // Without O_CLOEXEC a started program could inherit the descriptor and keep the lock alive
    // after its holder has ended. O_NOFOLLOW refuses a symbolic link in the file's place.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return lock;
    if (::flock(fd, operation) != 0) {
        ::close(fd);
        return lock;
    }
    lock.m_fd = fd;
    return lock;
}

AttemptLock::State AttemptLock::probe(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/lock"));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return State::missing;
    // An exclusive lock is refused while anyone holds a shared one, so refusal means a side is
    // alive. If it is granted, closing the descriptor gives it back at once.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return taken ? State::held : State::free;
}

QString temporaryFolder()
{
    return QFileInfo(QDir::tempPath()).canonicalFilePath();
}

std::variant<Paths, CoreFailure> createFolder(const QString &original)
{
    const QUuid id = QUuid::createUuid();
    const QString folder = temporaryFolder() + QLatin1Char('/') + folderPrefix + upperId(id);
    // mkdir() fails when the name exists, so a folder made by someone else is not taken over.
    // readJob() insists on this same mode.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return CoreFailure{QStringLiteral("updates"), QString::fromLocal8Bit(std::strerror(errno))};
    return Paths{folder, original, id};
}

QByteArray encode(const Job &job)
{
    return *J(J::Object{{QStringLiteral("process"), J(qint64(job.process))},
                        {QStringLiteral("original"), J(job.original)},
                        {QStringLiteral("originalHash"), J(job.originalHash)},
                        {QStringLiteral("version"), J(job.version)}})
                .encode();
}

std::variant<std::pair<Job, Paths>, CoreFailure> readJob(const QString &jobPath,
                                                        const std::optional<Installation> &running)
{
    const QFileInfo info(jobPath);
    const QString folder = QDir::cleanPath(info.absolutePath());
    const QString name = QFileInfo(folder).fileName();
    const QUuid id = QUuid::fromString(name.mid(folderPrefix.size()));
    // Accepts just the form createFolder() makes: job.json in a prefixed folder directly under the
    // temporary directory. An id in lower case still parses, but differs from upperId() and is
    // refused.
    if (info.fileName() != QLatin1String("job.json") || QFileInfo(folder).absolutePath() != temporaryFolder()
        || !name.startsWith(folderPrefix) || id.isNull() || upperId(id) != name.mid(folderPrefix.size()))
        return pathFailure();
    // These differ when any part of the path is a symbolic link; a missing file has an empty
    // canonical path and fails here too.
    if (info.canonicalFilePath() != QDir::cleanPath(info.absoluteFilePath()))
        return pathFailure();
    // The temporary directory is shared: the folder must be ours alone.
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::getuid() || (status.st_mode & 0777) != 0700)
        return pathFailure();

    QFile file(jobPath);
    if (!file.open(QIODevice::ReadOnly))
        return CoreFailure{QStringLiteral("updates"), file.errorString()};
    const std::optional<J> json = J::decode(file.read(64 * 1024));
    const bool complete = json && json->isObject() && (*json)["process"].isNumber() && (*json)["original"].isString()
                          && (*json)["originalHash"].isString() && (*json)["version"].isString();
    const double process = complete ? (*json)["process"].doubleValue() : 0;
    // The number arrives as a double. Going through qint32 refuses a fraction: 12.5 becomes 12 and
    // no longer matches.
    if (!complete || process != double(qint32(process)))
        return CoreFailure{QStringLiteral("updates"), QStringLiteral("更新任务文件无法读取。")};
    Job job{qint32(process), (*json)["original"].text(), (*json)["originalHash"].text(), (*json)["version"].text()};

    const QString original = QDir::cleanPath(job.original);
    if (!running || original != running->root || !PackageArchive::isExpectedFolder(original))
        return CoreFailure{QStringLiteral("updates"), QStringLiteral("更新任务与当前应用不匹配。")};
    return std::pair{job, Paths{folder, original, id}};
}

void clean(const Paths &paths)
{
    // The staged folder goes first: the job folder's name holds the id that leads to it, so a stop
    // between the two leaves it traceable.
    QDir(paths.staged()).removeRecursively();
    QDir(paths.folder).removeRecursively();
}

bool exchange(const QString &a, const QString &b)
{
    // Both paths must exist on one file system, otherwise nothing moves and the result is false. A
    // second call with the same paths undoes the first.
    return ::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                     QFile::encodeName(b).constData(), RENAME_EXCHANGE)
           == 0;
}

QString fileHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool writeMarker(const Paths &paths, const QString &name)
{
    QSaveFile file(paths.marker(name));
    // The marker has no content: its existence is the message, and commit() makes it appear in one
    // step.
    return file.open(QIODevice::WriteOnly) && file.commit();
}

bool exists(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

void reportFailure(const QString &profile, const QString &message)
{
    // QSaveFile does not create folders, so this has to come first.
    QDir().mkpath(QDir(profile).filePath(QStringLiteral("updates")));
    QSaveFile file(QDir(profile).filePath(QStringLiteral("updates/install-error.txt")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(message.toUtf8());
        file.commit();
    }
}

std::optional<QString> takeFailure(const QString &profile)
{
    QFile file(QDir(profile).filePath(QStringLiteral("updates/install-error.txt")));
    if (!file.exists())
        return std::nullopt;
    QString message;
    if (file.open(QIODevice::ReadOnly))
        message = QString::fromUtf8(file.read(64 * 1024)).trimmed();
    file.close();
    // Removed even when unreadable, so one bad file is not met at every start.
    file.remove();
    if (message.isEmpty())
        return std::nullopt;
    return message;
}

std::optional<pid_t> spawn(const QString &executable, const QStringList &arguments)
{
    QList<QByteArray> encoded{QFile::encodeName(executable)};
    for (const QString &argument : arguments)
        encoded.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    // argv points into the arrays of `encoded`, which must stay alive and unchanged until
    // posix_spawn() returns.
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Nothing of ours (the single-instance lock, the engine's pipes) leaks in.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The new session detaches the child from this process's terminal and group. Blocked and
    // ignored signals would survive the exec, so both are reset and SIGTERM from stopChild() can
    // take effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t pid = 0;
    const int status = posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0)
        return std::nullopt;
    return pid;
}

bool isAlive(pid_t pid)
{
    // To waitpid() and kill(), 0 and negative numbers stand for groups of processes, so they must
    // not get through.
    if (pid <= 0)
        return false;
    int status = 0;
    // Returns at once: the pid if the child has ended, which also reaps it, 0 while it runs, -1 if
    // it is no child of ours.
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid)
        return false;
    if (reaped == 0)
        return true;
    // Not our child: it exists while a signal could reach it.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

void stopChild(pid_t pid, int graceMs)
{
    if (!isAlive(pid))
        return;
    ::kill(pid, SIGTERM);
    // The default 2000 ms allows 40 checks, 50 ms apart. After that comes SIGKILL, which cannot be
    // caught, and a blocking wait that reaps the child so no zombie stays.
    for (int waited = 0; waited < graceMs; waited += 50) {
        if (!isAlive(pid))
            return;
        QThread::msleep(50);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace UpdateJob
