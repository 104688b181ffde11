#pragma once

#include "core/store/clozegrammar.h"
#include "core/text/wordforms.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

class Collocations;
class Dictionary;
class QThread;
class RelatedWords;
class SqlQuery;
struct ClozeReader;
// A builder's reader of the dictionary, closed when it goes.
struct ClozeReaderClose
{
    void operator()(ClozeReader *reader) const;
};
using ClozeReaderHandle = std::unique_ptr<ClozeReader, ClozeReaderClose>;

// The confusable words of a lemma (synonyms, look-alikes, derivatives),
// from the related-word lists, kept for the engine's run: a round asks for
// the same words again and again. So are the headwords, lemmas and forms
// the questions look up, and the dictionary readers the builders use.
class ClozeCandidates
{
public:
    // A confusable word as the questions use it: its headword's spelling
    // (trimmed, and in lower case) and row, and its first meanings once a
    // question has shown them (see `meaning`).
    struct Candidate
    {
        QString word;
        QString lower;
        std::shared_ptr<const WordRow> row;
        mutable std::optional<QString> meaning;
    };
    // What the questions judge a candidate by, read from its row once:
    // how commonly it is met, its parts of speech and the
    // characters of its meaning.
    struct Traits
    {
        // 0 for a word of the exam lists, else its frequency rank; the
        // largest rank for a word unfit to offer at all (a name, an
        // abbreviation, an inflection).
        qint64 rank = std::numeric_limits<qint64>::max();
        // A word of the school and college lists or among the commonest.
        bool core = false;
        // The parts of speech its translation names; and whether it is a
        // verb's participle the dictionary gives as an adjective
        // ("alleged"), a form of the verb as well.
        unsigned parts = 0;
        bool participle = false;
        QSet<QChar> meaning;
        // Of its first senses and of all of them (see
        // `ClozeGrammar::senseWords`, `ClozeGrammar::meaningWords`).
        QSet<QString> senseWords;
        QSet<QString> meaningWords;
        // The first sense of its first line, whole ("危险" of "n. 危险,
        // 威胁"; "用餐者", a doer too).
        QString firstSense;
    };
    // A group's entries: as many as the word page lists and as many again,
    // since the questions turn many of them down.
    static constexpr qsizetype entryLimit = 24;
    // One list of a lemma's confusable words: the spellings the word page's
    // list is chosen from, best first, and its entries as far as a question
    // has needed them (see `entry`).
    class Group
    {
    public:
        // At most `limit` entries.
        explicit Group(const QStringList &spellings, qsizetype limit = entryLimit);
        // Whether `spelling` is one of the group's, looked up or not.
        bool holds(const QString &spelling) const;

    private:
        friend class ClozeCandidates;
        // The spellings one after another, and where each one ends: some
        // twenty short words a lemma, kept for thousands of lemmas.
        QString m_spellings;
        std::vector<qsizetype> m_ends;
        qsizetype m_limit;
        std::mutex m_mutex;
        std::size_t m_next = 0;
        // Each entry on its own, so that it stays where it is while later
        // ones are added.
        std::vector<std::unique_ptr<const Candidate>> m_found;
        // Each found entry's traits, once asked for.
        std::vector<std::optional<Traits>> m_traits;
    };
    // {synonyms, similar, derivatives, kindred}: kindred are the words whose
    // first sense is the first sense of one of the lemma's lines
    // (`sameSense`: "危险" gives "danger" for "risky"), then the synonyms and
    // the words of their stems, the lemma's own stem left out ("anxious":
    // "worried", "eager").
    struct Groups
    {
        Groups(const QStringList &synonyms, const QStringList &similar, const QStringList &derivatives,
               const QStringList &sameSense, const QStringList &kindred)
            : lists{Group(synonyms), Group(similar), Group(derivatives),
                    Group(sameSense + kindred, sameSense.size() + entryLimit)}
            , sameSense(sameSense)
        {
        }
        std::array<Group, 4> lists;
        QStringList sameSense;
    };
    // The synonyms whose stems give the kindred words.
    static constexpr qsizetype kindredSources = 8;
    // How many words with the first sense of one of the lemma's lines are
    // looked at, the commonest.
    static constexpr qsizetype sameSenseWords = 8;
    // `collocations`, where given, tells which common look-alikes stay out
    // of a gap's company (see `ClozeBuilder`).
    explicit ClozeCandidates(const RelatedWords &related, const Collocations *collocations = nullptr);
    ~ClozeCandidates();
    ClozeCandidates(const ClozeCandidates &) = delete;
    ClozeCandidates &operator=(const ClozeCandidates &) = delete;
    // The confusable words of `lemma`, their spellings read through a
    // builder's reader the first time.
    std::shared_ptr<Groups> groups(const QString &lemma, ClozeReader &reader);
    // Which words go together, if known.
    const Collocations *collocations() const { return m_collocations; }
    // The entry at `index` of a group as the word page lists it: the
    // headwords of its spellings that have a translation, one per headword,
    // at most the group's limit; null past the last one. Looked up
    // only as far as asked, and kept with the group while it lives.
    const Candidate *entry(Group &group, qsizetype index, ClozeReader &reader);
    // The first meanings of an entry of `group` ("v. 放弃；抛弃"), those of
    // the parts of speech in `prefer` (`ClozeGrammar::Parts`) first, or only
    // those with `only` where it has any; then those of the parts `known`
    // gives for the word, where it gives any: the parts WordNet knows it as
    // ("sudden" is "a. 突然的" before "n. 突然"). Read from its translation
    // the first time, when `known` is asked too. An option's meaning shows
    // one line of `prefer` and then its own first line of another part,
    // where it has one and `only` is not set.
    using KnownParts = std::function<unsigned(const WordRow &)>;
    QString meaning(Group &group, const Candidate &entry, unsigned prefer = 0, bool only = false,
                    const KnownParts &known = {});
    // The same of a lemma's row; its own first line shown as an option's
    // with `ownLine`.
    QString meaning(const std::shared_ptr<const WordRow> &lemma, unsigned prefer = 0, bool only = false,
                    const KnownParts &known = {}, bool ownLine = false);
    // The traits of the entry at `index` of `group` (one `entry` has given).
    Traits traits(Group &group, qsizetype index);
    // What the options are compared with, of a lemma's row: its parts of
    // speech, the characters and words of all its meanings, and the words
    // of its main senses, line by line.
    struct Meanings
    {
        unsigned parts = 0;
        QSet<QChar> characters;
        QSet<QString> words;
        QList<ClozeGrammar::LineSenses> mainSenses;
        // The first sense of each line alone, whole.
        QList<ClozeGrammar::LineSenses> firstSenses;
        // The first sense of the first line, whole (`Traits::firstSense`).
        QString firstSense;
    };
    std::shared_ptr<const Meanings> meanings(const std::shared_ptr<const WordRow> &lemma);
    // The headword a confusable spelling stands for, as the related-word
    // lists find it (the same case, else lower case, else the first); null
    // when there is none. Kept as well, since the same words come up in
    // many lemmas' lists.
    std::shared_ptr<const WordRow> headword(const QString &spelling, ClozeReader &reader);
    // The words that follow `word` in its example sentences (right after
    // it, or after a pronoun as its object), kept.
    QSet<QString> wordsAfter(const QString &word, ClozeReader &reader);
    // Whether the dictionary has phrases that begin with `word` ("security
    // guard"), kept.
    bool beginsPhrases(const QString &word, ClozeReader &reader);
    // `forms.find(word)`, `forms.lemmaOfSaved(word)` and `forms.formsOf(lemma)`,
    // kept; null where they find none.
    std::shared_ptr<const WordRow> row(const QString &word, WordForms &forms);
    std::shared_ptr<const WordRow> lemmaOf(const QString &word, WordForms &forms);
    QStringList formsOf(const QString &lemma, WordForms &forms);

    // A reader of `dictionary` for one builder at a time: one set aside by
    // an earlier builder, else a new one. Handed back when the builder goes.
    ClozeReaderHandle takeReader(const Dictionary &dictionary);
    void giveBack(ClozeReaderHandle reader);

    // Runs `work` once in the engine's run, on a thread of its own: the
    // words the rounds will meet, worked out before a round meets them.
    // `work` lowers its thread's priority once it holds no lock others
    // wait on for long, and ends soon after `stopping` is set, which this
    // object does, and waits for, when it goes.
    void prepareAhead(std::function<void(const std::atomic<bool> &stopping)> work);
    // Whether as many lemmas are kept as working ahead should keep: more
    // would soon push out what it kept.
    bool preparedEnough() const;

private:
    // The kept answer for `key`, else `compute()`'s (outside the lock),
    // kept; all kept answers go when there are `limit` of them.
    template<typename Value, typename Compute>
    Value keep(QHash<QString, Value> &kept, const QString &key, qsizetype limit, const Compute &compute)
    {
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = kept.constFind(key); it != kept.cend())
                return it.value();
        }
        Value found = compute();
        std::lock_guard lock(m_mutex);
        if (kept.size() >= limit)
            kept.clear();
        kept.insert(key, found);
        return found;
    }

    static constexpr qsizetype maxKept = 8192;
    static constexpr qsizetype maxRows = 16384;
    const RelatedWords &m_related;
    const Collocations *m_collocations;
    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Groups>> m_groups;
    QHash<QString, std::shared_ptr<const WordRow>> m_headwords;
    QHash<QString, std::shared_ptr<const WordRow>> m_rows;
    QHash<QString, std::shared_ptr<const WordRow>> m_lemmas;
    QHash<QString, QString> m_meanings;
    QHash<QString, QStringList> m_forms;
    QHash<QString, std::shared_ptr<const Meanings>> m_lemmaMeanings;
    QHash<QString, QSet<QString>> m_wordsAfter;
    QHash<QString, bool> m_beginsPhrases;
    std::vector<ClozeReaderHandle> m_readers;
    std::unique_ptr<QThread> m_preparing;
    std::atomic<bool> m_stopping = false;
};

// Four-choice fill-in-the-blank questions over saved sentences, each with
// one right answer. The answer is the word as the sentence has it, and
// every place the sentence uses it is a gap. The three wrong options are
// words a teacher would mark wrong there: look-alike spellings (形近词) of
// another meaning, put into the answer's form from the dictionary's forms,
// and words of the same stem but of a part of speech the gap cannot take
// (派生词), and words of the answer's meaning of a part of speech the gap
// cannot take (近义词: "worry" for "anxious"), the learner's own slip.
// Synonyms of the gap's part of speech are not offered: nothing in the data
// tells whether one fits the sentence too, and for the same reason nor are
// look-alikes where the gap takes an adjective or adverb, which admit most
// words of their kind, unless the question is short of options and the
// written language never puts the look-alike beside the words around the
// gap while it does put the answer beside each of them ("is ___
// beneficial": "mutually", not "manually"). Short of one such option, a
// form of the answer's own word that the words around the gap rule out
// stands in ("has ___": "forgot"; 词形), or else another form of a word of
// the stem ("constants" beside "constant" in an adverb's gap). Options are
// real, common words in forms of their own part of speech, never the
// answer or a form of it that might fit, never a word the sentence shows.
// The note on the answer names its form only when the words around it
// tell which form it is. A sentence that does not hold its word, uses it in two forms, or
// for which fewer than three fair options are known, gives no question: a
// round is shorter rather than padded with unfair options. One builder per
// request.
class ClozeBuilder
{
public:
    ClozeBuilder(const Dictionary &dictionary, ClozeCandidates &candidates);
    ~ClozeBuilder();
    ClozeBuilder(const ClozeBuilder &) = delete;
    ClozeBuilder &operator=(const ClozeBuilder &) = delete;

    struct Source
    {
        QString itemId;
        QString word;
        QString sentence;
        QString translation;
        QString source;
        QString matchedForm;
    };

    // {itemId, blankedSentence, fullSentence, translation, source,
    // answerDisplay, answerBaseWord, explanationSummary, mnemonicHint,
    // options: [{label, displayText, isCorrect, distractorKind, baseWord,
    // phonetic, analysis}]}, options A–D in an order drawn from `random`;
    // written as JSON text, the way J would write it.
    std::optional<QByteArray> question(const Source &source, std::mt19937 &random);

private:
    const Dictionary &m_dictionary;
    ClozeCandidates &m_candidates;
    // Its own connection, statements and patterns while the builder lives.
    ClozeReaderHandle m_reader;
};
