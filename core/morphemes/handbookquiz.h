#pragma once

#include "base/j.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QRandomGenerator;

namespace MorphemeCatalog {
struct Entry;
}

// The handbook's quiz ("mnemonic.guideQuiz"): what a root or affix means,
// which word holds a root. Each question has one right option; its wrong
// options are drawn from a pool that holds nothing a learner could rightly
// pick, and no two options read alike.
namespace HandbookQuiz {

enum class Kind { Meaning, Word };

// One question the quiz can ask, with every wrong option it may offer.
struct Stem
{
    const MorphemeCatalog::Entry *entry = nullptr;
    Kind kind = Kind::Meaning;
    QString prompt;
    QString answer;
    QStringList wrongOptions;
};

// "starter", "prefix", "suffix", "root" or "all".
bool inScope(const MorphemeCatalog::Entry &entry, const QString &scope);

// Whether a word holds a root entry, beyond holding one of its spellings.
using Holds = std::function<bool(const QString &word, const MorphemeCatalog::Entry &root)>;

// Every question the quiz can ask on the handbook's entries: one on each
// entry's meaning, and for a root one more on a word that holds it. A word
// that holds a root of the asked meaning, by its spellings or by `holds`, is
// never a wrong option.
QList<Stem> stems(const Holds &holds = {});

// Whether a learner could take one meaning for the other: they share a
// sense word, or a character of the same sense ("不" and "非").
bool meaningsOverlap(const QString &first, const QString &second);

// A batch of up to `count` questions in `scope`, one per entry, each with
// three wrong options where the pool has them, in the reply's shape.
J batch(const QList<Stem> &stems, const QString &scope, int count, QRandomGenerator &random);

} // namespace HandbookQuiz
