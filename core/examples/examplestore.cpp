/*
 * Reads one page of a word's example sentences, with the total for the chosen paper. page()
 * normalises the word and paper, counts the matching links, switches to the lemma if the word has
 * no links at all, then reads the rows with the same key and filter it counted with. Unusable
 * input or a dictionary that is not ready leaves the page empty with total 0.
 */
#include "core/examples/examplestore.h"

#include "core/dictionary/dictionary.h"
#include "core/related/headwords.h"
#include "core/related/sqlquery.h"
#include "core/text/wordforms.h"

namespace {

const QString allPapers = QStringLiteral("ALL");

J lines(const QString &text)
{
    return J::strings(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

qint64 countFor(sqlite3 *db, const QString &word, const QString &paper)
{
    // With 'ALL' bound to ?2 the first half of the OR holds for each row, so the paper filter
    // drops out.
    SqlQuery count(db, "SELECT count(*) FROM example_links WHERE word = ?1 AND (?2 = 'ALL' OR paper = ?2)");
    count.bind(1, word).bind(2, paper);
    return count.next() ? count.integer(0) : 0;
}

} // namespace

ExampleStore::ExampleStore(const Dictionary &dictionary)
    : m_dictionary(dictionary)
{
}

J ExampleStore::page(const QString &text, const QString &paperType, qint64 offset) const
{
    J::Array items;
    qint64 total = 0;
    const std::optional<QString> word = Headwords::normalise(text);
    // Upper-cased so that "all" matches the 'ALL' the queries compare with.
    const QString paper = paperType.trimmed().toUpper();
    if (word && !paper.isEmpty() && m_dictionary.isReady()) {
        sqlite3 *db = m_dictionary.handle();
        // Sentences are filed under lemmas; "ran" reads those of "run".
        QString key = *word;
        total = countFor(db, key, paper);
        // The lemma is tried only when the word has no sentences on any paper. A word filed under
        // other papers alone keeps its own key and reports 0 for this one.
        if (total == 0 && countFor(db, key, allPapers) == 0) {
            WordForms forms(m_dictionary);
            if (const std::optional<WordRow> lemma = forms.lemmaOf(key); lemma && lemma->word.toLower() != key) {
                key = lemma->word.toLower();
                total = countFor(db, key, paper);
            }
        }
        // With a total of 12, offset 10 reads the last 2 rows; offset 20 skips the query and still
        // reports 12.
        if (offset < total) {
            // `sentence_id` gives rows of equal rank a defined order, which the page boundaries
            // rely on.
            SqlQuery rows(db, "SELECT s.english, s.translation, s.context_english, s.context_translation, s.source,"
                              " l.matched, s.translation_terms"
                              " FROM example_links AS l JOIN example_sentences AS s ON s.id = l.sentence_id"
                              " WHERE l.word = ?1 AND (?2 = 'ALL' OR l.paper = ?2)"
                              " ORDER BY l.rank, l.sentence_id LIMIT ?3 OFFSET ?4");
            rows.bind(1, key).bind(2, paper).bind(3, qint64(pageSize)).bind(4, offset);
            while (rows.next()) {
                items.append(J(J::Object{
                    {QStringLiteral("english"), rows.text(0)},
                    {QStringLiteral("translation"), rows.text(1)},
                    {QStringLiteral("contextEnglish"), rows.text(2)},
                    {QStringLiteral("contextTranslation"), rows.text(3)},
                    {QStringLiteral("source"), rows.text(4)},
                    {QStringLiteral("matchedWords"), lines(rows.text(5))},
                    {QStringLiteral("translationTerms"), lines(rows.text(6))},
                }));
            }
        }
    }
    // Taken before `items` is moved into the reply.
    const qint64 received = items.size();
    return J(J::Object{
        {QStringLiteral("items"), J(std::move(items))},
        {QStringLiteral("total"), total},
        {QStringLiteral("receivedCount"), received},
    });
}
