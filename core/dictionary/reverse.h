#pragma once

#include "core/dictionary/lexicon.h"

#include <QByteArray>
#include <QString>

// Chinese → English: {items: [{id, word, kind, displayMeaning}], total}.
// The Han characters of `query` are what is searched, and the words whose
// senses hold them come in the order a learner wants them (reverserank.h):
// the common word that means the query first. "完全匹配" marks a word with a
// sense equal to the query (or to it and 的, 地, 得), "部分匹配" the others.
// `total` counts every match; at most `limit` items are listed. Returned as
// JSON text.
QByteArray reverseLookup(Lexicon::Session &session, const QString &query, int limit);

inline constexpr int reverseLimitCap = 5000;
