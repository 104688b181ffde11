#pragma once

#include "core/account/accountstate.h"
#include "core/dictionary/dictionary.h"
#include "core/dictionary/lexicon.h"
#include "core/enginepaths.h"
#include "core/morphemes/morphemeindex.h"
#include "core/morphemes/notestore.h"
#include "core/online/onlinedictionary.h"
#include "core/related/relatedwords.h"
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
    // Related words over the dictionary; keeps the common-word list once read.
    RelatedWords relatedWords{dictionary};
    // The HTTP source of "dictionary.online", from the environment.
    const OnlineDictionaryConfig onlineDictionary = OnlineDictionaryConfig::fromEnvironment();
    // The lookup methods' own connection to the dictionary.
    Lexicon lexicon{dictionary};
    // Roots and affixes over the dictionary; read on first use.
    MorphemeIndex morphemes{dictionary};
    // The user's own mnemonic notes in the profile's study database.
    NoteStore notes{paths.profile};
};
