#pragma once

#include <QString>

// The one cleaning of a word to look up, wherever it comes from: the search
// field, the clipboard, the screen under the pointer or the command line.
// Text copied from web pages carries invisible characters (zero-width
// spaces and joiners, soft hyphens, a byte-order mark, direction marks) and
// an input method in full-width mode types ａｐｐｌｅ; neither is a word the
// dictionary knows. Invisible and control characters are removed (a tab or
// line break becomes a space), and, unless the text has a Han character,
// full-width ASCII forms fold to ASCII and every space (no-break,
// ideographic) to a plain one. The result is trimmed. Chinese text keeps
// its full-width punctuation.
QString normalizedQuery(const QString &text);
