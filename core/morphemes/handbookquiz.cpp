/*
 * Turns the morpheme catalogue into multiple-choice questions. stems() works out, for each entry,
 * the prompt, the answer and every wrong option that survives the overlap checks, and batch() then
 * only samples from that result. The two are tied by address: a stem points at its catalogue entry
 * and batch() finds an entry's stems by comparing pointers, so both rely on the one list that
 * MorphemeCatalog::entries() returns. Closeness of meaning is judged by single Chinese characters,
 * not by whole words.
 */
#include "core/morphemes/handbookquiz.h"

#include "core/morphemes/morphemecatalog.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace HandbookQuiz {

namespace {

using MorphemeCatalog::Entry;

// Characters that carry one sense between them: "不，无" and "非" both say
// "not", "向外" and "出" both "out".
const QStringList &senseClasses()
{
    // Each string is a class and also serves as its mark. No character stands in two classes,
    // which matters because senseMarks() stops at the first class that holds the character.
    static const QStringList classes{
        QStringLiteral("不非无未否没"), QStringLiteral("反逆抗"), QStringLiteral("前先预"), QStringLiteral("外出"),
        QStringLiteral("内入进里"), QStringLiteral("上超"), QStringLiteral("下次副"), QStringLiteral("离去"),
        QStringLiteral("互共同"), QStringLiteral("看视观见"), QStringLiteral("说讲言"), QStringLiteral("拿取握持"),
        QStringLiteral("运带"), QStringLiteral("走跑步"), QStringLiteral("做造建"), QStringLiteral("人者家"),
        QStringLiteral("地式"), QStringLiteral("一单"), QStringLiteral("二双"),
    };
    return classes;
}

// The senses a meaning names, one mark per Han character (a character of a
// sense class marks its class).
QSet<QString> senseMarks(const QString &meaning)
{
    QSet<QString> marks;
    for (const QChar character : meaning) {
        // Punctuation such as "……" and "，" is dropped, but function characters count: "可……的，能……的"
        // gives 可, 的 and 能, so it overlaps "……的" through 的 alone and neither is offered as a wrong
        // option for the other.
        if (character.script() != QChar::Script_Han)
            continue;
        QString mark(character);
        for (const QString &kind : senseClasses()) {
            if (kind.contains(character)) {
                mark = kind;
                break;
            }
        }
        marks.insert(mark);
    }
    return marks;
}

// How two options compare for sameness: "使……" and "使 ……" read alike,
// "Visible" and "visible" too.
QString optionKey(const QString &option)
{
    QString key = option.toLower();
    key.remove(QLatin1Char(' '));
    return key;
}

bool sharesSpelling(const Entry &first, const Entry &second)
{
    return std::any_of(first.spellings.begin(), first.spellings.end(),
                       [&](const QString &spelling) { return second.spellings.contains(spelling); });
}

// The entries of `entry`'s category that a learner may hear in the prompt:
// those spelt alike ("in-" 不 and "in-" 向内), whose meanings are right too.
QList<const Entry *> homographs(const Entry &entry)
{
    QList<const Entry *> found;
    for (const Entry &other : MorphemeCatalog::entries()) {
        if (&other != &entry && other.category == entry.category && sharesSpelling(entry, other))
            found.append(&other);
    }
    return found;
}

// Adds `option` unless it, or one that reads alike, is already there.
void addOnce(QStringList &options, QSet<QString> &keys, const QString &option)
{
    const QString key = optionKey(option);
    if (option.trimmed().isEmpty() || keys.contains(key))
        return;
    keys.insert(key);
    options.append(option);
}

// Draws wrong meanings from the same category. For "in-" 不，无 the homograph is "in-" 向内，进入, so "向前"
// is refused as well, because it shares 向 with a meaning the spelling can also have. The entry
// itself drops out since its meaning overlaps itself.
Stem meaningStem(const Entry &entry)
{
    Stem stem{&entry, Kind::Meaning, {}, entry.meaning, {}};
    const QList<const Entry *> alike = homographs(entry);
    // A form with two senses is asked about in words that show this one.
    stem.prompt = alike.isEmpty() ? QStringLiteral("「") + entry.form + QStringLiteral("」的意思是？")
                                  : QStringLiteral("「") + entry.form + QStringLiteral("」在 ")
                                        + entry.examples.mid(0, 2).join(QStringLiteral("、")) + QStringLiteral(" 里的意思是？");
    // Starting with the answer's key keeps out a wrong option that reads like the answer.
    QSet<QString> keys{optionKey(stem.answer)};
    for (const Entry &other : MorphemeCatalog::entries()) {
        if (other.category != entry.category || meaningsOverlap(other.meaning, entry.meaning))
            continue;
        const bool alsoRight = std::any_of(alike.begin(), alike.end(), [&](const Entry *homograph) {
            return meaningsOverlap(other.meaning, homograph->meaning);
        });
        if (!alsoRight)
            addOnce(stem.wrongOptions, keys, other.meaning);
    }
    return stem;
}

// Needs at least one example, because the first becomes the answer; stems() checks this before
// calling.
Stem wordStem(const Entry &entry, const Holds &holds)
{
    Stem stem{&entry, Kind::Word, QStringLiteral("哪个单词含有表示「") + entry.meaning + QStringLiteral("」的词根？"),
              entry.examples.value(0), {}};
    // Every spelling of a root with this meaning: a word holding any of
    // them would be right too.
    QStringList spellings;
    QList<const Entry *> alike;
    for (const Entry &other : MorphemeCatalog::entries()) {
        if (other.category == QLatin1String("root") && meaningsOverlap(other.meaning, entry.meaning)) {
            spellings += other.spellings;
            alike.append(&other);
        }
    }
    QSet<QString> keys{optionKey(stem.answer)};
    for (const Entry &other : MorphemeCatalog::entries()) {
        if (other.category != QLatin1String("root") || meaningsOverlap(other.meaning, entry.meaning))
            continue;
        for (const QString &word : other.examples) {
            // Root spellings are lower case, so the word is lowered before the search. When "manu"
            // 手 is asked about, "manuscript", listed under "script" 写, contains "manu" and is
            // refused.
            const QString lower = word.toLower();
            const bool spelt = std::any_of(spellings.begin(), spellings.end(),
                                           [&](const QString &spelling) { return lower.contains(spelling); });
            // With an empty `holds` the spelling check alone decides.
            const bool held = holds && std::any_of(alike.begin(), alike.end(), [&](const Entry *root) { return holds(lower, *root); });
            if (!spelt && !held)
                addOnce(stem.wrongOptions, keys, word);
        }
    }
    return stem;
}

} // namespace

bool inScope(const Entry &entry, const QString &scope)
{
    // "starter" cuts across the categories. An unknown scope matches no entry, so batch() returns
    // an empty array for it.
    if (scope == QLatin1String("starter"))
        return entry.starter;
    return scope == QLatin1String("all") || entry.category == scope;
}

bool meaningsOverlap(const QString &first, const QString &second)
{
    // A meaning without Han characters has no marks and overlaps nothing, not even itself.
    return senseMarks(first).intersects(senseMarks(second));
}

QList<Stem> stems(const Holds &holds)
{
    QList<Stem> built;
    for (const Entry &entry : MorphemeCatalog::entries()) {
        built.append(meaningStem(entry));
        if (entry.category == QLatin1String("root") && !entry.examples.isEmpty())
            built.append(wordStem(entry, holds));
    }
    return built;
}

J batch(const QList<Stem> &stems, const QString &scope, int count, QRandomGenerator &random)
{
    QList<const Entry *> pool;
    for (const Entry &entry : MorphemeCatalog::entries()) {
        if (inScope(entry, scope))
            pool.append(&entry);
    }
    std::shuffle(pool.begin(), pool.end(), random);
    J::Array questions;
    for (const Entry *entry : std::as_const(pool)) {
        if (questions.size() >= count)
            break;
        QList<const Stem *> asked;
        for (const Stem &stem : stems) {
            // An entry whose stems all have fewer than three wrong options is passed over without
            // using up `count`, so a later entry can take its place.
            if (stem.entry == entry && stem.wrongOptions.size() >= 3)
                asked.append(&stem);
        }
        if (asked.isEmpty())
            continue;
        const Stem &stem = *asked[random.bounded(int(asked.size()))];
        // Shuffles a copy, because the stems are shared and can serve further batches.
        QStringList options = stem.wrongOptions;
        std::shuffle(options.begin(), options.end(), random);
        options = options.mid(0, 3);
        // Three wrong options leave four places, so the index runs from 0 to 3 and stays correct
        // after the insert.
        const int correct = int(random.bounded(int(options.size()) + 1));
        options.insert(correct, stem.answer);
        questions.append(J(J::Object{
            {QStringLiteral("prompt"), stem.prompt},
            {QStringLiteral("explanation"),
             entry->form + QStringLiteral(" 表示「") + entry->meaning + QStringLiteral("」。") + entry->tip},
            {QStringLiteral("badgeForm"), entry->form},
            {QStringLiteral("badgeRole"), entry->role},
            {QStringLiteral("options"), J::strings(options)},
            {QStringLiteral("correctIndex"), correct},
            {QStringLiteral("relatedWords"), J::strings(entry->examples.mid(0, 4))},
        }));
    }
    return J(std::move(questions));
}

} // namespace HandbookQuiz
