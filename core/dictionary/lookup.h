#pragma once

#include "core/dictionary/lexicon.h"
#include "model/j.h"

#include <optional>

// The headword a typed word names, ignoring case: the spelling typed when
// stored so, else the lower-case one, else the most frequent.
struct HeadwordMatch
{
    qint64 id = 0;
    QString word;
};
std::optional<HeadwordMatch> findHeadword(Lexicon::Session &session, const QString &text);

// The "entry" object of a headword, or null when the row is gone.
J entryOf(Lexicon::Session &session, qint64 id);

// The reply of "dictionary.lookup" for `text` (trimmed by the caller).
J lookupWord(Lexicon::Session &session, const QString &text);

// The translation of a headword with ECDICT's backslash-n turned into real
// line breaks; empty when it has none.
QString plainMeaning(const QString &translation);
