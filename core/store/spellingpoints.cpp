/*
 * Keeps one spelling_points row per word and turns the last wrong spelling in it into a two-choice
 * question. A mistake creates the row, or makes it active again with its streak at zero; right
 * answers lengthen the streak until the row goes inactive. For a drill the stored spelling is read
 * and handed to drillFor, which works on its arguments alone and compares the two spellings from
 * both ends. The methods share no state but the database.
 */
#include "core/store/spellingpoints.h"

#include "core/store/sentencestore.h"
#include "core/store/studydatabase.h"

namespace {

// "Their " and "their" give the same key and so count on one row.
QString keyOf(const QString &word)
{
    return word.trimmed().toLower();
}

} // namespace

SpellingPoints::SpellingPoints(StudyDatabase &database)
    : m_database(database)
{
}

J SpellingPoints::recordMistake(const QString &word, const QString &typed)
{
    StudyDatabase::Session session(m_database);
    // In the conflict branch a bare column is the stored value and excluded.x the new one: a
    // stored count of 2 becomes 3, and an empty `typed` keeps the earlier wrong spelling.
    // created_at is not set there, so it keeps the time of the first mistake.
    StudyStatement &upsert = session.statement(
        "INSERT INTO spelling_points (word_key, word, mistake_count, last_wrong_input, created_at, updated_at)"
        " VALUES (?1, ?2, 1, ?3, ?4, ?4)"
        " ON CONFLICT (word_key) DO UPDATE SET word = excluded.word, mistake_count = mistake_count + 1,"
        " success_streak = 0, active = 1,"
        " last_wrong_input = CASE WHEN excluded.last_wrong_input = '' THEN last_wrong_input ELSE excluded.last_wrong_input END,"
        " updated_at = excluded.updated_at RETURNING mistake_count, last_wrong_input");
    upsert.bind(1, keyOf(word)).bind(2, word.trimmed()).bind(3, typed.trimmed()).bind(4, studyClockNow());
    qint64 count = 0;
    QString last;
    if (upsert.next()) {
        count = upsert.integer(0);
        last = upsert.text(1);
    }
    upsert.run();
    return J(J::Object{{QStringLiteral("word"), word.trimmed()}, {QStringLiteral("mistakeCount"), count},
                       {QStringLiteral("lastWrongInput"), last}});
}

J SpellingPoints::recordSuccess(const QString &word)
{
    StudyDatabase::Session session(m_database);
    // Both expressions see the row as it was before the update, hence the + 1 in the CASE too: a
    // stored streak of 2 makes 3 and sets active to 0.
    StudyStatement &update = session.statement(
        "UPDATE spelling_points SET success_streak = success_streak + 1,"
        " active = CASE WHEN success_streak + 1 >= ?2 THEN 0 ELSE active END, updated_at = ?3"
        " WHERE word_key = ?1 RETURNING active");
    update.bind(1, keyOf(word)).bind(2, successesToSettle).bind(3, studyClockNow());
    // A word without a row updates nothing, so next() is false and the word reads as not active; a
    // right answer adds no row.
    const bool active = update.next() && update.integer(0) != 0;
    update.run();
    return J(J::Object{{QStringLiteral("word"), word.trimmed()}, {QStringLiteral("active"), active}});
}

J::Array SpellingPoints::active()
{
    StudyDatabase::Session session(m_database);
    // recordSuccess sets updated_at too, so a word just spelt right but not yet settled also moves
    // to the front.
    StudyStatement &query = session.statement(
        "SELECT word, mistake_count, last_wrong_input, updated_at FROM spelling_points WHERE active = 1"
        " ORDER BY updated_at DESC");
    J::Array points;
    while (query.next())
        points.append(J(J::Object{{QStringLiteral("word"), query.text(0)}, {QStringLiteral("mistakeCount"), query.integer(1)},
                                  {QStringLiteral("lastWrongInput"), query.text(2)},
                                  {QStringLiteral("updatedAt"), query.real(3)}}));
    return points;
}

J SpellingPoints::drill(const QString &word)
{
    QString wrong;
    qint64 count = 0;
    {
        StudyDatabase::Session session(m_database);
        // The query does not look at `active`, so a settled word can still be drilled. Without a
        // row `wrong` stays empty, which drillFor answers with an empty correctOption.
        StudyStatement &query
            = session.statement("SELECT last_wrong_input, mistake_count FROM spelling_points WHERE word_key = ?1");
        query.bind(1, keyOf(word));
        if (query.next()) {
            wrong = query.text(0);
            count = query.integer(1);
        }
    }
    return drillFor(word.trimmed(), wrong, count);
}

qint64 SpellingPoints::clear()
{
    return m_database.clear(QStringLiteral("spelling"));
}

J SpellingPoints::drillFor(const QString &word, const QString &wrong, qint64 mistakeCount)
{
    const QString right = word.toLower();
    const QString typed = wrong.trimmed().toLower();
    if (typed.isEmpty() || typed == right || right.isEmpty())
        return J(J::Object{{QStringLiteral("correctOption"), QString()}, {QStringLiteral("mistakeCount"), mistakeCount},
                           {QStringLiteral("lastWrongInput"), wrong}});
    // The tricky spot: what lies between the common beginning and the
    // common ending of the two spellings.
    qsizetype prefix = 0;
    // For "receive" typed as "recieve" the prefix is "rec" (3) and the suffix "ve" (2), which
    // leaves "ei" against "ie" and the mask "rec__ve".
    while (prefix < right.size() && prefix < typed.size() && right[prefix] == typed[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach back into the prefix. "letter" typed as "leter" has the prefix
    // "let"; without the bounds its last "t" would count again in the suffix and the typed part
    // would get a length of -1.
    while (suffix < right.size() - prefix && suffix < typed.size() - prefix
           && right[right.size() - 1 - suffix] == typed[typed.size() - 1 - suffix])
        ++suffix;
    const QString rightPart = word.mid(prefix, word.size() - prefix - suffix);
    const QString typedPart = wrong.trimmed().mid(prefix, typed.size() - prefix - suffix);
    // With a letter too many nothing is missing from the word, yet the mask needs a gap to ask
    // about: "until" typed as "untill" gives "until_".
    const QString mask = word.left(prefix) + QString(std::max<qsizetype>(rightPart.size(), 1), QLatin1Char('_'))
        + word.right(suffix);
    const int position = int(prefix) + 1;
    QString explanation;
    if (typedPart.isEmpty())
        explanation = QStringLiteral("第 %1 位起还有「%2」，上次漏写了").arg(position).arg(rightPart);
    else if (rightPart.isEmpty())
        explanation = QStringLiteral("第 %1 位多写了「%2」").arg(position).arg(typedPart);
    else
        explanation = QStringLiteral("第 %1 位起应是「%2」，上次写成了「%3」").arg(position).arg(rightPart, typedPart);
    return J(J::Object{
        {QStringLiteral("correctOption"), word},
        {QStringLiteral("wrongOption"), wrong.trimmed()},
        {QStringLiteral("explanation"), explanation},
        {QStringLiteral("lastWrongInput"), wrong.trimmed()},
        {QStringLiteral("contextMask"), mask},
        {QStringLiteral("question"), QStringLiteral("「%1」的空缺处该怎么拼？").arg(mask)},
        {QStringLiteral("mistakeCount"), mistakeCount},
    });
}
