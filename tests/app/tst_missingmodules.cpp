// The parts loaded on first use, when their module is not there: this test is
// built into a folder of its own, with no lib/quivera/ beside it. Each part
// must refuse with a reason, never crash or leave its caller waiting.

#include "audio/wavplayer.h"
#include "base/preferences.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "desktop/platform/accessiblereader.h"
#include "desktop/platform/textrecognizer.h"
#include "update/appupdates.h"
#include "update/updatework.h"

#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs recognition, accessible reading, playback and updating where their modules cannot be
// loaded, and checks how each one reports that. The first two and the update check answer through
// callbacks, so their tests turn the event loop until the answer arrives; playback answers by its
// return value alone. The installer is run as a separate process and judged by its exit code and
// error output. Each test builds its own objects, so they can run in any order.
class TestMissingModules : public QObject
{
    Q_OBJECT

private slots:
    void recognitionAnswersWithAFailure()
    {
        const std::unique_ptr<TextRecognizer> recognizer = TextRecognizer::create();
        // Twice: the second request must be answered as the first was.
        for (int round = 0; round < 2; ++round) {
            std::optional<TextRecognizer::Result> result;
            QObject context;
            // The lambda holds references to locals of this round, which is sound because the wait
            // below ends only after it has run, and a context destroyed earlier silences it.
            recognizer->recognize(QImage(40, 20, QImage::Format_RGB32), QRectF(0, 0, 40, 20), QPointF(5, 5),
                                  TextRecognizer::Languages::English, &context,
                                  [&](TextRecognizer::Result answer) { result = std::move(answer); });
            QVERIFY(!result); // answered on a later turn, as a recognition is
            QTRY_VERIFY(result.has_value());
            QVERIFY(std::holds_alternative<CoreFailure>(*result));
            const CoreFailure failure = std::get<CoreFailure>(*result);
            QCOMPARE(failure.code, QStringLiteral("recognize"));
            QVERIFY(!failure.message.isEmpty());
        }
        // A context that is gone hears nothing.
        bool called = false;
        {
            QObject context;
            recognizer->recognize(QImage(40, 20, QImage::Format_RGB32), QRectF(0, 0, 40, 20), std::nullopt,
                                  TextRecognizer::Languages::English, &context, [&](TextRecognizer::Result) { called = true; });
        }
        // The context died with the inner block, before the event loop could turn. The wait gives
        // a queued answer time to be delivered, so a flag that is still false means it was dropped
        // and not merely late. The flag lives outside the block so that a late call would still
        // write to a live variable.
        QTest::qWait(50);
        QVERIFY(!called);
    }

    void readingAnswersNothing()
    {
        const std::unique_ptr<AccessibleReader> reader = AccessibleReader::create();
        for (int round = 0; round < 2; ++round) {
            bool answered = false;
            // Starts out holding a word, so finding it empty at the end proves that the callback
            // replaced it.
            std::optional<ScreenWord> word = ScreenWord{};
            QObject context;
            reader->accessible(QPointF(5, 5), &context, [&](std::optional<ScreenWord> found) {
                answered = true;
                word = std::move(found);
            });
            QVERIFY(!answered); // answered on a later turn, as a reading is
            QTRY_VERIFY(answered);
            QVERIFY(!word.has_value());
        }
    }

    void playbackRefuses()
    {
        // A tenth of a second of 16-bit mono silence.
        QByteArray wav("RIFF");
        // Writes the low bytes of a number, least significant first, as RIFF fields need: 22050 is
        // 0x5622, so le(22050, 4) gives 22 56 00 00.
        const auto le = [](quint32 value, int bytes) {
            QByteArray out(bytes, '\0');
            for (int i = 0; i < bytes; ++i)
                out[i] = char((value >> (8 * i)) & 0xFF);
            return out;
        };
        // 4410 bytes are 2205 samples of two bytes each, and at 22050 samples a second they last
        // 0.1 s.
        const QByteArray samples(4410, '\0');
        // Sixteen bytes in fixed order: PCM, one channel, the sample rate, bytes per second (22050
        // × 2 = 44100), bytes per frame, bits per sample.
        const QByteArray fmt = le(1, 2) + le(1, 2) + le(22050, 4) + le(44100, 4) + le(2, 2) + le(16, 2);
        const QByteArray body = "WAVE" + QByteArray("fmt ") + le(fmt.size(), 4) + fmt + "data" + le(samples.size(), 4) + samples;
        // The RIFF size counts what follows it: 36 bytes of headers and 4410 of samples, 4446 in
        // all. The file is well formed, so the refusal below cannot be put down to bad input.
        wav += le(body.size(), 4) + body;

        WavPlayer player;
        QSignalSpy finished(&player, &AudioPlayer::finished);
        QSignalSpy failed(&player, &AudioPlayer::failed);
        QVERIFY(!player.play(wav));
        QVERIFY(!player.play(wav));
        player.stop();
        // The refusal is told by the return value only. Neither signal may follow, not even after
        // stop(), or a caller would handle the same failure twice.
        QCOMPARE(finished.size() + failed.size(), 0);
    }

    void updateCheckFails()
    {
        QTemporaryDir profile;
        MemorySettingsStore settings;
        ManualScheduler scheduler;
        Preferences preferences{settings, scheduler.now()};
        AppUpdates updates(preferences, settings, scheduler,
                           AppUpdates::Options{profile.path(), QStringLiteral("2.6.8"), [] {}, {}, {}});
        // Confirms the premise of the test: if the module could be loaded here, the checks below
        // would be about something else.
        QVERIFY(!UpdateWork::load());
        for (int round = 0; round < 2; ++round) {
            bool done = false;
            updates.check(false, [&] { done = true; });
            QTRY_VERIFY(done);
            QCOMPARE(updates.status(), QStringLiteral("暂时无法检查更新，请稍后重试。"));
            QCOMPARE(updates.phase(), std::nullopt);
        }
        // A failed check must not be recorded as done; the setting stays absent, not merely old.
        QVERIFY(!settings.value(QStringLiteral("lastUpdateCheck")));
        // Nothing was offered, so there is nothing to download.
        bool downloaded = true;
        // The flag starts as true and is read without turning the event loop, so the refusal has
        // to arrive during the call itself.
        updates.download([&](bool ok) { downloaded = ok; });
        QVERIFY(!downloaded);
    }

    void installerRunFails()
    {
        // The application with every library of the build but the update module.
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("lib/quivera"))));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("bin"))));
        // The executable is copied while the libraries are linked: a linked executable would
        // resolve to its place in the build folder, beside the full set of libraries.
        QVERIFY(QFile::copy(QStringLiteral(QUIVERA_BUILD_DIR "/bin/quivera"), root.filePath(QStringLiteral("bin/quivera"))));
        QDirIterator libraries(QStringLiteral(QUIVERA_BUILD_DIR "/lib/quivera"), {QStringLiteral("*.so")}, QDir::Files);
        while (libraries.hasNext()) {
            const QFileInfo library(libraries.next());
            if (library.fileName() != QLatin1String("libquivera_updater.so"))
                QVERIFY(QFile::link(library.absoluteFilePath(),
                                    root.filePath(QStringLiteral("lib/quivera/") + library.fileName())));
        }
        QProcess installer;
        // No job.json is ever written, so a failing exit code alone would not tell a missing job
        // from a missing module. The library's name in the error output does.
        installer.start(root.filePath(QStringLiteral("bin/quivera")),
                        {QStringLiteral("--apply-update"), root.filePath(QStringLiteral("job.json"))});
        QVERIFY(installer.waitForFinished(20'000));
        // Checked before the exit code, which means something only when the process was not ended
        // by a crash.
        QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(installer.exitCode(), 1);
        QVERIFY(installer.readAllStandardError().contains("libquivera_updater.so"));
    }
};

QTEST_GUILESS_MAIN(TestMissingModules)
#include "tst_missingmodules.moc"
