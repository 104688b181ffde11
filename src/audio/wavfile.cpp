/*
 * Walks the chunks of a RIFF/WAVE file held in memory and returns at the first data chunk. The
 * format chunk must come before it, because the samples are judged by the layout read there.
 * Chunks with other names are skipped by their stated size.
 */
#include "wavfile.h"

#include <QtEndian>

namespace {

quint32 le32(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}

quint16 le16(const char *at)
{
    return qFromLittleEndian<quint16>(at);
}

} // namespace

std::optional<WavAudio> parseWav(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;

    WavAudio audio;
    bool haveFormat = false;
    // The first chunk follows the 12-byte file header. One of size 5 there has its body at 20, and
    // the next header is at 26, after one padding byte.
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = le32(file.constData() + at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = file.size() - body;
        if (id == "fmt ") {
            // The fields read below end at byte 16. Both the stated size and the bytes really
            // there must reach that far, or the reads would leave the array.
            if (size < 16 || available < 16)
                return std::nullopt;
            const char *fmt = file.constData() + body;
            audio.encoding = le16(fmt);
            audio.channels = le16(fmt + 2);
            audio.sampleRate = int(le32(fmt + 4));
            audio.bitsPerSample = le16(fmt + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real encoding in its sub-format.
            if (audio.encoding == 0xFFFE && size >= 40 && available >= 40)
                audio.encoding = le16(fmt + 24);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return std::nullopt;
            audio.samples = file.mid(body, qMin<qsizetype>(size, available));
            // Checked only now, once the sub-format has had its chance to replace the encoding.
            const bool integer = audio.encoding == 1
                && (audio.bitsPerSample == 8 || audio.bitsPerSample == 16 || audio.bitsPerSample == 32);
            const bool floating = audio.encoding == 3 && audio.bitsPerSample == 32;
            if ((!integer && !floating) || audio.channels < 1 || audio.sampleRate < 1)
                return std::nullopt;
            return audio;
        }
        // Chunks are padded to an even size.
        at = body + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}
