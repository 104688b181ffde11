#pragma once

#include "core/dictionary/lexicon.h"

#include <QStringList>

// Common words within a small edit distance of `text` (letters swapped,
// missing, extra or wrong), closest first, then most frequent. Empty for
// text that is not a plain English word.
QStringList spellingSuggestions(Lexicon::Session &session, const QString &text, int limit = 8);

// Optimal string alignment distance (adjacent swaps count once), or
// `bound` + 1 once it is certain to exceed `bound`.
int editDistance(QByteArrayView a, QByteArrayView b, int bound);
