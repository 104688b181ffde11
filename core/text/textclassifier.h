#pragma once

#include <QString>

#include <functional>

// What "text.classify" makes of text from outside the main window (the
// clipboard, a screen capture): a word or phrase to look up, Chinese to look
// up in reverse, or a paragraph to translate.
struct TextClassification
{
    // "Word", "Chinese", "Paragraph", or "None" when nothing in the text can
    // be looked up or translated (the application then says so).
    QString kind;
    // The text cleaned: a word without the punctuation around it, a
    // paragraph without control characters and stray white space.
    QString text;
    // "en|zh-CN" or "zh-CN|en": the way a paragraph is to be translated.
    QString direction;
};

namespace TextClassifier {

// The most text a classification takes; the clipboard may hold far more.
inline constexpr qsizetype maxTextLength = 20000;
// Longest word or phrase routed to the lookup (the lookup's own limit is 100).
inline constexpr qsizetype maxWordLength = 60;
// Longest Chinese text looked up in reverse rather than translated.
inline constexpr qsizetype maxChineseLookupLength = 12;

// `isHeadword` says whether a phrase of several words is in the dictionary;
// a single word is always looked up (the lookup suggests spellings).
TextClassification classify(const QString &text, const std::function<bool(const QString &)> &isHeadword);

// Control and format characters removed, line ends made "\n", runs of
// spaces collapsed, blank lines reduced to one, the whole trimmed.
QString cleanParagraph(const QString &text);

} // namespace TextClassifier
