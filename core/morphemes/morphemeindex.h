#pragma once

#include "base/j.h"
#include "core/morphemes/morphemecatalog.h"
#include "core/morphemes/morphemereads.h"

#include <QHash>
#include <QSet>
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

// Whether two Chinese meanings share a character that carries sense.
bool sharesCharacter(const QString &first, const QString &second);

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
        // Chinese, written for this dictionary; empty where none is known
        // (no English gloss ever reaches a learner).
        QString meaning;
        QString role;
        QString tip;
        // The handbook entry's id; empty for the others.
        QString guideId;
        // The words the word-root data lists under this sense, lower case,
        // and those it lists under the spelling without telling senses.
        QStringList listed;
        QStringList sharedListed;
        // Words our own tables build on it; they take this sense.
        QStringList examples;
        // Of a prefix spelling with several senses: what shows this one in a
        // word's Chinese meaning, and when it is taken without a cue.
        QStringList cues;
        MorphemeCatalog::Fallback fallback = MorphemeCatalog::Fallback::Always;
        bool boundOnly = false;
        // Listed, shared or example, and listed alone, for quick tests.
        QSet<QString> known;
        QSet<QString> listedHere;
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
    // the word does not contain it. The segments join back to the word, and
    // each prefix carries the sense it has in this word.
    QList<Segment> segment(const QString &word, const Morpheme &target) const;
    // The engine's own split of `word` into the morphemes it knows, the
    // root's (or the one affix's) segment marked as target; empty when the
    // word does not split into known parts.
    QList<Segment> breakdown(const QString &word) const;
    // The sense a prefix spelt `spelling`, at `at` in `word`, has there
    // (in- of "inform" is 向内, of "informal" 不); nullptr when the spelling
    // is no prefix.
    const Morpheme *prefixSense(const QString &word, qsizetype at, const QString &spelling) const;
    // Whether `word` really holds the morpheme: listed under it, or split
    // around it into known affixes only.
    bool contains(const QString &word, const Morpheme &morpheme) const;

    // The family: common words that hold the morpheme, most useful first.
    QStringList family(const Morpheme &morpheme) const;
    // Builds the families of `morphemes` on a few threads at once, the
    // calling one among them, so that a reply that needs them all (the
    // handbook's) waits for a fraction of the work; returns when they are
    // built or `stop` is requested.
    void buildFamilies(const QList<Morpheme> &morphemes, const std::stop_token &stop = {}) const;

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
    // Every morpheme the index knows.
    const QList<Morpheme> &morphemes() const;

    // A prefix, suffix or root spelling at the start / end of a word part.
    const Morpheme *prefixSpelling(const QString &spelling) const;
    const Morpheme *suffixSpelling(const QString &spelling) const;
    const Morpheme *rootSpelling(const QString &spelling) const;

private:
    void load() const;
    // The prefixes that begin `word` and end at `length`.
    QList<Segment> splitPrefixes(const QString &word, qsizetype length) const;
    QList<Segment> splitSuffixes(const QString &text) const;
    bool suffixFits(const QString &word, const Morpheme &morpheme, const QString &spelling) const;
    // What the index reads of a headword's translation, once per word.
    struct Gloss
    {
        // The first part of speech: "n", "a", "vt" …
        QString partOfSpeech;
        // The first sense, whole.
        QString sense;
        // The start of the translation, parts of speech left out, and every
        // part of speech it names.
        QString text;
        QSet<QString> partsOfSpeech;
    };
    Gloss gloss(const QString &word) const;
    QString partOfSpeech(const QString &word) const { return gloss(word).partOfSpeech; }
    // The common words that begin / end with `spelling`.
    QStringList commonWordsStarting(const QString &spelling) const;
    QStringList commonWordsEnding(const QString &spelling) const;
    QList<Segment> splitAroundAffix(const QString &word, const Morpheme &target) const;
    // How an affix is spelt in `word`; empty when the word does not begin
    // (a prefix) or end (a suffix) with it.
    QString affixSpelling(const QString &word, const Morpheme &affix) const;
    // `segment` without what only a learner needs: enough to tell whether
    // and where the word holds the target.
    QList<Segment> split(const QString &word, const Morpheme &target) const;
    // A split around an affix as it is taught: a negated adjective whole,
    // the root left beside the affix with its gloss.
    QList<Segment> taught(const QString &word, QList<Segment> segments) const;
    QStringList buildFamily(const Morpheme &morpheme) const;
    // Whether `word` is a common word of three letters or more.
    bool isWord(const QString &word) const;
    // Whether two words' Chinese meanings share a meaningful character:
    // "nationality" (国籍) is made of "nation" (国家), "factor" (因素) is not
    // made of "fact" (事实).
    bool related(const QString &word, const QString &base) const;
    // Whether a prefix sense was read off the word (its own examples, its
    // listing or a cue), not merely taken for want of one.
    bool senseIsShown(const QString &word, qsizetype at, const QString &spelling) const;
    bool prefixContains(const QString &word, const Morpheme &morpheme, const QString &spelling) const;
    // A root's word built on one of its known words with known affixes:
    // "expectation" on "expect", "antibiotic" on "biotic".
    bool derivedFrom(const QString &word, const Morpheme &root) const;
    // Whether `text` is known prefixes / known suffixes from end to end.
    bool allPrefixes(const QString &word, qsizetype length) const;
    bool allSuffixes(const QString &text) const;

    const Dictionary &m_dictionary;
    mutable MorphemeReads m_reads;
    mutable std::once_flag m_loaded;
    mutable QList<Morpheme> m_morphemes;
    mutable QList<Morpheme> m_guide;
    // Spelling -> index into m_morphemes, the handbook's first.
    mutable QHash<QString, QList<int>> m_bySpelling;
    mutable QHash<QString, int> m_prefixes;
    // Prefix spelling -> its senses, the handbook's first.
    mutable QHash<QString, QList<int>> m_prefixSenses;
    mutable QHash<QString, int> m_suffixes;
    mutable QStringList m_suffixesLongestFirst;
    mutable QStringList m_prefixesLongestFirst;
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
