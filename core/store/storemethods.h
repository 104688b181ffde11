#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "contextSentences.save" and "contextSentences.list" over the profile's
// sentence store.
void registerStoreMethods(MethodTable &table, EngineServices &services);
