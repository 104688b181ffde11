#pragma once

#include "base/j.h"

#include <QString>

class MorphemeIndex;

// Reads the formula lines of a mnemonic note, "部件（意思）＋部件（意思）→
// 整词理解" (full- or half-width brackets, "＋" or "+", "→" or "->"), as
// breakdowns of the word into morphemes. The meanings are the writer's own;
// roles, tips, spellings and examples come from the morpheme index.
namespace NoteAnalyser {

struct Analysis
{
    J::Array breakdowns;
    // The lines that are not formulas, trimmed.
    QString remainingText;
    // Common words of the text, lower case, each once.
    QStringList linkableWords;
};

Analysis analyse(const MorphemeIndex &index, const QString &word, const QString &text);

// The note with "breakdowns", "remainingText" and "linkableWords" set from
// its "text".
J withAnalysis(const MorphemeIndex &index, const QString &word, const J &note);
J::Array withAnalysis(const MorphemeIndex &index, const QString &word, const J::Array &notes);

// The word's family as [{word, meaning}], without `excludeWord` and its
// forms, at most `limit`.
J::Array familyMembers(const MorphemeIndex &index, const QStringList &family, const QStringList &excluded, int limit);

} // namespace NoteAnalyser
