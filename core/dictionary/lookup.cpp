#include "core/dictionary/lookup.h"

#include "core/dictionary/spelling.h"
#include "core/dictionary/suggest.h"
#include "data/lexiconschema.h"

#include <sqlite3.h>

std::optional<HeadwordMatch> findHeadword(Lexicon::Session &session, const QString &text)
{
    const QString key = LexiconSchema::lexiconKey(text);
    if (key.isEmpty())
        return std::nullopt;
    sqlite3_stmt *matches = session.statement(Lexicon::Query::KeyMatches);
    LexiconColumns::bind(matches, 1, key.toUtf8());
    std::optional<HeadwordMatch> best;
    int bestOrder = 3;
    qint64 bestPos = 0;
    while (sqlite3_step(matches) == SQLITE_ROW) {
        const qint64 pos = sqlite3_column_int64(matches, 0);
        const QString word = LexiconColumns::text(matches, 2);
        const int order = word == text ? 0 : (word == key ? 1 : 2);
        if (!best || order < bestOrder || (order == bestOrder && pos < bestPos)) {
            best = HeadwordMatch{sqlite3_column_int64(matches, 1), word};
            bestOrder = order;
            bestPos = pos;
        }
    }
    return best;
}

J entryOf(Lexicon::Session &session, qint64 id)
{
    sqlite3_stmt *entry = session.statement(Lexicon::Query::Entry);
    sqlite3_bind_int64(entry, 1, id);
    if (sqlite3_step(entry) != SQLITE_ROW)
        return J();
    using namespace LexiconColumns;
    QString phonetic = text(entry, 1).trimmed();
    // Shown between slashes by the page: never twice.
    while (phonetic.startsWith(QLatin1Char('/')) || phonetic.startsWith(QLatin1Char('[')))
        phonetic.remove(0, 1);
    while (phonetic.endsWith(QLatin1Char('/')) || phonetic.endsWith(QLatin1Char(']')))
        phonetic.chop(1);
    return J(J::Object{
        {QStringLiteral("word"), text(entry, 0)},
        {QStringLiteral("phonetic"), phonetic.trimmed()},
        {QStringLiteral("definition"), text(entry, 2)},
        {QStringLiteral("translation"), text(entry, 3)},
        {QStringLiteral("tag"), text(entry, 4)},
        {QStringLiteral("exchange"), text(entry, 5)},
        {QStringLiteral("collins"), number(entry, 6)},
        {QStringLiteral("oxford"), number(entry, 7)},
        {QStringLiteral("bnc"), number(entry, 8)},
        {QStringLiteral("frq"), number(entry, 9)},
    });
}

J lookupWord(Lexicon::Session &session, const QString &text)
{
    const std::optional<HeadwordMatch> headword = findHeadword(session, text);
    J entry = headword ? entryOf(session, headword->id) : J();
    const bool found = entry.isObject();
    return J(J::Object{
        {QStringLiteral("word"), found ? headword->word : text},
        {QStringLiteral("entry"), std::move(entry)},
        {QStringLiteral("suggestions"), J::strings(suggestWords(session, text))},
        {QStringLiteral("spellingSuggestions"), found ? J(J::Array{}) : J::strings(spellingSuggestions(session, text))},
        // The word's local notes live in the notes store, which answers them.
        {QStringLiteral("notes"), J(J::Array{})},
    });
}

QString plainMeaning(const QString &translation)
{
    QString meaning = translation;
    meaning.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return meaning.trimmed();
}
