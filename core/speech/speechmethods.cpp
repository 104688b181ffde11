/*
 * Registers two speech calls that turn checked parameters into a WAV built in memory by
 * SpeechSynthesizer and reply with it as text. No state is kept here, and failures leave as
 * exceptions, not as a reply without audio.
 */
#include "core/speech/speechmethods.h"

#include "core/params.h"
#include "core/speech/speechsynthesizer.h"

namespace {

J audioReply(const QByteArray &wav)
{
    // Base64 is pure ASCII, so Latin-1 conversion loses nothing; every 3 bytes become 4
    // characters.
    return J(J::Object{{QStringLiteral("audio"), QString::fromLatin1(wav.toBase64())}});
}

SpeechVoice voiceFor(const J &params)
{
    const QString accent = optionalString(params, "accent", 16).value_or(QString()).trimmed();
    // A missing or blank accent means American; " EN-us " matches too, being trimmed and compared
    // without case.
    if (accent.isEmpty() || accent.compare(QLatin1String("en-US"), Qt::CaseInsensitive) == 0)
        return SpeechVoice::American;
    if (accent.compare(QLatin1String("en-GB"), Qt::CaseInsensitive) == 0)
        return SpeechVoice::British;
    // Other tags, even "en", are refused instead of falling back to American.
    throw invalidParams(QStringLiteral("参数“accent”须为 en-GB 或 en-US。"));
}

} // namespace

void registerSpeechMethods(MethodTable &table, EngineServices &)
{
    // Concurrent: synthesis takes tens of milliseconds and waits for the
    // one espeak-ng lock, so it must not hold up the reading thread.
    table.add(QStringLiteral("pronunciation"), Execution::Concurrent, [](const J &params, const CallContext &call) {
        const QString word = requireNonEmptyString(params, "word", maxWordParamLength);
        // The accent is checked while the arguments are built, so a bad one fails before waiting
        // for the synthesis lock.
        return audioReply(SpeechSynthesizer::synthesize(word, voiceFor(params), call.stop));
    });
    table.add(QStringLiteral("examples.pronunciation"), Execution::Concurrent, [](const J &params, const CallContext &call) {
        const QString text = requireNonEmptyString(params, "text", SpeechSynthesizer::maxTextLength);
        return audioReply(SpeechSynthesizer::synthesize(text, SpeechVoice::American, call.stop));
    });
}
