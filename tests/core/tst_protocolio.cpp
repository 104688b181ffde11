/*
 * Checks the line protocol over file descriptors: cutting incoming bytes into lines, taking over
 * standard output, writing reply lines and reading to the end of input. The splitter tests feed
 * chunks by hand and gather lines through a callback. The others run over real pipes, where the
 * write ends must be closed before the read end can reach its end. SIGPIPE is ignored before the
 * first test runs, since one test writes to a pipe that nobody reads.
 */
#include "core/protocolio.h"

#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Blocks until the last write end of the pipe is closed, because only then does read() return 0.
// An error (-1) ends the loop too and gives back what came so far.
QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, count);
    return bytes;
}

// Owns both ends. -1 marks an end that is closed or was never opened, so a test may close one
// early and the destructor will not close a number the system has reused since.
struct Pipe
{
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void closeRead()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

} // namespace

class ProtocolIoTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As in the engine: a vanished reader is a write error, not a signal.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void splitter_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("lines");

        QTest::newRow("one line in three chunks") << QByteArrayList{"{\"i", "d\"}", "\n"}
                                                  << QByteArrayList{"{\"id\"}"};
        QTest::newRow("two lines in one chunk") << QByteArrayList{"a\nb\n"} << QByteArrayList{"a", "b"};
        // The first chunk yields "a" and leaves "b" pending; "c\n" completes it to "bc".
        QTest::newRow("rest waits for the next chunk") << QByteArrayList{"a\nb", "c\n"} << QByteArrayList{"a", "bc"};
        QTest::newRow("last line without LF at end") << QByteArrayList{"a\nlast"} << QByteArrayList{"a", "last"};
        QTest::newRow("empty lines kept") << QByteArrayList{"\n\na\n"} << QByteArrayList{"", "", "a"};
        // The cap of 8 counts the text without its LF, so exactly eight bytes still pass.
        QTest::newRow("line at the cap") << QByteArrayList{"12345678\n"} << QByteArrayList{"12345678"};
        // "123" and "456" make 6 bytes, "789" makes 9 and passes the cap of 8. The rest up to the
        // LF after "0" is thrown away, and "next" reads normally again.
        QTest::newRow("line over the cap dropped whole")
            << QByteArrayList{"ok\n123", "456", "789", "0\nnext\n"} << QByteArrayList{"ok", "next"};
        QTest::newRow("over the cap at the end") << QByteArrayList{"ok\n123456789"} << QByteArrayList{"ok"};
    }

    void splitter()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, lines);

        QByteArrayList seen;
        const auto collect = [&seen](QByteArrayView line) { seen.append(line.toByteArray()); };
        LineSplitter splitter(8);
        for (const QByteArray &chunk : chunks)
            splitter.feed(chunk, collect);
        // Hands over a last line that had no LF; the "a\nlast" row depends on it.
        splitter.finish(collect);
        QCOMPARE(seen, lines);
    }

    // An oversized line is reported as soon as it passes the limit, with its
    // start, so it can be answered while the rest is still arriving.
    void oversizedLineReportedAtOnce()
    {
        QByteArrayList seen;
        QByteArrayList heads;
        const auto collect = [&seen](QByteArrayView line) { seen.append(line.toByteArray()); };
        const auto oversized = [&heads](QByteArrayView head) { heads.append(head.toByteArray()); };
        LineSplitter splitter(8);
        splitter.feed("ok\n123", collect, oversized);
        splitter.feed("456", collect, oversized);
        QVERIFY(heads.isEmpty());
        splitter.feed("789", collect, oversized);
        QCOMPARE(heads, QByteArrayList{"123456789"});
        // Still the tail of the line already reported: it must bring neither a second report nor a
        // line of its own.
        splitter.feed("0\nnext\n", collect, oversized);
        splitter.finish(collect);
        QCOMPARE(heads.size(), 1);
        QCOMPARE(seen, (QByteArrayList{"ok", "next"}));

        // Only the start is handed over, whatever the size of the chunk.
        LineSplitter large(10'000);
        // 10 + 20,000 bytes in a single chunk without LF, twice the limit of 10,000.
        const QByteArray line = "{\"id\":\"a\"," + QByteArray(20'000, 'x');
        large.feed(line, collect, oversized);
        QCOMPARE(heads.size(), 2);
        QCOMPARE(heads.last(), line.first(LineSplitter::oversizedHeadBytes));
    }

    // Whatever is written to the old standard output afterwards lands on
    // standard error; reply lines go only to the private descriptor.
    void outputTakenOver()
    {
        Pipe output;
        Pipe errors;
        const int privateFd = takeOverOutput(output.write, errors.write);
        QVERIFY(privateFd >= 0);
        QVERIFY(::fcntl(privateFd, F_GETFD) & FD_CLOEXEC);

        QCOMPARE(::write(output.write, "noise\n", 6), ssize_t(6));
        LineWriter writer(privateFd);
        writer.writeLine(R"({"id":"a","result":null})");
        QVERIFY(!writer.isBroken());

        ::close(privateFd);
        // After the takeover this descriptor leads to the error pipe, so both closes are needed
        // before errors.read can reach its end. Closing privateFd did the same for output.read.
        output.closeWrite();
        errors.closeWrite();
        QCOMPARE(readAll(output.read), QByteArray("{\"id\":\"a\",\"result\":null}\n"));
        QCOMPARE(readAll(errors.read), QByteArray("noise\n"));
    }

    void writerSurvivesVanishedReader()
    {
        Pipe pipe;
        pipe.closeRead();
        LineWriter writer(pipe.write);
        writer.writeLine("lost");
        QVERIFY(writer.isBroken());
        // Has no result to compare; the call only has to return normally on a writer that is
        // already broken.
        writer.writeLine("also lost");
    }

    void readLinesUntilEndOfInput()
    {
        Pipe pipe;
        // The CR stays part of the line, the 30,000 bytes exceed the limit of 1000 and are
        // dropped, and "three" arrives without LF. All of it is written before anyone reads, so
        // the input must fit the pipe's buffer or write() would block for good.
        const QByteArray input = "one\r\ntwo\n" + QByteArray(30000, 'x') + "\nthree";
        QCOMPARE(::write(pipe.write, input.constData(), size_t(input.size())), ssize_t(input.size()));
        pipe.closeWrite();
        QByteArrayList seen;
        readLines(pipe.read, 1000, [&seen](QByteArrayView line) { seen.append(line.toByteArray()); });
        QCOMPARE(seen, (QByteArrayList{"one\r", "two", "three"}));
    }
};

QTEST_GUILESS_MAIN(ProtocolIoTest)
#include "tst_protocolio.moc"
