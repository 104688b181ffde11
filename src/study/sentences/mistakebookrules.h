#pragma once

#include "base/j.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// What the mistake book shows and sends, as plain functions over the
// engine's mistake items: which book an item belongs to, what the filters
// keep, the header's texts, the words a practice or a cloud add takes, and
// how a card grades a weight. The sheet and its list only draw these.
namespace MistakeBook {

// The book on show.
enum class BookTab { spelling, sentence };
// The narrowing of the book: everything, or the heavy mistakes.
enum class SubFilter { all, highWeight };
// The practice running in the sheet, if any.
enum class PracticeKind { spelling, sentence };

QString tabText(BookTab tab);
std::optional<BookTab> tabFromText(QStringView text);
QString subFilterText(SubFilter filter);
std::optional<SubFilter> subFilterFromText(QStringView text);

// The spelling book: an item whose lower-cased category is "spelling", or
// whose category is empty and whose last reason mentions 拼写. The sentence
// book likewise with "sentence" and 例句; an item can be in both or neither.
bool inBook(const J &item, BookTab tab);
J::Array bookItems(const J::Array &items, BookTab tab);

// A weight that is a number of at least 6 once truncated; a weight given as
// text is never heavy.
bool isHeavy(const J &item);
qsizetype heavyCount(const J::Array &book);

// The items of `book` that pass the sub-filter and the search text (trimmed;
// found, ignoring case, in the word, meaning, last wrong input or context
// sentence), in the book's order.
J::Array filteredItems(const J::Array &book, SubFilter filter, const QString &filterText);
bool isFiltered(SubFilter filter, const QString &filterText);

QString summaryText(qsizetype spellingCount, qsizetype sentenceCount);
QString headerTitle(std::optional<PracticeKind> practice);
QString practiceTitle(BookTab tab, qsizetype listed, bool buildingQuiz);
QString practiceTooltip(BookTab tab);
QString explanationText(BookTab tab);
QString footerText(BookTab tab);

// The words a practice starts with: every non-empty word of the listed
// items, in order, duplicates kept.
QStringList practiceWords(const J::Array &listed);
// The words a cloud add sends: the non-empty words, the first spelling of
// each word kept, later ones that differ only in case dropped.
QStringList cloudWords(const J::Array &listed);
QString cloudAddNotice(qint64 added, const QString &bookTitle);

// The words a new round of a mistake quiz is built from: the answer words of
// the questions the practice started with whose item ids are among `ids`
// (ignoring case); when there are none, the practice's own word filter.
std::optional<QStringList> rebuildWords(const J::Array &startQuestions, const QStringList &ids,
                                        const std::optional<QStringList> &filterWords);

// The card's texts and colours.
QString tierText(qint64 weight);
struct WeightColours
{
    QColor bg;
    QColor border;
    QColor fg;
};
WeightColours weightPalette(qint64 weight);
QString countsText(qint64 wrongCount, qint64 rightCount);
// Senses separated by line breaks or a written backslash-n, on one line
// joined by "；".
QString oneLineMeaning(const QString &meaning);
QString lastWrongText(BookTab tab, const QString &lastWrongInput);
QString removeTooltip(BookTab tab);

} // namespace MistakeBook
