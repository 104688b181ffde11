#pragma once

#include "base/j.h"
#include "core/text/wordforms.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

class Dictionary;
class RelatedWords;
class SqlQuery;
struct ClozeReader;

// The confusable words of a lemma (synonyms, look-alikes, derivatives),
// from the related-word lists, kept for the engine's run: a round asks for
// the same words again and again. So are the headwords, lemmas and forms
// the questions look up, and the dictionary readers the builders use.
class ClozeCandidates
{
public:
    // A confusable word as the questions use it: its spelling (trimmed) and
    // its first meanings ("v. 放弃；抛弃").
    struct Candidate
    {
        QString word;
        QString meaning;
    };
    // {synonyms, similar, derivatives} of a lemma, in the order `of` gives.
    using Groups = std::array<QList<Candidate>, 3>;

    explicit ClozeCandidates(const RelatedWords &related);
    ~ClozeCandidates();
    ClozeCandidates(const ClozeCandidates &) = delete;
    ClozeCandidates &operator=(const ClozeCandidates &) = delete;
    // The confusable words of `lemma`, read through a builder's reader the
    // first time.
    std::shared_ptr<const Groups> groups(const QString &lemma, ClozeReader &reader);
    // The headword of a candidate, as `forms` finds it; kept as well, since
    // the same candidates come up round after round.
    std::optional<WordRow> row(const QString &word, WordForms &forms);
    // `forms.lemmaOf(word)` and `forms.formsOf(lemma)`, kept.
    std::optional<WordRow> lemmaOf(const QString &word, WordForms &forms);
    QStringList formsOf(const QString &lemma, WordForms &forms);

    // A reader of `dictionary` for one builder at a time: one set aside by
    // an earlier builder, else a new one. Handed back when the builder goes.
    std::unique_ptr<ClozeReader> takeReader(const Dictionary &dictionary);
    void giveBack(std::unique_ptr<ClozeReader> reader);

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

    static constexpr qsizetype maxKept = 4096;
    static constexpr qsizetype maxRows = 16384;
    const RelatedWords &m_related;
    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<const Groups>> m_groups;
    QHash<QString, std::optional<WordRow>> m_rows;
    QHash<QString, std::optional<WordRow>> m_lemmas;
    QHash<QString, QStringList> m_forms;
    std::vector<std::unique_ptr<ClozeReader>> m_readers;
};

// Four-choice fill-in-the-blank questions over saved sentences. The answer
// is the word as the sentence has it; the three wrong options are words a
// learner confuses with it — a synonym (近义词), a look-alike spelling (形近
// 词), a derivative (派生词) — put into the answer's form where the
// dictionary knows that form, never the answer or one of its forms, never
// blank, all distinct. A sentence that does not hold its word, or for which
// fewer than three such words are known, gives no question: a round is
// shorter rather than padded with invented options. One builder per request.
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
    // phonetic, analysis}]}, options A–D in an order drawn from `random`.
    std::optional<J> question(const Source &source, std::mt19937 &random);

private:
    const Dictionary &m_dictionary;
    ClozeCandidates &m_candidates;
    // Its own connection, statements and patterns while the builder lives.
    std::unique_ptr<ClozeReader> m_reader;
};
