/*
 * Splits book text into lines and finds, adds or removes entry lines in it. lines does the
 * splitting, entries filters its result, and the lookups and edits build on these two. The
 * functions keep no state and return new text, so the caller has to store the result.
 */
#include "core/service/notepadtext.h"

namespace NotepadText {

namespace {

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

bool isEntry(const QString &trimmed)
{
    return !trimmed.isEmpty() && !trimmed.startsWith(u'#');
}

bool equalIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Yields at least one line, and a break at the end yields a last empty one: "a\r\nb\n" gives "a",
// "b" and "". That empty line lets withoutWords keep the final break when it joins the lines
// again.
QStringList lines(const QString &content)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (!isBreak(content[i]))
            continue;
        result.append(content.mid(start, i - start));
        // Steps over the LF of a CRLF pair, which would otherwise count as an extra blank line.
        if (content[i] == u'\r' && i + 1 < content.size() && content[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    result.append(content.mid(start));
    return result;
}

QStringList entries(const QString &content)
{
    QStringList result;
    for (const QString &line : lines(content)) {
        const QString trimmed = line.trimmed();
        if (isEntry(trimmed))
            result.append(trimmed);
    }
    return result;
}

bool contains(const QString &content, const QString &word)
{
    for (const QString &entry : entries(content)) {
        if (equalIgnoringCase(entry, word))
            return true;
    }
    return false;
}

QString withWords(const QString &content, const QStringList &words, int *added)
{
    QString result = content;
    QStringList present = entries(content);
    int count = 0;
    // Words are compared and appended as given, without trimming, so they should come from
    // entryWord. Each added word joins `present`, which catches repeats: "a" with B, b, A becomes
    // "a\nB" and counts 1.
    for (const QString &word : words) {
        const bool known = std::any_of(present.cbegin(), present.cend(),
                                       [&word](const QString &entry) { return equalIgnoringCase(entry, word); });
        if (known)
            continue;
        if (!result.isEmpty() && !isBreak(result.back()))
            result += u'\n';
        result += word;
        present.append(word);
        ++count;
    }
    if (added)
        *added = count;
    return result;
}

QString withoutWords(const QString &content, const QStringList &words, int *removed)
{
    QStringList kept;
    int count = 0;
    for (const QString &line : lines(content)) {
        const QString trimmed = line.trimmed();
        // Blank lines and headings stay even if `words` holds the same text.
        const bool drop = isEntry(trimmed)
            && std::any_of(words.cbegin(), words.cend(),
                           [&trimmed](const QString &word) { return equalIgnoringCase(trimmed, word.trimmed()); });
        if (drop)
            ++count;
        else
            kept.append(line);
    }
    if (removed)
        *removed = count;
    // After a drop the lines are joined with LF: "a\r\nb\r\nc" without "b" becomes "a\nc". With
    // nothing dropped the text keeps its own breaks.
    return count == 0 ? content : kept.join(u'\n');
}

QString entryWord(const QString &word)
{
    const QString trimmed = word.trimmed();
    // Trimming has already taken breaks at the ends, so just an inner one rejects: "a\n" gives
    // "a", "a\nb" gives nothing.
    if (!isEntry(trimmed) || std::any_of(trimmed.cbegin(), trimmed.cend(), isBreak))
        return QString();
    return trimmed;
}

} // namespace NotepadText
