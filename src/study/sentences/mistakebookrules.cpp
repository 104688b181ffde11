/*
 * Sorts mistake items into two books, narrows them and words and colours the result, without
 * holding any state: results depend on the arguments and, for the search, on the default locale.
 * In the sheet, data runs from bookItems to filteredItems and then to practiceWords or cloudWords,
 * so the word lists follow the book's order. rebuildWords comes later, working from quiz questions
 * and falling back on the filter the practice started with.
 */
#include "study/sentences/mistakebookrules.h"

#include "model/sentencerecords.h"

#include <QLocale>
#include <QSet>

namespace MistakeBook {

namespace {

QColor rgb(double red, double green, double blue, double alpha = 1)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// The query must already be lower-cased, as filteredItems does once before its loop. Only the text
// is folded here, so a query such as "Run" would never be found.
bool containsFolded(const QString &text, const QString &foldedQuery)
{
    return QLocale().toLower(text).contains(foldedQuery);
}

} // namespace

QString tabText(BookTab tab)
{
    return tab == BookTab::sentence ? QStringLiteral("sentence") : QStringLiteral("spelling");
}

std::optional<BookTab> tabFromText(QStringView text)
{
    if (text == u"spelling")
        return BookTab::spelling;
    if (text == u"sentence")
        return BookTab::sentence;
    return std::nullopt;
}

QString subFilterText(SubFilter filter)
{
    return filter == SubFilter::highWeight ? QStringLiteral("highWeight") : QStringLiteral("all");
}

std::optional<SubFilter> subFilterFromText(QStringView text)
{
    if (text == u"all")
        return SubFilter::all;
    if (text == u"highWeight")
        return SubFilter::highWeight;
    return std::nullopt;
}

bool inBook(const J &item, BookTab tab)
{
    return tab == BookTab::sentence ? isSentenceMistake(item) : isSpellingMistake(item);
}

J::Array bookItems(const J::Array &items, BookTab tab)
{
    J::Array book;
    for (const J &item : items) {
        if (inBook(item, tab))
            book.append(item);
    }
    return book;
}

bool isHeavy(const J &item)
{
    // The type test comes first, so that a weight given as text is never graded. A weight of 5.9
    // truncates to 5 and is not heavy, while 6.2 counts as 6 and is.
    const J &weight = item["weight"];
    return weight.isNumber() && mistakeTier(weight.intValue()) == MistakeTier::heavy;
}

qsizetype heavyCount(const J::Array &book)
{
    return std::count_if(book.cbegin(), book.cend(), isHeavy);
}

J::Array filteredItems(const J::Array &book, SubFilter filter, const QString &filterText)
{
    // Folded once for the whole loop. A search of blanks trims to an empty query, for which the
    // text test is skipped, so everything the sub-filter lets through is kept.
    const QString query = QLocale().toLower(filterText.trimmed());
    J::Array listed;
    for (const J &item : book) {
        if (filter == SubFilter::highWeight && !isHeavy(item))
            continue;
        if (!query.isEmpty() && !containsFolded(item["word"].text(), query)
            && !containsFolded(item["meaning"].text(), query) && !containsFolded(item["lastWrongInput"].text(), query)
            && !containsFolded(item["contextSentence"].text(), query))
            continue;
        listed.append(item);
    }
    return listed;
}

// Must agree with filteredItems on what counts as a filter, blank searches included: the sheet
// uses the answer to choose between sending the listed words and sending no word filter.
bool isFiltered(SubFilter filter, const QString &filterText)
{
    return filter == SubFilter::highWeight || !filterText.trimmed().isEmpty();
}

QString summaryText(qsizetype spellingCount, qsizetype sentenceCount)
{
    if (spellingCount == 0 && sentenceCount == 0)
        return QStringLiteral("仅收录拼写默写与例句选择题的错题，多次答对后自动移出");
    return QStringLiteral("拼写错题 %1 词 · 例句错题 %2 题").arg(spellingCount).arg(sentenceCount);
}

QString headerTitle(std::optional<PracticeKind> practice)
{
    if (!practice)
        return QStringLiteral("错题本");
    return *practice == PracticeKind::sentence ? QStringLiteral("例句错题 · 四选一抽测")
                                               : QStringLiteral("拼写错题 · 默写抽测");
}

// The building flag changes only the sentence book's title; the spelling book keeps its count
// whatever the flag says.
QString practiceTitle(BookTab tab, qsizetype listed, bool buildingQuiz)
{
    if (tab == BookTab::spelling)
        return listed == 0 ? QStringLiteral("拼写抽测") : QStringLiteral("拼写抽测 (%1)").arg(listed);
    if (buildingQuiz)
        return QStringLiteral("正在出题…");
    return listed == 0 ? QStringLiteral("例句选择题抽测") : QStringLiteral("例句选择题抽测 (%1)").arg(listed);
}

QString practiceTooltip(BookTab tab)
{
    return tab == BookTab::sentence ? QStringLiteral("以四选一语境选择题形式抽测这些例句错题，答对自动巩固并逐步移出")
                                    : QStringLiteral("直接进入拼写默写模式随机抽测这些拼写错题，常错词优先出现");
}

QString explanationText(BookTab tab)
{
    return tab == BookTab::sentence
               ? QStringLiteral("例句四选一自测中答错的题目会自动收录到这里；点击「例句选择题抽测」继续刷选择题，多次答对后自动移出。")
               : QStringLiteral("拼写默写中拼错的单词会自动收录到这里；点击「拼写抽测」集中默写，常错词优先出现，多次拼对后自动移出。");
}

QString footerText(BookTab tab)
{
    return tab == BookTab::sentence
               ? QStringLiteral("点击单词可跳转查词；点击「例句选择题抽测」继续用四选一选择题巩固例句错题。")
               : QStringLiteral("点击单词可跳转查词；点击「拼写抽测」集中默写巩固拼写错题，熟练掌握后自动移出。");
}

QStringList practiceWords(const J::Array &listed)
{
    QStringList words;
    for (const J &item : listed) {
        if (const QString word = item["word"].text(); !word.isEmpty())
            words.append(word);
    }
    return words;
}

QStringList cloudWords(const J::Array &listed)
{
    QStringList words;
    QSet<QString> seen;
    for (const J &item : listed) {
        const QString word = item["word"].text();
        // The key serves only for comparing; the word goes out as written. "Apple", "apple",
        // "Pear" give "Apple", "Pear".
        const QString key = word.toLower();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        words.append(word);
    }
    return words;
}

QString cloudAddNotice(qint64 added, const QString &bookTitle)
{
    if (added < 1)
        return QStringLiteral("当前筛选的错词都已在云词本「") + bookTitle + QStringLiteral("」中。");
    // The title is appended after arg has run, so a title that contains %1 is shown as it is
    // instead of being filled in.
    return QStringLiteral("已将 %1 个错词加入云词本「").arg(added) + bookTitle + QStringLiteral("」。");
}

std::optional<QStringList> rebuildWords(const J::Array &startQuestions, const QStringList &ids,
                                        const std::optional<QStringList> &filterWords)
{
    // Ids are lower-cased on both sides. The result follows the order of startQuestions, not of
    // ids, and a word that answers two wanted questions is listed twice.
    QSet<QString> wanted;
    for (const QString &id : ids)
        wanted.insert(id.toLower());
    QStringList words;
    for (const J &question : startQuestions) {
        if (!wanted.contains(question["itemId"].text().toLower()))
            continue;
        if (const QString word = question["answerBaseWord"].text(); !word.isEmpty())
            words.append(word);
    }
    // Also reached when the matching questions have no answer word. If the practice had no filter
    // either, the result is nullopt, not an empty list.
    if (words.isEmpty())
        return filterWords;
    return words;
}

QString tierText(qint64 weight)
{
    return mistakeTierLabel(mistakeTier(weight));
}

WeightColours weightPalette(qint64 weight)
{
    switch (mistakeTier(weight)) {
    case MistakeTier::heavy:
        return {rgb(0.9, 0.22, 0.32, 0.14), rgb(0.9, 0.22, 0.32, 0.45), rgb(0.76, 0.14, 0.24)};
    case MistakeTier::consolidating:
        return {rgb(0.96, 0.62, 0.04, 0.15), rgb(0.96, 0.62, 0.04, 0.44), rgb(0.7, 0.38, 0.03)};
    case MistakeTier::nearlyMastered:
        // Leaves the switch for the return below, which also covers a value without a case of its
        // own.
        break;
    }
    return {rgb(0.08, 0.72, 0.48, 0.14), rgb(0.08, 0.72, 0.48, 0.42), rgb(0.05, 0.56, 0.36)};
}

QString countsText(qint64 wrongCount, qint64 rightCount)
{
    if (rightCount > 0)
        return QStringLiteral("错 %1 · 对 %2").arg(wrongCount).arg(rightCount);
    return QStringLiteral("错 %1 次").arg(wrongCount);
}

QString oneLineMeaning(const QString &meaning)
{
    QString text = meaning;
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // A Windows line end is one break, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The pairs are already merged, so only lone carriage returns are left here. Empty lines are
    // not collapsed: two breaks in a row give two "；".
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("；"));
    return text;
}

QString lastWrongText(BookTab tab, const QString &lastWrongInput)
{
    return (tab == BookTab::sentence ? QStringLiteral("上次误选：") : QStringLiteral("上次误拼：")) + lastWrongInput;
}

QString removeTooltip(BookTab tab)
{
    return tab == BookTab::sentence ? QStringLiteral("从例句错题中移出") : QStringLiteral("从拼写错题中移出");
}

} // namespace MistakeBook
