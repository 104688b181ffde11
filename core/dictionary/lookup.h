#pragma once

#include "core/dictionary/lexicon.h"
#include "base/j.h"

#include <QByteArray>

#include <optional>

class JsonText;

// The headword a typed word names, ignoring case: the spelling typed when
// stored so, else the lower-case one, else the most frequent.
struct HeadwordMatch
{
    qint64 id = 0;
    QString word;
};
std::optional<HeadwordMatch> findHeadword(Lexicon::Session &session, const QString &text);

// Writes the "entry" object of a headword; false (nothing written) when
// the row is gone.
bool writeEntry(JsonText &out, Lexicon::Session &session, qint64 id);

// A headword's translation as plainMeaning() gives it; empty when the row
// is gone.
QString meaningOf(Lexicon::Session &session, qint64 id);

// The result of "dictionary.lookup" for `text` (trimmed by the caller), as
// JSON text.
QByteArray lookupReply(Lexicon::Session &session, const QString &text);

// The translation of a headword with ECDICT's backslash-n turned into real
// line breaks; empty when it has none.
QByteArray plainMeaning(QByteArrayView translation);
