#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "examples" {word, paperType, offset} → {items, total, receivedCount}.
void registerExampleMethods(MethodTable &table, EngineServices &services);
