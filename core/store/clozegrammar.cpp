#include "core/store/clozegrammar.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <functional>
#include <limits>
#include <utility>

namespace ClozeGrammar {

namespace {

// The lines of a translation: ECDICT writes its breaks as backslash-n.
QStringList linesOf(const QString &translation)
{
    QString text = translation;
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The tags a line opens with, and the spaces before them: "vt. ",
// "n. & v. ", "a./ad. ".
const QRegularExpression &tagOpening()
{
    static const QRegularExpression opening(QStringLiteral("^\\s*((?:[a-z]+\\.\\s*(?:[&/,]\\s*)?)+)"));
    return opening;
}

// The tags a line opens with ("vt.", "n. & v.", "a./ad.").
QStringList tagsOf(const QString &line)
{
    const QRegularExpressionMatch match = tagOpening().match(line);
    if (!match.hasMatch())
        return {};
    static const QRegularExpression tag(QStringLiteral("[a-z]+(?=\\.)"));
    QStringList tags;
    for (auto it = tag.globalMatch(match.captured(1)); it.hasNext();)
        tags.append(it.next().captured(0));
    return tags;
}

Parts partOfTag(QStringView tag)
{
    static const QHash<QString, Parts> parts{
        {"n", Noun},         {"v", Verb},           {"vt", Verb},          {"vi", Verb},        {"aux", Verb},
        {"a", Adjective},    {"adj", Adjective},    {"ad", Adverb},        {"adv", Adverb},     {"prep", OtherPart},
        {"conj", OtherPart}, {"pron", OtherPart},   {"num", OtherPart},    {"int", OtherPart},  {"interj", OtherPart},
        {"art", OtherPart},  {"det", OtherPart},
    };
    return parts.value(tag.toString(), 0);
}

bool isHan(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF);
}

// Characters that many unrelated senses share.
bool isCommonCharacter(QChar c)
{
    static const QString common = QStringLiteral("的地得之者性化人物有无可能被于所为使一不是等状态度者上下中大小的了在与和或及其某种个成");
    return common.contains(c);
}

// A line of a field or of the web ("[医] 缺损"), not a sense of the word.
bool isFieldLine(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char('['));
}

// Whether a field's tag is the web's ("[网络]"): any text that came with
// the word, no meaning of its own.
bool isWebTag(QStringView tag)
{
    return tag.contains(QStringLiteral("网络"));
}

// A line's senses, after its tags or its field ("非正式的, 不拘礼的" of "a.
// 非正式的, 不拘礼的"; "性欲高潮, 性乐" of "[医] 性欲高潮, 性乐").
QString sensesOfLine(const QString &line)
{
    if (isFieldLine(line))
        return line.mid(line.indexOf(u']') + 1).trimmed();
    return line.mid(tagOpening().match(line).capturedLength()).trimmed();
}

// Whether the "的" at `at` in `line` opens a note on another word's form
// ("wireless的变形", "abbot的复数形式"): no meaning of this word's own.
bool opensFormNote(const QString &line, qsizetype at)
{
    if (line.at(at) != u'的')
        return false;
    qsizetype before = at;
    while (before > 0 && line.at(before - 1).isSpace())
        --before;
    return before > 0 && line.at(before - 1).unicode() < 128 && line.at(before - 1).isLetter();
}

// Whether `c` parts one sense from the next.
bool partsSenses(QChar c)
{
    return c == u',' || c == u'，' || c == u';' || c == u'；' || c == u'、';
}

QSet<QChar> contentCharacters(const QString &translation)
{
    QSet<QChar> characters;
    for (const QString &line : linesOf(translation)) {
        if (isFieldLine(line))
            continue;
        // Explanations in brackets say more than the sense itself.
        int depth = 0;
        bool note = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == u'（' || c == u'(')
                ++depth;
            else if ((c == u'）' || c == u')') && depth > 0)
                --depth;
            else if (depth == 0 && partsSenses(c))
                note = false;
            else if (depth == 0 && (note || opensFormNote(line, i)))
                note = true;
            else if (depth == 0 && isHan(c) && !isCommonCharacter(c))
                characters.insert(c);
        }
    }
    return characters;
}

// A sentence's words as a learner reads them: letters and apostrophes,
// lower case, with where each one starts.
struct Token
{
    QString text;
    qsizetype start;
};

// The word that starts at `start` (a letter) and where it ends.
std::pair<Token, qsizetype> wordAt(const QString &sentence, qsizetype start)
{
    qsizetype i = start;
    while (i < sentence.size()
           && (sentence.at(i).isLetter()
               || ((sentence.at(i) == u'\'' || sentence.at(i) == u'’') && i + 1 < sentence.size() && sentence.at(i + 1).isLetter())))
        ++i;
    QString text = sentence.mid(start, i - start).toLower();
    text.replace(u'’', u'\'');
    return {Token{text, start}, i};
}

QList<Token> tokensOf(const QString &sentence)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < sentence.size()) {
        if (!sentence.at(i).isLetter()) {
            ++i;
            continue;
        }
        auto [token, end] = wordAt(sentence, i);
        tokens.append(std::move(token));
        i = end;
    }
    return tokens;
}

// The word that stands for a contraction's verb ("isn't" is "is", "she's"
// is "is" as well) or the word itself.
QString verbOf(const QString &token)
{
    if (token.endsWith(QLatin1String("n't"))) {
        static const QHash<QString, QString> negatives{{"won't", "will"}, {"can't", "can"}, {"shan't", "shall"}};
        return negatives.value(token, token.chopped(3));
    }
    static const QStringList endings{"'s", "'re", "'m", "'ve", "'d", "'ll"};
    for (const QString &ending : endings) {
        if (token.endsWith(ending))
            return ending == QLatin1String("'ve") ? QStringLiteral("have")
                 : ending == QLatin1String("'d")  ? QStringLiteral("had")
                 : ending == QLatin1String("'ll") ? QStringLiteral("will")
                                                  : QStringLiteral("is");
    }
    return token;
}

bool isSkippable(const QString &token)
{
    static const QSet<QString> adverbs{"not", "never", "just", "already", "also", "ever", "always", "often", "recently",
                                       "still", "only", "really", "all", "even", "yet", "once", "now", "soon", "then",
                                       "well", "much", "far", "so", "too", "very", "quite", "rather", "both", "first"};
    return adverbs.contains(token) || (token.size() > 4 && token.endsWith(QLatin1String("ly")));
}

const QSet<QString> &beHaveGet()
{
    static const QSet<QString> words{"am", "is", "are", "was", "were", "be", "been", "being", "have", "has", "had", "having",
                                     "get", "gets", "got", "gotten", "getting", "become", "becomes", "became", "remain",
                                     "remains", "remained", "seem", "seems", "seemed", "feel", "feels", "felt"};
    return words;
}

const QSet<QString> &subjects()
{
    static const QSet<QString> words{"i", "you", "he", "she", "it", "we", "they", "who"};
    return words;
}

// Words after which a noun phrase follows: determiners, possessives,
// numbers, prepositions.
const QSet<QString> &beforeNouns()
{
    static const QSet<QString> words{"the", "a", "an", "these", "those", "my", "your", "his", "her", "its", "our", "their",
                                     "many", "few", "several", "some", "any", "no", "both", "all", "most", "more", "such",
                                     "other", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                                     "hundreds", "thousands", "of", "in", "on", "at", "with", "for", "from", "by", "about",
                                     "into", "under", "between", "among", "without", "whose", "which", "what"};
    return words;
}

// Words that open an object: a verb before them has one.
const QSet<QString> &objectOpeners()
{
    static const QSet<QString> words{"the", "a", "an", "this", "that", "these", "those", "my", "your", "his", "her", "its",
                                     "our", "their", "me", "him", "us", "them", "some", "any", "many", "much", "every",
                                     "each", "several", "whether", "what", "how", "why", "where", "when", "who"};
    return words;
}

// Words that open a noun phrase and never follow a noun: a word before
// one takes it as its object ("guarantees a job").
const QSet<QString> &determinersAndObjects()
{
    static const QSet<QString> words{"the", "a", "an", "this", "these", "those", "my", "your", "his", "her", "its",
                                     "our", "their", "me", "him", "us", "them"};
    return words;
}

// The word right after the one that ends at `end`, as `tokensOf` reads
// it, when only spaces stand between; empty after punctuation or at the
// end.
QString wordAfter(const QString &sentence, qsizetype end)
{
    qsizetype start = end;
    while (start < sentence.size() && sentence.at(start).isSpace())
        ++start;
    if (start >= sentence.size() || !sentence.at(start).isLetter())
        return {};
    return wordAt(sentence, start).first.text;
}

// Words that follow a noun phrase rather than go on with it: a word
// before one is the phrase's last.
const QSet<QString> &endsNounPhrase()
{
    static const QSet<QString> words{"of", "in", "on", "at", "for", "to", "with", "by", "from", "behind", "about",
                                     "between", "among", "into", "over", "under", "after", "before", "against",
                                     "is", "are", "was", "were", "has", "have", "had", "will", "would", "can",
                                     "could", "should", "may", "might", "must", "and", "or", "but", "that", "which",
                                     "who", "whose", "within", "during", "through", "across", "without", "than",
                                     "since", "because", "when", "where", "while", "until", "despite", "towards",
                                     "toward", "around", "throughout", "beyond", "unless", "whom", "whereas"};
    return words;
}

const QSet<QString> &modals()
{
    static const QSet<QString> words{"to", "will", "would", "can", "could", "shall", "should", "may", "might", "must",
                                     "do", "does", "did", "cannot", "let's"};
    return words;
}

// The two words before the one at `position` (of `length`) in its clause,
// the adverbs right before it left out, nearest first, contractions read
// as their verbs; and the word after it.
std::pair<QStringList, QString> wordsAround(const QString &sentence, qsizetype position, qsizetype length)
{
    const QList<Token> tokens = tokensOf(sentence);
    qsizetype at = 0;
    while (at < tokens.size() && tokens.at(at).start < position)
        ++at;
    static const QRegularExpression clauseEnd(QStringLiteral("[,;:.!?()\\[\\]\"“”—–]"));
    QStringList before;
    for (qsizetype i = at - 1; i >= 0 && before.size() < 2; --i) {
        const qsizetype end = tokens.at(i).start + tokens.at(i).text.size();
        const qsizetype following = i + 1 < at ? tokens.at(i + 1).start : position;
        if (QStringView(sentence).sliced(end, std::max<qsizetype>(0, following - end)).contains(clauseEnd))
            break;
        const QString word = verbOf(tokens.at(i).text);
        if (before.isEmpty() && isSkippable(word) && i > 0)
            continue;
        before.append(word);
    }
    qsizetype next = at;
    while (next < tokens.size() && tokens.at(next).start < position + length)
        ++next;
    // Nor is a word past the clause's end the gap's object ("identical
    // ___, the two brothers").
    if (next == tokens.size()
        || QStringView(sentence).sliced(position + length, tokens.at(next).start - position - length).contains(clauseEnd))
        return {before, QString()};
    return {before, tokens.at(next).text};
}

} // namespace

QString prepositionAfter(const QString &sentence, qsizetype end)
{
    static const QSet<QString> prepositions{"about", "against", "at", "between", "by", "for", "from", "in", "into", "of",
                                            "on", "onto", "over", "to", "towards", "toward", "under", "upon", "with"};
    const QString next = wordAfter(sentence, end);
    return prepositions.contains(next) ? next : QString();
}

Parts partsOf(const QString &translation)
{
    Parts parts = 0;
    for (const QString &line : linesOf(translation)) {
        for (const QString &tag : tagsOf(line))
            parts |= partOfTag(tag);
    }
    return parts;
}

Parts partsOfTags(QStringView text)
{
    // As `tagOpening` reads them: "vt.", "n. & adj.", "a./ad.", "vt., vi.".
    Parts parts = 0;
    qsizetype at = 0;
    const auto skipSpaces = [&text, &at] {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
    };
    skipSpaces();
    while (at < text.size()) {
        const qsizetype start = at;
        while (at < text.size() && text.at(at) >= u'a' && text.at(at) <= u'z')
            ++at;
        if (at == start || at == text.size() || text.at(at) != u'.')
            break;
        parts |= partOfTag(text.sliced(start, at - start));
        ++at;
        skipSpaces();
        if (at < text.size() && (text.at(at) == u'&' || text.at(at) == u'/' || text.at(at) == u',')) {
            ++at;
            skipSpaces();
        }
    }
    return parts;
}

Parts firstParts(const QString &translation)
{
    for (const QString &line : linesOf(translation)) {
        Parts parts = 0;
        for (const QString &tag : tagsOf(line))
            parts |= partOfTag(tag);
        if (parts)
            return parts;
    }
    return 0;
}

QString partNames(Parts parts)
{
    QStringList names;
    if (parts & Noun)
        names.append(QStringLiteral("名词"));
    if (parts & Verb)
        names.append(QStringLiteral("动词"));
    if (parts & Adjective)
        names.append(QStringLiteral("形容词"));
    if (parts & Adverb)
        names.append(QStringLiteral("副词"));
    return names.join(QStringLiteral("、"));
}

bool isUnfitToOffer(const QString &translation)
{
    const QStringList lines = linesOf(translation);
    if (lines.isEmpty())
        return true;
    const QString first = lines.first().trimmed();
    const QStringList tags = tagsOf(first);
    static const QStringList bare{"abbr", "pref", "suf", "comb"};
    if (!tags.isEmpty() && (bare.contains(tags.first()) || partOfTag(tags.first()) == OtherPart))
        return true;
    // The first sense of the first line or of a field's line ("[医] 性欲高潮"):
    // a crude sense further down ("love": "…, 性爱") is no reason.
    static const QStringList crude{"性欲", "性爱", "性交", "色情", "淫", "娼", "妓", "强奸", "阴茎",
                                   "阳物", "阴道", "阴部", "屎", "放屁", "肛门", "荡妇", "乳头", "奶头", "乱伦", "相奸"};
    static const QRegularExpression senseEnd(QStringLiteral("[,，;；]"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (i > 0 && !isFieldLine(line))
            continue;
        const QString sense = sensesOfLine(line).section(senseEnd, 0, 0);
        if (std::any_of(crude.cbegin(), crude.cend(), [&sense](const QString &mark) { return sense.contains(mark); }))
            return true;
    }
    static const QStringList marks{"人名", "男子名", "女子名", "姓氏", "地名", "的缩写", "缩写词", "（姓）", "河名",
                                   "山名", "国名", "州名", "城市名", "岛名", "湖名", "歌名", "书名", "商标名",
                                   // A place told by where it lies or what it is:
                                   // "康士坦茨湖（位于瑞士…）", "悉尼（澳大利亚港市）".
                                   "（位于", "城市）", "港市）", "首都）", "首府）", "港口）", "海港）", "河流）",
                                   "山脉）", "群岛）",
                                   // Slang ("naw": "adv. <俚> 不,不是").
                                   "<俚>"};
    return std::any_of(marks.cbegin(), marks.cend(), [&first](const QString &mark) { return first.contains(mark); });
}

bool isNegated(const QString &translation, bool anywhere)
{
    const QStringList lines = linesOf(translation);
    const auto line = std::find_if_not(lines.cbegin(), lines.cend(), isFieldLine);
    if (line == lines.cend())
        return false;
    // The sense after the line's tags ("a. 非正式的, …").
    const QString sense = sensesOfLine(*line);
    if (sense.isEmpty())
        return false;
    static const QString negations = QStringLiteral("不非无未");
    if (!anywhere)
        return negations.contains(sense.front());
    static const QRegularExpression separator(QStringLiteral("[,，;；、]"));
    const QStringView first = QStringView(sense).left(sense.indexOf(separator));
    return std::any_of(first.cbegin(), first.cend(), [](QChar c) { return negations.contains(c); });
}

QSet<QChar> meaningCharacters(const QString &translation)
{
    return contentCharacters(translation);
}

namespace {

// The first `senses` senses of `line` (outside brackets, Han characters
// only, "的" and "地" left out) into `runs`, those that deny something
// ("不注意" means the opposite of "注意") left out but counted. False when
// `doers` is set and the first sense names a doer or a thing.
bool addSenseRuns(const QString &line, int senses, bool doers, QStringList &runs)
{
    // The senses are parted by commas and semicolons; a bracket explains.
    QString run;
    int read = 0;
    const auto flush = [&] {
        if (run.isEmpty())
            return true;
        static const QString things = QStringLiteral("者人员家器机物品师商");
        if (read++ == 0 && doers && run.size() > 1 && things.contains(run.back()))
            return false;
        static const QString negations = QStringLiteral("不无非未没");
        if (std::none_of(run.cbegin(), run.cend(), [](QChar c) { return negations.contains(c); }))
            runs.append(run);
        run.clear();
        return true;
    };
    int depth = 0;
    // In a note on another word's form ("wireless的变形").
    bool note = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'（' || c == u'(') {
            ++depth;
        } else if ((c == u'）' || c == u')') && depth > 0) {
            --depth;
        } else if (depth == 0 && !partsSenses(c) && (note || opensFormNote(line, i))) {
            note = true;
        } else if (depth == 0 && isHan(c)) {
            if (c != u'的' && c != u'地')
                run.append(c);
        } else if (depth == 0 && partsSenses(c)) {
            note = false;
            if (!flush())
                return false;
            if (read >= senses)
                return true;
        }
    }
    return flush();
}

// The two-character words of those senses into `words`.
bool addSenseWords(const QString &line, int senses, bool doers, QSet<QString> &words)
{
    QStringList runs;
    if (!addSenseRuns(line, senses, doers, runs))
        return false;
    for (const QString &run : std::as_const(runs)) {
        for (qsizetype i = 0; i + 1 < run.size(); ++i)
            words.insert(run.mid(i, 2));
    }
    return true;
}

} // namespace

QList<LineSenses> senseWordsByLine(const QString &translation, int senses, bool whole)
{
    QList<LineSenses> lines;
    for (const QString &line : linesOf(translation)) {
        if (isFieldLine(line))
            continue;
        Parts parts = 0;
        for (const QString &tag : tagsOf(line))
            parts |= partOfTag(tag);
        QSet<QString> words;
        if (!whole) {
            if (!addSenseWords(line, senses, true, words))
                words.clear();
        } else if (QStringList runs; addSenseRuns(line, senses, true, runs)) {
            for (const QString &run : std::as_const(runs)) {
                if (run.size() >= 2)
                    words.insert(run);
            }
        }
        lines.append({parts, std::move(words)});
    }
    return lines;
}

QStringList senseTexts(const QString &translation, int senses, int lines, bool doers)
{
    QStringList texts;
    for (const QString &line : linesOf(translation)) {
        QStringList runs;
        if (isFieldLine(line))
            continue;
        if (lines-- == 0)
            break;
        if (!addSenseRuns(line, senses, !doers, runs))
            continue;
        for (const QString &run : std::as_const(runs)) {
            if (run.size() >= 2 && !texts.contains(run))
                texts.append(run);
        }
    }
    return texts;
}

QSet<QString> sensesFor(const QList<LineSenses> &lines, Parts prefer)
{
    if (lines.isEmpty())
        return {};
    const auto preferred = std::find_if(lines.cbegin(), lines.cend(), [prefer](const LineSenses &line) { return line.parts & prefer; });
    return prefer && preferred != lines.cend() ? preferred->words : lines.first().words;
}

QSet<QString> senseWords(const QString &translation, int senses, Parts prefer)
{
    return sensesFor(senseWordsByLine(translation, senses), prefer);
}

QString senseIn(const QString &translation, const QString &text, Parts parts)
{
    // The word's own senses before a field's ("男人" before "[计] 手册" of
    // "man").
    std::array<QString, 2> best;
    std::array<qsizetype, 2> bestLength{0, 0};
    for (const QString &line : linesOf(translation)) {
        const bool field = isFieldLine(line);
        const qsizetype tagEnd = field ? line.indexOf(u']') + 1 : tagOpening().match(line).capturedLength();
        if (field ? isWebTag(line.left(tagEnd)) : tagEnd == 0 || (parts && !(partsOfTags(line) & parts)))
            continue;
        // Each sense as the dictionary writes it, and its characters outside
        // brackets but "的" and "地", which the text may leave out.
        const QString senses = line.mid(tagEnd);
        qsizetype start = 0;
        int depth = 0;
        QString key;
        for (qsizetype i = 0; i <= senses.size(); ++i) {
            const QChar c = i < senses.size() ? senses.at(i) : QChar(u',');
            if (c == u'（' || c == u'(') {
                ++depth;
            } else if ((c == u'）' || c == u')') && depth > 0) {
                --depth;
            } else if (depth == 0 && isHan(c)) {
                if (c != u'的' && c != u'地')
                    key.append(c);
            } else if (depth == 0 && partsSenses(c)) {
                if (key.size() >= 2 && key.size() > bestLength[field] && text.contains(key)) {
                    bestLength[field] = key.size();
                    best[field] = line.left(tagEnd).trimmed() + QLatin1Char(' ') + senses.mid(start, i - start).trimmed();
                }
                start = i + 1;
                key.clear();
            }
        }
    }
    return best[0].isEmpty() ? best[1] : best[0];
}

QSet<QString> meaningWords(const QString &translation)
{
    QSet<QString> words;
    for (const QString &line : linesOf(translation)) {
        if (!isFieldLine(line)) {
            addSenseWords(line, std::numeric_limits<int>::max(), false, words);
            continue;
        }
        // A field's line is a meaning too ("[法] 代为求情, 从中调停"); the
        // web's are any text that came with the word.
        const qsizetype tagEnd = line.indexOf(QLatin1Char(']'));
        if (tagEnd > 0 && !isWebTag(line.left(tagEnd)))
            addSenseWords(line.mid(tagEnd + 1), std::numeric_limits<int>::max(), false, words);
    }
    return words;
}

Parts partsForCode(const QString &code)
{
    if (code == QLatin1String("d"))
        return Verb | Adjective;
    if (code == QLatin1String("p") || code == QLatin1String("3"))
        return Verb;
    if (code == QLatin1String("i"))
        return Verb | Noun | Adjective;
    if (code == QLatin1String("s"))
        return Noun;
    if (code == QLatin1String("r") || code == QLatin1String("t"))
        return Adjective | Adverb;
    return Noun | Verb | Adjective | Adverb | OtherPart;
}

Parts formPartsIn(const QString &sentence, qsizetype position, qsizetype length, const QString &code)
{
    const Parts parts = partsForCode(code);
    // A superlative between "the" and "of" stands for a noun: "the
    // wittiest of the evening", where "the wit" would stand too ("one of
    // the dirtiest in Europe" takes a plural).
    if (code == QLatin1String("t")) {
        const auto [before, after] = wordsAround(sentence, position, length);
        return before.value(0) == QLatin1String("the") && after == QLatin1String("of") ? parts | Noun : parts;
    }
    if (code != QLatin1String("i"))
        return parts;
    // An object right after it, or a clause it takes ("that", "who" and
    // "when" open a clause after a noun as well: "are investigators who
    // …"); "are investigating, the police say" has none.
    static const QSet<QString> clauses{"how", "what", "why", "whether"};
    const QString next = wordAfter(sentence, position + length);
    return determinersAndObjects().contains(next) || clauses.contains(next) ? parts & ~Noun : parts;
}

QString formName(const QString &code)
{
    static const QHash<QString, QString> names{
        {"p", QStringLiteral("过去式")},     {"d", QStringLiteral("过去分词")}, {"i", QStringLiteral("-ing 形式")},
        {"3", QStringLiteral("第三人称单数")}, {"s", QStringLiteral("复数")},     {"r", QStringLiteral("比较级")},
        {"t", QStringLiteral("最高级")},
    };
    return names.value(code);
}

QString formIn(const QString &sentence, qsizetype position, qsizetype length, const QStringList &codes, Parts lemmaParts)
{
    if (codes.isEmpty())
        return {};
    const auto [before, after] = wordsAround(sentence, position, length);
    const QString previous = before.value(0);

    QStringList left = codes;
    const auto keepOnly = [&left](const QString &code) { left = left.contains(code) ? QStringList{code} : QStringList{}; };
    if (left.contains(QLatin1String("p")) && left.contains(QLatin1String("d"))) {
        // A verb that takes its object with a participle ("please find
        // enclosed a copy"), not a noun spelt the same ("the need
        // increased").
        static const QSet<QString> withParticiple{"find", "found", "keep", "kept", "leave", "left", "see", "saw", "seen",
                                                  "hear", "heard", "want", "wanted", "need", "needed", "like", "liked",
                                                  "make", "made", "consider", "considered", "prefer", "preferred"};
        const bool auxiliary = beHaveGet().contains(previous)
                            || (withParticiple.contains(previous) && !beforeNouns().contains(before.value(1)))
                            || (subjects().contains(previous) && beHaveGet().contains(before.value(1)));
        if (auxiliary)
            keepOnly(QStringLiteral("d"));
        else if ((subjects().contains(previous) && previous != QLatin1String("it") && previous != QLatin1String("you"))
                 || (!beforeNouns().contains(previous) && objectOpeners().contains(after)))
            keepOnly(QStringLiteral("p"));
        else
            return {};
    }
    if (left.contains(QLatin1String("3")) && left.contains(QLatin1String("s"))) {
        static const QSet<QString> singular{"he", "she", "it", "who", "that", "this", "everyone", "everybody", "someone",
                                            "somebody", "nobody", "anyone", "one"};
        if (!(lemmaParts & Verb))
            keepOnly(QStringLiteral("s"));
        else if (!(lemmaParts & Noun))
            keepOnly(QStringLiteral("3"));
        // A word that opens a noun phrase, unless an adverb follows: a
        // verb's ("a child's vocabulary at the age of five ___ closely
        // with"), or a noun's ("two pills ___ daily"), which the words do
        // not tell.
        else if (beforeNouns().contains(previous) && after.size() > 4 && after.endsWith(QLatin1String("ly")))
            return {};
        else if (beforeNouns().contains(previous))
            keepOnly(QStringLiteral("s"));
        else if (singular.contains(previous) || determinersAndObjects().contains(after))
            keepOnly(QStringLiteral("3"));
        else
            return {};
    }
    return left.size() == 1 ? left.first() : QString();
}

QStringList formsRuledOut(const QString &sentence, qsizetype position, qsizetype length, const QString &code,
                          Parts lemmaParts, const std::function<bool(const QString &)> &isAdjective)
{
    const auto [before, after] = wordsAround(sentence, position, length);
    const QString previous = before.value(0);
    // The words right before, spaces only between, nearest first ("many
    // new ___": "new", "many"; "a two-year ___": "year").
    QStringList near;
    for (qsizetype end = position; near.size() < 3;) {
        qsizetype stop = end;
        while (stop > 0 && sentence.at(stop - 1).isSpace())
            --stop;
        if (stop == 0 || stop == end || !sentence.at(stop - 1).isLetter())
            break;
        qsizetype start = stop;
        while (start > 0 && (sentence.at(start - 1).isLetter() || sentence.at(start - 1) == u'\''))
            --start;
        near.append(sentence.mid(start, stop - start).toLower());
        end = start;
    }
    static const QSet<QString> be{"am", "is", "are", "was", "were", "be", "been", "being"};
    static const QSet<QString> have{"have", "has", "had", "having"};
    static const QSet<QString> trueModals{"will",   "would", "can",   "could", "shall",
                                          "should", "may",   "might", "must",  "cannot"};
    static const QSet<QString> prepositions{"of", "for", "by", "without", "about", "on", "in", "after", "before", "from",
                                            "at", "with", "into", "despite", "upon", "besides", "instead"};
    // A verb that is no noun: its plain form and "-s" form are no noun
    // phrase that might stand in the gap too ("by change", "is changes").
    const bool verbOnly = (lemmaParts & Verb) && !(lemmaParts & Noun);
    // An object right after the gap: what stands there is a verb, whatever
    // else its word may be ("did damage the car", not "did damage").
    const bool object = determinersAndObjects().contains(after);
    if (code == QLatin1String("0") && (lemmaParts & Verb)) {
        // After a modal verb, the plain verb: "will ___". "Do" also stands
        // before a noun ("did damage"); "to" before a noun, an -ing form
        // or a participle as an adjective ("committed to change",
        // "committed to improving it", "committed to improved services").
        static const QSet<QString> auxiliaryDo{"do", "does", "did"};
        if (trueModals.contains(previous) || (auxiliaryDo.contains(previous) && (verbOnly || object)))
            return {QStringLiteral("i"), QStringLiteral("d"), QStringLiteral("p"), QStringLiteral("3")};
        if (previous == QLatin1String("to") && (verbOnly || object))
            return object ? QStringList{QStringLiteral("d"), QStringLiteral("p"), QStringLiteral("3")} : QStringList{QStringLiteral("3")};
    }
    if (code == QLatin1String("d") && verbOnly) {
        // "had forgot", "has forget", "has forgetting"; "was forget". (An
        // -ing form may be an adjective before a noun: "have limiting
        // factors".)
        if (have.contains(previous))
            return {QStringLiteral("p"), QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("i")};
        if (beHaveGet().contains(previous))
            return {QStringLiteral("p"), QStringLiteral("0"), QStringLiteral("3")};
    }
    if (code == QLatin1String("i") && (verbOnly || object) && (be.contains(previous) || prepositions.contains(previous)))
        return {QStringLiteral("0"), QStringLiteral("3")};
    // A finite verb agrees with its subject, and an -ing form is none:
    // "the report stress", "she stressing".
    if (code == QLatin1String("3"))
        return {QStringLiteral("0"), QStringLiteral("i")};
    if (code == QLatin1String("p")) {
        static const QSet<QString> singular{"he", "she", "it"};
        if (singular.contains(previous))
            return {QStringLiteral("i"), QStringLiteral("0")};
        return {QStringLiteral("i")};
    }
    // A noun's number after a word that counts: "many herd", "a herds";
    // past adjectives too when the phrase ends with the gap ("a good
    // knowledges of"), where it cannot be a word before another noun ("a
    // sports car").
    if (lemmaParts & Noun) {
        static const QSet<QString> plural{"these", "those", "many", "several", "few", "various", "numerous", "two",
                                          "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
        static const QSet<QString> single{"a", "an", "each", "every", "another"};
        qsizetype counting = 0;
        const QString next = wordAfter(sentence, position + length);
        if (next.isEmpty() || endsNounPhrase().contains(next)) {
            while (counting + 1 < near.size() && isAdjective && !plural.contains(near.at(counting))
                   && !single.contains(near.at(counting)) && isAdjective(near.at(counting)))
                ++counting;
        }
        const QString word = near.value(counting);
        if (code == QLatin1String("s")) {
            if (plural.contains(word))
                return {QStringLiteral("0")};
            // "hundreds of ___", "a number of ___", "one of the ___".
            static const QSet<QString> many{"hundreds", "thousands", "millions", "billions", "dozens", "tens"};
            static const QSet<QString> determiners{"the", "these", "those", "my", "your", "his", "her", "its", "our", "their"};
            const bool determined = determiners.contains(word);
            const qsizetype of = counting + (determined ? 1 : 0);
            const QString head = near.value(of + 1);
            if (near.value(of) == QLatin1String("of")
                && (determined ? head == QLatin1String("one")
                               : many.contains(head)
                                     || (head == QLatin1String("number") && QStringList{"a", "the"}.contains(near.value(of + 2)))))
                return {QStringLiteral("0")};
        }
        if (code == QLatin1String("0") && single.contains(word))
            return {QStringLiteral("s")};
    }
    // "smoother than": neither "smooth" nor "smoothest".
    if (code == QLatin1String("r") && after == QLatin1String("than"))
        return {QStringLiteral("0"), QStringLiteral("t")};
    return {};
}

namespace {

// Whether `token` is a form of a verb that takes an adjective after it as
// well as an adverb ("glowed dimly", "glowed dim"; "dress casually",
// "dress casual").
bool takesComplement(const QString &token)
{
    static const QSet<QString> forms = [] {
        static const char *const regular[] = {"glow",   "gleam", "blaze",  "shimmer", "sparkle", "twinkle", "flicker",
                                              "burn",   "look",  "seem",   "appear",  "sound",   "smell",   "taste",
                                              "remain", "stay",  "arrive", "return",  "prove",   "dress"};
        QSet<QString> all;
        for (const char *verb : regular) {
            const QString base = QString::fromLatin1(verb);
            const QString stem = base.endsWith(u'e') ? base.chopped(1) : base;
            all.insert(base);
            all.insert(base + u's');
            all.insert(stem + QStringLiteral("ed"));
            all.insert(stem + QStringLiteral("ing"));
        }
        for (const char *form : {"shine", "shines", "shone", "shining", "stand", "stands", "stood", "standing", "sit",
                                 "sits", "sat", "sitting", "lie", "lies", "lay", "lain", "lying", "feel", "feels",
                                 "felt", "feeling", "hold", "holds", "held", "holding", "ring", "rings", "rang",
                                 "rung", "ringing", "keep", "keeps", "kept", "keeping"})
            all.insert(QString::fromLatin1(form));
        return all;
    }();
    return forms.contains(token);
}

} // namespace

Parts basePartsIn(const QString &sentence, qsizetype position, qsizetype length, Parts parts)
{
    // A determiner before it and no noun after it: the noun ("the motive
    // behind", "a phenomenon that"), for an adjective there would need
    // one.
    static const QSet<QString> determiners{"the", "a", "an", "this", "these", "those", "my", "your", "his", "its", "our",
                                           "their"};
    const QSet<QString> &noNoun = endsNounPhrase();
    static const QSet<QString> linking{"am", "is", "are", "was", "were", "be", "been", "being", "seem", "seems", "seemed",
                                       "sound", "sounds", "sounded", "look", "looks", "looked", "feel", "feels", "felt",
                                       "become", "becomes", "became", "remain", "remains", "remained", "stay", "stays",
                                       "stayed", "get", "gets", "got", "very", "too", "so", "quite", "rather", "how", "as"};
    const QList<Token> tokens = tokensOf(sentence);
    qsizetype at = 0;
    while (at < tokens.size() && tokens.at(at).start < position)
        ++at;
    const QString after = wordAfter(sentence, position + length);
    // A preposition as well, before a determiner or an object, is one there
    // ("aboard the ferry", not the adverb).
    if ((parts & OtherPart) && determinersAndObjects().contains(after))
        return OtherPart;
    if ((parts & Noun) && at > 0 && determiners.contains(tokens.at(at - 1).text) && (after.isEmpty() || noNoun.contains(after)))
        return Noun;
    // Right after a verb of light, of seeming or of staying, and ending its
    // phrase, the adjective stands where the adverb does ("glowed dim",
    // "shone bright", "stood still", "arrived safe"; not "remains economic
    // underdeveloped"). Verbs of change take few adjectives, and none made
    // of a degree or manner adverb ("fell sharp").
    if ((parts & Adverb) && at > 0 && takesComplement(tokens.at(at - 1).text) && (after.isEmpty() || noNoun.contains(after)))
        return parts | Adjective;
    // After "keep" or "leave" and its object, ending the phrase, an
    // adjective and an adverb alike say where or how the object is kept
    // ("kept me awake", "kept me away", "keep young children indoors").
    static const QSet<QString> keeping{"keep", "keeps", "kept", "keeping", "leave", "leaves", "left", "leaving"};
    if ((parts & (Adjective | Adverb)) && (after.isEmpty() || noNoun.contains(after))) {
        for (qsizetype i = at - 2; i >= 0 && i >= at - 4; --i) {
            if (keeping.contains(tokens.at(i).text))
                return parts | Adjective | Adverb;
        }
    }
    // An adjective's place before another word is a noun's as well: "a
    // peace agreement" beside "a peaceful agreement".
    const Parts before = (parts & Adjective) && !after.isEmpty() && !noNoun.contains(after) ? parts | Noun : parts;
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QString word = verbOf(tokens.at(i).text);
        if (isSkippable(word) && !linking.contains(word))
            continue;
        // "to" or a modal verb before it: a verb; a linking verb or a
        // degree word: the adjective ("sounds familiar", "very aware").
        if ((parts & Verb) && modals().contains(word))
            return Verb;
        if ((parts & Adjective) && linking.contains(word))
            return Adjective;
        return before;
    }
    return before;
}

} // namespace ClozeGrammar
