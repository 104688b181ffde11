#pragma once

#include <QString>
#include <QStringList>

// The text of a cloud word book: lines, where a trimmed line starting with
// "#" is a chapter heading and every other non-blank trimmed line is one
// entry. Lines break at every Unicode line break (LF, CRLF, CR, VT, FF,
// U+0085, U+2028, U+2029).
namespace NotepadText {

QStringList lines(const QString &content);
// The entries, trimmed, in order.
QStringList entries(const QString &content);
// An entry equals `word` ignoring case.
bool contains(const QString &content, const QString &word);
// `content` with each of `words` not yet contained appended as a line of its
// own, in order and once each; `added` counts them.
QString withWords(const QString &content, const QStringList &words, int *added);
// `content` without the entry lines equal to any of `words` ignoring case;
// every other line is kept as it was. `removed` counts the dropped lines.
QString withoutWords(const QString &content, const QStringList &words, int *removed);

// A word that can be one entry line: trimmed, non-empty, no line break and
// not a chapter heading. Returns the trimmed word, or an empty string.
QString entryWord(const QString &word);

} // namespace NotepadText
