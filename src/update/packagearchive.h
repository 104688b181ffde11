#pragma once

#include "base/corefailure.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <optional>

// The release package: "Quivera-<version>-linux-x86_64.tar.gz", one folder
// "Quivera/" holding bin/quivera, lib/quivera/, share/quivera/ and
// "manifest.json", which names the application, its version, its
// executable and the SHA-256 and mode of every other file.
namespace PackageArchive {

// The application's identifier, as every manifest must name it.
QString applicationId();

struct Manifest
{
    QString id;
    QString version;
    QString executable; // relative, "bin/quivera"
    struct File
    {
        QString sha256;
        int mode = 0;
    };
    QHash<QString, File> files;
};

// The manifest of an installed or staged folder; nothing when it is
// missing or malformed.
std::optional<Manifest> readManifest(const QString &root);
// Whether `root` is an installation of this application: its manifest
// names our id and an executable that exists; with a version, that one.
bool isExpectedFolder(const QString &root, const QString &version = {});

// Unpacks the package into `destination`, which must not exist yet and
// whose parent must exist. Every entry is checked before it is written:
// only files and folders under "Quivera/", no absolute names, no ".." or
// "." pieces, no links, devices, fifos or set-id bits, at most 19,999
// entries; the files must then match the manifest exactly (nothing missing,
// nothing extra, same digest and mode), and the manifest must name this
// application and `version`. On failure the destination is removed. Runs on
// the calling thread; stops when `cancelled` turns true.
std::optional<CoreFailure> unpack(const QString &archive, const QString &destination, const QString &version,
                                  const std::atomic<bool> *cancelled = nullptr);

} // namespace PackageArchive
