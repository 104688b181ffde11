#pragma once

#include "core/account/accountstate.h"
#include "core/dictionary/dictionary.h"
#include "core/dictionary/lexicon.h"
#include "core/enginepaths.h"
#include "core/morphemes/morphemeindex.h"
#include "core/morphemes/notestore.h"
#include "core/online/onlinedictionary.h"
#include "core/related/relatedwords.h"
#include "core/store/clozebuilder.h"
#include "core/store/mistakebook.h"
#include "core/store/sentencestore.h"
#include "core/store/spellingpoints.h"
#include "core/store/studydatabase.h"
#include "core/text/collocations.h"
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
    // The user's study records: one database in the profile folder, opened
    // on first use ("initialize" opens it and reports what opening found).
    StudyDatabase study{paths.profile};
    // The saved example sentences in it.
    SentenceStore contextSentences{study};
    MistakeBook mistakes{study};
    SpellingPoints spelling{study};
    // Related words over the dictionary; keeps the common-word list once read.
    RelatedWords relatedWords{dictionary};
    // Which words go together, from the system's n-gram model of English;
    // read on the first cloze question that needs it.
    Collocations collocations{Collocations::systemModel()};
    // The confusable words cloze questions draw on, kept for the run.
    ClozeCandidates clozeCandidates{relatedWords, &collocations};
    // The HTTP source of "dictionary.online", from the environment.
    const OnlineDictionaryConfig onlineDictionary = OnlineDictionaryConfig::fromEnvironment();
    // The lookup methods' own connection to the dictionary.
    Lexicon lexicon{dictionary};
    // Roots and affixes over the dictionary; read on first use.
    MorphemeIndex morphemes{dictionary};
    // The user's own mnemonic notes in the profile's study database.
    NoteStore notes{study};
};
