#pragma once

#include "base/j.h"
#include "core/morphemes/morphemereads.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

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

    // The index's own connection to the dictionary, for the methods' reads.
    MorphemeReads &reads() const { return m_reads; }

    // Reads the index and the handbook entries' families on a thread of its
    // own, then runs `more`, so that a person's first request finds them
    // ready. It begins a moment after the engine starts, so that the first
    // lookups do not share the process's memory faults with it. A request
    // that comes sooner waits only for what it needs. The work stops early
    // when the index goes.
    void warmUp(std::function<void(const std::stop_token &)> more);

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
    // What the index reads of a headword's translation, once per word.
    struct Gloss
    {
        // The first part of speech: "n", "a", "vt" …
        QString partOfSpeech;
        // The first sense, whole.
        QString sense;
    };
    Gloss gloss(const QString &word) const;
    QString partOfSpeech(const QString &word) const { return gloss(word).partOfSpeech; }
    // The common words that begin / end with `spelling`.
    QStringList commonWordsStarting(const QString &spelling) const;
    QStringList commonWordsEnding(const QString &spelling) const;
    QList<Segment> splitAroundAffix(const QString &word, const Morpheme &target) const;
    QStringList buildFamily(const Morpheme &morpheme) const;

    const Dictionary &m_dictionary;
    mutable MorphemeReads m_reads;
    mutable std::once_flag m_loaded;
    mutable QList<Morpheme> m_morphemes;
    mutable QList<Morpheme> m_guide;
    // Spelling -> index into m_morphemes, the handbook's first.
    mutable QHash<QString, QList<int>> m_bySpelling;
    mutable QHash<QString, int> m_prefixes;
    mutable QHash<QString, int> m_suffixes;
    mutable QStringList m_suffixesLongestFirst;
    mutable QHash<QString, qint64> m_rank;
    // The common words in spelling order, and spelt backwards (Latin-1, as
    // they are plain letters) in that order.
    mutable QStringList m_commonSorted;
    mutable std::vector<QByteArray> m_commonReversedSorted;
    mutable std::mutex m_cacheMutex;
    mutable QHash<QString, std::shared_future<QStringList>> m_families;
    mutable QHash<QString, Gloss> m_glosses;
    // Last: stopped and joined before anything it reads goes.
    std::jthread m_warmUp;
};
