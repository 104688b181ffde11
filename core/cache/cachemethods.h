#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "cache.stats" (what the local stores and caches hold) and "cache.clear"
// (the network and temporary caches).
void registerCacheMethods(MethodTable &table, EngineServices &services);
