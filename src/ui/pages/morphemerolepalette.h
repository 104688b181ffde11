#pragma once

#include <QColor>
#include <QString>

// The colours of a morpheme's role text: fill, outline and text. The first
// matching rule wins: a verb, adverb, adjective or noun role ("名词后缀" is
// a noun's), a negation, a numeral, then a bare affix; anything else is
// neutral.
namespace MorphemeRolePalette {

struct Colors
{
    QColor bg;
    QColor border;
    QColor fg;
};

enum class Kind { Verb, Adverb, Adjective, Noun, Negation, Numeral, Affix, Neutral };

Kind kind(const QString &role);
Colors colors(const QString &role);

} // namespace MorphemeRolePalette
