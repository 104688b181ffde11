#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "dictionary.related" {word} → {synonyms, similar, derivatives, phrases};
// "dictionary.online" {word} → {meaning, sourceLabel, sourceAttribution} or null.
void registerRelatedMethods(MethodTable &table, EngineServices &services);
