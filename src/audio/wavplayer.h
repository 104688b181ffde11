#pragma once

#include "model/audioplayer.h"

#include <memory>

class SpeechModule;

// Plays the engine's WAV speech from memory on the default audio output. The
// player itself (Qt Multimedia) is in the speech module, loaded on the first
// playback; until then nothing of the sound stack is in the process. When
// the module cannot be loaded, play() refuses and the reason is logged once.
class WavPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    explicit WavPlayer(QObject *parent = nullptr);
    ~WavPlayer() override;

    bool play(const QByteArray &audio) override;
    void stop() override;

    // The module's file name, in the libraries folder (lib/quivera/).
    static const char *const moduleFile;

private:
    AudioPlayer *player();

    std::unique_ptr<AudioPlayer> m_player;
    bool m_unavailable = false;
};
