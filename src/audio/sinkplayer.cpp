/*
 * Turns WAV bytes into a format and raw samples and lets an audio sink pull the samples from a
 * memory buffer. play() returns false for what it can refuse at once; after it returned true, the
 * outcome comes as a signal, from the sink's state changes or from the start timer. The paths that
 * end a playback go through stop(), which lets go of the sink before it closes the buffer the sink
 * reads.
 */
#include "audio/sinkplayer.h"

#include "audio/wavfile.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace {

constexpr int startTimeoutMs = 3000;

std::optional<QAudioFormat::SampleFormat> sampleFormat(const WavAudio &audio)
{
    // Checked before the width, since 32 bits alone would be taken for integer samples.
    if (audio.encoding == 3)
        return QAudioFormat::Float;
    switch (audio.bitsPerSample) {
    case 8:
        return QAudioFormat::UInt8;
    case 16:
        return QAudioFormat::Int16;
    case 32:
        return QAudioFormat::Int32;
    default:
        return std::nullopt;
    }
}

} // namespace

SinkPlayer::SinkPlayer(QObject *parent) : AudioPlayer(parent)
{
    m_startTimeout.setSingleShot(true);
    m_startTimeout.setInterval(startTimeoutMs);
    connect(&m_startTimeout, &QTimer::timeout, this, [this] {
        // The timer is not stopped when sound begins, so it also fires during a healthy playback;
        // by then the processed time is above zero and nothing happens.
        if (m_sink && m_sink->processedUSecs() == 0) {
            // Clean up before the signal, so that a listener may call play() from it without the
            // new playback being stopped here.
            stop();
            emit failed();
        }
    });
}

SinkPlayer::~SinkPlayer()
{
    stop();
}

bool SinkPlayer::play(const QByteArray &audio)
{
    // Also closes the buffer: QBuffer does not accept new data while it is open.
    stop();
    const std::optional<WavAudio> wav = parseWav(audio);
    if (!wav)
        return false;
    const std::optional<QAudioFormat::SampleFormat> samples = sampleFormat(*wav);
    if (!samples)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;

    QAudioFormat format;
    format.setChannelCount(wav->channels);
    format.setSampleRate(wav->sampleRate);
    format.setSampleFormat(*samples);
    if (!device.isFormatSupported(format))
        return false;

    m_buffer.setData(wav->samples);
    if (!m_buffer.open(QIODevice::ReadOnly))
        return false;
    m_sink = std::make_unique<QAudioSink>(device, format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &SinkPlayer::onStateChanged);
    m_sink->start(&m_buffer);
    if (m_sink->error() != QAudio::NoError) {
        stop();
        return false;
    }
    m_startTimeout.start();
    return true;
}

void SinkPlayer::stop()
{
    m_startTimeout.stop();
    if (m_sink) {
        // Detach first: stopping emits a state change that is no outcome. The
        // sink may be the sender of the signal being handled, so it goes later.
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.release()->deleteLater();
    }
    m_buffer.close();
}

void SinkPlayer::onStateChanged()
{
    if (!m_sink)
        return;
    const QAudio::State state = m_sink->state();
    const QAudio::Error error = m_sink->error();
    // A sink also goes idle when it runs short of data, so only an idle sink with the buffer read
    // to its end counts as finished.
    if (state == QAudio::IdleState && m_buffer.atEnd()) {
        stop();
        emit finished();
    } else if (state == QAudio::StoppedState && error != QAudio::NoError) {
        stop();
        emit failed();
    }
}

std::unique_ptr<AudioPlayer> SpeechPlugin::createPlayer()
{
    return std::make_unique<SinkPlayer>();
}
