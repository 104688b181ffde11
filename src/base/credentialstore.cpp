/*
 * Keeps each token in a file of its own inside one owner-only folder, using plain POSIX calls to
 * read, create and delete it. Each operation first has openDirectory open and check the folder,
 * then reaches the file relative to that descriptor, so a path replaced in between cannot redirect
 * it. The vault wraps the three synchronous operations in jobs for a one-thread pool and posts
 * each outcome back to its own thread as a queued call. A job carries copies of the folder name
 * and its arguments, so it reads no member of the vault.
 */
#include "base/credentialstore.h"

#include "base/filedescriptor.h"
#include "base/profilefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// After openDirectory exactly one of these holds: a valid fd, absent or failed. Absent is kept
// apart because read and remove take a missing folder as a normal state, while add does not.
struct OpenedDirectory
{
    FileDescriptor fd;
    bool absent = false;
    bool failed = false;
};

// Opens the credentials folder and checks that it is a real folder of this
// user with exactly 0700, so a link or a folder others can enter is never used.
void openDirectory(const QString &directory, OpenedDirectory &out)
{
    const QByteArray path = QFile::encodeName(directory);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT also covers a missing parent, so a profile folder that was never made reads as
        // absent too.
        if (errno == ENOENT)
            out.absent = true;
        else
            out.failed = true;
        return;
    }
    out.fd.adopt(fd);
    struct stat info = {};
    // Checked on the open descriptor, so the answers describe the very folder used afterwards. The
    // mask leaves out the sticky and set-id bits: 0750 is refused, 01700 passes.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 0777) != 0700
        || !S_ISDIR(info.st_mode)) {
        out.fd.reset();
        out.failed = true;
    }
}

// write may take fewer bytes than asked: if 60 of 100 go out, the next turn starts at byte 60 with
// 40 left. On an error a partial file remains, which the caller has to unlink.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *cursor = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, cursor, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += n;
        left -= n;
    }
    return true;
}

} // namespace

QString credentialStoreMessage(CredentialStoreError error)
{
    switch (error) {
    case CredentialStoreError::read:
        return QStringLiteral("无法读取本机登录凭证，请检查本机资料目录后重试。");
    case CredentialStoreError::save:
        return QStringLiteral("无法保存本机登录凭证，请检查本机资料目录后重试。");
    case CredentialStoreError::remove:
        return QStringLiteral("无法移除本机登录凭证，请检查本机资料目录后重试。");
    }
    return {};
}

namespace CredentialFiles {

// One spelling per id, shared by read, add and remove. A different case or format would name
// another file on a case-sensitive file system, and stored tokens would no longer be found.
QString fileName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

ReadResult read(const QString &directory, const QUuid &id)
{
    const ReadResult failed{std::nullopt, CredentialStoreError::read};
    OpenedDirectory folder;
    openDirectory(directory, folder);
    if (folder.absent)
        return {};
    if (folder.failed)
        return failed;

    const QByteArray name = QFile::encodeName(fileName(id));
    // Non-blocking, so a pipe planted under the name cannot hang the read.
    FileDescriptor file(::openat(folder.fd.get(), name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    // errno still belongs to openat here, as wrapping the descriptor makes no system call.
    if (!file.valid())
        return errno == ENOENT ? ReadResult{} : failed;

    struct stat info = {};
    if (::fstat(file.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 0777) != 0600
        || !S_ISREG(info.st_mode) || info.st_size < 1 || info.st_size > maxTokenBytes)
        return failed;

    // One byte more than the limit, so growth after fstat shows: with a size of 4096 and one byte
    // appended since, 4097 bytes arrive and the comparison below fails.
    QByteArray bytes(maxTokenBytes + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + total, std::size_t(bytes.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed;
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total == 0 || total != info.st_size)
        return failed;
    bytes.truncate(total);

    // Strict: invalid UTF-8 is an error, and a leading byte-order mark is
    // part of the token rather than dropped.
    QStringDecoder decode(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString token = decode(bytes);
    if (decode.hasError() || token.isEmpty())
        return failed;
    return {token, std::nullopt};
}

std::optional<CredentialStoreError> add(const QString &directory, const QString &token, const QUuid &id)
{
    constexpr auto failed = CredentialStoreError::save;
    const QByteArray bytes = token.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 1366 characters of three bytes each make 4098
    // and are refused.
    if (bytes.isEmpty() || bytes.size() > maxTokenBytes)
        return failed;

    // The profile folder, owner-only when made here.
    if (ensurePrivateFolder(QFileInfo(directory).absolutePath()))
        return failed;
    const QByteArray path = QFile::encodeName(directory);
    if (::mkdir(path.constData(), 0700) == 0) {
        // The umask may have taken bits away; a folder made just now is ours
        // to set. One that existed keeps its mode and is judged below.
        ::chmod(path.constData(), 0700);
    } else if (errno != EEXIST) {
        return failed;
    }

    OpenedDirectory folder;
    openDirectory(directory, folder);
    if (folder.absent || folder.failed)
        return failed;

    const QByteArray name = QFile::encodeName(fileName(id));
    // O_EXCL fails on an existing name before the cleanup below can run, so the unlink concerns a
    // file this call created.
    FileDescriptor file(::openat(folder.fd.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid())
        return failed;
    // The mode comes first, since the umask may have narrowed the 0600 given to openat and read
    // accepts exactly 0600. The chain stops at the first step that fails.
    const bool written = ::fchmod(file.get(), 0600) == 0 && writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    // close can report a write error that came late, so its result counts. release() gives up
    // ownership first, which keeps the destructor from closing the same number again.
    const bool closed = ::close(file.release()) == 0;
    if (!written || !closed) {
        ::unlinkat(folder.fd.get(), name.constData(), 0);
        return failed;
    }
    return std::nullopt;
}

std::optional<CredentialStoreError> remove(const QString &directory, const QUuid &id)
{
    OpenedDirectory folder;
    openDirectory(directory, folder);
    if (folder.absent)
        return std::nullopt;
    if (folder.failed)
        return CredentialStoreError::remove;
    const QByteArray name = QFile::encodeName(fileName(id));
    if (::unlinkat(folder.fd.get(), name.constData(), 0) != 0 && errno != ENOENT)
        return CredentialStoreError::remove;
    return std::nullopt;
}

} // namespace CredentialFiles

CredentialVault::CredentialVault(QString directory, QObject *parent)
    : QObject(parent), m_directory(std::move(directory))
{
    // One thread: the operations never overlap.
    m_worker.setMaxThreadCount(1);
    // A negative timeout keeps the thread alive between jobs.
    m_worker.setExpiryTimeout(-1);
}

CredentialVault::~CredentialVault()
{
    // The QPointer in a job is cleared only by the QObject destructor, which runs after this body,
    // so each job finishes while the object still exists.
    m_worker.waitForDone();
}

void CredentialVault::read(const QUuid &id, ReadDone done)
{
    // The job is not mutable, so the queued call gets a copy of `done`. What the callback captures
    // must bear being copied and released on the worker thread.
    m_worker.start([self = QPointer<CredentialVault>(this), directory = m_directory, id, done = std::move(done)] {
        const CredentialFiles::ReadResult result = CredentialFiles::read(directory, id);
        QMetaObject::invokeMethod(
            self.data(),
            [self, result, done] {
                if (self && done)
                    done(result.token, result.error);
            },
            Qt::QueuedConnection);
    });
}

void CredentialVault::write(std::function<std::optional<CredentialStoreError>(const QString &directory)> change,
                            Done done)
{
    m_worker.start([self = QPointer<CredentialVault>(this), directory = m_directory, change = std::move(change),
                    done = std::move(done)] {
        const std::optional<CredentialStoreError> error = change(directory);
        QMetaObject::invokeMethod(
            self.data(),
            [self, error, done] {
                if (self && done)
                    done(error);
            },
            Qt::QueuedConnection);
    });
}

void CredentialVault::add(const QString &token, const QUuid &id, Done done)
{
    write([token, id](const QString &directory) { return CredentialFiles::add(directory, token, id); }, std::move(done));
}

void CredentialVault::remove(const QUuid &id, Done done)
{
    write([id](const QString &directory) { return CredentialFiles::remove(directory, id); }, std::move(done));
}
