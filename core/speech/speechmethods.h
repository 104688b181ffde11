#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "pronunciation" {word, accent} and "examples.pronunciation" {text}:
// {audio: Base64 of a WAV file}.
void registerSpeechMethods(MethodTable &table, EngineServices &services);
