#pragma once

#include "audio/speechmodule.h"

#include <QBuffer>
#include <QTimer>

#include <memory>

class QAudioSink;

// Plays the engine's WAV speech from memory on the default audio output. Raw
// PCM into a QAudioSink, because Qt 6.4's media player cannot be trusted with
// an in-memory stream that carries no file-type hint.
class SinkPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    explicit SinkPlayer(QObject *parent = nullptr);
    ~SinkPlayer() override;

    bool play(const QByteArray &audio) override;
    void stop() override;

private:
    void onStateChanged();

    std::unique_ptr<QAudioSink> m_sink;
    QBuffer m_buffer;
    // A device that never starts taking data counts as failed, so a silent
    // or stuck output never leaves playback hanging.
    QTimer m_startTimeout;
};

// The module's root object.
class SpeechPlugin final : public QObject, public SpeechModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SpeechModule_iid)
    Q_INTERFACES(SpeechModule)
public:
    std::unique_ptr<AudioPlayer> createPlayer() override;
};
