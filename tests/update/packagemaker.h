/*
 * Turns lists of PackageEntry into gzip-compressed tar packages with libarchive. The caller builds
 * a list, withManifest appends a manifest computed from it, and writePackage stores the entries in
 * list order. Entries are written as they stand, so a list altered after its manifest was made
 * gives a package whose manifest and contents disagree.
 */
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

// Writes release packages for tests, including malformed ones.
struct PackageEntry
{
    QString name;
    QByteArray content;
    int mode = 0644;
    // AE_IFLNK takes its place on writing when link is set. Anything but AE_IFREG is written
    // without content.
    mode_t type = AE_IFREG;
    QString link = {};     // symbolic link target
    QString hardlink = {}; // hard link target
};

inline QByteArray manifestFor(const QList<PackageEntry> &files, const QString &version,
                              const QString &id = QStringLiteral("io.github.orvalen.quivera"))
{
    // The values go into the JSON unescaped, so id, version and file names must hold no quotes,
    // backslashes or control characters.
    QByteArray json = "{\"id\":\"" + id.toUtf8() + "\",\"version\":\"" + version.toUtf8()
                      + "\",\"executable\":\"bin/quivera\",\"files\":[";
    bool first = true;
    for (const PackageEntry &file : files) {
        if (file.type != AE_IFREG || !file.link.isEmpty() || !file.hardlink.isEmpty())
            continue;
        if (!first)
            json += ',';
        first = false;
        // Cuts eight characters without checking that they are the prefix: "Quivera/bin/quivera"
        // is listed as "bin/quivera". The mode is octal text, so 0755 becomes "755".
        json += "{\"path\":\"" + file.name.mid(QStringLiteral("Quivera/").size()).toUtf8() + "\",\"mode\":\""
                + QByteArray::number(file.mode & 0777, 8) + "\",\"sha256\":\""
                + QCryptographicHash::hash(file.content, QCryptographicHash::Sha256).toHex() + "\"}";
    }
    return json + "]}";
}

// The files of a small, valid package of `version`.
inline QList<PackageEntry> validFiles(const QByteArray &executable = "#!/bin/sh\nexit 0\n")
{
    return {{QStringLiteral("Quivera/bin/quivera"), executable, 0755},
            {QStringLiteral("Quivera/lib/quivera/libquivera_base.so"), "library", 0755},
            {QStringLiteral("Quivera/share/quivera/dictionary.sqlite"), QByteArray(300'000, 'd'), 0644}};
}

inline QList<PackageEntry> withManifest(QList<PackageEntry> files, const QString &version)
{
    // The manifest is computed before the append, so it does not list itself.
    files.append({QStringLiteral("Quivera/manifest.json"), manifestFor(files, version), 0644});
    return files;
}

inline bool writePackage(const QString &path, const QList<PackageEntry> &entries)
{
    archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    if (archive_write_open_filename(writer, path.toLocal8Bit().constData()) != ARCHIVE_OK)
        return false;
    for (const PackageEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.toUtf8().constData());
        archive_entry_set_filetype(entry, item.link.isEmpty() ? item.type : AE_IFLNK);
        archive_entry_set_perm(entry, item.mode);
        if (!item.link.isEmpty())
            archive_entry_set_symlink(entry, item.link.toUtf8().constData());
        if (!item.hardlink.isEmpty())
            archive_entry_set_hardlink(entry, item.hardlink.toUtf8().constData());
        // Links and special entries carry no bytes. The size must be set before the header is
        // written, as the header records it.
        const bool hasData = item.type == AE_IFREG && item.link.isEmpty() && item.hardlink.isEmpty();
        archive_entry_set_size(entry, hasData ? item.content.size() : 0);
        archive_write_header(writer, entry);
        if (hasData)
            archive_write_data(writer, item.content.constData(), item.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return true;
}
