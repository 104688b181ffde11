// Verification and unpacking of a release package, as the installer does
// them (SHA-256 of the archive, then one pass that checks every entry,
// writes it and digests it for the manifest), against `sha256sum` and
// `tar -xzf` of the same file in the same run.
//
//   bench_update PACKAGE.tar.gz [--count N]

#include "update/filedigest.h"
#include "update/packagearchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Sorts its own copy, so the caller's list keeps its order. For an even count it takes the upper
// of the two middle values: of four, the third.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Waits without a time limit and drops the tool's standard output. A program that can't be started
// gives false, just like a non-zero exit code.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int count = 5;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--count")); at >= 0 && at + 1 < arguments.size()) {
        // Text that is not a number converts to 0 and so becomes one run.
        count = std::max(1, arguments.at(at + 1).toInt());
        // Removes the option and its value together, leaving just the package for the check below.
        // A trailing --count without a value is not removed, so after a package name it leads to
        // the usage message.
        arguments.remove(at, 2);
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: bench_update PACKAGE.tar.gz [--count N]\n");
        return 2;
    }
    const QString archive = QFileInfo(arguments.first()).absoluteFilePath();
    // Takes the version out of the file name: Quivera-1.2.3-linux-x86_64.tar.gz gives 1.2.3. A
    // name of another form gives an empty string, which is passed to unpack() as it is.
    const QString version =
        QRegularExpression(QStringLiteral("Quivera-(.+)-linux-x86_64\\.tar\\.gz$")).match(archive).captured(1);
    const double megabytes = double(QFileInfo(archive).size()) / 1e6;

    QList<double> oursHash, oursUnpack, toolHash, toolUnpack;
    for (int run = 0; run < count; ++run) {
        // A new folder for each run, made in the current directory, so tar and unpack() write to
        // the same file system. It is deleted at the end of the run, after the last clock reading.
        QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/bench_update-XXXXXX"));
        QElapsedTimer clock;

        clock.start();
        // The tools' times include starting their processes. This step also reads the whole
        // archive first, so the later steps of the run read a file that has just been read.
        if (!runTool(QStringLiteral("sha256sum"), {archive}))
            return 1;
        toolHash.append(double(clock.nsecsElapsed()) / 1e6);
        // tar -C needs an existing folder; it is made before the clock restarts, so it isn't
        // charged to tar.
        QDir().mkdir(scratch.filePath(QStringLiteral("tar")));
        clock.restart();
        if (!runTool(QStringLiteral("tar"), {QStringLiteral("-xzf"), archive, QStringLiteral("-C"),
                                             scratch.filePath(QStringLiteral("tar"))}))
            return 1;
        toolUnpack.append(double(clock.nsecsElapsed()) / 1e6);

        clock.restart();
        if (!FileDigest::hash(archive).digest)
            return 1;
        oursHash.append(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        // unpack() returns a failure or nothing, so a value here ends the benchmark with its
        // message and no figures.
        if (const std::optional<CoreFailure> failure =
                PackageArchive::unpack(archive, scratch.filePath(QStringLiteral("staged")), version)) {
            std::fprintf(stderr, "unpack failed: %s\n", failure->message.toUtf8().constData());
            return 1;
        }
        oursUnpack.append(double(clock.nsecsElapsed()) / 1e6);
    }

    // Sums of separate medians, so the hash and the unpacking in a total may come from different
    // runs. With 110 ms against 100 ms the ratio printed is 1.10, within the goal.
    const double ours = median(oursHash) + median(oursUnpack);
    const double tools = median(toolHash) + median(toolUnpack);
    std::printf("package %.1f MB, %d runs, medians\n", megabytes, count);
    std::printf("  archive digest    ours %8.1f ms   sha256sum %8.1f ms\n", median(oursHash), median(toolHash));
    std::printf("  check + unpack    ours %8.1f ms   tar -xzf  %8.1f ms\n", median(oursUnpack), median(toolUnpack));
    std::printf("  together          ours %8.1f ms   tools     %8.1f ms   ratio %.2f (goal <= 1.20)\n", ours, tools,
                ours / tools);
    return 0;
}
