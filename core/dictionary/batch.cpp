/*
 * Walks the text line by line and builds one row for each heading or entry, looking entries up
 * through the caller's session.
 */
#include "core/dictionary/batch.h"

#include "core/dictionary/lookup.h"
#include "core/params.h"

#include <QStringView>

#include <sqlite3.h>

J::Array describeWordList(Lexicon::Session &session, const QString &content)
{
    J::Array rows;
    int lines = 0;
    for (const QStringView raw : QStringView(content).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty())
            continue;
        // Headings count towards the cap, blank lines do not; one line too many fails the whole
        // call, with no partial result.
        if (++lines > wordListLineCap)
            throw invalidParams(QStringLiteral("词表过长（最多 %1 行），请分批处理。").arg(wordListLineCap));
        if (line.startsWith(QLatin1Char('#'))) {
            // "## Unit 1" becomes "Unit 1"; a line of marks alone gives a heading with an empty
            // word.
            qsizetype marks = 0;
            while (marks < line.size() && line[marks] == QLatin1Char('#'))
                ++marks;
            rows.push_back(J(J::Object{
                {QStringLiteral("word"), line.mid(marks).trimmed()},
                {QStringLiteral("meaning"), QString()},
                {QStringLiteral("isChapter"), true},
            }));
            continue;
        }
        QString meaning;
        // A longer line is not looked up, but still gets its row, with an empty meaning.
        if (line.size() <= wordListWordCap) {
            if (const std::optional<HeadwordMatch> headword = findHeadword(session, line))
                meaning = meaningOf(session, headword->id);
        }
        rows.push_back(J(J::Object{
            {QStringLiteral("word"), line},
            {QStringLiteral("meaning"), meaning},
            {QStringLiteral("isChapter"), false},
        }));
    }
    return rows;
}
