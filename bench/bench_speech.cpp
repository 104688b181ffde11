// Speech synthesis time, in-process through the engine's synthesizer, for a
// word and a sentence in both voices; the baseline in the same run is the
// espeak-ng command-line tool speaking the same text to a WAV on stdout
// (a process start and voice load per utterance).
//
//   bench_speech [--count N]

#include "benchsupport.h"
#include "core/speech/speechsynthesizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace {

void print(const char *name, const Figures &f)
{
    std::printf("%-34s p50 %9.0f us   p99 %9.0f us   mean %9.0f us\n", name, f.p50, f.p99, f.mean);
}

Figures inProcess(const QString &text, SpeechVoice voice, int count, qsizetype *bytes)
{
    QList<double> micros;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray wav = SpeechSynthesizer::synthesize(text, voice);
        // The reply carries Base64: count its cost too.
        const QByteArray base64 = wav.toBase64();
        micros.append(elapsedMicros(timer));
        *bytes = base64.size();
    }
    return figuresOf(micros);
}

Figures commandLine(const QString &program, const QString &text, int count)
{
    QList<double> micros;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(program, {"-v", "en-us", "--stdout", text});
        process.waitForFinished(60000);
        const QByteArray wav = process.readAllStandardOutput();
        micros.append(elapsedMicros(timer));
        if (!wav.startsWith("RIFF"))
            return {};
    }
    return figuresOf(micros);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int count = benchArguments(application.arguments().mid(1), QString(), 50).count;

    const QString word = QStringLiteral("ubiquitous");
    const QString sentence = QStringLiteral("The committee has decided to postpone the meeting until next Monday, "
                                            "because several members are travelling abroad.");
    try {
        SpeechSynthesizer::synthesize(word, SpeechVoice::American); // set-up and voice load, not measured
        qsizetype bytes = 0;
        std::printf("in-process synthesis (%d runs each), WAV + Base64\n", count);
        print("word, en-US", inProcess(word, SpeechVoice::American, count, &bytes));
        std::printf("%-34s %lld bytes of Base64\n", "", static_cast<long long>(bytes));
        print("word, en-GB", inProcess(word, SpeechVoice::British, count, &bytes));
        print("sentence, en-US", inProcess(sentence, SpeechVoice::American, count, &bytes));
        std::printf("%-34s %lld bytes of Base64\n", "", static_cast<long long>(bytes));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "synthesis failed: %s\n", error.what());
        return 1;
    }

    const QString program = QStandardPaths::findExecutable("espeak-ng");
    if (program.isEmpty()) {
        std::printf("baseline skipped: espeak-ng command not found\n");
        return 0;
    }
    const int baselineCount = std::max(1, count / 5);
    std::printf("baseline: espeak-ng command line (%d runs each)\n", baselineCount);
    print("word, en-US (command)", commandLine(program, word, baselineCount));
    print("sentence, en-US (command)", commandLine(program, sentence, baselineCount));
    return 0;
}
