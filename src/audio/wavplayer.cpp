#include "audio/wavplayer.h"

#include "audio/speechmodule.h"
#include "audio/wavfile.h"
#include "base/modules.h"

#include <QPluginLoader>

const char *const WavPlayer::moduleFile = "libquivera_speech.so";

namespace {

// The module, loaded once for the whole run; null when it cannot be.
SpeechModule *speechModule()
{
    static SpeechModule *const module = [] () -> SpeechModule * {
        std::unique_ptr<QPluginLoader> loader = Modules::load(QLatin1String(WavPlayer::moduleFile));
        auto *loaded = qobject_cast<SpeechModule *>(loader->instance());
        if (!loaded) {
            qWarning("quivera: speech playback is unavailable (%s): %s", qPrintable(Modules::path(QLatin1String(WavPlayer::moduleFile))),
                     qPrintable(loader->errorString()));
            return nullptr;
        }
        // The library stays loaded: the players it makes run its code.
        loader.release();
        return loaded;
    }();
    return module;
}

} // namespace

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
    if (m_player || m_unavailable)
        return m_player.get();
    SpeechModule *module = speechModule();
    m_player = module ? module->createPlayer() : nullptr;
    if (!m_player) {
        m_unavailable = true;
        return nullptr;
    }
    connect(m_player.get(), &AudioPlayer::finished, this, &AudioPlayer::finished);
    connect(m_player.get(), &AudioPlayer::failed, this, &AudioPlayer::failed);
    return m_player.get();
}
