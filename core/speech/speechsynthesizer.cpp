#include "core/speech/speechsynthesizer.h"

#include "core/params.h"

#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>

namespace {

// Audio of more than this many bytes (about six minutes at espeak-ng's rate)
// means something has gone wrong; synthesis stops there.
constexpr qsizetype maxPcmBytes = qsizetype(16) * 1024 * 1024;

// Everything espeak-ng touches is global, so is this.
std::mutex synthMutex;
int sampleRate = 0; // 0 until espeak-ng is set up
QByteArray currentLanguage; // the voice espeak-ng holds now; loading one costs

struct Collector
{
    QByteArray pcm;
    std::stop_token stop;
    bool stopped = false;
    bool overflow = false;
};

// Called by espeak-ng (on the synthesising thread, under synthMutex) with
// each block of samples. Returning 1 aborts the synthesis.
int collectSamples(short *samples, int count, espeak_EVENT *events)
{
    auto *collector = events ? static_cast<Collector *>(events->user_data) : nullptr;
    if (!collector)
        return 1;
    if (collector->stop.stop_requested()) {
        collector->stopped = true;
        return 1;
    }
    if (samples && count > 0) {
        const qsizetype bytes = qsizetype(count) * qsizetype(sizeof(short));
        if (collector->pcm.size() + bytes > maxPcmBytes) {
            collector->overflow = true;
            return 1;
        }
        // The WAV data is little-endian; so is every machine we build for,
        // but say it rather than assume it.
        const qsizetype offset = collector->pcm.size();
        collector->pcm.resize(offset + bytes);
        for (int i = 0; i < count; ++i)
            qToLittleEndian<qint16>(samples[i], collector->pcm.data() + offset + qsizetype(i) * 2);
    }
    return 0;
}

MethodError speechError(const QString &message)
{
    return MethodError(QStringLiteral("speech"), message);
}

// Sets espeak-ng up once (under synthMutex). A failed set-up is tried again
// on the next request: the voice data may have been installed meanwhile.
bool ensureInitialised()
{
    if (sampleRate > 0)
        return true;
    // DONT_EXIT: without it the library ends the whole process when its data
    // folder is missing.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        return false;
    espeak_SetSynthCallback(collectSamples);
    sampleRate = rate;
    return true;
}

// Control characters would reach espeak-ng as literal input; a space reads the same.
QString speakableText(const QString &text)
{
    QString cleaned = text;
    for (QChar &c : cleaned) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    }
    return cleaned.simplified();
}

} // namespace

namespace SpeechSynthesizer {

QByteArray languageOf(SpeechVoice voice)
{
    return voice == SpeechVoice::British ? QByteArrayLiteral("en-gb") : QByteArrayLiteral("en-us");
}

QByteArray synthesize(const QString &text, const QByteArray &language, std::stop_token stop)
{
    const QString spoken = speakableText(text);
    if (spoken.isEmpty())
        throw invalidParams(QStringLiteral("没有可朗读的文字。"));
    if (spoken.size() > maxTextLength)
        throw invalidParams(QStringLiteral("文字过长，无法朗读（最多 %1 个字符）。").arg(maxTextLength));

    std::lock_guard lock(synthMutex);
    if (stop.stop_requested())
        throw cancelledError();
    if (!ensureInitialised())
        throw speechError(QStringLiteral("语音引擎不可用，请确认已安装 espeak-ng 语音数据。"));

    // Chosen by language, so whichever English voice files are installed serve.
    if (language != currentLanguage) {
        espeak_VOICE wanted;
        std::memset(&wanted, 0, sizeof wanted);
        wanted.languages = language.constData();
        currentLanguage.clear();
        if (espeak_SetVoiceByProperties(&wanted) != EE_OK)
            throw speechError(QStringLiteral("未找到可用的英语语音，无法朗读。"));
        currentLanguage = language;
    }

    Collector collector;
    collector.stop = std::move(stop);
    const QByteArray utf8 = spoken.toUtf8();
    const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &collector);
    // In synchronous mode the call returns with the audio complete; this
    // only makes sure nothing of it is left queued for the next caller.
    espeak_Synchronize();

    if (collector.stopped)
        throw cancelledError();
    if (collector.overflow)
        throw speechError(QStringLiteral("文字过长，无法朗读。"));
    if (result != EE_OK || collector.pcm.isEmpty())
        throw speechError(QStringLiteral("语音合成失败，请稍后重试。"));
    return wavFile(collector.pcm, sampleRate);
}

QByteArray wavFile(const QByteArray &pcm16, int rate)
{
    constexpr quint16 channels = 1;
    constexpr quint16 bitsPerSample = 16;
    constexpr quint16 blockAlign = channels * bitsPerSample / 8;
    const auto dataSize = quint32(pcm16.size());

    QByteArray file;
    file.reserve(44 + pcm16.size());
    const auto put32 = [&file](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        file.append(bytes, 4);
    };
    const auto put16 = [&file](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        file.append(bytes, 2);
    };
    file.append("RIFF", 4);
    put32(36 + dataSize);
    file.append("WAVE", 4);
    file.append("fmt ", 4);
    put32(16); // size of the PCM format block
    put16(1);  // PCM
    put16(channels);
    put32(quint32(rate));
    put32(quint32(rate) * blockAlign);
    put16(blockAlign);
    put16(bitsPerSample);
    file.append("data", 4);
    put32(dataSize);
    file.append(pcm16);
    return file;
}

} // namespace SpeechSynthesizer
