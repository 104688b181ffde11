/*
 * Cuts text into sentence spans and uses the same cutting to pair a sentence with its translation.
 * The splitter scans once, keeps the start of the pending sentence, and closes a span at each line
 * break or accepted stop. The search for a word runs the splitter over the lines, takes the first
 * hit, and finds the translation by position, counting within the line or, when line counts
 * differ, over the whole texts.
 */
#include "core/text/sentences.h"

#include <QRegularExpression>
#include <QSet>

namespace {

bool isClosing(QChar c)
{
    return QStringLiteral("\"'”’」』）)]】》").contains(c);
}

bool isChineseEnd(QChar c)
{
    // These full-width stops need no white space after them, as Chinese text runs on.
    return c == QChar(0x3002) || c == QChar(0xFF01) || c == QChar(0xFF1F);
}

// Words that end in a full stop without ending the sentence.
bool isAbbreviation(const QString &word)
{
    // Lower case and without the last dot, as wordBefore() stops short of it: "e.g." is looked up
    // as "e.g".
    static const QSet<QString> abbreviations{
        "mr", "mrs", "ms", "dr", "prof", "sr", "jr", "st", "vs", "e.g", "i.e", "fig", "approx",
        "inc", "ltd", "co", "u.s", "u.k", "a.m", "p.m", "cf", "al", "gen", "gov", "mt",
    };
    const QString lower = word.toLower();
    if (abbreviations.contains(lower))
        return true;
    // An initial ("J. K. Rowling") or a dotted abbreviation ("U.S.A").
    if (lower.size() == 1 && lower.at(0).isLetter())
        return true;
    static const QRegularExpression dotted(QStringLiteral("^(\\p{L}\\.)+\\p{L}$"));
    return dotted.match(lower).hasMatch();
}

// The word before position `dot` (letters and inner dots).
QString wordBefore(const QString &text, qsizetype dot)
{
    qsizetype start = dot;
    while (start > 0 && (text.at(start - 1).isLetter() || text.at(start - 1) == QLatin1Char('.')))
        --start;
    return text.mid(start, dot - start);
}

// Gives a list of none or one, so that adding a blank stretch to the spans adds nothing.
QList<Sentences::Span> trimmedSpan(const QString &text, qsizetype start, qsizetype end)
{
    while (start < end && text.at(start).isSpace())
        ++start;
    while (end > start && text.at(end - 1).isSpace())
        --end;
    if (start == end)
        return {};
    return {Sentences::Span{start, end}};
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

QRegularExpression formPattern(const QString &form)
{
    QStringList words;
    // Escaped word by word, so a dot in a form is literal and any run of white space fits between
    // words.
    for (const QString &word : form.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.append(QRegularExpression::escape(word));
    // The lookarounds keep "cat" out of "cats" and "cat5"; group 1 is the text findContext()
    // reports.
    return QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}])(%1)(?![\\p{L}\\p{N}])").arg(words.join(QStringLiteral("\\s+"))),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

// The translation of sentence `index` of `englishLine`, given the line's translation.
QString alignedSentence(const QString &englishLine, const QString &chineseLine, qsizetype index)
{
    const QStringList english = Sentences::splitText(englishLine);
    const QStringList chinese = Sentences::splitText(chineseLine);
    if (english.size() == chinese.size() && index < chinese.size())
        return chinese.at(index);
    if (english.size() == 1)
        return chineseLine.trimmed();
    return {};
}

} // namespace

namespace Sentences {

QList<Span> split(const QString &text)
{
    QList<Span> spans;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            spans += trimmedSpan(text, start, i);
            start = i + 1;
            continue;
        }
        const bool western = c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?')
            || c == QChar(0x2026);
        if (!western && !isChineseEnd(c))
            continue;
        qsizetype end = i + 1;
        // Runs like "?!" or "..." end together.
        while (end < size && (text.at(end) == QLatin1Char('.') || text.at(end) == QLatin1Char('!')
                              || text.at(end) == QLatin1Char('?') || isChineseEnd(text.at(end))))
            ++end;
        while (end < size && isClosing(text.at(end)))
            ++end;
        // A refused stop leaves start alone, so the sentence runs on through it.
        if (western) {
            // Western stops need white space (or the end) after them: "3.14", "a.m." inside a word.
            if (end < size && !text.at(end).isSpace())
                continue;
            // Only a lone full stop is put to the tests below; a run or a closing mark after it
            // skips them.
            if (c == QLatin1Char('.') && end == i + 1) {
                if (isAbbreviation(wordBefore(text, i)))
                    continue;
                qsizetype next = end;
                while (next < size && text.at(next).isSpace() && text.at(next) != QLatin1Char('\n'))
                    ++next;
                // "No. 5" stays whole because a digit follows the stop.
                if (next < size && (text.at(next).isLower() || text.at(next).isDigit()))
                    continue;
            }
        }
        spans += trimmedSpan(text, start, end);
        start = end;
        // The loop's own step then lands on end, past the run and the closing marks.
        i = end - 1;
    }
    spans += trimmedSpan(text, start, size);
    return spans;
}

QStringList splitText(const QString &text)
{
    QStringList sentences;
    for (const Span &span : split(text))
        sentences.append(text.mid(span.start, span.length()));
    return sentences;
}

Context findContext(const QString &paragraph, const QString &translation, const QStringList &forms)
{
    // Blank lines are dropped on both sides, so extra spacing does not upset the line pairing.
    const QStringList lines = nonEmptyLines(paragraph);
    // Forms are the outer loop: an earlier form in a late sentence beats a later form in the first
    // one.
    for (const QString &form : forms) {
        // An empty pattern could match between two marks and pick a sentence holding no form.
        if (form.trimmed().isEmpty())
            continue;
        const QRegularExpression pattern = formPattern(form);
        for (qsizetype lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
            const QStringList sentences = splitText(lines.at(lineIndex));
            for (qsizetype index = 0; index < sentences.size(); ++index) {
                const QRegularExpressionMatch match = pattern.match(sentences.at(index));
                if (!match.hasMatch())
                    continue;
                Context context;
                context.sentence = sentences.at(index);
                context.matchedForm = match.captured(1);
                const QStringList translated = nonEmptyLines(translation);
                if (translated.size() == lines.size()) {
                    context.translation = alignedSentence(lines.at(lineIndex), translated.at(lineIndex), index);
                } else {
                    // Lines do not line up: count sentences over the whole texts.
                    qsizetype overall = index;
                    for (qsizetype before = 0; before < lineIndex; ++before)
                        overall += splitText(lines.at(before)).size();
                    context.translation = alignedSentence(lines.join(QLatin1Char('\n')),
                                                          translated.join(QLatin1Char('\n')), overall);
                }
                return context;
            }
        }
    }
    return {};
}

} // namespace Sentences
