#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "translate" {text, direction} → {text, provider}.
void registerTranslateMethods(MethodTable &table, EngineServices &services);
