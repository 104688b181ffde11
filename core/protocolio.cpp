/*
 * Separates the reply stream from stray prints, writes whole lines and cuts incoming bytes into
 * lines. readLines passes blocks of up to 64 KiB to a LineSplitter, whose pending bytes and
 * skipping flag carry an unfinished line from one block to the next. finish has to follow the last
 * feed, or a final line without its line feed would be lost. Handlers run inside the read loop and
 * receive views into reused buffers, so a handler that keeps a line must copy it.
 */
#include "core/protocolio.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

int takeOverOutput(int outputFd, int errorFd)
{
    // The duplicate has to exist before dup2 replaces `outputFd`, or the real output would be
    // lost. The minimum of 3 keeps it clear of the standard descriptors 0 to 2.
    const int privateFd = ::fcntl(outputFd, F_DUPFD_CLOEXEC, 3);
    if (privateFd < 0)
        return -1;
    if (::dup2(errorFd, outputFd) >= 0)
        return privateFd;
    // No usable standard error: stray output then goes nowhere, still never
    // into the reply stream.
    const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool moved = nullFd >= 0 && ::dup2(nullFd, outputFd) >= 0;
    // After a successful dup2, `outputFd` refers to /dev/null by itself, so this descriptor is no
    // longer needed.
    if (nullFd >= 0)
        ::close(nullFd);
    if (!moved) {
        ::close(privateFd);
        return -1;
    }
    return privateFd;
}

void LineWriter::writeLine(const QByteArray &line)
{
    if (m_broken)
        return;
    // Line and line feed in one call, without copying the line to append it.
    char lineFeed = '\n';
    iovec parts[2] = {{const_cast<char *>(line.constData()), std::size_t(line.size())}, {&lineFeed, 1}};
    iovec *part = parts;
    int count = 2;
    while (count > 0) {
        const ssize_t written = ::writev(m_fd, part, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_broken = true;
            return;
        }
        // Past whatever went out, in case the pipe took only part of it.
        std::size_t left = std::size_t(written);
        // For a 10-byte line, a write of 4 leaves 6 bytes of the first part from offset 4, while a
        // write of 10 moves on to the line feed alone. The zero-length part of an empty line is
        // stepped over too.
        while (count > 0 && left >= part->iov_len) {
            left -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<char *>(part->iov_base) + left;
            part->iov_len -= left;
        }
    }
}

void LineSplitter::feed(QByteArrayView chunk, const LineHandler &onLine, const LineHandler &onOversized)
{
    while (!chunk.isEmpty()) {
        const qsizetype end = chunk.indexOf('\n');
        const QByteArrayView part = end < 0 ? chunk : chunk.first(end);
        // Checked before appending, so the pending bytes never outgrow the limit. A line of
        // exactly `m_maxLineBytes` is kept; its line feed is not counted.
        if (!m_skipping && m_pending.size() + part.size() > m_maxLineBytes)
            dropPending(part, onOversized);
        if (end < 0) {
            if (!m_skipping)
                m_pending.append(part);
            return;
        }
        // An oversized line that ends in this same chunk had the flag set just above; clearing it
        // here lets the next line start normally.
        if (m_skipping) {
            m_skipping = false;
        } else if (m_pending.isEmpty()) {
            onLine(part);
        } else {
            m_pending.append(part);
            onLine(m_pending);
            m_pending.clear();
        }
        chunk = chunk.sliced(end + 1);
    }
}

void LineSplitter::dropPending(QByteArrayView part, const LineHandler &onOversized)
{
    qWarning("Quivera.Core: skipped an input line longer than %lld bytes", qlonglong(m_maxLineBytes));
    if (onOversized) {
        QByteArray head = m_pending.left(oversizedHeadBytes);
        // The head may span chunks: with 4000 bytes pending, at most 96 more are taken from this
        // part.
        head.append(part.first(std::min(part.size(), oversizedHeadBytes - head.size())));
        onOversized(head);
    }
    m_pending.clear();
    m_pending.squeeze();
    m_skipping = true;
}

void LineSplitter::finish(const LineHandler &onLine)
{
    if (!m_skipping && !m_pending.isEmpty())
        onLine(m_pending);
    m_pending.clear();
    m_skipping = false;
}

void readLines(int fd, qsizetype maxLineBytes, const LineSplitter::LineHandler &onLine,
               const LineSplitter::LineHandler &onOversized)
{
    LineSplitter splitter(maxLineBytes);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        splitter.feed(QByteArrayView(buffer.constData(), count), onLine, onOversized);
    }
    splitter.finish(onLine);
}
