#pragma once

#include "core/dictionary/lexicon.h"
#include "base/j.h"

// A word list, one entry a line, described for the word-book editors:
// [{word, meaning, isChapter}]. A line beginning with "#" is a chapter
// heading (its text without the marks); blank lines are skipped; a word
// keeps the spelling of its line, with the dictionary's meaning or "".
J::Array describeWordList(Lexicon::Session &session, const QString &content);

inline constexpr int wordListLineCap = 10000;
inline constexpr int wordListWordCap = 100;
