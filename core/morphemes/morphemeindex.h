#pragma once

#include "base/j.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

class Dictionary;

// Roots and affixes over the dictionary's word-root tables, the common-word
// list and the handbook's own entries: which morpheme a form names, the
// words that really contain it, and how a word splits into its morphemes.
// Read once, on first use; shared by all requests.
class MorphemeIndex
{
public:
    explicit MorphemeIndex(const Dictionary &dictionary);

    struct Morpheme
    {
        // "prefix", "suffix" or "root".
        QString category;
        // As shown: "un-", "-ness", "spect".
        QString form;
        // Bare spellings, the main one first.
        QStringList spellings;
        // Chinese for the handbook's entries, the word-root data's English
        // for the others.
        QString meaning;
        QString role;
        QString tip;
        // The handbook entry's id; empty for the others.
        QString guideId;
        // The words the word-root data lists under it, lower case.
        QStringList listed;
    };

    struct Segment
    {
        QString form;
        QString meaning;
        QString role;
        bool target = false;
    };

    // The morpheme a form names: "un-", "-ness", "spect", "SPECT", "vid",
    // or a packed key ("spect, spec"). Of several morphemes spelt alike the
    // one whose meaning matches `meaning` wins; a prefix form ("x-") or a
    // suffix form ("-x") picks the category. nullptr when none is known.
    const Morpheme *find(const QString &form, const QString &meaning = QString()) const;

    // `word` (lower case) split into morphemes around `target`; empty when
    // the word does not contain it. The segments join back to the word.
    QList<Segment> segment(const QString &word, const Morpheme &target) const;
    // Whether `word` really holds the morpheme: listed under it, or split
    // around it into known affixes only.
    bool contains(const QString &word, const Morpheme &morpheme) const;

    // The family: common words that hold the morpheme, most useful first.
    QStringList family(const Morpheme &morpheme) const;

    // Lower rank: more common; nullopt for a word outside the common list.
    std::optional<qint64> rank(const QString &word) const;
    // The first sense of a headword's translation, without its part of
    // speech, at most `length` characters.
    QString shortMeaning(const QString &word, int length = 18) const;

    // The handbook's entries in catalogue order.
    const QList<Morpheme> &guideEntries() const;

    // A prefix, suffix or root spelling at the start / end of a word part.
    const Morpheme *prefixSpelling(const QString &spelling) const;
    const Morpheme *suffixSpelling(const QString &spelling) const;
    const Morpheme *rootSpelling(const QString &spelling) const;

private:
    void load() const;
    QList<Segment> splitPrefixes(const QString &text) const;
    QList<Segment> splitSuffixes(const QString &text) const;
    bool suffixFits(const QString &word, const Morpheme &morpheme, const QString &spelling) const;
    // The first part of speech of the word's translation: "n", "a", "vt" …
    QString partOfSpeech(const QString &word) const;
    QList<Segment> splitAroundAffix(const QString &word, const Morpheme &target) const;

    const Dictionary &m_dictionary;
    mutable std::once_flag m_loaded;
    mutable QList<Morpheme> m_morphemes;
    mutable QList<Morpheme> m_guide;
    // Spelling -> index into m_morphemes, the handbook's first.
    mutable QHash<QString, QList<int>> m_bySpelling;
    mutable QHash<QString, int> m_prefixes;
    mutable QHash<QString, int> m_suffixes;
    mutable QHash<QString, qint64> m_rank;
    mutable QStringList m_commonByRank;
    mutable std::mutex m_cacheMutex;
    mutable QHash<QString, QStringList> m_families;
    mutable QHash<QString, QString> m_meanings;
};
