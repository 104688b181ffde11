/*
 * Checks speech output first through direct SpeechSynthesizer calls, then through the engine's
 * JSON methods, which carry the audio as base64 text. Success is judged mainly by readWav, which
 * accepts a file when its header agrees with its real length. Engine tests send a request under an
 * id and await the reply with that id; audioOf then decodes it for readWav. Failures are told
 * apart by code: a MethodError from a direct call, an error object in the reply from the engine.
 */
#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "core/speech/speechsynthesizer.h"
#include "coretestsupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

struct WavInfo
{
    bool valid = false;
    quint32 sampleRate = 0;
    quint32 dataSize = 0;
};

// Reads the header our WAV files carry; anything else is invalid.
WavInfo readWav(const QByteArray &file)
{
    WavInfo info;
    // The size test runs first, so the fixed offsets read below, which end at byte 43, lie inside
    // the file.
    if (file.size() < 44 || !file.startsWith("RIFF") || file.mid(8, 8) != "WAVEfmt " || file.mid(36, 4) != "data")
        return info;
    const auto u32 = [&file](int at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    const auto u16 = [&file](int at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    // Both sizes must match the real file: with 4 bytes of samples the file has 48, so offset 4
    // must hold 40 and offset 40 must hold 4. The rest accepts plain PCM, one channel, 16 bits;
    // that makes 2 bytes a sample, hence a byte rate of twice the sample rate.
    info.valid = u32(4) == quint32(file.size() - 8) && u32(16) == 16 && u16(20) == 1 && u16(22) == 1
        && u16(34) == 16 && u32(28) == u32(24) * 2 && u16(32) == 2 && u32(40) == quint32(file.size() - 44);
    info.sampleRate = u32(24);
    info.dataSize = u32(40);
    return info;
}

using Engine = CoreEngine;

// The audio of a reply, decoded strictly as the application does.
QByteArray audioOf(const J &reply)
{
    const auto decoded = QByteArray::fromBase64Encoding(reply["result"]["audio"].text().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Bad base64 gives an empty array, which readWav finds too short, so a caller needs no
    // separate test for it.
    return decoded ? *decoded : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. QFETCH finds a column by its name, so the names there and in addColumn
// must agree.
class SpeechTest : public QObject
{
    Q_OBJECT

private slots:
    void wavHeaderWrapsTheSamples_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<int>("rate");
        QTest::newRow("empty") << QByteArray() << 22050;
        // The length is given because the data holds a zero byte, where a plain C string would
        // end. The two little-endian samples are 1 and 32767.
        QTest::newRow("two samples") << QByteArray("\x01\x00\xff\x7f", 4) << 16000;
        QTest::newRow("one second") << QByteArray(44100 * 2, '\0') << 44100;
    }
    void wavHeaderWrapsTheSamples()
    {
        QFETCH(QByteArray, pcm);
        QFETCH(int, rate);
        const QByteArray file = SpeechSynthesizer::wavFile(pcm, rate);
        const WavInfo info = readWav(file);
        QVERIFY(info.valid);
        QCOMPARE(info.sampleRate, quint32(rate));
        QCOMPARE(info.dataSize, quint32(pcm.size()));
        QCOMPARE(file.mid(44), pcm);
    }

    // Each accent speaks with its own voice; both give a playable file.
    void bothAccentsSpeak()
    {
        const QByteArray british = SpeechSynthesizer::synthesize("tomato", SpeechVoice::British);
        const QByteArray american = SpeechSynthesizer::synthesize("tomato", SpeechVoice::American);
        const WavInfo gb = readWav(british);
        const WavInfo us = readWav(american);
        QVERIFY(gb.valid);
        QVERIFY(us.valid);
        QVERIFY(gb.sampleRate >= 8000);
        // At least a tenth of a second of sound.
        QVERIFY(gb.dataSize > gb.sampleRate / 5);
        // dataSize is in bytes: at 22050 Hz the limit is 4410, which is 2205 samples of 2 bytes, a
        // tenth of a second.
        QVERIFY(us.dataSize > us.sampleRate / 5);
        QVERIFY(british != american);
    }

    void synthesisErrorsAreChineseSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("code");
        QTest::newRow("blank") << " \t\n" << QByteArray("en-us") << "invalid_params";
        QTest::newRow("controls only") << QString("\x01\x02") << QByteArray("en-us") << "invalid_params";
        QTest::newRow("too long") << QString(1001, 'a') << QByteArray("en-us") << "invalid_params";
        QTest::newRow("no such voice") << "hello" << QByteArray("xx-zz") << "speech";
    }
    void synthesisErrorsAreChineseSentences()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, language);
        QFETCH(QString, code);
        try {
            SpeechSynthesizer::synthesize(text, language);
            // Without this a call that returns normally would pass, as the checks sit in the catch
            // block.
            QFAIL("no error");
        } catch (const MethodError &error) {
            QCOMPARE(error.code(), code);
            // One character from the main block of Chinese characters is enough; the wording is
            // left free.
            QVERIFY(error.message().contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")));
        }
    }

    // A failed voice choice must not leave the next request without a voice.
    void aBadVoiceDoesNotSpoilTheNext()
    {
        QVERIFY_THROWS_EXCEPTION(MethodError, SpeechSynthesizer::synthesize("hello", QByteArray("xx-zz")));
        QVERIFY(readWav(SpeechSynthesizer::synthesize("hello", SpeechVoice::British)).valid);
    }

    void aStoppedSynthesisIsCancelled()
    {
        std::stop_source stop;
        // The stop is requested before the call, so the result doesn't hang on timing.
        stop.request_stop();
        try {
            SpeechSynthesizer::synthesize("hello", SpeechVoice::American, stop.get_token());
            QFAIL("no error");
        } catch (const MethodError &error) {
            QCOMPARE(error.code(), QStringLiteral("cancelled"));
        }
    }

    void methodsAnswerWithBase64Wav_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::newRow("british word") << "pronunciation" << QByteArray(R"({"word":"schedule","accent":"en-GB"})");
        QTest::newRow("american word") << "pronunciation" << QByteArray(R"({"word":"schedule","accent":"en-US"})");
        QTest::newRow("no accent") << "pronunciation" << QByteArray(R"({"word":"apple"})");
        QTest::newRow("sentence") << "examples.pronunciation"
                                  << QByteArray(R"({"text":"The committee will meet on Monday, at 9.30 a.m."})");
        QTest::newRow("mixed script") << "examples.pronunciation" << QByteArray(R"({"text":"apple 苹果"})");
    }
    void methodsAnswerWithBase64Wav()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, params);
        Engine engine;
        engine.send("S", method, decodeOrNull(params));
        const J reply = engine.await("S");
        // Checked before the audio, so a failure prints the engine's own message.
        QVERIFY2(reply["error"].isNull(), qPrintable(reply["error"]["message"].text()));
        QVERIFY(readWav(audioOf(reply)).valid);
    }

    void badParamsGetAClearError_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::newRow("no word") << "pronunciation" << QByteArray(R"({"accent":"en-GB"})");
        QTest::newRow("empty word") << "pronunciation" << QByteArray(R"({"word":"","accent":"en-GB"})");
        QTest::newRow("word of 101") << "pronunciation" << QByteArray(R"({"word":")" + QByteArray(101, 'a') + R"("})");
        QTest::newRow("french accent") << "pronunciation" << QByteArray(R"({"word":"bonjour","accent":"fr-FR"})");
        QTest::newRow("accent a number") << "pronunciation" << QByteArray(R"({"word":"hi","accent":1})");
        QTest::newRow("no text") << "examples.pronunciation" << QByteArray(R"({})");
        QTest::newRow("huge text") << "examples.pronunciation" << QByteArray(R"({"text":")" + QByteArray(5000, 'a') + R"("})");
    }
    void badParamsGetAClearError()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, params);
        Engine engine;
        engine.send("B", method, decodeOrNull(params));
        const J reply = engine.await("B");
        QCOMPARE(reply["error"]["code"].text(), QStringLiteral("invalid_params"));
        QVERIFY(!reply["error"]["message"].text().isEmpty());
    }

    // espeak-ng is not thread-safe: many requests at once must all come
    // back whole.
    void concurrentRequestsAllSucceed()
    {
        Engine engine;
        const QStringList words{"one", "two", "three", "four", "five", "six", "seven", "eight"};
        // All eight requests go out before the first await, each with its word as id so every
        // reply can be matched to its request. Words of odd length ask for en-GB and even ones for
        // en-US, so "one" and "four" need different voices.
        for (const QString &word : words)
            engine.send(word, "pronunciation", J(J::Object{{"word", word}, {"accent", word.size() % 2 ? "en-GB" : "en-US"}}));
        for (const QString &word : words) {
            const J reply = engine.await(word);
            QVERIFY2(readWav(audioOf(reply)).valid, qPrintable(word));
        }
    }
};

QTEST_GUILESS_MAIN(SpeechTest)
#include "tst_core_speech.moc"
