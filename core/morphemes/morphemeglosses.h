#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Chinese glosses for the entries of the dictionary's word-root data, whose
// own glosses are English: written for this dictionary, one per entry, so
// that no English gloss reaches a learner.
namespace MorphemeGlosses {

// The gloss of the entry whose first spelling is `form` ("in-", "-ment",
// "spect", homograph number left out) and whose English gloss is `english`
// (which tells homographs apart); empty when there is none.
QString gloss(const QString &form, const QString &english);

// Every (form, gloss) of the table.
QList<QPair<QString, QString>> all();

} // namespace MorphemeGlosses
