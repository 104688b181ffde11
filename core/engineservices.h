#pragma once

#include "core/account/accountstate.h"
#include "core/dictionary/dictionary.h"
#include "core/dictionary/lexicon.h"
#include "core/enginepaths.h"
#include "core/store/contextsentencestore.h"
#include "core/translate/translationconfig.h"

// The engine's shared state, made once at start and handed to every method
// family when it registers. It outlives the dispatcher.
struct EngineServices
{
    // Opens the dictionary in `paths.resources`.
    EngineServices(EnginePaths paths, TranslationConfig translation);

    const EnginePaths paths;
    const TranslationConfig translation;
    Dictionary dictionary;
    AccountState account;
    // The saved example sentences in the profile folder.
    ContextSentenceStore contextSentences{paths.profile};
    // The lookup methods' own connection to the dictionary.
    Lexicon lexicon{dictionary};
};
