#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Cutting English and Chinese text into sentences, and finding the sentence
// of a paragraph that holds a word.
namespace Sentences {

// A sentence's place in its text: [start, end), without the white space around it.
struct Span
{
    qsizetype start = 0;
    qsizetype end = 0;

    qsizetype length() const { return end - start; }
    friend bool operator==(const Span &a, const Span &b) { return a.start == b.start && a.end == b.end; }
};

// The sentences of `text` in order. A sentence ends at a line break, at
// 。！？ or at . ! ? (with any closing quotes or brackets) before white
// space; a full stop after a known abbreviation or an initial, or before a
// lower-case word, ends nothing.
QList<Span> split(const QString &text);
QStringList splitText(const QString &text);

// What "contextSentences.extract" answers.
struct Context
{
    // The sentence holding the first of `forms` found, or empty.
    QString sentence;
    // Its translation when the two texts line up, else empty.
    QString translation;
    // The form as it stands in the sentence.
    QString matchedForm;
};

// The first sentence of `paragraph` that holds one of `forms` as a whole
// word or phrase (ignoring case), trying the forms in order. The matching
// sentence of `translation` is found by lines first, then by sentences
// within the line; when the counts differ it is the whole translation only
// if the paragraph (or its line) is a single sentence, else empty: a guess
// would put the wrong Chinese beside the sentence.
Context findContext(const QString &paragraph, const QString &translation, const QStringList &forms);

} // namespace Sentences
