/*
 * Fills one table with the methods of the engine's families. They share a single set of names, so
 * a name used by two families makes MethodTable::add() throw during registration.
 */
#include "core/methods.h"

#include "core/account/accountmethods.h"
#include "core/dictionary/dictionarymethods.h"
#include "core/examples/examplemethods.h"
#include "core/hover/hoverpick.h"
#include "core/related/relatedmethods.h"
#include "core/speech/speechmethods.h"
#include "core/store/storemethods.h"
#include "core/text/textmethods.h"
#include "core/translate/translatemethods.h"

void registerEngineMethods(MethodTable &table, EngineServices &services)
{
    registerDictionaryMethods(table, services);
    registerAccountMethods(table, services);
    registerSpeechMethods(table, services);
    registerTranslateMethods(table, services);
    registerTextMethods(table, services);
    registerStoreMethods(table, services);
    registerMistakeMethods(table, services);
    registerRelatedMethods(table, services);
    registerExampleMethods(table, services);
    // Takes no services: picking a word needs only the request's own params.
    registerHoverMethods(table);
}
