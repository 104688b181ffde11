#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "account.set"; the vocabulary-service methods join later.
void registerAccountMethods(MethodTable &table, EngineServices &services);
