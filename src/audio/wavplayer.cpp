/*
 * Passes playback on to a player that a module creates on demand. play() first parses the bytes,
 * then gets the player from player() and hands them over; the player's signals are relayed as this
 * object's own.
 */
#include "audio/wavplayer.h"

#include "audio/speechmodule.h"
#include "audio/wavfile.h"
#include "base/modules.h"

const char *const WavPlayer::moduleFile = "libquivera_speech.so";

WavPlayer::WavPlayer(QObject *parent) : AudioPlayer(parent)
{
}

WavPlayer::~WavPlayer() = default;

bool WavPlayer::play(const QByteArray &audio)
{
    stop();
    // What no player could play loads nothing.
    if (!parseWav(audio))
        return false;
    AudioPlayer *output = player();
    return output && output->play(audio);
}

void WavPlayer::stop()
{
    if (m_player)
        m_player->stop();
}

AudioPlayer *WavPlayer::player()
{
    // One attempt settles it: after a failure this returns the null pointer again without another
    // try at loading.
    if (m_player || m_unavailable)
        return m_player.get();
    auto *module = qobject_cast<SpeechModule *>(Modules::root(moduleFile, "speech playback"));
    m_player = module ? module->createPlayer() : nullptr;
    if (!m_player) {
        m_unavailable = true;
        return nullptr;
    }
    connect(m_player.get(), &AudioPlayer::finished, this, &AudioPlayer::finished);
    connect(m_player.get(), &AudioPlayer::failed, this, &AudioPlayer::failed);
    return m_player.get();
}
