#pragma once

#include "model/audioplayer.h"

#include <QtPlugin>

#include <memory>

// What the speech module offers the application: the player that holds Qt
// Multimedia and, through it, the sound server's libraries. It is loaded on
// the first playback (WavPlayer), so none of that is loaded at start.
class SpeechModule
{
public:
    virtual ~SpeechModule() = default;

    // A new player on the default audio output.
    virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

#define SpeechModule_iid "app.quivera.SpeechModule/1"
Q_DECLARE_INTERFACE(SpeechModule, SpeechModule_iid)
