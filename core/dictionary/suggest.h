#pragma once

#include "core/dictionary/lexicon.h"

#include <QStringList>

// Headwords that begin with the typed text, ignoring case: the text itself
// first when it is a headword, then the most frequent and exam words.
QStringList suggestWords(Lexicon::Session &session, const QString &text);
