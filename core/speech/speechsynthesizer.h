#pragma once

#include <QByteArray>
#include <QString>

#include <stop_token>

// The English voices the engine speaks with.
enum class SpeechVoice { British, American };

// Speech synthesis with the espeak-ng library, in-process. espeak-ng keeps
// global state and is not thread-safe, so every synthesis in the process runs
// one at a time behind one lock; the library is set up on first use.
namespace SpeechSynthesizer {

// Longer text is refused before any work: a sentence to read aloud is far
// shorter, and the audio of more would make an unreasonably large reply.
inline constexpr qsizetype maxTextLength = 1000;

// The language espeak-ng selects its voice by ("en-gb", "en-us").
QByteArray languageOf(SpeechVoice voice);

// A complete WAV file of the spoken `text`. Throws MethodError with a
// Chinese message when the text is empty or too long, no voice is available
// for `language`, or synthesis fails; stops early (and throws "cancelled")
// once `stop` is requested.
QByteArray synthesize(const QString &text, const QByteArray &language, std::stop_token stop = {});
inline QByteArray synthesize(const QString &text, SpeechVoice voice, std::stop_token stop = {})
{
    return synthesize(text, languageOf(voice), std::move(stop));
}

// A RIFF/WAVE file around 16-bit signed little-endian mono samples.
QByteArray wavFile(const QByteArray &pcm16, int sampleRate);

} // namespace SpeechSynthesizer
