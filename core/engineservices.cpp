/*
 * Builds the shared services in declaration order, since the dictionary and the study database
 * read `paths`.
 */
#include "core/engineservices.h"

EngineServices::EngineServices(EnginePaths enginePaths, TranslationConfig translationConfig)
    : paths(std::move(enginePaths))
    , translation(std::move(translationConfig))
    , dictionary(paths.resources + QLatin1Char('/') + Dictionary::fileName())
{
}
