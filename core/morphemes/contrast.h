#pragma once

#include "base/j.h"

#include <QString>

struct EngineServices;

// The contrast report of "dictionary.contrast": the word beside its
// look-alike spellings ("similar", the same list the related words show)
// or its synonyms ("synonyms", the curated synonym groups, else WordNet's).
namespace WordContrast {

J report(EngineServices &services, const QString &word, const QString &mode, const QString &focusWord);

struct Spans
{
    J::Array first;
    J::Array second;
};
// Both words cut into letter groups, the groups where they differ marked.
Spans spans(const QString &first, const QString &second);

} // namespace WordContrast
