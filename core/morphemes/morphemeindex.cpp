#include "core/morphemes/morphemeindex.h"

#include "core/dictionary/dictionary.h"
#include "core/morphemes/morphemecatalog.h"
#include "core/related/sqlquery.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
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

// A Chinese sense of the word says "not": a negating prefix does negate.
bool negates(const QString &meaning)
{
    static const QRegularExpression negative(QStringLiteral("[不无非未没反错误失缺]"));
    return meaning.contains(negative);
}

} // namespace

MorphemeIndex::MorphemeIndex(const Dictionary &dictionary)
    : m_dictionary(dictionary)
    , m_reads(dictionary)
{
}

void MorphemeIndex::load() const
{
    std::call_once(m_loaded, [this] {
        for (const MorphemeCatalog::Entry &entry : MorphemeCatalog::entries()) {
            Morpheme morpheme{entry.category, entry.form, entry.spellings, entry.meaning, entry.role, entry.tip,
                              entry.id, {}};
            m_morphemes.append(morpheme);
        }
        const qsizetype curated = m_morphemes.size();

        // The word-root data: its members join the handbook's entry of the
        // same spelling and kind; the rest stand as morphemes of their own.
        SqlQuery roots(m_dictionary.handle(),
                       "SELECT r.root, r.kind, r.meaning, group_concat(m.word, ' ') FROM word_roots AS r"
                       " LEFT JOIN word_root_members AS m ON m.root_id = r.id GROUP BY r.id ORDER BY r.id");
        while (roots.next()) {
            const QString spelling = roots.text(0);
            const QString kind = roots.text(1);
            const QString meaning = roots.text(2);
            const QStringList members = roots.text(3).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            int joined = -1;
            for (qsizetype index = 0; index < curated; ++index) {
                const Morpheme &entry = m_morphemes[index];
                if (entry.category != kind || !entry.spellings.contains(spelling))
                    continue;
                // "in-" is both "not" and "into": the English gloss decides.
                const bool negative = meaning.contains(QLatin1String("not")) || meaning.contains(QLatin1String("without"));
                if (kind == QLatin1String("prefix") && negative != (entry.role == QStringLiteral("否定前缀"))
                    && std::count_if(m_morphemes.begin(), m_morphemes.begin() + curated, [&](const Morpheme &other) {
                           return other.category == kind && other.spellings.contains(spelling);
                       }) > 1)
                    continue;
                joined = int(index);
                break;
            }
            if (joined < 0) {
                Morpheme morpheme;
                morpheme.category = kind;
                morpheme.spellings = {spelling};
                morpheme.form = kind == QLatin1String("prefix")   ? spelling + QLatin1Char('-')
                                : kind == QLatin1String("suffix") ? QLatin1Char('-') + spelling
                                                                  : spelling;
                morpheme.meaning = meaning;
                morpheme.role = kind == QLatin1String("prefix")   ? QStringLiteral("前缀")
                                : kind == QLatin1String("suffix") ? QStringLiteral("后缀")
                                                                  : QStringLiteral("词根");
                m_morphemes.append(morpheme);
                joined = int(m_morphemes.size() - 1);
            }
            QStringList &listed = m_morphemes[joined].listed;
            for (const QString &member : members) {
                if (!listed.contains(member))
                    listed.append(member);
            }
        }
        for (const Ending &ending : endings) {
            const QString spelling = QString::fromLatin1(ending.spelling);
            m_morphemes.append({QStringLiteral("suffix"), QLatin1Char('-') + spelling, {spelling},
                                QString::fromUtf8(ending.meaning), QStringLiteral("后缀"), {}, {}, {}});
        }

        for (qsizetype index = 0; index < m_morphemes.size(); ++index) {
            const Morpheme &morpheme = m_morphemes[index];
            for (const QString &spelling : morpheme.spellings) {
                m_bySpelling[spelling].append(int(index));
                // A single letter is an affix only where the handbook says so.
                if (spelling.size() < 2 && index >= curated && morpheme.category == QLatin1String("prefix"))
                    continue;
                if (morpheme.category == QLatin1String("prefix") && !m_prefixes.contains(spelling))
                    m_prefixes.insert(spelling, int(index));
                if (morpheme.category == QLatin1String("suffix") && !m_suffixes.contains(spelling))
                    m_suffixes.insert(spelling, int(index));
            }
        }
        m_guide = m_morphemes.mid(0, curated);
        m_suffixesLongestFirst = longestFirst(m_suffixes.keys());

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
        for (const Morpheme &entry : guideEntries()) {
            if (stop.stop_requested())
                return;
            family(entry);
        }
        if (more && !stop.stop_requested())
            more(stop);
    });
}

const QList<MorphemeIndex::Morpheme> &MorphemeIndex::guideEntries() const
{
    load();
    return m_guide;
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
    const auto it = m_prefixes.constFind(spelling);
    return it == m_prefixes.cend() ? nullptr : &m_morphemes[*it];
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

// Known prefixes one after another ("in" + "de"), fewest first; one
// segment of unknown letters when they do not split so.
QList<MorphemeIndex::Segment> MorphemeIndex::splitPrefixes(const QString &text) const
{
    if (text.isEmpty())
        return {};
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
        const QString spelling = text.mid(from[std::size_t(j)], j - from[std::size_t(j)]);
        const Morpheme &prefix = m_morphemes[m_prefixes.value(spelling)];
        segments.prepend({spelling, prefix.meaning, prefix.role, false});
    }
    return segments;
}

// Known suffixes one after another; a linking vowel joins the suffix after
// it ("i" + "ence"), and letters that match nothing stay one segment right
// after the root ("it" + "or").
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
            if (known(piece))
                offer(i, j, 2, piece);
            else if (piece.size() > 1 && QStringLiteral("aeiou").contains(piece.front()) && known(piece.mid(1)))
                offer(i, j, 3, piece.mid(1));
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

// A base word with its endings: "standing" -> "stand" + "ing", while the
// rest is a common word of four letters or more.
QList<MorphemeIndex::Segment> MorphemeIndex::splitAroundAffix(const QString &word, const Morpheme &target) const
{
    const Segment targetSegment{QString(), target.meaning, target.role, true};
    const auto baseSegments = [this](const QString &base) {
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
    if (target.category == QLatin1String("prefix")) {
        for (const QString &spelling : longestFirst(target.spellings)) {
            if (word.size() > spelling.size() && word.startsWith(spelling)) {
                Segment first = targetSegment;
                first.form = spelling;
                return QList<Segment>{first} + baseSegments(word.mid(spelling.size()));
            }
        }
        return {};
    }
    // A suffix: the spelling whose stem is a word wins, else the longest.
    QString chosen;
    for (const QString &spelling : longestFirst(target.spellings)) {
        if (word.size() <= spelling.size() + 1 || !word.endsWith(spelling))
            continue;
        const QString stem = word.chopped(spelling.size());
        if (chosen.isEmpty())
            chosen = spelling;
        if (m_rank.contains(stem) || m_rank.contains(stem + QLatin1Char('e'))) {
            chosen = spelling;
            break;
        }
    }
    if (chosen.isEmpty())
        return {};
    Segment last = targetSegment;
    last.form = chosen;
    return {Segment{word.chopped(chosen.size()), {}, {}, false}, last};
}

QList<MorphemeIndex::Segment> MorphemeIndex::segment(const QString &word, const Morpheme &target) const
{
    load();
    if (target.category != QLatin1String("root"))
        return splitAroundAffix(word, target);
    QList<Segment> best;
    int bestCost = std::numeric_limits<int>::max();
    for (const QString &spelling : longestFirst(target.spellings)) {
        for (qsizetype at = word.indexOf(spelling); at >= 0; at = word.indexOf(spelling, at + 1)) {
            const QList<Segment> left = splitPrefixes(word.left(at));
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
        }
    }
    return best;
}

bool MorphemeIndex::contains(const QString &word, const Morpheme &morpheme) const
{
    load();
    const QList<Segment> segments = segment(word, morpheme);
    if (segments.isEmpty())
        return false;
    // The tests that read the word's translation come last: most candidates
    // fail before them.
    const auto fits = [&] {
        return morpheme.category != QLatin1String("suffix") || suffixFits(word, morpheme, segments.last().form);
    };
    if (morpheme.listed.contains(word))
        return fits();
    if (morpheme.category == QLatin1String("root"))
        return std::all_of(segments.begin(), segments.end(),
                           [](const Segment &segment) { return segment.target || !segment.role.isEmpty(); })
            && fits();
    // An affixed word is rarer than its base, and a negating prefix makes
    // a word that means "not …".
    const qint64 wordRank = m_rank.value(word, std::numeric_limits<qint64>::max());
    QString base;
    if (morpheme.category == QLatin1String("prefix")) {
        base = word.mid(segments.first().form.size());
    } else {
        const QString stem = segments.first().form;
        for (const QString &candidate : {stem, stem + QLatin1Char('e'),
                                         stem.endsWith(QLatin1Char('i')) ? stem.chopped(1) + QLatin1Char('y') : QString()}) {
            if (!candidate.isEmpty() && m_rank.contains(candidate)) {
                base = candidate;
                break;
            }
        }
    }
    if (base.size() < 4 || !m_rank.contains(base) || m_rank.value(base) >= wordRank)
        return false;
    if (morpheme.role == QStringLiteral("否定前缀") && !negates(shortMeaning(word, 40)))
        return false;
    return fits();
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
        static const QRegularExpression partOfSpeech(QStringLiteral("^([a-z]+)\\."));
        static const QRegularExpression partsOfSpeech(QStringLiteral("^(?:[a-z]+\\.\\s*)+"));
        static const QRegularExpression senseEnd(QStringLiteral("[；;]"));
        for (QString line : headword->translation.split(QStringLiteral("\\n"))) {
            line = line.trimmed();
            if (gloss.partOfSpeech.isEmpty()) {
                const QRegularExpressionMatch match = partOfSpeech.match(line);
                if (match.hasMatch())
                    gloss.partOfSpeech = match.captured(1);
            }
            if (gloss.sense.isEmpty() && !line.isEmpty() && !line.startsWith(QLatin1Char('[')))
                gloss.sense = line.remove(partsOfSpeech).section(senseEnd, 0, 0).trimmed();
            if (!gloss.partOfSpeech.isEmpty() && !gloss.sense.isEmpty())
                break;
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
    for (const QString &word : morpheme.listed)
        consider(word);
    for (const MorphemeCatalog::Entry &entry : MorphemeCatalog::entries()) {
        if (entry.id == morpheme.guideId) {
            for (const QString &word : entry.examples)
                consider(word);
        }
    }
    // Roots keep to the words the data lists: letters alone find "port"
    // in "sport". Affixes also take common words built on a common word.
    if (morpheme.category != QLatin1String("root")) {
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
    constexpr qsizetype largest = 200;
    QStringList words;
    for (const QString &word : std::as_const(candidates)) {
        if (words.size() >= largest)
            break;
        if (contains(word, morpheme))
            words.append(word);
    }
    return words;
}

QString MorphemeIndex::shortMeaning(const QString &word, int length) const
{
    return gloss(word).sense.left(length);
}
