#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "account.set", "account.validate", "login.inspect", "login.validate" and
// "notes.local", and with them every vocabulary-service method (word books,
// today's study, stubborn words, cloud notes and sentences).
void registerAccountMethods(MethodTable &table, EngineServices &services);
