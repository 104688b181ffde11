#pragma once

#include "base/corefailure.h"
#include "update/packagemanifest.h"

#include <QString>

#include <atomic>
#include <optional>

// The release package: "Quivera-<version>-linux-x86_64.tar.gz", one folder
// "Quivera/" holding bin/quivera, lib/quivera/, share/quivera/ and
// "manifest.json" (packagemanifest.h).
namespace PackageArchive {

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
