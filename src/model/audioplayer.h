#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Plays one whole audio file held in memory (the engine's speech replies), so
// the model never needs a file or a media framework of its own. The
// application uses the Qt Multimedia player of src/audio; tests use a fake.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    // Starts playing `audio` from the beginning, replacing whatever played
    // before. False when it cannot start at all (a format it does not read,
    // no output device); a start that stalls later reports failed() instead.
    virtual bool play(const QByteArray &audio) = 0;
    // Stops at once; emits nothing.
    virtual void stop() = 0;

signals:
    // The sound played to its end.
    void finished();
    // Playback that had started could not go on (the device went away or
    // never began to take data within its time-out).
    void failed();
};
