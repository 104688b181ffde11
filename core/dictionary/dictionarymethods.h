#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "initialize" and, later, the lookup methods.
void registerDictionaryMethods(MethodTable &table, EngineServices &services);
