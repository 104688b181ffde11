#include "core/morphemes/morphemeindex.h"

#include "core/dictionary/dictionary.h"
#include "core/morphemes/morphemecatalog.h"
#include "core/morphemes/morphemeglosses.h"
#include "core/related/sqlquery.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>

namespace {

// Past the engine's start-up and the application's first requests.
constexpr std::chrono::milliseconds warmUpDelay{300};

QString bare(QString form)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return form.remove(digits).remove(QLatin1Char('-')).trimmed().toLower();
}

// Spellings longest first, so "ation" is tried before "ion".
QStringList longestFirst(QStringList spellings)
{
    std::stable_sort(spellings.begin(), spellings.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return spellings;
}

// Grammatical endings: split off, never listed in the handbook.
struct Ending
{
    const char *spelling;
    const char *meaning;
};
constexpr Ending endings[] = {{"ing", "动名词或现在分词"}, {"ed", "过去式或过去分词"}, {"es", "复数或第三人称单数"},
                              {"s", "复数或第三人称单数"}};

bool isEnding(const QString &spelling)
{
    return std::any_of(std::begin(endings), std::end(endings),
                       [&spelling](const Ending &ending) { return spelling == QLatin1String(ending.spelling); });
}

// The characters of a Chinese meaning that carry sense: not the particles
// and the words every gloss uses.
QSet<QChar> contentCharacters(const QString &text)
{
    static const QString common = QStringLiteral("的地得之了一是在有为被把与和及或等于以其某者性化使个种些这那所可能对");
    QSet<QChar> characters;
    for (const QChar c : text) {
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff && !common.contains(c))
            characters.insert(c);
    }
    return characters;
}

} // namespace

bool sharesCharacter(const QString &first, const QString &second)
{
    return contentCharacters(first).intersects(contentCharacters(second));
}

namespace {

} // namespace

MorphemeIndex::MorphemeIndex(const Dictionary &dictionary)
    : m_dictionary(dictionary)
    , m_reads(dictionary)
{
}

void MorphemeIndex::load() const
{
    std::call_once(m_loaded, [this] {
        using MorphemeCatalog::Fallback;
        for (const MorphemeCatalog::Entry &entry : MorphemeCatalog::entries()) {
            Morpheme morpheme;
            morpheme.category = entry.category;
            morpheme.form = entry.form;
            morpheme.spellings = entry.spellings;
            morpheme.meaning = entry.meaning;
            morpheme.role = entry.role;
            morpheme.tip = entry.tip;
            morpheme.guideId = entry.id;
            morpheme.examples = entry.examples;
            morpheme.cues = entry.cues;
            morpheme.fallback = entry.fallback;
            morpheme.boundOnly = entry.boundOnly;
            m_morphemes.append(morpheme);
        }
        const qsizetype guide = m_morphemes.size();
        for (const MorphemeCatalog::Root &root : MorphemeCatalog::commonRoots()) {
            Morpheme morpheme;
            morpheme.category = QStringLiteral("root");
            morpheme.form = root.spellings.join(QStringLiteral(", "));
            morpheme.spellings = root.spellings;
            morpheme.meaning = root.meaning;
            morpheme.role = QStringLiteral("词根");
            morpheme.examples = root.examples;
            m_morphemes.append(morpheme);
        }
        const qsizetype curated = m_morphemes.size();

        // The word-root data: one row per spelling, the spellings of one
        // entry in a row. Its members join our entries of the same spelling,
        // kind and sense; the rest stand as morphemes of their own, with our
        // Chinese gloss of the entry.
        SqlQuery roots(m_dictionary.handle(),
                       "SELECT r.root, r.kind, r.meaning, group_concat(m.word, ' ') FROM word_roots AS r"
                       " LEFT JOIN word_root_members AS m ON m.root_id = r.id GROUP BY r.id ORDER BY r.id");
        QString entryKey, entryForm;
        while (roots.next()) {
            const QString spelling = roots.text(0);
            const QString kind = roots.text(1);
            const QString english = roots.text(2);
            const QString memberText = roots.text(3);
            const QStringList members = memberText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString form = kind == QLatin1String("prefix")   ? spelling + QLatin1Char('-')
                                 : kind == QLatin1String("suffix") ? QLatin1Char('-') + spelling
                                                                   : spelling;
            const QString key = kind + QLatin1Char('\n') + english + QLatin1Char('\n') + memberText;
            if (key != entryKey) {
                entryKey = key;
                entryForm = form;
            }
            const QString gloss = MorphemeGlosses::gloss(entryForm, english);
            QList<int> joined;
            for (qsizetype index = 0; index < curated; ++index) {
                const Morpheme &entry = m_morphemes[index];
                if (entry.category == kind && entry.spellings.contains(spelling))
                    joined.append(int(index));
            }
            // Of several senses spelt alike, the one the gloss names; a root
            // of another sense stands apart (cap "头" is not cept's cap).
            if (!gloss.isEmpty() && joined.size() == 1 && m_morphemes[joined.first()].meaning != gloss
                && !sharesCharacter(m_morphemes[joined.first()].meaning, gloss))
                joined.clear();
            if (joined.size() > 1) {
                QList<int> same, near;
                for (int index : std::as_const(joined)) {
                    if (m_morphemes[index].meaning == gloss)
                        same.append(index);
                    else if (sharesCharacter(m_morphemes[index].meaning, gloss))
                        near.append(index);
                }
                joined = !same.isEmpty() ? same : near;
            }
            if (joined.isEmpty()) {
                Morpheme morpheme;
                morpheme.category = kind;
                morpheme.spellings = {spelling};
                morpheme.form = form;
                morpheme.meaning = gloss;
                morpheme.role = kind == QLatin1String("prefix")   ? QStringLiteral("前缀")
                                : kind == QLatin1String("suffix") ? QStringLiteral("后缀")
                                                                  : QStringLiteral("词根");
                m_morphemes.append(morpheme);
                joined.append(int(m_morphemes.size() - 1));
            }
            for (int index : std::as_const(joined)) {
                QStringList &listed = joined.size() == 1 ? m_morphemes[index].listed : m_morphemes[index].sharedListed;
                for (const QString &member : members) {
                    if (!listed.contains(member))
                        listed.append(member);
                }
            }
        }
        for (const Ending &ending : endings) {
            Morpheme morpheme;
            morpheme.category = QStringLiteral("suffix");
            morpheme.spellings = {QString::fromLatin1(ending.spelling)};
            morpheme.form = QLatin1Char('-') + morpheme.spellings.first();
            morpheme.meaning = QString::fromUtf8(ending.meaning);
            morpheme.role = QStringLiteral("后缀");
            m_morphemes.append(morpheme);
        }

        for (qsizetype index = 0; index < m_morphemes.size(); ++index) {
            Morpheme &morpheme = m_morphemes[index];
            for (const QStringList *words : {&morpheme.listed, &morpheme.sharedListed, &morpheme.examples}) {
                for (const QString &word : *words)
                    morpheme.known.insert(word);
            }
            morpheme.listedHere = QSet<QString>(morpheme.listed.cbegin(), morpheme.listed.cend());
            for (const QString &spelling : std::as_const(morpheme.spellings)) {
                m_bySpelling[spelling].append(int(index));
                // A single letter is an affix only where the handbook says
                // so; "a" begins too many words to be split off in a chain,
                // and is taken only before a whole word.
                if (morpheme.category == QLatin1String("prefix")) {
                    m_prefixSenses[spelling].append(int(index));
                    if (spelling.size() < 2 && (index >= curated || spelling == QLatin1String("a")))
                        continue;
                    if (!m_prefixes.contains(spelling))
                        m_prefixes.insert(spelling, int(index));
                }
                if (morpheme.category == QLatin1String("suffix") && !m_suffixes.contains(spelling))
                    m_suffixes.insert(spelling, int(index));
            }
        }
        m_guide = m_morphemes.mid(0, guide);
        m_suffixesLongestFirst = longestFirst(m_suffixes.keys());
        m_prefixesLongestFirst = longestFirst(m_prefixSenses.keys());

        SqlQuery common(m_dictionary.handle(), "SELECT word, rank FROM common_words ORDER BY word");
        constexpr qsizetype expected = 40000;
        m_rank.reserve(expected);
        m_commonSorted.reserve(expected);
        m_commonReversedSorted.reserve(expected);
        while (common.next()) {
            const QString word = common.text(0);
            m_rank.insert(word, common.integer(1));
            m_commonSorted.append(word);
            QByteArray reversed = word.toLatin1();
            std::reverse(reversed.begin(), reversed.end());
            m_commonReversedSorted.push_back(std::move(reversed));
        }
        // SQLite's order is the bytes', which is QString's for the plain
        // lower-case words the list holds; sorted again only if not.
        if (!std::is_sorted(m_commonSorted.cbegin(), m_commonSorted.cend()))
            std::sort(m_commonSorted.begin(), m_commonSorted.end());
        std::sort(m_commonReversedSorted.begin(), m_commonReversedSorted.end());
    });
}

void MorphemeIndex::warmUp(std::function<void(const std::stop_token &)> more)
{
    m_warmUp = std::jthread([this, more = std::move(more)](const std::stop_token &stop) {
        std::mutex idle;
        std::unique_lock lock(idle);
        std::condition_variable_any().wait_for(lock, stop, warmUpDelay, [] { return false; });
        buildFamilies(guideEntries(), stop);
        if (more && !stop.stop_requested())
            more(stop);
    });
}

const QList<MorphemeIndex::Morpheme> &MorphemeIndex::guideEntries() const
{
    load();
    return m_guide;
}

const QList<MorphemeIndex::Morpheme> &MorphemeIndex::morphemes() const
{
    load();
    return m_morphemes;
}

const MorphemeIndex::Morpheme *MorphemeIndex::find(const QString &form, const QString &meaning) const
{
    load();
    const QString trimmed = form.trimmed();
    QString category;
    const QString first = trimmed.section(QLatin1Char(','), 0, 0).trimmed();
    if (first.startsWith(QLatin1Char('-')))
        category = QStringLiteral("suffix");
    else if (first.endsWith(QLatin1Char('-')))
        category = QStringLiteral("prefix");
    const QString wantedMeaning = meaning.trimmed();
    const Morpheme *best = nullptr;
    int bestScore = -1;
    for (const QString &part : trimmed.split(QLatin1Char(','))) {
        const QString spelling = bare(part);
        for (int index : m_bySpelling.value(spelling)) {
            const Morpheme &candidate = m_morphemes[index];
            if (!category.isEmpty() && candidate.category != category)
                continue;
            int score = 0;
            if (!wantedMeaning.isEmpty() && candidate.meaning == wantedMeaning)
                score += 8;
            else if (!wantedMeaning.isEmpty()
                     && (candidate.meaning.contains(wantedMeaning) || wantedMeaning.contains(candidate.meaning)))
                score += 4;
            if (category.isEmpty() && candidate.category == QLatin1String("root"))
                score += 2;
            if (!candidate.guideId.isEmpty())
                score += 1;
            if (score > bestScore) {
                best = &candidate;
                bestScore = score;
            }
        }
        if (best)
            break;
    }
    return best;
}

const MorphemeIndex::Morpheme *MorphemeIndex::prefixSpelling(const QString &spelling) const
{
    load();
    const auto it = m_prefixSenses.constFind(spelling);
    return it == m_prefixSenses.cend() ? nullptr : &m_morphemes[it->first()];
}

const MorphemeIndex::Morpheme *MorphemeIndex::suffixSpelling(const QString &spelling) const
{
    load();
    const auto it = m_suffixes.constFind(spelling);
    return it == m_suffixes.cend() ? nullptr : &m_morphemes[*it];
}

const MorphemeIndex::Morpheme *MorphemeIndex::rootSpelling(const QString &spelling) const
{
    load();
    for (int index : m_bySpelling.value(spelling)) {
        if (m_morphemes[index].category == QLatin1String("root"))
            return &m_morphemes[index];
    }
    return nullptr;
}

std::optional<qint64> MorphemeIndex::rank(const QString &word) const
{
    load();
    const auto it = m_rank.constFind(word);
    return it == m_rank.cend() ? std::nullopt : std::optional<qint64>(*it);
}

bool MorphemeIndex::isWord(const QString &word) const
{
    return word.size() >= 3 && m_rank.contains(word);
}

bool MorphemeIndex::related(const QString &word, const QString &base) const
{
    return sharesCharacter(gloss(word).text, gloss(base).text);
}

const MorphemeIndex::Morpheme *MorphemeIndex::prefixSense(const QString &word, qsizetype at,
                                                          const QString &spelling) const
{
    load();
    using MorphemeCatalog::Fallback;
    const auto found = m_prefixSenses.constFind(spelling);
    if (found == m_prefixSenses.cend())
        return nullptr;
    const QList<int> &senses = *found;
    if (senses.size() == 1)
        return &m_morphemes[senses.first()];
    // Our own examples first.
    for (int index : senses) {
        if (m_morphemes[index].examples.contains(word))
            return &m_morphemes[index];
    }
    // A cue in the word's meaning: the earliest decides ("不公平的" is 不,
    // "开锁" undoes), and of two at one place the longer, which says more:
    // recover's "重新获得" gets back, where "重" alone would say "again".
    // A sense of bound roots ("分开" of distribute) gives way where the
    // rest is a commoner word of the same kind ("disconnect").
    // The rest counts as a word where it is one and the whole means
    // something of it: "display" is no "play" undone.
    const QString rest = word.mid(at + spelling.size());
    const bool freeRest = isWord(rest) && related(word, rest);
    const Gloss meaning = gloss(word);
    const bool commonerOfItsKind = freeRest && m_rank.value(rest) < m_rank.value(word, std::numeric_limits<qint64>::max())
        && meaning.partsOfSpeech.intersects(gloss(rest).partsOfSpeech);
    const Morpheme *cued = nullptr;
    qsizetype earliest = std::numeric_limits<qsizetype>::max();
    qsizetype longest = 0;
    for (int index : senses) {
        const Morpheme &sense = m_morphemes[index];
        if (sense.boundOnly && commonerOfItsKind)
            continue;
        for (const QString &cue : sense.cues) {
            const qsizetype position = meaning.text.indexOf(cue);
            if (position >= 0 && (position < earliest || (position == earliest && cue.size() > longest))) {
                earliest = position;
                longest = cue.size();
                cued = &sense;
            }
        }
    }
    if (cued)
        return cued;
    // Then the word-root data's listing under one sense.
    const Morpheme *listedBy = nullptr;
    int listings = 0;
    for (int index : senses) {
        if (m_morphemes[index].listedHere.contains(word)) {
            listedBy = &m_morphemes[index];
            ++listings;
        }
    }
    if (listings == 1)
        return listedBy;
    for (int index : senses) {
        const Fallback fallback = m_morphemes[index].fallback;
        if (fallback == Fallback::Always || (fallback == Fallback::FreeRest && freeRest)
            || (fallback == Fallback::BoundRest && !freeRest))
            return &m_morphemes[index];
    }
    return &m_morphemes[senses.first()];
}

bool MorphemeIndex::senseIsShown(const QString &word, qsizetype at, const QString &spelling) const
{
    const Morpheme *sense = prefixSense(word, at, spelling);
    if (!sense)
        return false;
    if (sense->known.contains(word))
        return true;
    const QString text = gloss(word).text;
    return std::any_of(sense->cues.cbegin(), sense->cues.cend(), [&text](const QString &cue) { return text.contains(cue); });
}

// Known prefixes one after another ("in" + "de"), fewest first, each with
// its sense in the word; one segment of unknown letters when they do not
// split so.
QList<MorphemeIndex::Segment> MorphemeIndex::splitPrefixes(const QString &word, qsizetype length) const
{
    if (length <= 0)
        return {};
    const QString text = word.left(length);
    const qsizetype n = text.size();
    std::vector<int> cost(std::size_t(n + 1), std::numeric_limits<int>::max());
    std::vector<qsizetype> from(std::size_t(n + 1), -1);
    cost[0] = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (cost[std::size_t(i)] == std::numeric_limits<int>::max())
            continue;
        for (qsizetype j = i + 1; j <= n; ++j) {
            if (m_prefixes.contains(text.mid(i, j - i)) && cost[std::size_t(i)] + 1 < cost[std::size_t(j)]) {
                cost[std::size_t(j)] = cost[std::size_t(i)] + 1;
                from[std::size_t(j)] = i;
            }
        }
    }
    if (cost[std::size_t(n)] == std::numeric_limits<int>::max())
        return {Segment{text, {}, {}, false}};
    QList<Segment> segments;
    for (qsizetype j = n; j > 0; j = from[std::size_t(j)]) {
        const qsizetype at = from[std::size_t(j)];
        const QString spelling = text.mid(at, j - at);
        const Morpheme *prefix = prefixSense(word, at, spelling);
        segments.prepend({spelling, prefix->meaning, prefix->role, false});
    }
    return segments;
}

bool MorphemeIndex::allPrefixes(const QString &word, qsizetype length) const
{
    const QList<Segment> segments = splitPrefixes(word, length);
    return std::all_of(segments.cbegin(), segments.cend(), [](const Segment &segment) { return !segment.role.isEmpty(); });
}

bool MorphemeIndex::allSuffixes(const QString &text) const
{
    if (text.isEmpty())
        return true;
    const QList<Segment> segments = splitSuffixes(text);
    return std::all_of(segments.cbegin(), segments.cend(), [](const Segment &segment) { return !segment.role.isEmpty(); });
}

// Known suffixes one after another; a linking vowel joins the suffix after
// it ("i" + "ence"), and letters that match nothing stay one segment right
// after the root ("abul" + "ary").
QList<MorphemeIndex::Segment> MorphemeIndex::splitSuffixes(const QString &text) const
{
    if (text.isEmpty())
        return {};
    const qsizetype n = text.size();
    struct Step
    {
        int cost = std::numeric_limits<int>::max();
        int segments = 0;
        qsizetype from = -1;
        // The suffix's spelling inside the step ("ence" of "ience"); empty
        // for unknown letters.
        QString suffix;
    };
    std::vector<Step> steps(std::size_t(n + 1));
    steps[0].cost = 0;
    const auto offer = [&](qsizetype i, qsizetype j, int cost, const QString &suffix) {
        Step &step = steps[std::size_t(j)];
        const Step &start = steps[std::size_t(i)];
        const int total = start.cost + cost;
        if (total < step.cost || (total == step.cost && start.segments + 1 < step.segments))
            step = {total, start.segments + 1, i, suffix};
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (steps[std::size_t(i)].cost == std::numeric_limits<int>::max())
            continue;
        for (qsizetype j = i + 1; j <= n; ++j) {
            const QString piece = text.mid(i, j - i);
            // A grammatical ending closes the word; it never sits inside it.
            const auto known = [&](const QString &suffix) {
                return m_suffixes.contains(suffix) && (j == n || !isEnding(suffix));
            };
            const bool vowelFirst = QStringLiteral("aeiou").contains(piece.front());
            if (known(piece))
                offer(i, j, 2, piece);
            else if (piece.size() > 1 && vowelFirst && known(piece.mid(1)))
                offer(i, j, 3, piece.mid(1));
            // Two linking letters right after the root join the suffix too
            // ("it" + "ive", "it" + "orium"), unless they are one themselves.
            else if (i == 0 && piece.size() > 3 && vowelFirst && !m_suffixes.contains(piece.left(2))
                     && known(piece.mid(2)))
                offer(i, j, 5, piece.mid(2));
            else if (i == 0)
                offer(i, j, 10 + int(piece.size()), QString());
        }
    }
    QList<Segment> segments;
    for (qsizetype j = n; j > 0; j = steps[std::size_t(j)].from) {
        const Step &step = steps[std::size_t(j)];
        const QString piece = text.mid(step.from, j - step.from);
        if (step.suffix.isEmpty()) {
            segments.prepend({piece, {}, {}, false});
        } else {
            const Morpheme &suffix = m_morphemes[m_suffixes.value(step.suffix)];
            segments.prepend({piece, suffix.meaning, suffix.role, false});
        }
    }
    return segments;
}

QString MorphemeIndex::affixSpelling(const QString &word, const Morpheme &affix) const
{
    if (affix.category == QLatin1String("prefix")) {
        for (const QString &spelling : longestFirst(affix.spellings)) {
            if (word.size() > spelling.size() && word.startsWith(spelling))
                return spelling;
        }
        return {};
    }
    // A suffix: the spelling whose stem is a word wins, else the longest.
    QString chosen;
    for (const QString &spelling : longestFirst(affix.spellings)) {
        if (word.size() <= spelling.size() + 1 || !word.endsWith(spelling))
            continue;
        const QString stem = word.chopped(spelling.size());
        if (chosen.isEmpty())
            chosen = spelling;
        if (stem.size() >= 3 && (m_rank.contains(stem) || m_rank.contains(stem + QLatin1Char('e')))) {
            chosen = spelling;
            break;
        }
    }
    return chosen;
}

// A base word with its endings: "standing" -> "stand" + "ing", while the
// rest is a common word of four letters or more; and a prefix whose sense
// the word shows before a word: "disagree" -> "dis" + "agree".
QList<MorphemeIndex::Segment> MorphemeIndex::splitAroundAffix(const QString &word, const Morpheme &target) const
{
    const Segment targetSegment{QString(), target.meaning, target.role, true};
    const auto withEnding = [this](const QString &base) {
        for (const QString &spelling : m_suffixesLongestFirst) {
            if (!base.endsWith(spelling) || base.size() - spelling.size() < 4)
                continue;
            const QString stem = base.chopped(spelling.size());
            if (m_rank.contains(stem)) {
                const Morpheme &suffix = m_morphemes[m_suffixes.value(spelling)];
                return QList<Segment>{{stem, {}, {}, false}, {spelling, suffix.meaning, suffix.role, false}};
            }
        }
        return QList<Segment>{{base, {}, {}, false}};
    };
    const QString chosen = affixSpelling(word, target);
    if (chosen.isEmpty())
        return {};
    if (target.category == QLatin1String("prefix")) {
        Segment first = targetSegment;
        first.form = chosen;
        return QList<Segment>{first} + withEnding(word.mid(chosen.size()));
    }
    Segment last = targetSegment;
    last.form = chosen;
    const QString stem = word.chopped(chosen.size());
    QList<Segment> segments;
    for (const QString &spelling : std::as_const(m_prefixesLongestFirst)) {
        if (!stem.startsWith(spelling))
            continue;
        // Only before a commoner word: "disagree" is dis + agree, while
        // "enjoy" and "employ" stay whole.
        const QString rest = stem.mid(spelling.size());
        if (rest.size() >= 3 && isWord(rest) && m_rank.value(rest) < m_rank.value(stem) && senseIsShown(stem, 0, spelling)) {
            const Morpheme *prefix = prefixSense(stem, 0, spelling);
            segments = {Segment{spelling, prefix->meaning, prefix->role, false}, Segment{rest, {}, {}, false}};
            break;
        }
    }
    if (segments.isEmpty())
        segments.append(Segment{stem, {}, {}, false});
    return segments << last;
}

QList<MorphemeIndex::Segment> MorphemeIndex::segment(const QString &word, const Morpheme &target) const
{
    load();
    QList<Segment> segments = split(word, target);
    return target.category == QLatin1String("root") ? segments : taught(word, std::move(segments));
}

QList<MorphemeIndex::Segment> MorphemeIndex::taught(const QString &word, QList<Segment> segments) const
{
    // A negating prefix before an adjective says "not" of the adjective:
    // "informal" is in + formal, not in + form + al ("inform" is another
    // word). The adjective splits only where the prefix makes a word with
    // its stem in the same sense: "disagreeable" is disagree + able.
    const Morpheme *sense = segments.size() == 3 && segments[0].target && segments[1].role.isEmpty()
            && !segments[2].role.isEmpty()
        ? prefixSense(word, 0, segments[0].form)
        : nullptr;
    if (sense && sense->role == QStringLiteral("否定前缀")) {
        const QString rest = segments[1].form + segments[2].form;
        const QString prefixed = segments[0].form + segments[1].form;
        const Morpheme *prefixedSense = isWord(prefixed) ? prefixSense(prefixed, 0, segments[0].form) : nullptr;
        if (isWord(rest) && gloss(rest).partsOfSpeech.contains(QStringLiteral("a"))
            && (!prefixedSense || prefixedSense->meaning != sense->meaning))
            segments = {segments[0], Segment{rest, {}, {}, false}};
    }
    // The root left beside an affix is glossed as a root: "report" is
    // re（回）＋port（拿，运）.
    for (Segment &segment : segments) {
        if (segment.target || !segment.role.isEmpty())
            continue;
        for (int index : m_bySpelling.value(segment.form)) {
            const Morpheme &root = m_morphemes[index];
            if (root.category == QLatin1String("root") && !root.meaning.isEmpty() && contains(word, root)) {
                segment.meaning = root.meaning;
                segment.role = root.role;
                break;
            }
        }
    }
    return segments;
}

QList<MorphemeIndex::Segment> MorphemeIndex::split(const QString &word, const Morpheme &target) const
{
    if (target.category != QLatin1String("root"))
        return splitAroundAffix(word, target);
    QList<Segment> best;
    int bestCost = std::numeric_limits<int>::max();
    const auto consider = [&](const QString &spelling, qsizetype at) {
        const QList<Segment> left = splitPrefixes(word, at);
        const QList<Segment> right = splitSuffixes(word.mid(at + spelling.size()));
        int cost = int(left.size() + right.size());
        for (const Segment &segment : left + right)
            cost += segment.role.isEmpty() ? 10 + int(segment.form.size()) : 0;
        if (cost < bestCost) {
            bestCost = cost;
            best = left;
            best.append({spelling, target.meaning, target.role, true});
            best += right;
        }
    };
    for (const QString &spelling : longestFirst(target.spellings)) {
        for (qsizetype at = word.indexOf(spelling); at >= 0; at = word.indexOf(spelling, at + 1))
            consider(spelling, at);
        // ex- swallows the s of a root: "expect" is ex + (s)pect.
        if (spelling.startsWith(QLatin1Char('s')) && spelling.size() >= 4) {
            const QString elided = spelling.mid(1);
            for (qsizetype at = word.indexOf(elided); at >= 2; at = word.indexOf(elided, at + 1)) {
                if (word.mid(at - 2, 2) == QLatin1String("ex"))
                    consider(elided, at);
            }
        }
    }
    return best;
}

bool MorphemeIndex::derivedFrom(const QString &word, const Morpheme &root) const
{
    if (root.known.isEmpty())
        return false;
    const qsizetype n = word.size();
    for (qsizetype left = 0; left <= std::min<qsizetype>(n - 3, 8); ++left) {
        if (left > 0 && !allPrefixes(word, left))
            continue;
        for (qsizetype right = 0; left + right <= n - 3 && right <= 10; ++right) {
            if (left == 0 && right == 0)
                continue;
            if (right > 0 && !allSuffixes(word.right(right)))
                continue;
            const QString core = word.mid(left, n - left - right);
            for (const QString &base : {core, core + QLatin1Char('e'),
                                        core.endsWith(QLatin1Char('i')) ? core.chopped(1) + QLatin1Char('y') : QString()}) {
                if (!base.isEmpty() && root.known.contains(base) && isWord(base) && related(word, base))
                    return true;
            }
        }
    }
    return false;
}

namespace {

// Assimilated spellings double the letter after them: "illegal" takes il-,
// "almost" and "another" do not take ad-; m before b, m and p ("impossible").
bool assimilationFits(const QStringList &spellings, const QString &spelling, const QString &word)
{
    const QString &main = spellings.first();
    if (spelling == main || spelling.size() < 2 || spelling.startsWith(main) || word.size() <= spelling.size())
        return true;
    const QChar last = spelling.back();
    if (QStringLiteral("aeiou").contains(last) || last == main.back())
        return true;
    const QChar next = word.at(spelling.size());
    if (next == last)
        return true;
    if (last == QLatin1Char('m') && QStringLiteral("bmp").contains(next))
        return true;
    if (spelling == QLatin1String("ac") && next == QLatin1Char('q'))
        return true;
    return spelling == QLatin1String("sus") && QStringLiteral("cpt").contains(next);
}

} // namespace

bool MorphemeIndex::prefixContains(const QString &word, const Morpheme &morpheme, const QString &spelling) const
{
    if (!assimilationFits(morpheme.spellings, spelling, word))
        return false;
    // The handbook's entries reach callers as copies: a sense is known by
    // its form and meaning.
    const auto isThisSense = [&] {
        const Morpheme *sense = prefixSense(word, 0, spelling);
        return sense && sense->form == morpheme.form && sense->meaning == morpheme.meaning;
    };
    if (morpheme.known.contains(word))
        return isThisSense();
    // What is left is a word, more common than the prefixed one, of the
    // same kind unless the prefix makes a verb or a state of it, and the
    // prefixed word means something of it or of the prefix.
    const QString base = word.mid(spelling.size());
    if (base.size() < 3 || !m_rank.contains(base) || m_rank.value(base) >= m_rank.value(word) || !isThisSense())
        return false;
    const Gloss meaning = gloss(word);
    const bool changesKind = morpheme.meaning.startsWith(QStringLiteral("使")) || morpheme.meaning.startsWith(QStringLiteral("在"));
    if (!changesKind && !meaning.partsOfSpeech.intersects(gloss(base).partsOfSpeech))
        return false;
    if (morpheme.role == QStringLiteral("否定前缀") || morpheme.cues.size() > 0) {
        const bool cued = std::any_of(morpheme.cues.cbegin(), morpheme.cues.cend(),
                                      [&meaning](const QString &cue) { return meaning.text.contains(cue); });
        // A negating prefix says "not" of what is left: "不快乐的" of
        // "happy", not "不同的" of "other".
        if (morpheme.role == QStringLiteral("否定前缀")) {
            const QString baseText = gloss(base).text;
            for (const QString &cue : morpheme.cues) {
                for (qsizetype at = meaning.text.indexOf(cue); at >= 0; at = meaning.text.indexOf(cue, at + 1)) {
                    if (sharesCharacter(meaning.text.mid(at + cue.size(), 6), baseText))
                        return true;
                }
            }
            return false;
        }
        if (cued)
            return true;
    }
    return related(word, base) || sharesCharacter(meaning.text, morpheme.meaning);
}

bool MorphemeIndex::contains(const QString &word, const Morpheme &morpheme) const
{
    load();
    if (morpheme.category == QLatin1String("root")) {
        const QList<Segment> segments = split(word, morpheme);
        if (segments.isEmpty())
            return false;
        if (morpheme.known.contains(word))
            return true;
        // A root among known affixes, where the word means something of it:
        // not "combination" (com + bi + nat + ion) for nat, 出生.
        return (std::all_of(segments.begin(), segments.end(),
                            [](const Segment &segment) { return segment.target || !segment.role.isEmpty(); })
                && sharesCharacter(gloss(word).text, morpheme.meaning))
            || derivedFrom(word, morpheme);
    }
    // An affix needs only its spelling in the word, not the whole split.
    const QString spelling = affixSpelling(word, morpheme);
    if (spelling.isEmpty())
        return false;
    if (morpheme.category == QLatin1String("prefix"))
        return prefixContains(word, morpheme, spelling);
    // The tests that read the word's translation come last: most candidates
    // fail before them.
    const auto fits = [&] { return suffixFits(word, morpheme, spelling); };
    if (morpheme.known.contains(word))
        return fits();
    // A suffixed word is rarer than its base and means something of it.
    const qint64 wordRank = m_rank.value(word, std::numeric_limits<qint64>::max());
    QString base;
    const QString stem = word.chopped(spelling.size());
    for (const QString &candidate : {stem, stem + QLatin1Char('e'),
                                     stem.endsWith(QLatin1Char('i')) ? stem.chopped(1) + QLatin1Char('y') : QString()}) {
        if (!candidate.isEmpty() && m_rank.contains(candidate)) {
            base = candidate;
            break;
        }
    }
    if (base.size() < 3 || !m_rank.contains(base) || m_rank.value(base) >= wordRank)
        return false;
    return fits() && related(word, base);
}

// A suffix makes one part of speech: "-ish" (形容词后缀) does not hold
// "flourish", a verb. A one-letter suffix gives way to a longer one that
// ends the word: "fully" is "-ly", not "-y".
bool MorphemeIndex::suffixFits(const QString &word, const Morpheme &morpheme, const QString &spelling) const
{
    if (spelling.size() == 1) {
        for (auto it = m_suffixes.cbegin(); it != m_suffixes.cend(); ++it) {
            if (it.key().size() > 1 && it.key().endsWith(spelling) && word.endsWith(it.key())
                && word.size() > it.key().size() + 1)
                return false;
        }
    }
    static const QHash<QString, QStringList> speech{
        {QStringLiteral("名词后缀"), {QStringLiteral("n")}},
        {QStringLiteral("形容词后缀"), {QStringLiteral("a"), QStringLiteral("adj")}},
        {QStringLiteral("动词后缀"), {QStringLiteral("v"), QStringLiteral("vt"), QStringLiteral("vi")}},
        {QStringLiteral("副词后缀"), {QStringLiteral("ad"), QStringLiteral("adv")}},
    };
    const auto wanted = speech.constFind(morpheme.role);
    return wanted == speech.cend() || wanted->contains(partOfSpeech(word));
}

namespace {

// A line of a translation without its parts of speech ("vt. 同意, 赞成" ->
// "同意, 赞成"), each of which goes to `parts`.
QString withoutPartsOfSpeech(QStringView line, QSet<QString> &parts)
{
    QString bare;
    bare.reserve(line.size());
    qsizetype at = 0;
    while (at < line.size()) {
        // A run of lower-case letters right after the start or a space,
        // ended by a full stop, names a part of speech.
        qsizetype end = at;
        if (at == 0 || line[at - 1].isSpace()) {
            while (end < line.size() && line[end] >= u'a' && line[end] <= u'z')
                ++end;
        }
        if (end > at && end < line.size() && line[end] == u'.') {
            parts.insert(line.mid(at, end - at).toString());
            at = end + 1;
            while (at < line.size() && line[at].isSpace())
                ++at;
            continue;
        }
        bare.append(line[at]);
        ++at;
    }
    return bare.trimmed();
}

} // namespace

MorphemeIndex::Gloss MorphemeIndex::gloss(const QString &word) const
{
    {
        std::lock_guard lock(m_cacheMutex);
        const auto it = m_glosses.constFind(word);
        if (it != m_glosses.cend())
            return *it;
    }
    Gloss gloss;
    if (const std::optional<MorphemeReads::Headword> headword = m_reads.headword(word)) {
        // Enough of the translation for its first senses.
        constexpr qsizetype textLength = 60;
        const QString &translation = headword->translation;
        for (const QStringView line : QStringView(translation).tokenize(u"\\n")) {
            const QStringView trimmed = line.trimmed();
            if (trimmed.startsWith(u'[') || trimmed.isEmpty())
                continue;
            const qsizetype before = gloss.partsOfSpeech.size();
            QSet<QString> parts;
            const QString bare = withoutPartsOfSpeech(trimmed, parts);
            if (gloss.partOfSpeech.isEmpty() && !parts.isEmpty() && before == 0) {
                qsizetype end = 0;
                while (end < trimmed.size() && trimmed[end] >= u'a' && trimmed[end] <= u'z')
                    ++end;
                gloss.partOfSpeech = trimmed.left(end).toString();
            }
            gloss.partsOfSpeech.unite(parts);
            if (gloss.sense.isEmpty() && !bare.isEmpty()) {
                qsizetype stop = bare.size();
                for (const QChar end : {QChar(u'；'), QChar(u';')}) {
                    const qsizetype at = bare.indexOf(end);
                    if (at >= 0)
                        stop = std::min(stop, at);
                }
                gloss.sense = bare.left(stop).trimmed();
            }
            if (gloss.text.size() < textLength)
                gloss.text += bare.left(textLength - gloss.text.size()) + QLatin1Char(' ');
            if (gloss.text.size() >= textLength && !gloss.sense.isEmpty())
                break;
        }
        // "vt"/"vi" are verbs, "adj" and "a" adjectives: one name each.
        for (const auto &[alias, name] : {std::pair{"vt", "v"}, {"vi", "v"}, {"adj", "a"}, {"adv", "ad"}}) {
            if (gloss.partsOfSpeech.contains(QLatin1String(alias)))
                gloss.partsOfSpeech.insert(QLatin1String(name));
        }
    }
    std::lock_guard lock(m_cacheMutex);
    m_glosses.insert(word, gloss);
    return gloss;
}

QStringList MorphemeIndex::commonWordsStarting(const QString &spelling) const
{
    QStringList words;
    for (auto it = std::lower_bound(m_commonSorted.cbegin(), m_commonSorted.cend(), spelling);
         it != m_commonSorted.cend() && it->startsWith(spelling); ++it)
        words.append(*it);
    return words;
}

QStringList MorphemeIndex::commonWordsEnding(const QString &spelling) const
{
    QByteArray reversed = spelling.toLatin1();
    std::reverse(reversed.begin(), reversed.end());
    QStringList words;
    for (auto it = std::lower_bound(m_commonReversedSorted.cbegin(), m_commonReversedSorted.cend(), reversed);
         it != m_commonReversedSorted.cend() && it->startsWith(reversed); ++it) {
        QString word = QString::fromLatin1(*it);
        std::reverse(word.begin(), word.end());
        words.append(word);
    }
    return words;
}

QStringList MorphemeIndex::family(const Morpheme &morpheme) const
{
    load();
    const QString key = morpheme.category + QLatin1Char('\n') + morpheme.form + QLatin1Char('\n') + morpheme.meaning;
    // A family another request is building is waited for, not built twice.
    std::promise<QStringList> building;
    {
        std::unique_lock lock(m_cacheMutex);
        const auto it = m_families.constFind(key);
        if (it != m_families.cend()) {
            const std::shared_future<QStringList> family = *it;
            lock.unlock();
            return family.get();
        }
        m_families.insert(key, building.get_future().share());
    }
    QStringList words;
    try {
        words = buildFamily(morpheme);
    } catch (...) {
        {
            std::lock_guard lock(m_cacheMutex);
            m_families.remove(key);
        }
        building.set_exception(std::current_exception());
        throw;
    }
    building.set_value(words);
    return words;
}

void MorphemeIndex::buildFamilies(const QList<Morpheme> &morphemes, const std::stop_token &stop) const
{
    load();
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype at = next++; at < morphemes.size() && !stop.stop_requested(); at = next++)
            family(morphemes[at]);
    };
    // A family that fails to build is left out of the cache, and whoever
    // asks for it next builds it again and hears why.
    const auto helping = [&work] {
        try {
            work();
        } catch (...) {
        }
    };
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u);
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (unsigned helper = 0; helper < helpers; ++helper)
        threads.emplace_back(helping);
    work();
    for (std::jthread &thread : threads)
        thread.join();
    m_reads.closeSpare();
}

QStringList MorphemeIndex::buildFamily(const Morpheme &morpheme) const
{
    QSet<QString> seen;
    QStringList candidates;
    const auto consider = [&](const QString &word) {
        if (!seen.contains(word) && m_rank.contains(word)) {
            seen.insert(word);
            candidates.append(word);
        }
    };
    for (const QStringList *words : {&morpheme.examples, &morpheme.listed, &morpheme.sharedListed}) {
        for (const QString &word : *words)
            consider(word);
    }
    if (morpheme.category == QLatin1String("root")) {
        // Letters alone find "port" in "sport": a root takes the words its
        // known words are built into ("expect" -> "expectation",
        // "unexpected"), which the test below then judges.
        const QStringList known = candidates;
        for (const QString &word : known) {
            QStringList built;
            for (const QString &stem : {word, word.endsWith(QLatin1Char('e')) ? word.chopped(1) : QString(),
                                        word.endsWith(QLatin1Char('y')) ? word.chopped(1) + QLatin1Char('i') : QString()}) {
                if (stem.size() >= 3)
                    built += commonWordsStarting(stem);
            }
            built.append(word);
            for (const QString &base : std::as_const(built)) {
                consider(base);
                if (base.size() >= 5) {
                    for (const QString &prefixed : commonWordsEnding(base))
                        consider(prefixed);
                }
            }
        }
    } else {
        for (const QString &spelling : morpheme.spellings) {
            for (const QString &word : morpheme.category == QLatin1String("prefix") ? commonWordsStarting(spelling)
                                                                                     : commonWordsEnding(spelling))
                consider(word);
        }
    }
    // Most useful first; the test, which may read a word's translation,
    // stops once the family is full.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [this](const QString &a, const QString &b) { return m_rank.value(a) < m_rank.value(b); });
    // As many as any reply shows (a family request asks for 60 at most).
    constexpr qsizetype largest = 60;
    QStringList words;
    for (const QString &word : std::as_const(candidates)) {
        if (words.size() >= largest)
            break;
        if (contains(word, morpheme))
            words.append(word);
    }
    return words;
}

QList<MorphemeIndex::Segment> MorphemeIndex::breakdown(const QString &input) const
{
    load();
    const QString word = input.trimmed().toLower();
    if (word.size() < 3)
        return {};
    // A part that is a word of its own is known too.
    const auto unknownLetters = [this](const QList<Segment> &segments) {
        int letters = 0;
        for (const Segment &segment : segments)
            letters += segment.meaning.isEmpty() && !segment.target && !isWord(segment.form) ? int(segment.form.size()) : 0;
        return letters;
    };
    // Of splits that cost alike, one around a root ("expectation" is
    // ex + pect + ation, not expect + ation), then the one whose longest
    // known part is longest: inter + nation + al, not inter + nat + ion + al.
    const auto longestKnown = [](const QList<Segment> &segments) {
        qsizetype longest = 0;
        for (const Segment &segment : segments)
            longest = segment.meaning.isEmpty() ? longest : std::max(longest, segment.form.size());
        return longest;
    };
    QList<Segment> best;
    int bestCost = std::numeric_limits<int>::max();
    bool bestHasRoot = false;
    const auto offer = [&](const QList<Segment> &segments, int bonus, bool root) {
        if (segments.size() < 2)
            return;
        const int cost = int(segments.size()) + 10 * unknownLetters(segments) - bonus;
        if (cost < bestCost
            || (cost == bestCost
                && (root > bestHasRoot || (root == bestHasRoot && longestKnown(segments) > longestKnown(best))))) {
            bestCost = cost;
            best = segments;
            bestHasRoot = root;
        }
    };
    // A root inside the word; ours before the data's.
    QSet<int> tried;
    for (qsizetype at = 0; at < word.size(); ++at) {
        for (qsizetype length = 3; at + length <= word.size() && length <= 8; ++length) {
            // After ex the s of a root is gone: "expect" holds spect.
            QList<int> roots = m_bySpelling.value(word.mid(at, length));
            if (at >= 2 && word.mid(at - 2, 2) == QLatin1String("ex"))
                roots += m_bySpelling.value(QLatin1Char('s') + word.mid(at, length));
            for (int index : std::as_const(roots)) {
                const Morpheme &root = m_morphemes[index];
                if (root.category != QLatin1String("root") || root.meaning.isEmpty() || tried.contains(index))
                    continue;
                tried.insert(index);
                if (contains(word, root))
                    offer(split(word, root), root.guideId.isEmpty() ? 1 : 2, true);
            }
        }
    }
    // A prefix before a word, or a word before a suffix.
    for (const QString &spelling : std::as_const(m_prefixesLongestFirst)) {
        if (!word.startsWith(spelling))
            continue;
        const Morpheme *prefix = prefixSense(word, 0, spelling);
        if (prefix && contains(word, *prefix))
            offer(split(word, *prefix), 1, false);
    }
    for (const QString &spelling : m_suffixesLongestFirst) {
        if (!word.endsWith(spelling) || isEnding(spelling))
            continue;
        for (int index : m_bySpelling.value(spelling)) {
            const Morpheme &suffix = m_morphemes[index];
            if (suffix.category == QLatin1String("suffix") && contains(word, suffix))
                offer(split(word, suffix), 1, false);
        }
    }
    if (!bestHasRoot)
        best = taught(word, std::move(best));
    // A word a prefix or suffix is put to means what the word means; the
    // letters left around a root are no word ("tic" of "antibiotic").
    static const QRegularExpression senseBreak(QStringLiteral("[,，]"));
    for (Segment &segment : best) {
        if (!bestHasRoot && segment.meaning.isEmpty() && isWord(segment.form))
            segment.meaning = shortMeaning(segment.form, 12).section(senseBreak, 0, 0).trimmed();
    }
    return best;
}

QString MorphemeIndex::shortMeaning(const QString &word, int length) const
{
    return gloss(word).sense.left(length);
}
