#pragma once

#include <QByteArray>

#include <optional>

// The parts of a RIFF/WAVE file a PCM output needs: the sample layout and
// the sample bytes.
struct WavAudio
{
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    // 1 for integer PCM, 3 for 32-bit float.
    int encoding = 0;
    QByteArray samples;
};

// Nullopt unless `file` is a WAVE file with a PCM (8, 16 or 32-bit integer,
// or 32-bit float) format chunk and a data chunk. A data chunk that claims
// more bytes than the file holds is cut to what is there.
std::optional<WavAudio> parseWav(const QByteArray &file);
