#include "core/morphemes/noteanalyser.h"

#include "core/morphemes/morphemeindex.h"

#include <QRegularExpression>
#include <QSet>

namespace NoteAnalyser {

namespace {

struct WrittenPart
{
    QString form;
    QString meaning;
};

// One formula line's parts and its explanation; nothing when the line is
// not a formula of two parts or more.
std::optional<std::pair<QList<WrittenPart>, QString>> formula(const QString &line)
{
    qsizetype arrow = line.indexOf(QStringLiteral("→"));
    qsizetype arrowLength = 1;
    if (arrow < 0) {
        arrow = line.indexOf(QStringLiteral("->"));
        arrowLength = 2;
    }
    if (arrow < 0)
        return std::nullopt;
    static const QRegularExpression plus(QStringLiteral("[＋+]"));
    static const QRegularExpression partPattern(
        QStringLiteral("^\\s*(-?[A-Za-z]+(?:-[A-Za-z]+)*-?)\\s*(?:[（(]\\s*([^（）()]*?)\\s*[）)])?\\s*$"));
    const QStringList pieces = line.left(arrow).split(plus);
    if (pieces.size() < 2)
        return std::nullopt;
    QList<WrittenPart> parts;
    for (const QString &piece : pieces) {
        const QRegularExpressionMatch match = partPattern.match(piece);
        if (!match.hasMatch())
            return std::nullopt;
        parts.append({match.captured(1), match.captured(2)});
    }
    return std::pair{parts, line.mid(arrow + arrowLength).trimmed()};
}

// The morpheme a written part names; of several spelt alike, the one whose
// meaning the writer gave ("in（向内）" is not the negating "in-").
const MorphemeIndex::Morpheme *morphemeOf(const MorphemeIndex &index, const WrittenPart &part, qsizetype position,
                                          qsizetype count)
{
    const QString spelling = QString(part.form).remove(QLatin1Char('-')).toLower();
    const QString asPrefix = spelling + QLatin1Char('-');
    const QString asSuffix = QLatin1Char('-') + spelling;
    if (part.form.endsWith(QLatin1Char('-')))
        return index.find(asPrefix, part.meaning);
    if (part.form.startsWith(QLatin1Char('-')))
        return index.find(asSuffix, part.meaning);
    if (position == 0 && count > 1 && index.prefixSpelling(spelling))
        return index.find(asPrefix, part.meaning);
    if (position == count - 1 && count > 1 && !index.rootSpelling(spelling) && index.suffixSpelling(spelling))
        return index.find(asSuffix, part.meaning);
    return index.rootSpelling(spelling) ? index.find(spelling, part.meaning) : nullptr;
}

QString roleHint(const MorphemeIndex::Morpheme &morpheme)
{
    if (morpheme.category == QLatin1String("prefix"))
        return QStringLiteral("前缀放在词根前面，常表示方向、时间、数量或否定。");
    if (morpheme.category == QLatin1String("suffix"))
        return QStringLiteral("后缀放在词根后面，主要决定单词的词性。");
    return QStringLiteral("词根是单词的核心意思，同根词的意思都围绕它展开。");
}

} // namespace

J::Array familyMembers(const MorphemeIndex &index, const QStringList &family, const QStringList &excluded, int limit)
{
    J::Array members;
    for (const QString &member : family) {
        if (members.size() >= limit)
            break;
        if (excluded.contains(member))
            continue;
        members.append(J(J::Object{{QStringLiteral("word"), member},
                                   {QStringLiteral("meaning"), index.shortMeaning(member)}}));
    }
    return members;
}

Analysis analyse(const MorphemeIndex &index, const QString &word, const QString &text)
{
    Analysis analysis;
    QStringList remaining;
    // Notes are capped long before this; the scan is one pass per line.
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        const auto parsed = formula(line);
        if (!parsed) {
            remaining.append(rawLine);
            continue;
        }
        const auto &[written, explanation] = *parsed;
        QString joined;
        J::Array parts;
        QString familyForm, familyMeaning;
        const MorphemeIndex::Morpheme *familyMorpheme = nullptr;
        bool familyFromRoot = false;
        for (qsizetype position = 0; position < written.size(); ++position) {
            const WrittenPart &part = written[position];
            joined += QString(part.form).remove(QLatin1Char('-'));
            const MorphemeIndex::Morpheme *morpheme = morphemeOf(index, part, position, written.size());
            J::Object record{
                {QStringLiteral("form"), part.form},
                {QStringLiteral("meaning"), part.meaning},
                {QStringLiteral("role"), morpheme ? morpheme->role : QString()},
                {QStringLiteral("focusExplanation"),
                 part.meaning.isEmpty() ? QString()
                                        : part.form + QStringLiteral(" 表示「") + part.meaning + QStringLiteral("」")
                                              + (morpheme ? QStringLiteral("，是") + morpheme->role : QString())
                                              + QStringLiteral("。")},
                {QStringLiteral("roleHint"), morpheme ? roleHint(*morpheme) : QString()},
                {QStringLiteral("variantSummary"),
                 morpheme && morpheme->spellings.size() > 1 ? morpheme->spellings.join(QStringLiteral("、")) : QString()},
                {QStringLiteral("beginnerTip"), morpheme ? morpheme->tip : QString()},
                {QStringLiteral("guideEntryId"), morpheme ? morpheme->guideId : QString()},
            };
            QStringList examples;
            if (morpheme) {
                for (const QString &member : index.family(*morpheme)) {
                    if (examples.size() >= 8)
                        break;
                    if (member != word.toLower())
                        examples.append(member);
                }
            }
            record.insert(QStringLiteral("examples"), J::strings(examples));
            parts.append(J(std::move(record)));
            // The root names the family; else the first part with a meaning.
            const bool isRoot = morpheme && morpheme->category == QLatin1String("root");
            if (!part.meaning.isEmpty() && ((isRoot && !familyFromRoot) || familyForm.isEmpty())) {
                familyForm = part.form;
                familyMeaning = part.meaning;
                familyMorpheme = morpheme;
                familyFromRoot = isRoot;
            }
        }
        const QString built = joined.compare(word.trimmed(), Qt::CaseInsensitive) == 0 ? word.trimmed() : joined;
        qint64 familyCount = 0;
        if (familyMorpheme) {
            const QStringList family = index.family(*familyMorpheme);
            familyCount = family.size() - (family.contains(built.toLower()) ? 1 : 0);
        }
        analysis.breakdowns.append(J(J::Object{
            {QStringLiteral("word"), built},
            {QStringLiteral("parts"), J(std::move(parts))},
            {QStringLiteral("explanation"), explanation},
            {QStringLiteral("primaryFamilyForm"), familyForm},
            {QStringLiteral("primaryFamilyMeaning"), familyMeaning},
            {QStringLiteral("primaryFamilyCount"), familyCount},
        }));
    }
    // Beside no breakdown there is no rest: the note's text stands alone.
    if (!analysis.breakdowns.isEmpty())
        analysis.remainingText = remaining.join(QLatin1Char('\n')).trimmed();

    static const QRegularExpression letters(QStringLiteral("[A-Za-z]+(?:'[a-z]+)?"));
    QSet<QString> seen;
    for (auto it = letters.globalMatch(text); it.hasNext();) {
        const QString token = it.next().captured(0).toLower();
        if (token.size() >= 2 && !seen.contains(token) && index.rank(token)) {
            seen.insert(token);
            analysis.linkableWords.append(token);
        }
    }
    return analysis;
}

J withAnalysis(const MorphemeIndex &index, const QString &word, const J &note)
{
    J::Object object = note.objectValue();
    const Analysis analysis = analyse(index, word, note["text"].text());
    object.insert(QStringLiteral("breakdowns"), J(analysis.breakdowns));
    object.insert(QStringLiteral("remainingText"), analysis.remainingText);
    object.insert(QStringLiteral("linkableWords"), J::strings(analysis.linkableWords));
    return J(std::move(object));
}

J::Array withAnalysis(const MorphemeIndex &index, const QString &word, const J::Array &notes)
{
    J::Array analysed;
    for (const J &note : notes)
        analysed.append(withAnalysis(index, word, note));
    return analysed;
}

} // namespace NoteAnalyser
