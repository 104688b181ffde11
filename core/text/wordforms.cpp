/*
 * Looks words up in the dictionary's table of words and moves between an inflected form and its
 * base. Database reads go through one prepared statement, which find binds, steps and resets, so
 * an object handles one lookup at a time. From form to base, the exchange text of the word's own
 * row is followed first, and spellings guessed from regular endings are tried only when the word
 * has no row. From base to forms, the exchange text alone decides. The static functions work on
 * their arguments without touching the database.
 */
#include "core/text/wordforms.h"

#include "core/dictionary/dictionary.h"
#include "core/dictionary/lexicon.h"

#include <sqlite3.h>

namespace {

// Each exchange entry is "code:value"; a value may itself hold colons.
QList<QPair<QString, QString>> exchangeEntries(const QString &exchange)
{
    QList<QPair<QString, QString>> entries;
    for (const QString &part : exchange.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        // Skips a part without a colon (-1) and one with an empty code (0). Only the first colon
        // divides, so "a:b:c" gives code "a" and value "b:c".
        if (colon <= 0)
            continue;
        const QString value = part.mid(colon + 1).trimmed();
        if (!value.isEmpty())
            entries.append({part.left(colon).trimmed(), value});
    }
    return entries;
}

bool isVowel(QChar c)
{
    return QStringLiteral("aeiou").contains(c);
}

// Regular base forms of an inflected English word, most likely first.
QStringList regularBases(const QString &w)
{
    // The endings are lower case, so the word must be as well. Several rules may fire for one
    // word: "studies" gives "study", "studi" and "studie". The order matters, because lemmaOf
    // takes the first one that is a headword.
    QStringList bases;
    const auto add = [&bases](const QString &base) {
        // The length test drops the empty string undouble returns when it has nothing to do, and
        // single letters such as the "a" left from "as".
        if (base.size() >= 2 && !bases.contains(base))
            bases.append(base);
    };
    const auto undouble = [](const QString &stem) {
        // "stopped" -> "stop", "running" -> "run"
        if (stem.size() >= 3 && stem.back() == stem.at(stem.size() - 2) && !isVowel(stem.back()))
            return stem.chopped(1);
        return QString();
    };
    if (w.endsWith(QLatin1String("'s")))
        add(w.chopped(2));
    if (w.endsWith(QLatin1String("ies")))
        add(w.chopped(3) + QLatin1Char('y'));
    if (w.endsWith(QLatin1String("ves"))) {
        add(w.chopped(3) + QLatin1Char('f'));
        add(w.chopped(3) + QLatin1String("fe"));
    }
    if (w.endsWith(QLatin1String("es")))
        add(w.chopped(2));
    // The "ss" test keeps "glass" from becoming "glas".
    if (w.endsWith(QLatin1Char('s')) && !w.endsWith(QLatin1String("ss")))
        add(w.chopped(1));
    if (w.endsWith(QLatin1String("ied")))
        add(w.chopped(3) + QLatin1Char('y'));
    // Dropping only the "d" comes first, so "hoped" leads to "hope" before "hop". "stopped" gives
    // "stoppe", "stopp" and then "stop".
    if (w.endsWith(QLatin1String("ed"))) {
        add(w.chopped(1));
        add(w.chopped(2));
        add(undouble(w.chopped(2)));
    }
    // The bare stem comes before the undoubled one, so "falling" tries "fall" well ahead of "fal".
    // "making" reaches "make" on the second try.
    if (w.endsWith(QLatin1String("ing"))) {
        add(w.chopped(3));
        add(w.chopped(3) + QLatin1Char('e'));
        add(undouble(w.chopped(3)));
    }
    if (w.endsWith(QLatin1String("ier")))
        add(w.chopped(3) + QLatin1Char('y'));
    if (w.endsWith(QLatin1String("iest")))
        add(w.chopped(4) + QLatin1Char('y'));
    if (w.endsWith(QLatin1String("er"))) {
        add(w.chopped(2));
        add(w.chopped(1));
        add(undouble(w.chopped(2)));
    }
    // "largest" gives "larg" and then "large"; "biggest" ends with "big" through undouble.
    if (w.endsWith(QLatin1String("est"))) {
        add(w.chopped(3));
        add(w.chopped(2));
        add(undouble(w.chopped(3)));
    }
    if (w.endsWith(QLatin1String("ly")))
        add(w.chopped(2));
    return bases;
}

} // namespace

WordForms::WordForms(const Dictionary &dictionary)
    : WordForms(dictionary.isReady() ? dictionary.handle() : nullptr)
{
}

// With a null connection m_find stays null, and find then answers nullopt without touching SQLite.
WordForms::WordForms(sqlite3 *db)
{
    if (!db)
        return;
    // Uses the NOCASE index; among case variants the exact spelling wins.
    const char *sql = "SELECT word, phonetic, translation, tag, exchange, bnc, frq FROM words "
                      "WHERE word = ?1 COLLATE NOCASE ORDER BY word = ?1 DESC, id LIMIT 1";
    // A failed prepare, for instance on a database without these columns, leaves the object in the
    // same state as a null connection: lookups find nothing and no error is raised.
    if (sqlite3_prepare_v2(db, sql, -1, &m_find, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_find);
        m_find = nullptr;
    }
}

WordForms::~WordForms()
{
    sqlite3_finalize(m_find);
}

// A failed bind or step gives nullopt just like a missing word, so callers cannot tell an error
// from an absent headword.
std::optional<WordRow> WordForms::find(const QString &word)
{
    if (!m_find || word.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = word.toUtf8();
    // SQLite refuses to bind to a statement that is still mid-step, so the reset must come before
    // the bind.
    sqlite3_reset(m_find);
    if (sqlite3_bind_text(m_find, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_step(m_find) != SQLITE_ROW) {
        sqlite3_reset(m_find);
        return std::nullopt;
    }
    // The column numbers follow the SELECT list in the constructor; change both together.
    WordRow row;
    row.word = LexiconColumns::text(m_find, 0);
    row.phonetic = LexiconColumns::text(m_find, 1);
    row.translation = LexiconColumns::text(m_find, 2);
    row.tag = LexiconColumns::text(m_find, 3);
    row.exchange = LexiconColumns::text(m_find, 4);
    row.bnc = sqlite3_column_int64(m_find, 5);
    row.frq = sqlite3_column_int64(m_find, 6);
    // Resetting ends the read the statement holds open. It must follow the column reads, whose
    // values are gone afterwards.
    sqlite3_reset(m_find);
    return row;
}

// A row naming "go" as its lemma leads to the row of "go", by one step only: the lemma's own
// exchange text is not followed further. If the named lemma has no row, the word's own row is
// returned.
std::optional<WordRow> WordForms::lemmaOf(const QString &token)
{
    const QString word = token.toLower();
    if (std::optional<WordRow> row = find(word)) {
        const QString lemma = exchangeLemma(row->exchange);
        if (!lemma.isEmpty() && lemma.compare(row->word, Qt::CaseInsensitive) != 0) {
            if (std::optional<WordRow> base = find(lemma))
                return base;
        }
        return row;
    }
    for (const QString &base : regularBases(word)) {
        if (std::optional<WordRow> row = find(base))
            return row;
    }
    return std::nullopt;
}

std::optional<WordRow> WordForms::lemmaOfSaved(const QString &word)
{
    // As `lemmaOf` finds it, the word's own row read once.
    std::optional<WordRow> own = find(word.toLower());
    // Without a row of its own the word can only be reached through regularBases, which lemmaOf
    // goes on to try.
    if (!own)
        return lemmaOf(word);
    const QString named = exchangeLemma(own->exchange);
    // No lemma, or one equal to the word itself, means the word is already a base form, so no
    // second read is needed.
    if (named.isEmpty() || named.compare(own->word, Qt::CaseInsensitive) == 0)
        return own;
    std::optional<WordRow> lemma = find(named);
    if (!lemma)
        return own;
    // Not the lemma's plural ("children": "childrens" is no word).
    if (exchangeValue(lemma->exchange, u"s").compare(own->word, Qt::CaseInsensitive) == 0)
        return lemma;
    // One whose translation names the lemma is a form of it as well ("felt":
    // "feel的过去式和过去分词"), and the lemma the likelier meant.
    const bool aFormToo = own->translation.contains(lemma->word + u'的') || own->translation.contains(lemma->word + u'过');
    // The word's own row wins only when it inflects by itself and its translation does not name
    // the lemma. In the other cases the lemma is returned.
    return inflectsOfItsOwn(*own) && !aFormToo ? own : lemma;
}

// For "wound", "p:wounded/d:wounded" passes the verb test. "p:went/d:gone" fails it, because the
// "d" value must end in "ed". The noun test needs both a differing plural and a translation that
// begins with "n.".
bool WordForms::inflectsOfItsOwn(const WordRow &row)
{
    // A missing value, or one that repeats the word in any case, does not count as an inflection.
    const auto differs = [&row](QStringView code) {
        const QString value = exchangeValue(row.exchange, code);
        return !value.isEmpty() && value.compare(row.word, Qt::CaseInsensitive) != 0;
    };
    // A verb of its own has a past of its own ("wounded"), a noun a plural
    // ("thoughts").
    return ((differs(u"p") || differs(u"d")) && exchangeValue(row.exchange, u"d").endsWith(QLatin1String("ed")))
        || (differs(u"s") && row.translation.startsWith(QLatin1String("n.")));
}

// The word comes first as the caller wrote it, even when it has no row. With
// "p:went/d:gone/i:going", "go" gives go, went, gone, going.
QStringList WordForms::formsOf(const QString &word)
{
    QStringList forms{word};
    const std::optional<WordRow> row = find(word);
    if (!row)
        return forms;
    for (const QString &form : exchangeForms(row->exchange)) {
        if (!forms.contains(form, Qt::CaseInsensitive))
            forms.append(form);
    }
    return forms;
}

QString WordForms::exchangeLemma(const QString &exchange)
{
    return exchangeValue(exchange, u"0");
}

QString WordForms::exchangeValue(const QString &exchange, QStringView code)
{
    // As `exchangeEntries` reads them, over views of the text.
    for (const QStringView part : QStringView(exchange).split(u'/', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        if (colon <= 0 || part.left(colon).trimmed() != code)
            continue;
        // An entry with an empty value does not end the search: "s:/s:cats" gives "cats" for "s".
        if (const QStringView value = part.mid(colon + 1).trimmed(); !value.isEmpty())
            return value.toString();
    }
    return {};
}

QStringList WordForms::exchangeForms(const QString &exchange)
{
    // Code "0" is left out because it names the lemma, not a form, so "0:go/1:p" yields an empty
    // list.
    static const QStringList formCodes{"p", "d", "i", "3", "s", "r", "t"};
    QStringList forms;
    for (const auto &[code, value] : exchangeEntries(exchange)) {
        if (formCodes.contains(code) && !forms.contains(value))
            forms.append(value);
    }
    return forms;
}
