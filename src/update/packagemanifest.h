#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The manifest of the release package and of an installed folder:
// "manifest.json", which names the application, its version, its
// executable and the SHA-256 and mode of every other file. Reading it needs
// nothing of the unpacking (packagearchive.h).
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

} // namespace PackageArchive
