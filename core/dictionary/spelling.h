#pragma once

#include "core/dictionary/lexicon.h"

#include <QStringList>

#include <string_view>

// The words a learner most likely meant by `text`, best first: every word
// and inflected form of the spelling index within a few edits (one for
// short words, up to three for long ones) or sounding alike, ranked by how
// likely the mistakes are (see spellingErrorCost) and how common the word
// is. Empty for text that is not a plain English word.
QStringList spellingSuggestions(Lexicon::Session &session, const QString &text, int limit = 8);

// How unlikely it is that someone meaning `meant` types `typed` (both lower
// case), in edits: a missed or added double letter, a swap, a wrong vowel,
// a sound-alike letter or spelling ("f" for "ph"), a neighbouring key or a
// silent letter left out cost less than one; a change to the first letter
// costs more.
double spellingErrorCost(std::string_view typed, std::string_view meant);

// Optimal string alignment distance (adjacent swaps count once), or
// `bound` + 1 once it is certain to exceed `bound`.
int editDistance(QByteArrayView a, QByteArrayView b, int bound);
