#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "mnemonic.preview", "mnemonic.family", "mnemonic.practiceGroup",
// "mnemonic.guide", "mnemonic.guideQuiz", "dictionary.contrast" and the
// note methods "notes.local", "notes.save" and "notes.publish".
void registerMorphemeMethods(MethodTable &table, EngineServices &services);
