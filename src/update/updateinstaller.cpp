#include "update/updateinstaller.h"

#include "update/filedigest.h"
#include "update/packagearchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace UpdateInstaller {

namespace {

using UpdateJob::Paths;

CoreFailure updates(const QString &message)
{
    return {QStringLiteral("updates"), message};
}

// A test stops the installer here (SIGSTOP) to kill it at that step.
void stopPoint(const char *step)
{
    if (qEnvironmentVariable("QUIVERA_INSTALLER_STOP_AT") == QLatin1String(step))
        ::raise(SIGSTOP);
}

// The old copy's preparation, one step after another on the main thread.
struct Prepare : std::enable_shared_from_this<Prepare>
{
    QPointer<QObject> context;
    Preparation input;
    CancelToken token;
    std::function<void()> onCommit;
    std::function<void(std::optional<CoreFailure>)> done;
    std::optional<Paths> paths;
    UpdateJob::AttemptLock lock;
    std::optional<pid_t> installer;
    std::shared_ptr<std::atomic<bool>> stopWork = std::make_shared<std::atomic<bool>>(false);
    quint64 hook = 0;
    int readyTests = 0;
    bool ended = false;

    void finish(std::optional<CoreFailure> failure)
    {
        if (ended)
            return;
        ended = true;
        token.removeHook(hook);
        if (failure) {
            stopWork->store(true);
            if (installer)
                UpdateJob::stopChild(*installer);
            if (paths)
                UpdateJob::clean(*paths);
        }
        lock = {};
        if (auto callback = std::move(done))
            callback(std::move(failure));
    }

    bool cancelled()
    {
        if (!token.isCancelled() && context)
            return false;
        finish(CoreFailure::cancellation());
        return true;
    }

    void begin()
    {
        auto self = shared_from_this();
        hook = token.addHook([self] { self->stopWork->store(true); });
        FileDigest::hashOffMain(input.archive, context, [self](const FileDigest::Result &result) {
            if (self->cancelled())
                return;
            if (!result.digest) {
                self->finish(CoreFailure{QStringLiteral("update_archive"),
                                         QStringLiteral("已下载的更新文件无法读取，请重新下载。")});
                return;
            }
            if (*result.digest != self->input.digest) {
                self->finish(CoreFailure{QStringLiteral("update_archive"), QStringLiteral("更新文件校验失败，请重新下载。")});
                return;
            }
            self->checkPlace();
        });
    }

    void checkPlace()
    {
        const std::optional<UpdateJob::Installation> &installed = input.installation;
        if (!installed || !PackageArchive::isExpectedFolder(installed->root)) {
            finish(updates(QStringLiteral("请从完整的安装文件夹中更新，或前往下载页面安装新版。")));
            return;
        }
        const QByteArray parent = QFile::encodeName(QFileInfo(installed->root).absolutePath());
        struct statvfs volume {};
        const bool readOnly = ::statvfs(parent.constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY);
        if (readOnly || ::access(parent.constData(), W_OK) != 0) {
            finish(updates(QStringLiteral("当前安装位置不可写入。请把奎薇查词移到可写的文件夹，再重试。")));
            return;
        }
        std::variant<Paths, CoreFailure> created = UpdateJob::createFolder(installed->root);
        if (auto *failure = std::get_if<CoreFailure>(&created)) {
            finish(*failure);
            return;
        }
        paths = std::get<Paths>(created);
        // Until the installer holds it too: the next start leaves this
        // attempt alone while either side runs.
        lock = UpdateJob::AttemptLock::hold(paths->folder);
        stage();
    }

    void stage()
    {
        auto self = shared_from_this();
        const QString archive = input.archive;
        const QString staged = paths->staged();
        const QString version = input.version;
        const QString executable = input.installation->executable;
        auto stop = stopWork;
        QThreadPool::globalInstance()->start([self, archive, staged, version, executable, stop] {
            std::optional<CoreFailure> failure = PackageArchive::unpack(archive, staged, version, stop.get());
            const FileDigest::Result own = failure ? FileDigest::Result{} : FileDigest::hash(executable, stop.get());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, failure, own] {
                    if (self->ended || self->cancelled())
                        return;
                    if (failure) {
                        self->finish(failure);
                        return;
                    }
                    if (!own.digest) {
                        self->finish(updates(own.error));
                        return;
                    }
                    self->start(*own.digest);
                },
                Qt::QueuedConnection);
        });
    }

    void start(const QString &originalHash)
    {
        const UpdateJob::Job job{qint32(::getpid()), input.installation->root, originalHash, input.version};
        QSaveFile file(paths->jobFile());
        if (!file.open(QIODevice::WriteOnly) || file.write(UpdateJob::encode(job)) < 0 || !file.commit()) {
            finish(updates(file.errorString()));
            return;
        }
        if (cancelled())
            return;
        installer = UpdateJob::spawn(input.installation->executable,
                                     {QStringLiteral("--apply-update"), paths->jobFile()});
        if (!installer) {
            finish(updates(QStringLiteral("未能启动安装程序。请重新打开已安装的软件后再试。")));
            return;
        }
        waitReady();
    }

    void waitReady()
    {
        if (cancelled())
            return;
        if (UpdateJob::exists(paths->marker(QStringLiteral("ready")))) {
            commit();
            return;
        }
        if (!UpdateJob::isAlive(*installer) || readyTests++ >= input.readyTests) {
            finish(updates(QStringLiteral("安装程序未能就绪，当前版本仍可使用。请重新打开软件后再试。")));
            return;
        }
        auto self = shared_from_this();
        QTimer::singleShot(input.readyIntervalMs, context, [self] { self->waitReady(); });
    }

    void commit()
    {
        if (!UpdateJob::writeMarker(*paths, QStringLiteral("install"))) {
            finish(updates(QStringLiteral("无法写入安装标记。")));
            return;
        }
        // From here on the job folder and the installer belong to the
        // installer run.
        paths.reset();
        installer.reset();
        if (onCommit)
            onCommit();
        finish(std::nullopt);
    }
};

// Waits up to `timeoutMs` for the process to end; true when it has.
bool waitForExit(pid_t pid, int timeoutMs)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return !UpdateJob::isAlive(pid);
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    ::close(fd);
    return ready > 0;
}

bool moveAside(const QString &from, const QString &to)
{
    return ::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                     QFile::encodeName(to).constData(), RENAME_NOREPLACE)
           == 0;
}

QString hashOf(const QString &path)
{
    return FileDigest::hash(path).digest.value_or(QString());
}

// The old copy, started again to settle the swap should this run be killed
// before it has (UpdateInstaller::watch). A child of this run, stopped as
// it ends: by then the job is settled and there is nothing left to watch.
class Watcher
{
public:
    Watcher() = default;
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;
    Watcher(Watcher &&other) noexcept : m_pid(std::exchange(other.m_pid, std::nullopt)) {}
    ~Watcher()
    {
        if (m_pid)
            UpdateJob::stopChild(*m_pid);
    }

    // Waits until the watcher watches; without one the swap goes ahead as
    // before, and a killed run is settled at the next start.
    static Watcher start(const QString &executable, const Paths &paths, const ApplyOptions &options)
    {
        Watcher watcher;
        const int waitMs = options.launchTests * options.intervalMs;
        watcher.m_pid = UpdateJob::spawn(
            executable, {QStringLiteral("--watch-update"), paths.jobFile(), QString::number(waitMs)});
        for (int test = 0; watcher.m_pid && test < options.watcherTests; ++test) {
            if (UpdateJob::exists(paths.marker(QStringLiteral("watching"))))
                return watcher;
            if (!UpdateJob::isAlive(*watcher.m_pid)) {
                // Reaped: its id is no longer ours to signal.
                watcher.m_pid.reset();
                break;
            }
            QThread::msleep(20);
        }
        if (watcher.m_pid && UpdateJob::exists(paths.marker(QStringLiteral("watching"))))
            return watcher;
        std::fprintf(stderr, "quivera: 未能启动更新监视进程。\n");
        return Watcher{};
    }

private:
    std::optional<pid_t> m_pid;
};

} // namespace

void prepare(QObject *context, const Preparation &preparation, const CancelToken &token,
             std::function<void()> onCommit, std::function<void(std::optional<CoreFailure>)> done)
{
    auto run = std::make_shared<Prepare>();
    run->context = context;
    run->input = preparation;
    run->token = token;
    run->onCommit = std::move(onCommit);
    run->done = std::move(done);
    run->begin();
}

bool apply(const QString &jobPath, const ApplyOptions &options)
{
    std::variant<std::pair<UpdateJob::Job, Paths>, CoreFailure> read = UpdateJob::readJob(jobPath, options.installation);
    if (auto *failure = std::get_if<CoreFailure>(&read)) {
        std::fprintf(stderr, "quivera: %s\n", failure->message.toUtf8().constData());
        return false;
    }
    const auto [job, paths] = std::get<std::pair<UpdateJob::Job, Paths>>(read);
    // Fixed now: after the swap this path names the new copy's executable.
    const QString executable = options.installation->executable;
    // Held for the whole run: should this run be killed, the next start
    // finds the lock free and finishes or undoes what it left.
    const UpdateJob::AttemptLock lock = UpdateJob::AttemptLock::hold(paths.folder);

    // Until "ready" the old copy reports failures itself.
    if (!lock.isHeld() || job.process < 2 || job.process == ::getpid() || hashOf(executable) != job.originalHash
        || !PackageArchive::isExpectedFolder(paths.staged(), job.version) || UpdateJob::exists(paths.backup())
        || !UpdateJob::writeMarker(paths, QStringLiteral("ready"))) {
        std::fprintf(stderr, "quivera: 更新文件或安装位置已发生变化。\n");
        return false;
    }
    stopPoint("ready");

    bool exited = false;
    for (int test = 0; test < options.exitTests; ++test) {
        if (!UpdateJob::exists(paths.jobFile())) {
            UpdateJob::clean(paths);
            return true;
        }
        if (waitForExit(job.process, options.intervalMs)) {
            exited = true;
            break;
        }
    }
    if (!UpdateJob::exists(paths.marker(QStringLiteral("install")))) {
        UpdateJob::clean(paths);
        return true;
    }
    if (!exited && UpdateJob::isAlive(job.process)) {
        UpdateJob::reportFailure(options.profile,
                                 QStringLiteral("旧版未能退出，安装尚未开始。请退出其他奎薇查词窗口后再试。"));
        UpdateJob::clean(paths);
        return true;
    }
    stopPoint("install");

    // From here on a failure is reported, and the old version is put back.
    std::optional<CoreFailure> failure;
    bool swapped = false;
    const bool unchanged = hashOf(executable) == job.originalHash;
    // Started while the installed executable is still the old copy's.
    const Watcher watcher = unchanged ? Watcher::start(executable, paths, options) : Watcher{};
    if (!unchanged) {
        failure = updates(QStringLiteral("安装位置中的版本已经发生变化，请重新检查更新。"));
    } else if (!UpdateJob::exchange(paths.staged(), paths.original)) {
        failure = updates(QStringLiteral("无法写入当前安装位置。请检查该文件夹的写入权限后重试。"));
    } else {
        // The installed path held a complete copy before the exchange and
        // holds one after it; the old copy now waits under the staged name.
        swapped = true;
        stopPoint("swap");
        const std::optional<pid_t> started =
            UpdateJob::spawn(executable, {QStringLiteral("--update-started"), paths.jobFile()});
        stopPoint("started");
        bool confirmed = false;
        for (int test = 0; started && test < options.launchTests; ++test) {
            if (UpdateJob::exists(paths.marker(QStringLiteral("launched")))) {
                confirmed = true;
                break;
            }
            if (!UpdateJob::isAlive(*started))
                break;
            QThread::msleep(options.intervalMs);
        }
        confirmed = confirmed || UpdateJob::exists(paths.marker(QStringLiteral("launched")));
        stopPoint("launch");
        if (confirmed) {
            // The old copy goes to the trash; when it cannot, clean() removes it.
            QFile::moveToTrash(paths.staged());
            UpdateJob::clean(paths);
            return true;
        }
        // A copy that never said it runs does not stay installed.
        if (started)
            UpdateJob::stopChild(*started);
        failure = updates(QStringLiteral("系统未能打开新版。"));
    }

    if (swapped && !UpdateJob::exchange(paths.staged(), paths.original)) {
        // Kept under the backup name rather than cleaned away with the
        // staged folder.
        moveAside(paths.staged(), paths.backup());
    }
    // Two versions may share one executable: the installed version tells
    // whether the earlier copy is really back.
    const std::optional<PackageArchive::Manifest> installed = PackageArchive::readManifest(paths.original);
    const bool restored =
        hashOf(executable) == job.originalHash && installed && installed->version != job.version;
    const QString message = failure->message
                             + (restored ? QStringLiteral(" 已保留旧版本。") : QStringLiteral(" 可在安装目录找到旧版本备份。"));
    UpdateJob::reportFailure(options.profile, message);
    if (restored)
        UpdateJob::spawn(executable, {});
    UpdateJob::clean(paths);
    return false;
}

} // namespace UpdateInstaller
