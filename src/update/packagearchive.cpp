/*
 * Unpacks a gzip-compressed tar into a folder it creates itself and accepts the result only if it
 * agrees with the manifest found inside. Each entry is checked, renamed to lie under the new root,
 * and written in blocks that are hashed on the way. The digests and modes gathered in that single
 * pass are compared with the manifest afterwards, so no file is read again just to be hashed. Once
 * the root exists, a failure goes through one lambda that deletes it.
 */
#include "update/packagearchive.h"

#include "update/filedigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <memory>

namespace PackageArchive {

namespace {

// The top folder's own entry counts too: the 19,999th entry is accepted, the 20,000th refused.
constexpr int entryLimit = 19'999;
constexpr qint64 unpackedLimit = qint64(8) * 1024 * 1024 * 1024;
const QString topFolder = QStringLiteral("Quivera/");
const QString manifestName = QStringLiteral("manifest.json");

CoreFailure updates(const QString &message)
{
    return {QStringLiteral("updates"), message};
}

CoreFailure layoutFailure()
{
    return updates(QStringLiteral("更新包目录异常。"));
}

struct ReadCloser
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteCloser
{
    void operator()(archive *a) const { archive_write_free(a); }
};

// The name below "Quivera/", or nothing when the entry's name breaks the
// rules. The top folder itself gives an empty name.
std::optional<QString> relativeName(const char *raw)
{
    if (!raw)
        return std::nullopt;
    const QString name = QString::fromUtf8(raw);
    if (name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    if (name == QLatin1String("Quivera") || name == topFolder)
        return QString();
    // The prefix includes its slash, so "Quivera-old/bin" does not pass as the top folder.
    if (!name.startsWith(topFolder))
        return std::nullopt;
    // Empty pieces are dropped, so "Quivera/lib/" and "Quivera//lib" both become "lib" and the
    // duplicate check in unpack() sees one name.
    const QStringList pieces = name.mid(topFolder.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QString();
    for (const QString &piece : pieces) {
        if (piece == QLatin1String("..") || piece == QLatin1String("."))
            return std::nullopt;
    }
    return pieces.join(QLatin1Char('/'));
}

} // namespace

std::optional<CoreFailure> unpack(const QString &archivePath, const QString &destination, const QString &version,
                                  const std::atomic<bool> *cancelled)
{
    if (!archivePath.endsWith(QLatin1String(".tar.gz")))
        return updates(QStringLiteral("更新包格式不受支持。"));
    const QString parent = QFileInfo(QFileInfo(destination).absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return updates(QStringLiteral("无法将更新写入当前安装位置，请检查磁盘空间和文件夹权限。"));
    // Written under its canonical path, so no link along the way can take a
    // write elsewhere.
    const QString root = parent + QLatin1Char('/') + QFileInfo(destination).fileName();
    // mkdir fails when the path exists, even as a link. This returns without fail(), which would
    // delete a folder this call did not make.
    if (::mkdir(QFile::encodeName(root).constData(), 0700) != 0)
        return updates(QStringLiteral("无法将更新写入当前安装位置，请检查磁盘空间和文件夹权限。"));

    auto fail = [&root](const CoreFailure &failure) -> std::optional<CoreFailure> {
        QDir(root).removeRecursively();
        return failure;
    };

    std::unique_ptr<archive, ReadCloser> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    // Tar is the only format enabled, so a zip renamed to ".tar.gz" is refused when opened or at
    // its first header.
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 256 * 1024) != ARCHIVE_OK)
        return fail(updates(QStringLiteral("无法读取更新压缩包，请重新下载。")));
    std::unique_ptr<archive, WriteCloser> writer(archive_write_disk_new());
    // ARCHIVE_EXTRACT_PERM applies modes without the umask, so a file ends up with the mode that
    // is later compared with the manifest.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);

    QHash<QString, Manifest::File> seen;
    QSet<QString> folders;
    int entries = 0;
    qint64 unpacked = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return fail(updates(QStringLiteral("无法读取更新压缩包，请重新下载。")));
        if (cancelled && cancelled->load())
            return fail(CoreFailure::cancellation());
        if (++entries > entryLimit)
            return fail(layoutFailure());
        const std::optional<QString> name = relativeName(archive_entry_pathname(entry));
        const mode_t type = archive_entry_filetype(entry);
        // A tar hard link can report a regular file's type, so link targets are tested apart from
        // the type.
        if (!name || archive_entry_hardlink(entry) || archive_entry_symlink(entry)
            || (type != AE_IFREG && type != AE_IFDIR) || (archive_entry_perm(entry) & (S_ISUID | S_ISGID)))
            return fail(layoutFailure());
        if (name->isEmpty()) {
            if (type != AE_IFDIR)
                return fail(layoutFailure());
            continue;
        }
        if (seen.contains(*name) || folders.contains(*name))
            return fail(layoutFailure());
        // Adds the size the header declares, before any of the entry is written; a total of
        // exactly 8 GiB still passes.
        unpacked += archive_entry_size(entry);
        if (unpacked > unpackedLimit)
            return fail(layoutFailure());
        // Nobody but the owner writes into the application's files.
        const mode_t permissions = archive_entry_perm(entry) & 0755;
        // A folder keeps full owner access so that entries can be created in it and removed again:
        // 0555 becomes 0755. A file gets the masked mode alone: 0775 becomes 0755, 0664 becomes
        // 0644.
        archive_entry_set_perm(entry, type == AE_IFDIR ? (permissions | 0700) : permissions);
        archive_entry_set_pathname(entry, QFile::encodeName(root + QLatin1Char('/') + *name).constData());
        archive_entry_set_uid(entry, ::getuid());
        archive_entry_set_gid(entry, ::getgid());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return fail(updates(QStringLiteral("无法解压更新文件，请检查磁盘空间后重试。")));
        if (type == AE_IFDIR) {
            folders.insert(*name);
            continue;
        }
        FileDigest::Stream digest;
        // Blocks must follow on without a gap: after a first block of 65,536 bytes the next must
        // start at offset 65,536.
        la_int64_t expectedOffset = 0;
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                return fail(updates(QStringLiteral("无法读取更新压缩包，请重新下载。")));
            // A sparse entry would leave holes the digest never saw.
            if (offset != expectedOffset)
                return fail(layoutFailure());
            digest.add(block, size);
            expectedOffset += la_int64_t(size);
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return fail(updates(QStringLiteral("无法解压更新文件，请检查磁盘空间后重试。")));
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return fail(updates(QStringLiteral("无法解压更新文件，请检查磁盘空间后重试。")));
        seen.insert(*name, {digest.finish(), int(permissions)});
    }
    // libarchive puts off folder times and some folder modes until the close, so this must succeed
    // before the folder is accepted.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(updates(QStringLiteral("无法解压更新文件，请检查磁盘空间后重试。")));

    const std::optional<Manifest> manifest = readManifest(root);
    if (!manifest || manifest->id != applicationId() || manifest->version != version)
        return fail(updates(QStringLiteral("更新包的应用或版本不匹配。")));
    // The files must be exactly those the manifest lists.
    seen.remove(manifestName);
    // Keys are unique on both sides, so equal counts plus a match for each listed file mean equal
    // sets. The count catches an extra file; the lookup catches one file put in place of another.
    bool consistent = seen.size() == manifest->files.size();
    for (auto it = manifest->files.cbegin(); consistent && it != manifest->files.cend(); ++it) {
        const auto found = seen.constFind(it.key());
        consistent = found != seen.cend() && found->sha256 == it->sha256 && found->mode == it->mode;
    }
    if (!consistent || !isExpectedFolder(root, version))
        return fail(updates(QStringLiteral("更新包签名校验失败，请重新下载。")));
    ::chmod(QFile::encodeName(root).constData(), 0755);
    return std::nullopt;
}

} // namespace PackageArchive
