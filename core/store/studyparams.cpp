/*
 * Turns request members into checked text, or throws at the first breach. Single texts first pass
 * the shared param readers with a limit in UTF-16 units; word() and sentence() then count grapheme
 * clusters, so emoji and combining marks use up no more of the limit than a plain letter. The list
 * readers walk the JSON array themselves and take null as an empty list.
 */
#include "core/store/studyparams.h"

#include "core/params.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace StudyParams {

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and gives -1 past the end, so each step is one cluster: "e" with a
    // combining accent is two units but counts 1, and empty text counts 0.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString word(const J &params, const char *name)
{
    // Four UTF-16 units a character is far beyond any word.
    const QString word = requireNonEmptyString(params, name, maxWordCharacters * 8).trimmed();
    if (characterCount(word) > maxWordCharacters)
        throw invalidParams(QStringLiteral("单词不能超过 %1 个字符。").arg(maxWordCharacters));
    return word;
}

QString sentence(const J &params, const char *name, bool required)
{
    const QString text = optionalString(params, name, maxSentenceCharacters * 8).value_or(QString());
    if (required && text.trimmed().isEmpty())
        throw invalidParams(QStringLiteral("请先填写例句。"));
    if (characterCount(text) > maxSentenceCharacters)
        throw invalidParams(QStringLiteral("例句不能超过 %1 个字符。").arg(maxSentenceCharacters));
    // Just the blank test trims; the text goes back with its outer white space, unlike word().
    return text;
}

QString text(const J &params, const char *name, qsizetype maxLength)
{
    return optionalString(params, name, maxLength).value_or(QString());
}

QStringList tags(const J &params)
{
    const J &value = params["tags"];
    if (value.isNull())
        return {};
    if (!value.isArray())
        throw invalidParams(QStringLiteral("标签须是文字列表。"));
    QStringList tags;
    QSet<QString> seen;
    for (const J &tag : value.arrayValue()) {
        if (!tag.isString())
            throw invalidParams(QStringLiteral("标签须是文字列表。"));
        const QString trimmed = tag.text().trimmed();
        // Repeats are skipped before the length test and the first spelling wins: "Food", " food "
        // leaves "Food".
        if (trimmed.isEmpty() || seen.contains(trimmed.toLower()))
            continue;
        if (characterCount(trimmed) > maxTagCharacters)
            throw invalidParams(QStringLiteral("每个标签不能超过 %1 个字符。").arg(maxTagCharacters));
        seen.insert(trimmed.toLower());
        tags.append(trimmed);
    }
    // Counted after dropping: 12 entries with 3 repeats leave 9 and pass.
    if (tags.size() > maxTags)
        throw invalidParams(QStringLiteral("标签最多 %1 个。").arg(maxTags));
    return tags;
}

QString category(const J &params)
{
    const QString category = optionalString(params, "category", 40).value_or(QString()).trimmed().toLower();
    if (!category.isEmpty() && category != QLatin1String("spelling") && category != QLatin1String("sentence"))
        throw invalidParams(QStringLiteral("错题本只有 spelling（拼写）和 sentence（例句）两类。"));
    return category;
}

QStringList texts(const J &params, const char *name, qsizetype maxCount)
{
    const J &value = params[name];
    if (value.isNull())
        return {};
    if (!value.isArray() || value.arrayValue().size() > maxCount)
        throw invalidParams(QStringLiteral("参数 %1 须是不超过 %2 项的文字列表。").arg(QString::fromUtf8(name)).arg(maxCount));
    QStringList texts;
    for (const J &item : value.arrayValue()) {
        if (!item.isString())
            throw invalidParams(QStringLiteral("参数 %1 须是文字列表。").arg(QString::fromUtf8(name)));
        // Blank and repeated items stay, so positions match the caller's list.
        texts.append(item.text());
    }
    return texts;
}

} // namespace StudyParams
