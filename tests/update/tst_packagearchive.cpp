/*
 * Runs PackageArchive::unpack on real archives in a temporary folder. A list of PackageEntry
 * values becomes a .tar.gz through writePackage and is then unpacked into a .stage folder beside
 * it. A good package must give no failure, a tree that isExpectedFolder accepts and the right
 * modes. A bad one must give one fixed message and leave no .stage folder. That message also tells
 * which check refused it: layout, manifest digests, or application and version.
 */
#include "update/packagearchive.h"

#include "packagemaker.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// addColumn and QFETCH look up the column type in Qt's meta-type system, so the list is registered
// here, outside any namespace as the macro needs.
Q_DECLARE_METATYPE(QList<PackageEntry>)

namespace {

const QString version = QStringLiteral("2.7.0");
const QString layoutMessage = QStringLiteral("更新包目录异常。");

// The manifest is built from the valid files before the extra entry joins them, so it never lists
// that entry. Even a harmless extra is refused, as the row "file the manifest lacks" shows.
QList<PackageEntry> plus(const PackageEntry &extra)
{
    QList<PackageEntry> files = withManifest(validFiles(), version);
    files.append(extra);
    return files;
}

} // namespace

class TestPackageArchive : public QObject
{
    Q_OBJECT

private slots:
    void validPackageUnpacksWithItsModes()
    {
        QTemporaryDir folder;
        const QString archive = folder.filePath(QStringLiteral("Quivera-2.7.0-linux-x86_64.tar.gz"));
        QVERIFY(writePackage(archive, withManifest(validFiles(), version)));
        const QString staged = folder.filePath(QStringLiteral(".stage"));
        QCOMPARE(PackageArchive::unpack(archive, staged, version), std::nullopt);
        QVERIFY(PackageArchive::isExpectedFolder(staged, version));
        const QFile::Permissions executable = QFileInfo(staged + QStringLiteral("/bin/quivera")).permissions();
        QVERIFY(executable & QFile::ExeOwner);
        QVERIFY(!(executable & (QFile::WriteGroup | QFile::WriteOther)));
        // size() gives 0 for a missing file, so this also proves that the dictionary was unpacked.
        QCOMPARE(QFileInfo(staged + QStringLiteral("/share/quivera/dictionary.sqlite")).size(), 300'000);
    }

    void badPackagesAreRefusedAndLeaveNothing_data()
    {
        QTest::addColumn<QList<PackageEntry>>("entries");
        QTest::addColumn<QString>("message");
        const QString digestMessage = QStringLiteral("更新包签名校验失败，请重新下载。");
        const QString versionMessage = QStringLiteral("更新包的应用或版本不匹配。");
        QTest::newRow("dot-dot piece") << plus({QStringLiteral("Quivera/share/../../evil"), "x"}) << layoutMessage;
        QTest::newRow("absolute name") << plus({QStringLiteral("/tmp/evil"), "x"}) << layoutMessage;
        QTest::newRow("outside the top folder") << plus({QStringLiteral("Other/evil"), "x"}) << layoutMessage;
        QTest::newRow("link leaving the folder")
            << plus({QStringLiteral("Quivera/lib/out"), {}, 0777, AE_IFREG, QStringLiteral("/etc/passwd")})
            << layoutMessage;
        QTest::newRow("link inside the folder")
            << plus({QStringLiteral("Quivera/lib/in"), {}, 0777, AE_IFREG, QStringLiteral("quivera")}) << layoutMessage;
        QTest::newRow("hard link")
            << plus({QStringLiteral("Quivera/lib/hard"), {}, 0644, AE_IFREG, {}, QStringLiteral("Quivera/bin/quivera")})
            << layoutMessage;
        QTest::newRow("device") << plus({QStringLiteral("Quivera/dev"), {}, 0644, AE_IFCHR}) << layoutMessage;
        QTest::newRow("fifo") << plus({QStringLiteral("Quivera/fifo"), {}, 0644, AE_IFIFO}) << layoutMessage;
        // 04755 is the set-user-id bit 04000 on top of an ordinary 0755.
        QTest::newRow("set-user-id") << plus({QStringLiteral("Quivera/bin/su"), "x", 04755}) << layoutMessage;
        QTest::newRow("same name twice") << plus({QStringLiteral("Quivera/bin/quivera"), "other", 0755})
                                         << layoutMessage;
        QTest::newRow("file the manifest lacks") << plus({QStringLiteral("Quivera/share/extra"), "x"}) << digestMessage;

        QList<PackageEntry> changed = validFiles();
        QList<PackageEntry> tampered = withManifest(changed, version);
        // Changed only after withManifest has run, so the manifest still describes the old
        // content. Editing the list before that would give a consistent package and no refusal.
        tampered[1].content = "patched";
        QTest::newRow("file differs from the manifest") << tampered << digestMessage;
        QList<PackageEntry> remoded = withManifest(changed, version);
        remoded[2].mode = 0755;
        QTest::newRow("mode differs from the manifest") << remoded << digestMessage;
        QList<PackageEntry> missing = withManifest(changed, version);
        missing.removeAt(2);
        QTest::newRow("file missing") << missing << digestMessage;
        QTest::newRow("other version") << withManifest(changed, QStringLiteral("2.6.9")) << versionMessage;
        // Files and version agree with the package; only the application id in the manifest is
        // foreign, so nothing else can cause the refusal.
        QList<PackageEntry> foreign = changed;
        foreign.append({QStringLiteral("Quivera/manifest.json"),
                        manifestFor(changed, version, QStringLiteral("org.example.other"))});
        QTest::newRow("other application") << foreign << versionMessage;
        QTest::newRow("no manifest") << changed << versionMessage;
    }
    void badPackagesAreRefusedAndLeaveNothing()
    {
        QFETCH(QList<PackageEntry>, entries);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString archive = folder.filePath(QStringLiteral("Quivera-2.7.0-linux-x86_64.tar.gz"));
        QVERIFY(writePackage(archive, entries));
        const QString staged = folder.filePath(QStringLiteral(".stage"));
        const std::optional<CoreFailure> failure = PackageArchive::unpack(archive, staged, version);
        QVERIFY(failure);
        QCOMPARE(failure->message, message);
        QVERIFY(!QFileInfo::exists(staged));
        // Every row looks here, not just the one with the absolute name, so a stray file of this
        // name on the machine fails them all.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil")));
    }

    void unreadableOrMisnamedArchives()
    {
        QTemporaryDir folder;
        const QString truncated = folder.filePath(QStringLiteral("Quivera-2.7.0-linux-x86_64.tar.gz"));
        QVERIFY(writePackage(truncated, withManifest(validFiles(), version)));
        QFile file(truncated);
        // Half of the compressed stream is cut off while the file name stays as it was, so the
        // failure has to come from reading.
        QVERIFY(file.resize(file.size() / 2));
        const QString staged = folder.filePath(QStringLiteral(".stage"));
        QCOMPARE(PackageArchive::unpack(truncated, staged, version)->message,
                 QStringLiteral("无法读取更新压缩包，请重新下载。"));
        QVERIFY(!QFileInfo::exists(staged));
        // This file is not written, yet the expected message is about the format: the name is
        // judged before the archive is read.
        QCOMPARE(PackageArchive::unpack(folder.filePath(QStringLiteral("Quivera.TAR.GZ")), staged, version)->message,
                 QStringLiteral("更新包格式不受支持。"));
    }
};

QTEST_GUILESS_MAIN(TestPackageArchive)
#include "tst_packagearchive.moc"
