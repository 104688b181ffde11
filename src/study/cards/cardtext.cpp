/*
 * Finds a word inside a sentence and builds the masks, hints and short texts shown on a card.
 * blankOutWord() and highlightRanges() share one matcher: targetsOf() prepares the forms to look
 * for, and tokenPattern() cuts the sentence into tokens to compare. The mask, the shared prefix
 * and the hint all count in graphemes(), so their numbers refer to the same positions. Nothing but
 * compiled patterns is kept between calls.
 */
#include "study/cards/cardtext.h"

#include "study/cards/flashcardpractice.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace CardText {

namespace {

// An apostrophe or hyphen belongs to a token only between letters, so "don't" and "well-known" are
// one token each, while a closing quote stays outside.
const QRegularExpression &tokenPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z]+(?:['\u2019-][A-Za-z]+)*"));
    return pattern;
}

struct Targets
{
    QSet<QString> exact;
    QString stem;
};

// Both forms are lower-cased, so tokens must be too before they are compared. The stem loses a
// final "e" only from five characters up: "change" gives "chang", which also finds "changing",
// while "move" stays whole and finds "moves" but not "moving".
Targets targetsOf(const QString &word, const QString &matchedForm)
{
    Targets targets;
    const QString base = word.trimmed().toLower();
    targets.exact.insert(base);
    const QString form = matchedForm.trimmed().toLower();
    if (!form.isEmpty())
        targets.exact.insert(form);
    targets.stem = base;
    if (graphemes(base).size() >= 5 && base.endsWith(QLatin1Char('e')))
        targets.stem.chop(1);
    return targets;
}

// The four-character minimum keeps short words from matching unrelated ones: "cat" would otherwise
// match "category".
bool stemMatches(const Targets &targets, const QString &token)
{
    return graphemes(targets.stem).size() >= 4 && token.startsWith(targets.stem);
}

// Letters by the Unicode "Alphabetic" property, as far as Qt tells it.
bool isAlphabetic(const QString &character)
{
    if (character.isEmpty())
        return false;
    const char32_t first = character.toUcs4().value(0);
    return QChar::isLetter(first) || QChar::category(first) == QChar::Number_Letter;
}

} // namespace

QStringList graphemes(const QString &text)
{
    QStringList parts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            parts.append(text.mid(start, end - start));
        start = end;
    }
    return parts;
}

QString blankOutWord(const QString &sentence, const QString &word, const QString &matchedForm)
{
    const Targets targets = targetsOf(word, matchedForm);
    QString out;
    qsizetype last = 0;
    bool replaced = false;
    auto it = tokenPattern().globalMatch(sentence);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += sentence.mid(last, match.capturedStart() - last);
        const QString token = match.captured().toLower();
        // The stem counts only while nothing is hidden yet. For "change", the sentence "A change
        // is changing" loses only the exact word, whereas in "Changing needs change" the first
        // token goes by its stem and the last as an exact form.
        if (targets.exact.contains(token) || (!replaced && stemMatches(targets, token))) {
            out += QStringLiteral("______");
            replaced = true;
        } else {
            out += match.captured();
        }
        last = match.capturedEnd();
    }
    out += sentence.mid(last);
    return out;
}

QList<std::pair<qsizetype, qsizetype>> highlightRanges(const QString &sentence, const QString &word,
                                                       const QString &matchedForm)
{
    const Targets targets = targetsOf(word, matchedForm);
    QList<QRegularExpressionMatch> tokens;
    auto it = tokenPattern().globalMatch(sentence);
    // The whole sentence is scanned before any range is chosen, because an exact form near the end
    // must rule out a stem match near the start.
    bool exact = false;
    while (it.hasNext()) {
        tokens.append(it.next());
        exact = exact || targets.exact.contains(tokens.last().captured().toLower());
    }
    QList<std::pair<qsizetype, qsizetype>> ranges;
    for (const QRegularExpressionMatch &token : tokens) {
        const QString lower = token.captured().toLower();
        if (targets.exact.contains(lower) || (!exact && stemMatches(targets, lower)))
            ranges.append({token.capturedStart(), token.capturedLength()});
    }
    return ranges;
}

QString fallbackSanitizeTestMeaning(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Matches an innermost bracket pair, full-width or ASCII, that holds at least two ASCII
    // letters in a row. "(fruit) 苹果" becomes "苹果", but "(n) 苹果" keeps its bracket.
    static const QRegularExpression bracketed(QStringLiteral(
        u"[\uFF08(\\[\u3010][^\uFF08\uFF09()\\[\\]\u3010\u3011]*[A-Za-z]{2,}[^\uFF08\uFF09()\\[\\]\u3010\u3011]*[\uFF09)\\]\u3011]"));
    QString cleaned = text;
    cleaned.remove(bracketed);
    return cleaned.trimmed();
}

qint64 hintCap(qint64 length)
{
    return length >= 3 ? length - 1 : 1;
}

QString maskSpellingWord(const QString &word, qint64 revealCount)
{
    const QStringList characters = graphemes(word);
    if (characters.isEmpty())
        return {};
    // Asking for 0 letters of "apple" still shows one, "a____", and asking for 9 stops at four,
    // "appl_".
    const qint64 shown = std::min(std::max<qint64>(revealCount, 1), hintCap(characters.size()));
    QString out;
    // A hyphen uses up a position but is not masked: "well-known" with two shown is "we__-_____".
    for (qsizetype i = 0; i < characters.size(); ++i)
        out += i >= shown && isAlphabetic(characters[i]) ? QStringLiteral("_") : characters[i];
    return out;
}

qint64 commonPrefixLength(const QString &a, const QString &b)
{
    // Composing the text lets an accented letter match whether it is stored as one code point or
    // as a letter plus a combining mark.
    const QStringList left = graphemes(a.toLower().normalized(QString::NormalizationForm_C));
    const QStringList right = graphemes(b.toLower().normalized(QString::NormalizationForm_C));
    const qsizetype limit = std::min(left.size(), right.size());
    qsizetype count = 0;
    while (count < limit && left[count] == right[count])
        ++count;
    return count;
}

SpellingHint buildSpellingHint(const QString &word, const QString &typed, qint64 level)
{
    const qint64 n = graphemes(word).size();
    const qint64 t = graphemes(typed).size();
    const qint64 p = commonPrefixLength(word, typed);
    const qint64 cap = hintCap(n);
    const QString N = QString::number(n);
    // Moves the level up by at least one step and far enough to show position atLeast, but not
    // past the cap. For "apple" with "apx" typed at level 0, p is 2, so raise(3) gives 3 and the
    // clue shows "app__".
    const auto raise = [&](qint64 atLeast) { return std::min(std::max(level + 1, atLeast), cap); };

    // Cases without a mask leave the level as it was. Here "appl" for "apple" is right so far and
    // one letter short, so the hint is soft.
    if (t < n && p == t && n - t == 1)
        return {QStringLiteral("前 %1 位全对！只差最后 1 个字母（共 %2 字母），再想想～").arg(p).arg(N), true, level};
    if (t < n && p == t) {
        const qint64 next = raise(p + 1);
        return {QStringLiteral("前 %1 位全对，还差 %2 个字母 · 提示：%3").arg(p).arg(n - t).arg(maskSpellingWord(word, next)),
                true, next};
    }
    if (t > n && p == n)
        return {QStringLiteral("前面 %1 位已经拼对啦，末尾多输入了 %2 个字母，删掉再试试").arg(N).arg(t - n), false, level};
    if (p == 0) {
        const qint64 next = raise(1);
        return {QStringLiteral("第 1 位有误 · 提示：%1（共 %2 字母），再想想看").arg(maskSpellingWord(word, next), N), false,
                next};
    }
    if (p < n - 1) {
        const qint64 next = raise(p + 1);
        return {QStringLiteral("前 %1 位正确，第 %2 位有误 · 提示：%3（共 %4 字母）")
                    .arg(p)
                    .arg(p + 1)
                    .arg(maskSpellingWord(word, next), N),
                false, next};
    }
    // Reached with p at n - 1 or more, such as "applx" for "apple", where four letters are right.
    return {QStringLiteral("前 %1 位都对啦，只差最后 1 位有误（共 %2 字母），再想想～").arg(p).arg(N), false, level};
}

QString weightTier(std::optional<qint64> weight)
{
    if (!weight || *weight <= 0)
        return {};
    if (*weight >= 6)
        return QStringLiteral("重点易错");
    if (*weight >= 3)
        return QStringLiteral("待巩固");
    return QStringLiteral("快掌握");
}

QString progressLineText(const FlashcardPractice &practice, bool spellingMode, std::optional<qint64> weight,
                         const QString &notice)
{
    const qint64 total = practice.words.size();
    const qint64 left = std::max<qint64>(total - practice.cursor, 0);
    // The cursor counts dealt words, answered or not. With 25 words, cursor 10 and group 1, 15 are
    // left and (15 + 9) / 10 gives 2 more groups, so the line says 3.
    const qint64 groups = practice.groupNumber + (left + 9) / 10;
    const qint64 mastered = std::clamp<qint64>(practice.cursor - practice.queue.size(), 0, total);
    QStringList parts{
        QStringLiteral("第 %1 / %2 组").arg(practice.groupNumber).arg(groups),
        QStringLiteral("剩余 %1 / %2 词").arg(practice.queue.size()).arg(practice.groupWordCount),
        QStringLiteral("已掌握 %1 / %2").arg(mastered).arg(total),
    };
    if (spellingMode && !weightTier(weight).isEmpty())
        parts.append(weightTier(weight));
    if (!notice.isEmpty())
        parts.append(notice);
    return parts.join(QStringLiteral(" · "));
}

QString testMeaning(const J &data)
{
    const auto lines = [](QString text) { return text.replace(QStringLiteral("\\n"), QStringLiteral("\n")); };
    const QString meaning = lines(data["testMeaning"].text());
    if (!meaning.isEmpty())
        return meaning;
    return fallbackSanitizeTestMeaning(lines(data["entry"]["translation"].text()));
}

QString phoneticForm(const QString &phonetic)
{
    QString bare = phonetic;
    while (bare.startsWith(QLatin1Char('/')))
        bare.remove(0, 1);
    while (bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    if (phonetic.isEmpty())
        return {};
    return QLatin1Char('/') + bare + QLatin1Char('/');
}

std::optional<J> contextItem(const J::Object &itemsByWord, const QString &word)
{
    const auto found = itemsByWord.constFind(word.trimmed().toLower());
    if (found == itemsByWord.constEnd())
        return std::nullopt;
    return found.value();
}

} // namespace CardText
