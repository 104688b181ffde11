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
    // The spelling to know it by, where the word changed it ("pect" of
    // "expect" is spect); empty for the form itself.
    QString spelling = {};
};

struct Formula
{
    QList<WrittenPart> parts;
    QString explanation;
    // The line's text before and after the formula.
    QString before;
    QString after;
};

// The mnemonic editor's template: "前缀-（含义）＋word（核心义）→整词理解".
const QString placeholderPrefix = QStringLiteral("前缀-");
bool isPlaceholder(const QString &meaning)
{
    return meaning == QStringLiteral("含义") || meaning == QStringLiteral("核心义");
}

// One formula in a line, its parts and its explanation; nothing when the
// line holds no formula of two parts or more. Words before the first part
// ("记法：") and sentences after the explanation stay text of the note.
std::optional<Formula> formula(const QString &line)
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
    static const QString form = QStringLiteral("(前缀-|-?[A-Za-z]+(?:-[A-Za-z]+)*-?)\\s*(?:[（(]\\s*([^（）()]*?)\\s*[）)])?\\s*$");
    static const QRegularExpression partPattern(QStringLiteral("^\\s*") + form);
    static const QRegularExpression firstPattern(QStringLiteral("^(.*?[^A-Za-z\\-])??\\s*") + form);
    const QStringList pieces = line.left(arrow).split(plus);
    if (pieces.size() < 2)
        return std::nullopt;
    Formula found;
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        const QRegularExpressionMatch match = (index == 0 ? firstPattern : partPattern).match(pieces[index]);
        if (!match.hasMatch())
            return std::nullopt;
        const int first = index == 0 ? 2 : 1;
        if (index == 0)
            found.before = match.captured(1).trimmed();
        found.parts.append({match.captured(first), match.captured(first + 1)});
    }
    found.explanation = line.mid(arrow + arrowLength).trimmed();
    // "→ 共同建造。联想：…": the sentence after the explanation is the note's.
    const qsizetype stop = found.explanation.indexOf(QStringLiteral("。"));
    if (stop >= 0 && stop + 1 < found.explanation.size()) {
        found.after = found.explanation.mid(stop + 1).trimmed();
        found.explanation = found.explanation.left(stop + 1).trimmed();
    }
    return found;
}

// The role a writer names in a part's meaning: "名词后缀", "前缀", "词根".
QString namedRole(const QString &meaning)
{
    static const QRegularExpression role(QStringLiteral("(名词|形容词|动词|副词|数词|否定)?(前缀|后缀|词根)"));
    return role.match(meaning).captured(0);
}

// The morpheme a written part names; of several spelt alike, the one whose
// meaning the writer gave ("in（向内）" is not the negating "in-"), else the
// one the writer's role names, else the likeliest for its place.
const MorphemeIndex::Morpheme *morphemeOf(const MorphemeIndex &index, const WrittenPart &part, const QString &word,
                                          qsizetype position, qsizetype count)
{
    const QString spelling =
        part.spelling.isEmpty() ? QString(part.form).remove(QLatin1Char('-')).toLower() : part.spelling;
    const QString asPrefix = spelling + QLatin1Char('-');
    const QString asSuffix = QLatin1Char('-') + spelling;
    const QString meaning = isPlaceholder(part.meaning) ? QString() : part.meaning;
    const QString role = namedRole(meaning);
    // A prefix without the writer's sense takes the one it has in the word.
    const auto prefix = [&]() -> const MorphemeIndex::Morpheme * {
        if (meaning.isEmpty() && word.toLower().startsWith(spelling))
            return index.prefixSense(word.toLower(), 0, spelling);
        return index.find(asPrefix, meaning);
    };
    if (part.form.endsWith(QLatin1Char('-')) || role.endsWith(QStringLiteral("前缀")))
        return prefix();
    if (part.form.startsWith(QLatin1Char('-')) || role.endsWith(QStringLiteral("后缀")))
        return index.find(asSuffix, meaning);
    if (role == QStringLiteral("词根"))
        return index.find(spelling);
    QList<const MorphemeIndex::Morpheme *> candidates;
    if (position == 0 && count > 1 && index.prefixSpelling(spelling))
        candidates.append(prefix());
    if (position == count - 1 && count > 1 && index.suffixSpelling(spelling))
        candidates.append(index.find(asSuffix, meaning));
    if (index.rootSpelling(spelling))
        candidates.append(index.find(spelling, meaning));
    candidates.removeAll(nullptr);
    for (const MorphemeIndex::Morpheme *candidate : std::as_const(candidates)) {
        if (!meaning.isEmpty() && sharesCharacter(candidate->meaning, meaning))
            return candidate;
    }
    return candidates.value(0);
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

namespace {

// The engine's own parts of `word`, as a writer would give them, with the
// writer's meanings where a written part names one of them: what the
// editor's template, or a formula naming the whole word, stands for.
std::optional<QList<WrittenPart>> ownParts(const MorphemeIndex &index, const QString &word,
                                           const QList<WrittenPart> &written)
{
    const QList<MorphemeIndex::Segment> segments = index.breakdown(word);
    if (segments.isEmpty())
        return std::nullopt;
    QList<WrittenPart> parts;
    for (const MorphemeIndex::Segment &segment : segments) {
        QString form = segment.form;
        if (segment.role.endsWith(QStringLiteral("前缀")))
            form += QLatin1Char('-');
        else if (segment.role.endsWith(QStringLiteral("后缀")))
            form.prepend(QLatin1Char('-'));
        QString meaning = segment.meaning;
        for (const WrittenPart &part : written) {
            if (QString(part.form).remove(QLatin1Char('-')).compare(segment.form, Qt::CaseInsensitive) == 0
                && !part.meaning.isEmpty() && !isPlaceholder(part.meaning))
                meaning = part.meaning;
        }
        QString spelling;
        if (segment.target && segment.role == QStringLiteral("词根") && !index.rootSpelling(segment.form)
            && index.rootSpelling(QLatin1Char('s') + segment.form))
            spelling = QLatin1Char('s') + segment.form;
        parts.append({form, meaning, spelling});
    }
    return parts;
}

} // namespace

Analysis analyse(const MorphemeIndex &index, const QString &word, const QString &text)
{
    Analysis analysis;
    QStringList remaining;
    const QString lowerWord = word.trimmed().toLower();
    // Notes are capped long before this; the scan is one pass per line.
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        const std::optional<Formula> parsed = formula(line);
        if (!parsed) {
            remaining.append(rawLine);
            continue;
        }
        QList<WrittenPart> written = parsed->parts;
        QString explanation = parsed->explanation;
        const bool template_ = std::any_of(written.cbegin(), written.cend(), [&](const WrittenPart &part) {
            return part.form == placeholderPrefix || (!lowerWord.isEmpty() && part.form.toLower() == lowerWord);
        });
        // A part that is the word itself stands for its own parts; the
        // placeholders are left to what the engine knows of it.
        bool shown = true;
        if (template_) {
            const std::optional<QList<WrittenPart>> own = ownParts(index, lowerWord, written);
            if (own)
                written = *own;
            else
                shown = false;
            if (explanation == QStringLiteral("整词理解") || explanation.isEmpty())
                explanation = index.shortMeaning(lowerWord, 24);
        }
        if (!shown) {
            remaining.append(rawLine);
            continue;
        }
        if (!parsed->before.isEmpty())
            remaining.append(parsed->before);
        QString joined;
        J::Array parts;
        QString familyForm, familyMeaning;
        const MorphemeIndex::Morpheme *familyMorpheme = nullptr;
        bool familyFromRoot = false;
        const QString builtWord = template_ ? lowerWord : QString();
        for (qsizetype position = 0; position < written.size(); ++position) {
            const WrittenPart &part = written[position];
            // The engine's own parts wear hyphens for their kind; a chip
            // shows the letters.
            const QString shownForm = template_ ? QString(part.form).remove(QLatin1Char('-')) : part.form;
            joined += QString(part.form).remove(QLatin1Char('-'));
            const MorphemeIndex::Morpheme *morpheme =
                morphemeOf(index, part, template_ ? lowerWord : word, position, written.size());
            const QString role = morpheme ? morpheme->role : namedRole(part.meaning);
            J::Object record{
                {QStringLiteral("form"), shownForm},
                {QStringLiteral("meaning"), part.meaning},
                {QStringLiteral("role"), role},
                {QStringLiteral("focusExplanation"),
                 part.meaning.isEmpty() ? QString()
                                        : shownForm + QStringLiteral(" 表示「") + part.meaning + QStringLiteral("」")
                                              + (role.isEmpty() ? QString() : QStringLiteral("，是") + role)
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
                    if (member != lowerWord)
                        examples.append(member);
                }
            }
            record.insert(QStringLiteral("examples"), J::strings(examples));
            parts.append(J(std::move(record)));
            // The root names the family, in the writer's words; else the
            // first part with a meaning, an affix by the one sense it has here.
            const bool isRoot = morpheme && morpheme->category == QLatin1String("root");
            if (!part.meaning.isEmpty() && ((isRoot && !familyFromRoot) || familyForm.isEmpty())) {
                familyForm = morpheme && !isRoot ? morpheme->form : part.spelling.isEmpty() ? shownForm : part.spelling;
                familyMeaning = morpheme && !isRoot && !morpheme->meaning.isEmpty() ? morpheme->meaning : part.meaning;
                familyMorpheme = morpheme;
                familyFromRoot = isRoot;
            }
        }
        const QString built = !builtWord.isEmpty()                                       ? word.trimmed()
                              : joined.compare(word.trimmed(), Qt::CaseInsensitive) == 0 ? word.trimmed()
                                                                                          : joined;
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
        if (!parsed->after.isEmpty())
            remaining.append(parsed->after);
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
