#include "core/methods.h"

#include "core/account/accountmethods.h"
#include "core/dictionary/dictionarymethods.h"

void registerEngineMethods(MethodTable &table, EngineServices &services)
{
    registerDictionaryMethods(table, services);
    registerAccountMethods(table, services);
}
