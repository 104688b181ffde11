/*
 * Turns typed text into a headword id, writes that row as JSON and surrounds it with suggestions.
 * lookupReply drives the work: whether findHeadword and writeEntry succeed decides if spelling
 * suggestions are computed, and the exact spelling typed decides if stored completions can stand
 * in for a suggestion search. Column text is passed along as views into SQLite's buffers, so it
 * has to be written or copied before its statement moves on.
 */
#include "core/dictionary/lookup.h"

#include "core/dictionary/spelling.h"
#include "core/dictionary/suggest.h"
#include "data/lexiconschema.h"
#include "base/jsonchars.h"
#include "base/jsontext.h"

#include <sqlite3.h>

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether [begin, end) is one UTF-8 sequence of a character
// QString::trimmed() removes.
bool isSpaceSequence(const char *begin, const char *end)
{
    char32_t code = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(begin);
    // The decoded length must cover the whole range, so a broken or partial sequence does not
    // count as space and stops the trimming.
    return jsonchars::decodeUtf8(bytes, reinterpret_cast<const unsigned char *>(end), code) == end - begin
        && QChar::isSpace(code);
}

// The text without the white space QString::trimmed() removes at its ends.
QByteArrayView trimmedUtf8(QByteArrayView text)
{
    const auto continuation = [](char c) { return (uchar(c) & 0xC0) == 0x80; };
    while (!text.isEmpty()) {
        qsizetype length = 1;
        // Gathers one whole character before testing it. The ideographic space U+3000 is E3 80 80,
        // so length grows to 3 and the three bytes are cut together.
        while (length < text.size() && length < 4 && continuation(text[length]))
            ++length;
        if (!isSpaceSequence(text.data(), text.data() + length))
            break;
        text = text.sliced(length);
    }
    while (!text.isEmpty()) {
        qsizetype length = 1;
        // The same from the end: the trailing 80 and 80 are continuation bytes, and E3 stops the
        // count at 3.
        while (length < text.size() && length < 4 && continuation(text[text.size() - length]))
            ++length;
        if (!isSpaceSequence(text.data() + text.size() - length, text.data() + text.size()))
            break;
        text.chop(length);
    }
    return text;
}

// The phonetic without the slashes or brackets the page draws itself.
QByteArrayView barePhonetic(QByteArrayView phonetic)
{
    const auto isEdge = [](char c) { return isAsciiSpace(c) || c == '/' || c == '[' || c == ']'; };
    while (!phonetic.isEmpty() && isEdge(phonetic.front()))
        phonetic = phonetic.sliced(1);
    while (!phonetic.isEmpty() && isEdge(phonetic.back()))
        phonetic.chop(1);
    return phonetic;
}

// An integer column as the decimal text the entry carries; "" for NULL.
void writeNumberText(JsonText &out, sqlite3_stmt *statement, int column)
{
    // Reading NULL as an integer gives 0, which would make a missing value look like a stored
    // zero.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        out.string(QByteArrayView(""));
    else
        out.numberText(sqlite3_column_int64(statement, column));
}

void writeWords(JsonText &out, const QStringList &words)
{
    out.beginArray();
    for (const QString &word : words)
        out.string(word);
    out.endArray();
}

// The stored suggestions of a common word typed as stored; false when the
// word has none stored.
bool writeStoredCompletions(JsonText &out, Lexicon::Session &session, qint64 id)
{
    sqlite3_stmt *completions = session.statement(Lexicon::Query::Completions);
    sqlite3_bind_int64(completions, 1, id);
    // Returns before the array is begun, so the caller can still write another value under the
    // same key.
    if (sqlite3_step(completions) != SQLITE_ROW)
        return false;
    QByteArrayView words = LexiconColumns::view(completions, 0);
    out.beginArray();
    while (!words.isEmpty()) {
        const qsizetype end = words.indexOf(LexiconSchema::suggestSeparator);
        out.string(words.first(end < 0 ? words.size() : end));
        // A trailing separator leaves an empty view and ends the loop, so it adds no empty word.
        words = end < 0 ? QByteArrayView() : words.sliced(end + 1);
    }
    out.endArray();
    return true;
}

} // namespace

std::optional<HeadwordMatch> findHeadword(Lexicon::Session &session, const QString &text)
{
    const QByteArray key = LexiconSchema::lexiconKey(text).toUtf8();
    if (key.isEmpty())
        return std::nullopt;
    const QByteArray typed = text.toUtf8();
    sqlite3_stmt *matches = session.statement(Lexicon::Query::KeyMatches);
    LexiconColumns::bind(matches, 1, key);
    qint64 bestId = -1;
    QByteArray bestWord;
    // Worse than the real orders 0 to 2.
    int bestOrder = 3;
    // Ids are ranks: of equal spellings the more useful word wins.
    while (sqlite3_step(matches) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(matches, 0);
        const QByteArrayView word = LexiconColumns::view(matches, 1);
        // With "Polish" typed and the key "polish", a stored "Polish" gets 0, "polish" 1 and
        // "POLISH" 2. The id decides between rows of equal order, whatever order SQLite returns
        // them in.
        const int order = word == typed ? 0 : (word == key ? 1 : 2);
        if (bestId < 0 || order < bestOrder || (order == bestOrder && id < bestId)) {
            bestId = id;
            // Copied, because the view ends with the next step.
            bestWord = word.toByteArray();
            bestOrder = order;
        }
    }
    if (bestId < 0)
        return std::nullopt;
    return HeadwordMatch{bestId, QString::fromUtf8(bestWord)};
}

bool writeEntry(JsonText &out, Lexicon::Session &session, qint64 id)
{
    sqlite3_stmt *entry = session.statement(Lexicon::Query::Entry);
    sqlite3_bind_int64(entry, 1, id);
    // Checked before any output, which lets lookupReply write null in place of the entry.
    if (sqlite3_step(entry) != SQLITE_ROW)
        return false;
    using LexiconColumns::view;
    // Members in name order, as J writes an object.
    out.beginObject();
    out.key("bnc");
    // Column numbers follow the select list of Query::Entry, not the order of the members here.
    writeNumberText(out, entry, 8);
    out.key("collins");
    writeNumberText(out, entry, 6);
    out.key("definition").string(view(entry, 2));
    out.key("exchange").string(view(entry, 5));
    out.key("frq");
    writeNumberText(out, entry, 9);
    out.key("oxford");
    writeNumberText(out, entry, 7);
    out.key("phonetic").string(barePhonetic(view(entry, 1)));
    out.key("tag").string(view(entry, 4));
    out.key("translation").string(view(entry, 3));
    out.key("word").string(view(entry, 0));
    out.endObject();
    return true;
}

QString meaningOf(Lexicon::Session &session, qint64 id)
{
    sqlite3_stmt *meaning = session.statement(Lexicon::Query::MeaningAt);
    sqlite3_bind_int64(meaning, 1, id);
    return sqlite3_step(meaning) == SQLITE_ROW ? QString::fromUtf8(plainMeaning(LexiconColumns::view(meaning, 2)))
                                               : QString();
}

QByteArray lookupReply(Lexicon::Session &session, const QString &text)
{
    const std::optional<HeadwordMatch> headword = findHeadword(session, text);
    JsonText out;
    out.beginObject().key("entry");
    // The key is already written, so a value must follow: the entry itself, or null when there is
    // no headword or its row is missing.
    const bool found = headword && writeEntry(out, session, headword->id);
    if (!found)
        out.null();
    // The word's local notes live in the notes store, which answers them.
    out.key("notes").beginArray().endArray();
    out.key("spellingSuggestions");
    writeWords(out, found ? QStringList() : spellingSuggestions(session, text));
    out.key("suggestions");
    // The tests run left to right, and the last one writes the array itself when it succeeds.
    // Typing "Apple" and matching "apple" skips the stored list and searches with the text as
    // typed.
    if (!found || headword->word != text || !writeStoredCompletions(out, session, headword->id))
        writeWords(out, suggestWords(session, text));
    out.key("word").string(found ? headword->word : text);
    out.endObject();
    return out.take();
}

QByteArray plainMeaning(QByteArrayView translation)
{
    QByteArray meaning = translation.toByteArray();
    // Done before trimming, so that an escaped line break at either end becomes white space and is
    // removed too.
    meaning.replace("\\n", "\n");
    return trimmedUtf8(meaning).toByteArray();
}
