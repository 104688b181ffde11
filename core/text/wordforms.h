#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Dictionary;
struct sqlite3;
struct sqlite3_stmt;

// One headword of the dictionary as the text methods need it.
struct WordRow
{
    QString word;
    QString phonetic;
    QString translation;
    QString tag;
    QString exchange;
    qint64 bnc = 0;
    qint64 frq = 0;
};

// Headwords and their inflections, read from the dictionary: finds a word,
// leads an inflected form back to its lemma (ECDICT's "0:" exchange entry,
// else the regular English endings checked against the headwords) and lists
// a lemma's forms. One object per request; its statements are prepared once
// and reused, so a text's hundreds of words cost a point read each.
class WordForms
{
public:
    // Without a ready dictionary every query finds nothing.
    explicit WordForms(const Dictionary &dictionary);
    // Over a connection of the caller's own to the dictionary (null: finds
    // nothing); the connection must outlive this object.
    explicit WordForms(sqlite3 *db);
    ~WordForms();

    WordForms(const WordForms &) = delete;
    WordForms &operator=(const WordForms &) = delete;

    // The headword equal to `word` ignoring case, preferring the exact case.
    std::optional<WordRow> find(const QString &word);
    // The dictionary's lemma of a word as written in a text, or nullopt when
    // neither the word nor a regular base form of it is a headword.
    std::optional<WordRow> lemmaOf(const QString &token);
    // The lemma of a word a learner saved: as `lemmaOf`, save that a
    // headword with inflections of its own is a word of its own, though the
    // dictionary names it a form of another ("ingest" is no form of "ing";
    // "uprising", "uprisings"), unless its translation names it a form of
    // that word as well ("felt": "feel的过去式"; "wound", "fell").
    std::optional<WordRow> lemmaOfSaved(const QString &word);
    // The word followed by its inflected forms, without repeats.
    QStringList formsOf(const QString &word);

    // Whether a headword the dictionary names a form of another inflects as
    // a word of its own: a verb with a past of its own ("wound",
    // "wounded"), a noun with a plural ("thought", "thoughts").
    static bool inflectsOfItsOwn(const WordRow &row);
    // The lemma named in an ECDICT exchange text ("0:go/1:p" gives "go").
    static QString exchangeLemma(const QString &exchange);
    // The first value an exchange text gives for `code` ("p:went/d:gone"
    // and "p" give "went"), without reading the rest; empty when none.
    static QString exchangeValue(const QString &exchange, QStringView code);
    // The inflected forms in an exchange text (codes p d i 3 s r t).
    static QStringList exchangeForms(const QString &exchange);

private:
    sqlite3_stmt *m_find = nullptr;
};
