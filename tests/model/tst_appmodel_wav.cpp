// Reading the engine's WAV speech for raw PCM output, and playing it.

#include "audio/wavfile.h"
#include "audio/wavplayer.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

namespace {

// Writes the lowest byte first, the order RIFF uses for its numbers, so le(3, 4) gives 03 00 00
// 00. Bits above the requested width are dropped.
QByteArray le(quint32 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

// Lays out the fmt chunk, then extraChunk, then data. A claimedSize of 0 stands for the real
// sample size, so a data chunk that falsely claims 0 bytes cannot be built. extraChunk goes in as
// it is and must bring its own header and pad byte.
QByteArray wav(int encoding, int channels, int rate, int bits, const QByteArray &samples, quint32 claimedSize = 0,
               const QByteArray &extraChunk = {})
{
    // The fields add up to 16 bytes. For 22050 Hz, mono, 16 bits the byte rate is 44100 and the
    // block size 2.
    QByteArray fmt = le(encoding, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4)
        + le(channels * bits / 8, 2) + le(bits, 2);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le(fmt.size(), 4) + fmt + extraChunk + QByteArray("data")
        + le(claimedSize ? claimedSize : quint32(samples.size()), 4) + samples;
    return "RIFF" + le(body.size(), 4) + body;
}

} // namespace

class TestWav : public QObject
{
    Q_OBJECT

private slots:
    void parses_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("sampleBytes");
        QTest::newRow("16-bit mono") << wav(1, 1, 22050, 16, QByteArray(100, 'a')) << true << 100;
        QTest::newRow("float stereo") << wav(3, 2, 48000, 32, QByteArray(64, 'a')) << true << 64;
        // The chunk claims 3 bytes but 4 follow, since RIFF pads odd chunks to an even length. A
        // reader that moved on by 3 would start at the pad byte and miss the data chunk.
        QTest::newRow("odd chunk skipped with its pad")
            << wav(1, 1, 22050, 16, QByteArray(10, 'a'), 0, QByteArray("LIST") + le(3, 4) + QByteArray("abc\0", 4)) << true << 10;
        QTest::newRow("data longer than the file is cut") << wav(1, 1, 22050, 16, QByteArray(10, 'a'), 1000) << true
                                                          << 10;
        QTest::newRow("compressed") << wav(2, 1, 22050, 4, QByteArray(10, 'a')) << false << 0;
        QTest::newRow("24-bit") << wav(1, 1, 22050, 24, QByteArray(9, 'a')) << false << 0;
        QTest::newRow("no channels") << wav(1, 0, 22050, 16, QByteArray(10, 'a')) << false << 0;
        QTest::newRow("not RIFF") << QByteArray("ID3\x03 mp3 data here") << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
        // The length is passed because the literal holds zero bytes, at the first of which
        // QByteArray would otherwise stop.
        QTest::newRow("header only") << QByteArray("RIFF\x04\0\0\0WAVE", 12) << false << 0;
    }

    void parses()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, valid);
        QFETCH(int, sampleBytes);
        const std::optional<WavAudio> audio = parseWav(file);
        QCOMPARE(audio.has_value(), valid);
        if (valid)
            QCOMPARE(audio->samples.size(), sampleBytes);
    }

    // Without an output device (as on a build machine) the player refuses at
    // once; with one, playing ends by finishing or failing, never hangs.
    void playingAlwaysEnds()
    {
        WavPlayer player;
        QSignalSpy finished(&player, &AudioPlayer::finished);
        QSignalSpy failed(&player, &AudioPlayer::failed);
        QVERIFY(!player.play("not a sound"));
        // A tenth of a second of silence.
        if (!player.play(wav(1, 1, 22050, 16, QByteArray(4410, '\0'))))
            return;
        // The sum accepts either signal. QTRY keeps the event loop running, which playback needs
        // to report its end.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size() + failed.size(), 1, 20'000);
    }
};

QTEST_GUILESS_MAIN(TestWav)
#include "tst_appmodel_wav.moc"
