#pragma once

#include "base/j.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FlashcardPractice;

// The text rules of the flash cards and the spelling drill, as pure
// functions: hiding or marking a word in a sentence, the letter masks and
// hints of the drill, and the texts derived from a card's lookup data.
namespace CardText {

// The user-perceived characters of `text`.
QStringList graphemes(const QString &text);

// The sentence with every occurrence of the word (or its matched form)
// replaced by "______"; a stem of the word hides at most one token, and only
// before any other is hidden.
QString blankOutWord(const QString &sentence, const QString &word, const QString &matchedForm);

// Where `highlightedSentence` marks the word: (start, length) in UTF-16
// units. Stems count only when no exact form occurs.
QList<std::pair<qsizetype, qsizetype>> highlightRanges(const QString &sentence, const QString &word,
                                                       const QString &matchedForm);

// A Chinese meaning without bracketed parts that hold English.
QString fallbackSanitizeTestMeaning(const QString &text);

// The word with its first letters shown and every later letter as "_";
// other characters stay. Never the whole of a word of three or more.
QString maskSpellingWord(const QString &word, qint64 revealCount);

// How many leading characters two texts share, ignoring case.
qint64 commonPrefixLength(const QString &a, const QString &b);

// The most letters a hint may show: all but one, or one for short words.
qint64 hintCap(qint64 length);

struct SpellingHint
{
    QString text;
    bool soft = false;
    qint64 level = 0; // the hint level after this hint
};
// The clue after a wrong submit of `typed` for `word` at hint level `level`.
SpellingHint buildSpellingHint(const QString &word, const QString &typed, qint64 level);

// The weight tier shown for a mistake weight above 0; empty otherwise.
QString weightTier(std::optional<qint64> weight);

// "第 g / n 组 · 剩余 q / c 词 · 已掌握 d / w" and the optional tier and notice.
QString progressLineText(const FlashcardPractice &practice, bool spellingMode, std::optional<qint64> weight,
                         const QString &notice);

// The drill's prompt: "testMeaning" with literal "\n" as line breaks, else
// the entry's translation the same way, without bracketed English.
QString testMeaning(const J &data);
// "/phonetic/" with the stored outer slashes dropped; empty for none.
QString phoneticForm(const QString &phonetic);
// The saved sentence of `word` (trimmed, lower-cased key); none when absent.
std::optional<J> contextItem(const J::Object &itemsByWord, const QString &word);

} // namespace CardText
