/*
 * Checks words for lookup, splits stored translations into senses and reads headword rows from the
 * words table. find is a narrower view of row, and both rebind the reader's single prepared
 * statement, so one reader must not serve two threads at once. The connection behind that
 * statement has to outlive the reader.
 */
#include "core/related/headwords.h"

#include "core/dictionary/dictionary.h"
#include "core/related/sqlquery.h"

#include <QRegularExpression>

namespace {

// Long meanings are cut so a related-word row stays a row.
constexpr qsizetype maxMeaningLength = 80;

} // namespace

namespace Headwords {

std::optional<QString> normalise(const QString &text)
{
    const QString word = text.trimmed().toLower();
    // One first letter, up to 62 inner characters and a closing letter or dot add up to the limit
    // of 64. "rock 'n' roll" passes, while "-ed" and "well-" fail.
    static const QRegularExpression shape(QStringLiteral("^[a-z](?:[a-z.' -]{0,62}[a-z.])?$"));
    if (!shape.match(word).hasMatch() || word.contains(QLatin1String("  ")))
        return std::nullopt;
    return word;
}

J senses(const QString &translation, int limit)
{
    // The group repeats to take joined markers whole: "vt. & vi. 打开" gives "vt. & vi." and "打开".
    static const QRegularExpression partOfSpeech(QStringLiteral("^((?:[a-z]+\\.\\s*(?:[&,/]\\s*)?)+)\\s*(.*)$"));
    static const QRegularExpression tagged(QStringLiteral("^\\[([^\\]]*)\\]\\s*(.*)$"));
    J::Array plain;
    J::Array web;
    // The separator is two characters, a backslash and the letter n, not a real line feed.
    for (const QString &rawLine : translation.split(QStringLiteral("\\n"))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        // Stays empty for a line without a leading marker, which still counts as a plain sense.
        QString pos;
        QString meaning = line;
        bool isWeb = false;
        if (const QRegularExpressionMatch match = partOfSpeech.match(line); match.hasMatch()) {
            pos = match.captured(1).trimmed();
            meaning = match.captured(2).trimmed();
        } else if (const QRegularExpressionMatch match = tagged.match(line); match.hasMatch()) {
            pos = match.captured(1).trimmed();
            meaning = match.captured(2).trimmed();
            // Any bracketed tag lands here, not just "[网络]".
            isWeb = true;
        }
        if (meaning.isEmpty())
            continue;
        // 79 kept units and the ellipsis make exactly 80.
        if (meaning.size() > maxMeaningLength)
            meaning = meaning.left(maxMeaningLength - 1) + QStringLiteral("…");
        J sense(J::Object{{QStringLiteral("partOfSpeech"), pos}, {QStringLiteral("meaning"), meaning}});
        (isWeb ? web : plain).append(std::move(sense));
    }
    J::Array &chosen = plain.isEmpty() ? web : plain;
    // Cut only after the choice, because a plain sense may follow several web ones in the
    // translation.
    while (chosen.size() > limit)
        chosen.removeLast();
    return J(std::move(chosen));
}

} // namespace Headwords

HeadwordReader::HeadwordReader(const Dictionary &dictionary)
    : HeadwordReader(dictionary.handle())
{
}

// A true comparison sorts first under DESC. With both "Polish" and "polish" stored, "Polish" finds
// itself, and "POLISH", which has no exact match, gets "polish"; the id settles what is left.
HeadwordReader::HeadwordReader(sqlite3 *db)
    : m_query(std::make_unique<SqlQuery>(db, "SELECT word, phonetic, translation, tag, exchange, bnc, frq FROM words"
                                             " WHERE word = ?1 COLLATE NOCASE"
                                             " ORDER BY word = ?1 DESC, word = lower(?1) DESC, id LIMIT 1"))
{
}

HeadwordReader::~HeadwordReader() = default;

std::optional<Headwords::Headword> HeadwordReader::find(const QString &word)
{
    std::optional<WordRow> found = row(word);
    if (!found)
        return std::nullopt;
    return Headwords::Headword{std::move(found->word), std::move(found->translation)};
}

std::optional<WordRow> HeadwordReader::row(const QString &word)
{
    m_query->reset().bind(1, word);
    if (!m_query->next())
        return std::nullopt;
    // The indexes follow the order of the SELECT list and the values fill WordRow by position, so
    // a change to either order must be matched here.
    return WordRow{m_query->text(0), m_query->text(1), m_query->text(2), m_query->text(3),
                   m_query->text(4), m_query->integer(5), m_query->integer(6)};
}
