#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// The engine's ends of its pipes: standard output reserved for reply lines,
// and request lines cut from standard input.

// Moves the real standard output (`outputFd`) to a private close-on-exec
// descriptor and points `outputFd` at `errorFd` (at /dev/null when that
// fails), so whatever a library prints lands on standard error and only
// reply lines reach the application.
// Returns the private descriptor, or -1 when the descriptors cannot be moved.
int takeOverOutput(int outputFd = 1, int errorFd = 2);

// Writes whole lines to a descriptor without buffering. Not thread-safe: the
// dispatcher serialises its replies.
class LineWriter
{
public:
    explicit LineWriter(int fd) : m_fd(fd) {}
    // Writes `line` and one line feed. Once the reader has gone (EPIPE or
    // another error) later lines are dropped silently.
    void writeLine(const QByteArray &line);
    bool isBroken() const { return m_broken; }

private:
    int m_fd;
    bool m_broken = false;
};

// Cuts a byte stream into lines at LF. A line longer than `maxLineBytes` is
// not kept: as soon as it passes the limit, its first `oversizedHeadBytes`
// bytes go to the oversize handler (when there is one), and the rest of it
// is skipped as it arrives, so a runaway sender can neither exhaust memory
// nor hold up its answer until the line ends.
class LineSplitter
{
public:
    using LineHandler = std::function<void(QByteArrayView line)>;
    static constexpr qsizetype oversizedHeadBytes = 4096;

    explicit LineSplitter(qsizetype maxLineBytes) : m_maxLineBytes(maxLineBytes) {}
    void feed(QByteArrayView chunk, const LineHandler &onLine, const LineHandler &onOversized = {});
    // End of input: a last line without its line feed still counts.
    void finish(const LineHandler &onLine);

private:
    void dropPending(QByteArrayView part, const LineHandler &onOversized);

    qsizetype m_maxLineBytes;
    QByteArray m_pending;
    bool m_skipping = false;
};

// Reads `fd` until end of input (or a read error), handing over each line,
// and the start of each line longer than `maxLineBytes`.
void readLines(int fd, qsizetype maxLineBytes, const LineSplitter::LineHandler &onLine,
               const LineSplitter::LineHandler &onOversized = {});
