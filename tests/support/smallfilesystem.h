#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>

// A small tmpfs of the test's own, to meet a full disk and a read-only
// folder for real rather than through a stand-in. Mounting needs root and a
// kernel that lets the test do it: `isMounted()` says whether it worked, and
// a test without it skips. Unmounted (lazily, so a process still inside lets
// go later) when it goes.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes, const QString &at = {})
        : m_path(at.isEmpty() ? m_folder.path() : at)
        , m_options("size=" + QByteArray::number(bytes) + ",mode=0700")
    {
        QDir().mkpath(m_path);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, m_options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return QDir(m_path).filePath(name); }

    // Writes a filler file until the file system has no room left.
    bool fill()
    {
        QFile filler(filePath(fillerName()));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last partial block too, so not a byte is left.
        while (filler.write(block.constData(), 1) == 1) {
        }
        return true;
    }
    // Takes the filler away again.
    bool makeRoom() { return QFile::remove(filePath(fillerName())); }
    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, QFile::encodeName(m_path).constData(), nullptr, flags, m_options.constData()) == 0;
    }

private:
    static QString fillerName() { return QStringLiteral(".filler"); }

    QTemporaryDir m_folder;
    QString m_path;
    QByteArray m_options;
    bool m_mounted = false;
};
