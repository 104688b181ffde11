#include "core/text/textclassifier.h"

#include "base/querytext.h"

#include <QRegularExpression>

namespace {

const QString englishToChinese = QStringLiteral("en|zh-CN");
const QString chineseToEnglish = QStringLiteral("zh-CN|en");

bool isHan(char32_t c)
{
    return QChar::script(c) == QChar::Script_Han;
}

// Punctuation, quotes and brackets that surround a copied word.
QString stripSurrounding(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto wrapper = [](QChar c) { return c.isPunct() || c.isSymbol() || c.isSpace(); };
    while (start < end && wrapper(text.at(start)))
        ++start;
    while (end > start && wrapper(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// One English word or phrase: Latin letters with inner apostrophes, hyphens
// and dots ("don't", "well-known", "U.S"), words separated by single spaces.
bool isEnglishWords(const QString &text, int *wordCount)
{
    static const QRegularExpression words(
        QStringLiteral("^[A-Za-z]+(?:['’.\\-][A-Za-z]+)*(?: [A-Za-z]+(?:['’.\\-][A-Za-z]+)*)*$"));
    if (!words.match(text).hasMatch())
        return false;
    *wordCount = int(text.count(QLatin1Char(' '))) + 1;
    return true;
}

} // namespace

namespace TextClassifier {

QString cleanParagraph(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    const QString unified = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QChar c : unified) {
        if (c == QLatin1Char('\n'))
            cleaned.append(c);
        else if (c.isSpace())
            cleaned.append(QLatin1Char(' '));
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue; // zero-width and control characters from web pages and PDFs
        else
            cleaned.append(c);
    }
    QStringList lines;
    bool blank = false;
    for (const QString &line : cleaned.split(QLatin1Char('\n'))) {
        const QString simplified = line.simplified();
        if (simplified.isEmpty()) {
            blank = !lines.isEmpty();
            continue;
        }
        if (blank)
            lines.append(QString());
        blank = false;
        lines.append(simplified);
    }
    return lines.join(QLatin1Char('\n'));
}

TextClassification classify(const QString &text, const std::function<bool(const QString &)> &isHeadword)
{
    const QString paragraph = cleanParagraph(text);
    qsizetype han = 0;
    qsizetype latin = 0;
    for (const char32_t c : paragraph.toUcs4()) {
        if (isHan(c))
            ++han;
        else if (QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin)
            ++latin;
    }
    if (han == 0 && latin == 0)
        return {QStringLiteral("None"), QString(), QString()};

    if (han > 0) {
        // A short Chinese term is looked up in reverse; a sentence is translated.
        static const QRegularExpression sentencePunctuation(QStringLiteral("[。！？；，,.!?;\\n]"));
        const QString term = stripSurrounding(paragraph);
        if (term.size() <= maxChineseLookupLength && !term.contains(sentencePunctuation) && han * 2 >= term.size())
            return {QStringLiteral("Chinese"), term, chineseToEnglish};
        // About one Han character carries what four or five Latin letters do.
        const QString direction = han * 4 >= latin ? chineseToEnglish : englishToChinese;
        return {QStringLiteral("Paragraph"), paragraph, direction};
    }

    // A word typed in full width (ａｐｐｌｅ) is still a word.
    const QString candidate = normalizedQuery(stripSurrounding(paragraph)).replace(QChar(0x2019), QLatin1Char('\''));
    int words = 0;
    if (candidate.size() <= maxWordLength && isEnglishWords(candidate, &words)) {
        if (words == 1 || (words <= 5 && isHeadword && isHeadword(candidate)))
            return {QStringLiteral("Word"), candidate, englishToChinese};
    }
    return {QStringLiteral("Paragraph"), paragraph, englishToChinese};
}

} // namespace TextClassifier
