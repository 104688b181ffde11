#pragma once

#include "base/j.h"

#include <QString>

class Dictionary;

// The example sentences of the dictionary, listed per word and exam paper
// and read a page at a time. Sentences are filed under a word's lemma; an
// inflected word ("ran") finds its lemma's sentences. Paper "ALL" lists every
// paper's sentences; another code lists that paper's only.
class ExampleStore
{
public:
    static constexpr int pageSize = 10;

    explicit ExampleStore(const Dictionary &dictionary);

    // {items: [{english, translation, contextEnglish, contextTranslation,
    // source, matchedWords, translationTerms}], total, receivedCount}.
    // A word that is not an English word, or an offset past the end, gives
    // an empty page (with the real total for the latter).
    J page(const QString &word, const QString &paperType, qint64 offset) const;

private:
    const Dictionary &m_dictionary;
};
