/*
 * Parses the manifest and uses it to judge whether a folder holds this application. readManifest()
 * gives up on the whole file at the first bad field, so callers get a complete manifest or
 * nothing; isExpectedFolder() reads it afresh on each call.
 */
#include "update/packagemanifest.h"

#include "base/j.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PackageArchive {

namespace {

const QString manifestName = QStringLiteral("manifest.json");

} // namespace

QString applicationId()
{
    return QStringLiteral("io.github.orvalen.quivera");
}

std::optional<Manifest> readManifest(const QString &root)
{
    QFile file(QDir(root).filePath(manifestName));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return std::nullopt;
    const std::optional<J> json = J::decode(file.readAll());
    if (!json || !json->isObject())
        return std::nullopt;
    Manifest manifest{(*json)["id"].text(), (*json)["version"].text(), (*json)["executable"].text(), {}};
    if (manifest.id.isEmpty() || manifest.version.isEmpty() || manifest.executable.isEmpty())
        return std::nullopt;
    for (const J &entry : (*json)["files"].arrayValue()) {
        const QString path = entry["path"].text();
        bool ok = false;
        // Modes are octal text: "755" gives 493, which is 0755, while "798" fails and the whole
        // manifest is refused.
        const int mode = entry["mode"].text().toInt(&ok, 8);
        if (path.isEmpty() || !ok || entry["sha256"].text().size() != 64)
            return std::nullopt;
        manifest.files.insert(path, {entry["sha256"].text(), mode});
    }
    // The executable must be listed itself, so unpack() compares its digest and mode too.
    if (!manifest.files.contains(manifest.executable))
        return std::nullopt;
    return manifest;
}

bool isExpectedFolder(const QString &root, const QString &version)
{
    const std::optional<Manifest> manifest = readManifest(root);
    if (!manifest || manifest->id != applicationId())
        return false;
    if (!version.isEmpty() && manifest->version != version)
        return false;
    const QFileInfo executable(QDir(root).filePath(manifest->executable));
    // isFile() follows links, so a link is ruled out separately.
    return executable.isFile() && !executable.isSymLink() && executable.isExecutable();
}

} // namespace PackageArchive
