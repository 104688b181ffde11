#pragma once

#include <QString>
#include <QStringList>

// Measuring and emptying the application's own folders of caches. Only
// regular files count and are removed: a link is neither followed nor
// deleted, so nothing outside the folder is ever reached. Every failure
// (missing folder, unreadable entry) counts as empty or is skipped.
namespace LocalFiles {

struct Usage
{
    qint64 files = 0;
    qint64 bytes = 0;
};

// The regular files anywhere below `folder`, hidden ones included.
Usage measureTree(const QString &folder);
// Deletes the regular files below `folder`, then the folders left empty;
// `folder` itself stays.
void clearTree(const QString &folder);

// The regular files directly inside `folder` whose names start with
// `prefix` and end with `suffix`, hidden names left out; full paths, sorted.
QStringList matchingFiles(const QString &folder, const QString &prefix, const QString &suffix);
// The files of `paths` that are regular files, and their sizes.
Usage measureFiles(const QStringList &paths);
// Deletes each of `paths` that is a regular file.
void removeFiles(const QStringList &paths);

} // namespace LocalFiles
