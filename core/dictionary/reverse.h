#pragma once

#include "core/dictionary/lexicon.h"

#include <QByteArray>
#include <QString>

// Chinese → English: {items: [{id, word, kind, displayMeaning}], total}.
// The Han characters of `query` are what is searched; words with a sense
// equal to them come first ("完全匹配"), then words with a sense containing
// them ("部分匹配"), each group most frequent first. `total` counts every
// match; at most `limit` items are listed. Returned as JSON text.
QByteArray reverseLookup(Lexicon::Session &session, const QString &query, int limit);

inline constexpr int reverseLimitCap = 5000;
