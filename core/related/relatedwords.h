#pragma once

#include "base/j.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class Dictionary;
class HeadwordReader;
class SqlQuery;
class WordForms;
struct sqlite3;

// The words a word page lists beside its entry: synonyms (the resemble
// groups, then WordNet's synsets), look-alike spellings among common words,
// derivatives (the lemma and its forms, affixed words, words of a shared
// root) and phrases that begin with the word. Shared by all requests; the
// common-word list it compares spellings against is read once, on first use.
class RelatedWords
{
public:
    // At most this many entries per group.
    static constexpr int groupLimit = 12;

    explicit RelatedWords(const Dictionary &dictionary);

    // {synonyms, similar, derivatives, phrases}, each [{word, senses}];
    // every group empty for a word that is not an English word. The last
    // words asked about are kept: the contrast sheet asks again for the
    // word whose page has just listed them.
    J related(const QString &word) const;

    // The statements the lists are read with, prepared once on a connection
    // (the dictionary's shared one, or a reader of the caller's own), for
    // one thread at a time. Goes before its connection.
    class Reader
    {
    public:
        explicit Reader(sqlite3 *db);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

    private:
        friend class RelatedWords;
        sqlite3 *m_db;
        std::unique_ptr<WordForms> m_forms;
        std::unique_ptr<SqlQuery> m_resemble;
        std::unique_ptr<SqlQuery> m_wordnet;
        std::unique_ptr<SqlQuery> m_roots;
        std::unique_ptr<HeadwordReader> m_headwords;
    };
    // The spellings the three lists are chosen from, best first, before
    // they are checked against the headwords: `related` keeps, in order,
    // those that are headwords with a translation, one per headword, at
    // most `groupLimit` a list. Read through `reader` and not kept: for
    // callers that look up only as many as they use.
    struct Confusables
    {
        QStringList synonyms;
        QStringList similar;
        QStringList derivatives;
    };
    Confusables confusables(const QString &word, Reader &reader) const;

    // The look-alike spellings of `word` (lower case), best first, without
    // its own forms in `exclude`: one letter apart for words of up to four
    // letters, two for longer ones; with `reach` 3, also three apart for
    // words of seven letters or more that keep their first two or last
    // three letters ("familiar", "similar"). Public for the benchmark and
    // tests.
    QStringList lookAlikes(const QString &word, const QStringList &exclude, int reach = 2) const;

    // The common words that share `lemma`'s stem (lower case): those made
    // from it by a suffix, those it is made from, and theirs, spelt by the
    // rules English suffixes follow ("decide": decision, decisive,
    // decisively; "happiness": happy, happily), most common first, without
    // the lemma. Spellings only: a caller that needs the meaning to agree
    // checks the translations.
    QStringList stemFamily(const QString &lemma) const;

private:
    struct CommonWord
    {
        QString word;
        qint64 rank = 0;
    };
    static constexpr qsizetype recentLimit = 64;

    // The groups of a normalised word, read through `reader`, with
    // "phrases".
    J compute(const QString &word, Reader &reader) const;
    // The candidates of a normalised word's groups; `keys` gets the word
    // and its lemma.
    Confusables candidates(const QString &word, Reader &reader, QStringList &keys) const;
    void loadCommonWords() const;

    const Dictionary &m_dictionary;
    mutable std::once_flag m_loaded;
    mutable QList<CommonWord> m_commonWords;
    // Each common word's place in `m_commonWords` and text, shortest words
    // first: the look-alike scan reads only the lengths within reach,
    // filters on the letters (`m_shapeCounts`), and measures distances on
    // text laid out in the order it reads it.
    struct Shape
    {
        qsizetype index = 0;
        // Where the word starts in `m_shapeText`; it ends where the next
        // one starts.
        qsizetype text = 0;
    };
    mutable std::vector<Shape> m_shapes;
    // The letters each shape's word holds, counted up to two: a cheap bound
    // on the edit distance, read in sequence.
    mutable std::vector<quint64> m_shapeCounts;
    // The words one after another in the shapes' order, read in sequence.
    mutable QString m_shapeText;
    // Where the words of each length start in `m_shapes`, and one past the
    // longest.
    mutable std::vector<std::size_t> m_lengthStart;
    mutable QHash<QString, qint64> m_commonRank;
    // One bit a hash of a common word's spelling (see `spellingHash`): most
    // spellings that are no common word are turned away without a lookup.
    static constexpr int commonFilterBits = 19;
    mutable std::vector<quint64> m_commonFilter;
    mutable QStringList m_prefixes;
    mutable QStringList m_suffixes;
    mutable std::mutex m_recentLock;
    mutable QHash<QString, J> m_recent;
    mutable QStringList m_recentOrder;
};
