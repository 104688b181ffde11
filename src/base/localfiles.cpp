/*
 * Measuring a tree goes through POSIX directory descriptors, while deleting and name matching use
 * std::filesystem with error codes. Both ask for an entry's own type without following links, and
 * that type decides whether it is counted, removed or skipped. The list from matchingFiles() fits
 * measureFiles() and removeFiles(), which check every path again because the disk may have changed
 * in between. No state is kept between calls.
 */
#include "base/localfiles.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace LocalFiles {

namespace {

fs::path native(const QString &path)
{
    return fs::path(path.toStdString());
}

// symlink_status() describes a link itself, so a link to a regular file gives false. A missing
// path or a failed query also gives false, since neither has the type regular.
bool isRegular(const fs::path &path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

} // namespace

Usage measureTree(const QString &folder)
{
    // Relative to each folder's descriptor and without following links:
    // one stat per file, no path built.
    Usage usage;
    const int root = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0)
        return usage;
    std::vector<int> pending{root};
    while (!pending.empty()) {
        const int descriptor = pending.back();
        pending.pop_back();
        // On success the stream owns the descriptor and closedir() closes it; only when
        // fdopendir() fails must it be closed by hand.
        DIR *listing = ::fdopendir(descriptor);
        if (!listing) {
            ::close(descriptor);
            continue;
        }
        while (const dirent *entry = ::readdir(listing)) {
            const char *name = entry->d_name;
            // Without this test "." would be queued again without end and ".." would lead out of
            // the tree. Other hidden names, such as ".a", pass.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (entry->d_type == DT_DIR) {
                const int child = ::openat(descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    pending.push_back(child);
                continue;
            }
            // Some file systems report no type in the listing. Those entries are settled by the
            // fstatat() below, which can also turn up a folder.
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
                continue;
            struct stat status;
            if (::fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(status.st_mode)) {
                ++usage.files;
                usage.bytes += qint64(status.st_size);
            } else if (S_ISDIR(status.st_mode)) {
                const int child = ::openat(descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    pending.push_back(child);
            }
        }
        ::closedir(listing);
    }
    return usage;
}

void clearTree(const QString &folder)
{
    // The walk yields a folder before its contents, so "a" is recorded before "a/b" and the
    // reverse pass tries "a/b" first. By then "a" can have become empty.
    std::vector<fs::path> folders;
    std::error_code error;
    fs::recursive_directory_iterator it(native(folder), fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        const fs::file_type type = it->symlink_status(entryError).type();
        if (type == fs::file_type::regular)
            fs::remove(it->path(), entryError);
        else if (type == fs::file_type::directory)
            folders.push_back(it->path());
    }
    // Deepest first; a folder still holding something (a link) stays.
    for (auto folderIt = folders.rbegin(); folderIt != folders.rend(); ++folderIt) {
        std::error_code removeError;
        if (fs::is_empty(*folderIt, removeError) && !removeError)
            fs::remove(*folderIt, removeError);
    }
}

QStringList matchingFiles(const QString &folder, const QString &prefix, const QString &suffix)
{
    QStringList paths;
    std::error_code error;
    fs::directory_iterator it(native(folder), error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const QString name = QString::fromStdString(it->path().filename().string());
        // The length test keeps prefix and suffix from sharing characters: with "ab" and "bc", the
        // name "abc" passes both earlier tests but has 3 characters, not 4.
        if (name.startsWith(u'.') || !name.startsWith(prefix) || !name.endsWith(suffix)
            || name.size() < prefix.size() + suffix.size())
            continue;
        std::error_code entryError;
        if (it->symlink_status(entryError).type() == fs::file_type::regular)
            paths.append(QString::fromStdString(it->path().string()));
    }
    paths.sort();
    return paths;
}

Usage measureFiles(const QStringList &paths)
{
    Usage usage;
    for (const QString &path : paths) {
        const fs::path file = native(path);
        if (!isRegular(file))
            continue;
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        // Counted before the error is looked at, so a file whose size cannot be read adds to the
        // files but not to the bytes.
        ++usage.files;
        if (!error)
            usage.bytes += qint64(size);
    }
    return usage;
}

void removeFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        const fs::path file = native(path);
        std::error_code error;
        if (isRegular(file))
            fs::remove(file, error);
    }
}

} // namespace LocalFiles
