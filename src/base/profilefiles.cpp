/*
 * Stores JSON values as files in one folder, reads them back, and runs queued writes on a
 * background thread. A write goes through a name check, a folder check, encoding and an atomic
 * replace; a read goes through the same two checks, and a file that does not decode is renamed.
 * ProfileWriter shares a mutex-guarded queue with its thread, which writes with the lock released,
 * leaves each awaited outcome in the queue and posts deliver() to the owner's thread, where the
 * callbacks run.
 */
#include "profilefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Profile files are small (the history holds at most 500 records); anything
// far beyond that is not ours to decode.
constexpr qint64 maximumFileSize = 64 * 1024 * 1024;

// The name is joined to the folder with "/", so a separator or ".." would lead out of it and a NUL
// would end the path early. "history.json" passes, "a/b.json" does not.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Missing is kept apart from Undecodable because only the latter makes callers move the file
// aside. Undecodable also covers a file that is too large or cannot be opened.
enum class ReadResult { Missing, Decoded, Undecodable };

// Assigns `out` only when it returns Decoded; otherwise the caller's initial value stands.
ReadResult readJsonFile(const QString &path, J &out)
{
    QFileInfo info(path);
    // exists() follows links, so a dangling link looks absent. The second test makes it count as
    // undecodable instead of missing.
    if (!info.exists() && !info.isSymLink())
        return ReadResult::Missing;
    QFile file(path);
    if (info.size() > maximumFileSize || !file.open(QIODevice::ReadOnly))
        return ReadResult::Undecodable;
    // Asks for one byte more than the limit: the file may have grown since its size was read, and
    // a result of 67,108,865 bytes proves it is too large.
    const QByteArray bytes = file.read(maximumFileSize + 1);
    if (bytes.size() > maximumFileSize)
        return ReadResult::Undecodable;
    std::optional<J> value = J::decode(bytes);
    if (!value)
        return ReadResult::Undecodable;
    out = std::move(*value);
    return ReadResult::Decoded;
}

// A failed rename is only logged; callers return the same result either way.
void setAside(const QString &path)
{
    const QString moved = moveAside(path);
    if (moved.isEmpty())
        qWarning("Could not move the undecodable file %s aside", qPrintable(path));
    else
        qWarning("Moved the undecodable file %s to %s", qPrintable(path), qPrintable(moved));
}

// What another user could have planted is never read.
bool refused(const QString &folder)
{
    const std::optional<QString> problem = unsafeFolder(folder);
    if (problem)
        qWarning("%s", qPrintable(*problem));
    return problem.has_value();
}

} // namespace

std::optional<QString> unsafeFolder(const QString &folder)
{
    struct stat info = {};
    // Nullopt here means no objection, not that the folder is usable, which is why
    // ensurePrivateFolder() tests isDir() itself before calling this.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    // Mode 0755 passes, since 0755 & 0022 is 0; mode 0775 leaves 0020, the group's write bit, and
    // is refused.
    if (info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return std::nullopt;
    return QStringLiteral("文件夹“%1”属于其他用户或允许他人写入，为保护你的资料，奎薇查词不使用它。请检查它的所有者和权限。")
        .arg(folder);
}

// Walks up to the nearest existing ancestor, then creates downwards. If only /home/u exists,
// asking for /home/u/a/b collects /home/u/a and then /home/u/a/b, so each mkdir finds its parent.
std::optional<QString> ensurePrivateFolder(const QString &folder)
{
    // The folders to make, outermost first.
    QStringList missing;
    // The path must be clean: with a trailing slash, path() would give the same folder again
    // instead of its parent.
    for (QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());;) {
        struct stat info = {};
        // lstat() sees a dangling link as existing, so the walk stops there and the isDir() test
        // below reports it. Errors other than ENOENT stop the walk too.
        if (::lstat(QFile::encodeName(at).constData(), &info) == 0 || errno != ENOENT)
            break;
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &path : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(path);
        // Owner-only whatever the umask: it only takes bits away, so the
        // mode is set again on a folder made just now. Another writer may
        // have made it in the meantime; that is fine.
        if (::mkdir(name.constData(), 0700) == 0)
            ::chmod(name.constData(), 0700);
        else if (errno != EEXIST)
            return QStringLiteral("无法创建文件夹“%1”。").arg(path);
    }
    // Needed even when nothing was created: an existing path, or one that gave EEXIST, may be a
    // plain file.
    const QFileInfo info(folder);
    if (!info.isDir())
        return info.exists() ? QStringLiteral("“%1”不是文件夹。").arg(folder)
                             : QStringLiteral("无法创建文件夹“%1”。").arg(folder);
    return unsafeFolder(folder);
}

// QSaveFile writes to a temporary file and renames it over `path` in commit(). A return before
// that drops the temporary file and leaves the old one in place.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so a short write shows in write()'s count: a buffered
    // write that the final flush cuts short can still commit a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("无法写入文件“%1”（%2）。").arg(path, file.errorString());
    // Set before the first byte is written, so the content does not sit under a wider mode in the
    // meantime.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return QStringLiteral("无法写入文件“%1”（%2）。").arg(path, file.errorString());
    }
    if (!file.commit())
        return QStringLiteral("无法写入文件“%1”（%2）。").arg(path, file.errorString());
    return std::nullopt;
}

QString moveAside(const QString &path)
{
    const QString base = path + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // Tries base, then base-2, base-3 and so on. The link test catches dangling links, which
    // exists() reports as absent.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // QFile::rename() refuses an existing target, so a file that took the name after the loop is
    // not overwritten.
    return QFile::rename(path, target) ? target : QString();
}

std::optional<QString> writeProfile(const J &value, const QString &fileName, const QString &folder)
{
    if (!isPlainFileName(fileName))
        return QStringLiteral("资料文件名“%1”无效。").arg(fileName);
    if (auto error = ensurePrivateFolder(folder))
        return error;
    // Encoding comes before the file is opened, so a value that cannot be encoded leaves the old
    // file alone, though the folder may already have been created.
    const std::optional<QByteArray> bytes = value.encode();
    if (!bytes)
        return QStringLiteral("资料中有无法保存的数值。");
    return writeFileAtomically(folder + QLatin1Char('/') + fileName, *bytes);
}

// A null result does not tell a bad name, a refused folder, a missing file and an undecodable one
// apart. In a refused folder nothing is moved aside.
J readProfile(const QString &fileName, const QString &folder)
{
    if (!isPlainFileName(fileName) || refused(folder))
        return J();
    const QString path = folder + QLatin1Char('/') + fileName;
    J value;
    if (readJsonFile(path, value) == ReadResult::Undecodable)
        setAside(path);
    return value;
}

bool readProfileArray(const QString &fileName, const QString &folder, const std::function<bool(const J &)> &accept)
{
    if (!isPlainFileName(fileName))
        return false;
    // A refused folder reads like a missing file: true, with no call to `accept`. A bad name gives
    // false.
    if (refused(folder))
        return true;
    const QString path = folder + QLatin1Char('/') + fileName;
    J value;
    switch (readJsonFile(path, value)) {
    case ReadResult::Missing:
        return true;
    case ReadResult::Undecodable:
        setAside(path);
        return false;
    case ReadResult::Decoded:
        break;
    }
    const J::Array &items = value.arrayValue();
    // The isArray() test short-circuits, so `accept` is not called for other kinds; an empty array
    // is accepted. all_of stops at the first refusal, so the caller must drop what earlier calls
    // collected, as readProfileRecords() does.
    const bool decoded = value.isArray() && std::all_of(items.begin(), items.end(), accept);
    if (!decoded)
        setAside(path);
    return decoded;
}

// State shared by the owner's thread and the writer thread; hold `mutex` for each access to the
// fields below.
struct ProfileWriter::Queue
{
    struct Job
    {
        QString fileName;
        Content content;
        // A list, because requests merged into one job each bring their own callback.
        QList<Done> done;
    };
    struct Outcome
    {
        QList<Done> done;
        std::optional<QString> error;
    };

    std::mutex mutex;
    // Work arrived, or the writer is going.
    std::condition_variable wake;
    // A write ended.
    std::condition_variable ended;
    // Holds at most one job per file name, since write() merges into a waiting one.
    std::deque<Job> waiting;
    // True while a job has left `waiting` but its write has not ended; flush() must check both.
    bool writing = false;
    bool stopping = false;
    QList<Outcome> outcomes;
    // True while a queued deliver() call is pending, so several outcomes share one event.
    bool deliveryPosted = false;
};

ProfileWriter::ProfileWriter(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_queue(std::make_unique<Queue>())
{
    // Started in the body, once m_folder and m_queue exist, because run() uses both at once.
    m_thread = std::thread([this] { run(); });
}

ProfileWriter::~ProfileWriter()
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
    }
    m_queue->wake.notify_all();
    // run() empties `waiting` before it returns, and the members it uses must outlive it, so the
    // join has to happen here.
    m_thread.join();
}

void ProfileWriter::write(const QString &fileName, Content content, Done done)
{
    {
        const std::lock_guard lock(m_queue->mutex);
        // A job that run() has already taken is not found here, so new content for that file gets
        // a job of its own. A merged job keeps its place in the queue.
        const auto same = std::find_if(m_queue->waiting.begin(), m_queue->waiting.end(),
                                       [&](const Queue::Job &job) { return job.fileName == fileName; });
        if (same != m_queue->waiting.end()) {
            // Only the latest content of a file is worth the disk's time.
            same->content = std::move(content);
            if (done)
                same->done.append(std::move(done));
            return;
        }
        Queue::Job job{fileName, std::move(content), {}};
        if (done)
            job.done.append(std::move(done));
        m_queue->waiting.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}

void ProfileWriter::write(const QString &fileName, const J &value, Done done)
{
    // The lambda owns a copy of the value, and the explicit Content selects the other overload.
    write(fileName, Content([value] { return value; }), std::move(done));
}

void ProfileWriter::flush()
{
    {
        std::unique_lock lock(m_queue->mutex);
        m_queue->ended.wait(lock, [this] { return m_queue->waiting.empty() && !m_queue->writing; });
    }
    deliver();
}

std::optional<QString> ProfileWriter::writeNow(const QString &fileName, const J &value)
{
    std::optional<QString> outcome;
    // The callback writes to a local by reference, which holds only because flush() delivers it
    // before this method returns. Callbacks of other finished writes run here too.
    write(fileName, value, [&outcome](const std::optional<QString> &error) { outcome = error; });
    flush();
    return outcome;
}

// Takes the outcomes under the lock but runs the callbacks without it, because a callback may call
// write(), which locks the same non-recursive mutex. An event still queued after flush() may find
// the list empty and then does nothing.
void ProfileWriter::deliver()
{
    QList<Queue::Outcome> outcomes;
    {
        const std::lock_guard lock(m_queue->mutex);
        outcomes.swap(m_queue->outcomes);
        m_queue->deliveryPosted = false;
    }
    for (const Queue::Outcome &outcome : std::as_const(outcomes)) {
        for (const Done &done : outcome.done)
            done(outcome.error);
    }
}

void ProfileWriter::run()
{
    std::unique_lock lock(m_queue->mutex);
    for (;;) {
        m_queue->wake.wait(lock, [this] { return m_queue->stopping || !m_queue->waiting.empty(); });
        // Stopping alone does not end the loop; jobs still waiting are written first.
        if (m_queue->waiting.empty())
            return;
        Queue::Job job = std::move(m_queue->waiting.front());
        m_queue->waiting.pop_front();
        m_queue->writing = true;
        lock.unlock();

        // The content is built and written with the lock released, so write() is not held up by
        // the disk.
        const std::optional<QString> error = writeProfile(job.content(), job.fileName, m_folder);

        lock.lock();
        m_queue->writing = false;
        bool post = false;
        if (!job.done.isEmpty()) {
            m_queue->outcomes.append({std::move(job.done), error});
            // exchange() returns the old flag: the first outcome sees false and posts, while a
            // second one before delivery sees true and does not.
            post = !std::exchange(m_queue->deliveryPosted, true);
        }
        // Comes after the outcome is stored, so a flush() that wakes up finds it in the list.
        m_queue->ended.notify_all();
        if (post) {
            lock.unlock();
            QMetaObject::invokeMethod(this, &ProfileWriter::deliver, Qt::QueuedConnection);
            lock.lock();
        }
    }
}
