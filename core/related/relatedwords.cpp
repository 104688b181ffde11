#include "core/related/relatedwords.h"

#include "core/dictionary/dictionary.h"
#include "core/related/headwords.h"
#include "core/related/sqlquery.h"
#include "core/text/wordforms.h"

#include <QSet>
#include <QtAlgorithms>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Edit distance with adjacent transpositions (optimal string alignment),
// or limit + 1 once it is known to exceed `limit`.
int boundedDistance(const QString &a, const QString &b, int limit)
{
    const int n = int(a.size());
    const int m = int(b.size());
    if (std::abs(n - m) > limit)
        return limit + 1;
    // Words here are at most 64 letters: three rows on the stack.
    constexpr int maxLength = 64;
    if (m > maxLength)
        return limit + 1;
    std::array<int, maxLength + 1> rows[3];
    auto *before = &rows[0];
    auto *previous = &rows[1];
    auto *current = &rows[2];
    for (int j = 0; j <= m; ++j)
        (*previous)[std::size_t(j)] = j;
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (int i = 1; i <= n; ++i) {
        (*current)[0] = i;
        int rowMinimum = i;
        for (int j = 1; j <= m; ++j) {
            const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
            int value = std::min({(*previous)[std::size_t(j)] + 1, (*current)[std::size_t(j - 1)] + 1,
                                  (*previous)[std::size_t(j - 1)] + cost});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                value = std::min(value, (*before)[std::size_t(j - 2)] + 1);
            (*current)[std::size_t(j)] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (rowMinimum > limit)
            return limit + 1;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return (*previous)[std::size_t(m)];
}

// The word's letters as bit masks, for its edit distance to many words
// (the same distance as `boundedDistance`, by Hyyrö's bit-vector method):
// for plain ASCII words of at most 64 letters.
class DistanceMasks
{
public:
    explicit DistanceMasks(const QString &word)
        : m_length(int(word.size()))
    {
        m_usable = m_length > 0 && m_length <= 64;
        for (qsizetype i = 0; m_usable && i < word.size(); ++i) {
            const char16_t c = word.at(i).unicode();
            if (c >= 128)
                m_usable = false;
            else
                m_masks[c] |= quint64(1) << i;
        }
    }
    bool usable() const { return m_usable; }
    int distance(QStringView other) const
    {
        quint64 positive = ~quint64(0);
        quint64 negative = 0;
        quint64 diagonal = 0;
        quint64 previousMatch = 0;
        const quint64 last = quint64(1) << (m_length - 1);
        int distance = m_length;
        for (const QChar c : other) {
            const quint64 match = c.unicode() < 128 ? m_masks[c.unicode()] : 0;
            const quint64 transposed = ((~diagonal & match) << 1) & previousMatch;
            diagonal = (((match & positive) + positive) ^ positive) | match | negative | transposed;
            quint64 horizontalPositive = negative | ~(diagonal | positive);
            const quint64 horizontalNegative = diagonal & positive;
            distance += (horizontalPositive & last) ? 1 : 0;
            distance -= (horizontalNegative & last) ? 1 : 0;
            horizontalPositive = (horizontalPositive << 1) | 1;
            positive = (horizontalNegative << 1) | ~(diagonal | horizontalPositive);
            negative = horizontalPositive & diagonal;
            previousMatch = match;
        }
        return distance;
    }

private:
    int m_length;
    bool m_usable;
    std::array<quint64, 128> m_masks{};
};

// The places in [begin, end) of `shapes` whose letter counts differ from
// `counts` in at most `bound` bits: the one pass over every word within
// reach, kept to a tight loop of its own. Built twice, for processors with
// a bit-count instruction and for those without; the loader picks one.
__attribute__((target_clones("popcnt", "default"))) void
closeInCounts(const quint64 *shapes, std::size_t begin, std::size_t end, quint64 counts, uint bound,
              std::vector<std::size_t> &close)
{
    for (std::size_t i = begin; i < end; ++i) {
        if (uint(__builtin_popcountll(shapes[i] ^ counts)) <= bound)
            close.push_back(i);
    }
}

// FNV-1a over the UTF-16 units of `first` then `second`: the spelling
// they make, hashed without putting it together.
quint32 spellingHash(QStringView first, QStringView second)
{
    quint32 hash = 2166136261u;
    for (const QStringView part : {first, second}) {
        for (const QChar c : part)
            hash = (hash ^ c.unicode()) * 16777619u;
    }
    return hash;
}

// Which of a-z occur in a word (bits 0-25), and which occur twice or more
// (bits 32-57). Adding or removing one letter changes at most one bit, so
// an edit changes at most two and a transposition none: the bits two
// words differ in are at most twice their edit distance.
quint64 letterCounts(QStringView word)
{
    quint64 counts = 0;
    for (QChar c : word) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            const quint64 once = quint64(1) << (c.unicode() - 'a');
            counts |= (counts & once) ? once << 32 : once;
        }
    }
    return counts;
}

bool isVowel(QChar c)
{
    return QStringLiteral("aeiou").contains(c);
}

// The spellings a suffix may attach to: "happy" -> "happi", "separate" ->
// "separat", "run" -> "runn".
QStringList suffixStems(const QString &word)
{
    QStringList stems{word};
    if (word.size() < 3)
        return stems;
    const QChar last = word.back();
    if (last == QLatin1Char('e'))
        stems.append(word.chopped(1));
    if (last == QLatin1Char('y') && !isVowel(word.at(word.size() - 2)))
        stems.append(word.chopped(1) + QLatin1Char('i'));
    if (!isVowel(last) && isVowel(word.at(word.size() - 2)) && !isVowel(word.at(word.size() - 3))
        && !QStringLiteral("wxy").contains(last))
        stems.append(word + last);
    return stems;
}

// Suffixes that make one word from another: "-ion" makes "decision" of
// "decide", "-ly" "happily" of "happy".
const QStringList &derivationalSuffixes()
{
    static const QStringList suffixes{"able", "ible", "al",   "ial",  "ance", "ence", "ancy", "ency", "ant",  "ent",
                                      "ation", "ition", "tion", "sion", "ion", "ive",  "ative", "ful", "less", "ness",
                                      "ment", "ly",   "ily",  "ity",  "ous",  "ious", "ize",  "ise",  "ify",  "er",
                                      "or",   "ist",  "ism",  "ic",   "ical", "ship", "hood", "y",    "ary",  "ory",
                                      "ure",  "age",  "ish",  "en",   "th",   "ward", "some"};
    return suffixes;
}

// The spellings of `base` a suffix follows: "decide" as "decid" and
// "decis" (decision), "permit" as "permiss", "able" as "abil", "happy" as
// "happi", "run" as "runn".
QStringList derivationStems(const QString &base)
{
    QStringList stems = suffixStems(base);
    if (base.size() < 4)
        return stems;
    // An ending, the letters of it a suffix replaces, what it puts in their
    // place, and the shortest word it applies to.
    struct Respelling
    {
        const char *ending;
        qsizetype dropped;
        const char *added;
        qsizetype shortest;
    };
    static constexpr Respelling respellings[]{
        {"le", 2, "il", 0},     {"de", 2, "s", 0},   {"it", 1, "ss", 0}, {"ceive", 5, "cept", 0}, {"ify", 1, "ic", 0},
        // Siblings on a stem that is no word: "necessary" and "necessity",
        // "curious" and "curiosity", "anxious" and "anxiety".
        {"ary", 3, "", 7},      {"ous", 3, "os", 7}, {"ious", 3, "et", 7},
        // "describe" and "description", "absorb" and "absorption", "assume"
        // and "assumption".
        {"scribe", 3, "ipt", 0}, {"sorb", 1, "pt", 0}, {"ume", 1, "pt", 0},
        // Greek nouns in "-sis": "emphasis", "emphasize", "emphatic";
        // "analysis", "analytic".
        {"sis", 2, "", 7},      {"sis", 3, "t", 7},
        // "circumstance" and "circumstantial", "essence" and "essential".
        {"ance", 2, "t", 7},    {"ence", 2, "t", 7},
    };
    for (const Respelling &respelling : respellings) {
        if (base.endsWith(QLatin1String(respelling.ending)) && base.size() >= respelling.shortest)
            stems.append(base.chopped(respelling.dropped) + QLatin1String(respelling.added));
    }
    return stems;
}

// The words `derived` may be made from by one suffix, undoing the
// spellings `derivationStems` makes.
QStringList derivationBases(const QString &derived)
{
    QStringList bases;
    for (const QString &suffix : derivationalSuffixes()) {
        if (!derived.endsWith(suffix) || derived.size() - suffix.size() < 3)
            continue;
        const QString rest = derived.chopped(suffix.size());
        bases << rest << rest + QLatin1Char('e');
        if (rest.endsWith(QLatin1Char('i')))
            bases << rest.chopped(1) + QLatin1Char('y');
        if (rest.endsWith(QLatin1String("il")))
            bases << rest.chopped(2) + QLatin1String("le");
        if (rest.size() >= 4 && rest.back() == rest.at(rest.size() - 2))
            bases << rest.chopped(1);
        if (rest.endsWith(QLatin1String("ss")))
            bases << rest.chopped(2) + QLatin1Char('t');
        else if (rest.endsWith(QLatin1Char('s')))
            bases << rest.chopped(1) + QLatin1String("de");
        if (rest.endsWith(QLatin1String("cept")))
            bases << rest.chopped(4) + QLatin1String("ceive");
        if (rest.endsWith(QLatin1String("ic")))
            bases << rest.chopped(1) + QLatin1Char('y');
        if (rest.endsWith(QLatin1String("scrip")))
            bases << rest.chopped(1) + QLatin1String("be");
        if (rest.endsWith(QLatin1String("sorp")))
            bases << rest.chopped(1) + QLatin1Char('b');
        if (rest.endsWith(QLatin1String("ump")))
            bases << rest.chopped(1) + QLatin1String("e");
        if (rest.endsWith(QLatin1Char('s')) && (suffix == QLatin1String("ize") || suffix == QLatin1String("ise")))
            bases << rest + QLatin1String("is");
        if (rest.endsWith(QLatin1String("at")) && suffix.startsWith(QLatin1String("ic")))
            bases << rest.chopped(1) + QLatin1String("sis");
        if (suffix == QLatin1String("ity") && rest.size() >= 4)
            bases << rest + QLatin1String("ous");
        if (rest.endsWith(QLatin1String("nt")) && suffix.endsWith(QLatin1String("ial")))
            bases << rest.chopped(1) + QLatin1String("ce");
        // "-ically" of "-ic" where no "-ical" stands between: "drastically"
        // of "drastic".
        if (suffix == QLatin1String("ly") && rest.endsWith(QLatin1String("ical")))
            bases << rest.chopped(2);
        // An adverb of a participle, of its verb too: "repeatedly" of
        // "repeat", "admittedly" of "admit", "increasingly" of "increase".
        for (const QLatin1String participle : {QLatin1String("ed"), QLatin1String("ing")}) {
            if (suffix != QLatin1String("ly") || !rest.endsWith(participle) || rest.size() - participle.size() < 3)
                continue;
            const QString verb = rest.chopped(participle.size());
            bases << verb << verb + QLatin1Char('e');
            if (verb.size() >= 4 && verb.back() == verb.at(verb.size() - 2))
                bases << verb.chopped(1);
        }
    }
    // "important" and "importance", "efficient" and "efficiency".
    if (derived.endsWith(QLatin1String("nce")) || derived.endsWith(QLatin1String("ncy")))
        bases << derived.chopped(2) + QLatin1Char('t');
    if (derived.endsWith(QLatin1String("itate")) || derived.endsWith(QLatin1String("ivate")))
        bases << derived.chopped(3) + (derived.endsWith(QLatin1String("itate")) ? QLatin1Char('y') : QLatin1Char('e'));
    return bases;
}

// Collects distinct words in order, skipping the excluded ones.
class WordCollector
{
public:
    explicit WordCollector(QSet<QString> excluded)
        : m_seen(std::move(excluded))
    {
    }
    void add(const QString &word)
    {
        if (!word.isEmpty() && !m_seen.contains(word)) {
            m_seen.insert(word);
            m_words.append(word);
        }
    }
    void add(const QStringList &words)
    {
        for (const QString &word : words)
            add(word);
    }
    const QStringList &words() const { return m_words; }

private:
    QSet<QString> m_seen;
    QStringList m_words;
};

// The entries of one group: candidates that are headwords, with their
// senses, at most `limit`. A headword without a translation has nothing to
// show and is left out.
J entries(HeadwordReader &headwords, const QStringList &candidates, int limit)
{
    J::Array result;
    QSet<QString> shown;
    for (const QString &candidate : candidates) {
        if (result.size() >= limit)
            break;
        const std::optional<Headwords::Headword> headword = headwords.find(candidate);
        if (!headword || shown.contains(headword->word.toLower()))
            continue;
        if (headword->translation.trimmed().isEmpty())
            continue;
        shown.insert(headword->word.toLower());
        result.append(J(J::Object{
            {QStringLiteral("word"), headword->word},
            {QStringLiteral("senses"), Headwords::senses(headword->translation)},
        }));
    }
    return J(std::move(result));
}

QStringList column(SqlQuery &query)
{
    QStringList values;
    while (query.next())
        values.append(query.text(0));
    return values;
}

} // namespace

RelatedWords::RelatedWords(const Dictionary &dictionary)
    : m_dictionary(dictionary)
{
}

void RelatedWords::loadCommonWords() const
{
    std::call_once(m_loaded, [this] {
        m_commonFilter.assign(std::size_t(1) << (commonFilterBits - 6), 0);
        SqlQuery words(m_dictionary.handle(), "SELECT word, rank FROM common_words");
        while (words.next()) {
            CommonWord common{words.text(0), words.integer(1)};
            m_commonRank.insert(common.word, common.rank);
            const quint32 bit = spellingHash(common.word, {}) >> (32 - commonFilterBits);
            m_commonFilter[bit / 64] |= quint64(1) << (bit % 64);
            m_shapes.push_back({m_commonWords.size()});
            m_commonWords.append(std::move(common));
        }
        const auto length = [this](const Shape &shape) { return m_commonWords.at(shape.index).word.size(); };
        std::stable_sort(m_shapes.begin(), m_shapes.end(), [&length](const Shape &a, const Shape &b) { return length(a) < length(b); });
        m_shapeCounts.reserve(m_shapes.size());
        for (Shape &shape : m_shapes) {
            shape.text = m_shapeText.size();
            m_shapeText += m_commonWords.at(shape.index).word;
            m_shapeCounts.push_back(letterCounts(m_commonWords.at(shape.index).word));
        }
        const qsizetype longest = m_shapes.empty() ? 0 : length(m_shapes.back());
        m_lengthStart.assign(std::size_t(longest) + 2, m_shapes.size());
        for (std::size_t i = m_shapes.size(); i-- > 0;)
            m_lengthStart[std::size_t(length(m_shapes[i]))] = i;
        // A length no word has starts where the next one does.
        for (std::size_t n = m_lengthStart.size() - 1; n-- > 0;)
            m_lengthStart[n] = std::min(m_lengthStart[n], m_lengthStart[n + 1]);
        SqlQuery affixes(m_dictionary.handle(),
                         "SELECT DISTINCT root, kind FROM word_roots WHERE kind IN ('prefix', 'suffix') AND length(root) >= 2");
        while (affixes.next())
            (affixes.text(1) == QLatin1String("prefix") ? m_prefixes : m_suffixes).append(affixes.text(0));
    });
}

QStringList RelatedWords::lookAlikes(const QString &word, const QStringList &exclude, int reach) const
{
    loadCommonWords();
    // Short words have many neighbours at distance two, none of them alike.
    const int limit = word.size() <= 4 ? 1 : word.size() >= 7 && reach >= 3 ? 3 : 2;
    if (word.size() < 3)
        return {};
    struct Match
    {
        int distance;
        qint64 rank;
        const QString *word;
        qsizetype index;
    };
    std::vector<Match> matches;
    const quint64 counts = letterCounts(word);
    const auto startOf = [this](qsizetype length) {
        return m_lengthStart[std::size_t(std::clamp<qsizetype>(length, 0, qsizetype(m_lengthStart.size()) - 1))];
    };
    const DistanceMasks masks(word);
    std::vector<std::size_t> close;
    close.reserve(1024);
    // A word longer or shorter by `apart` letters is that many insertions
    // or deletions away, one bit each; each other edit changes two at most.
    for (int apart = -limit; apart <= limit; ++apart) {
        const qsizetype length = word.size() + apart;
        closeInCounts(m_shapeCounts.data(), startOf(length), startOf(length + 1), counts, uint(2 * limit - std::abs(apart)),
                      close);
    }
    for (const std::size_t i : close) {
        const qsizetype textEnd = i + 1 < m_shapes.size() ? m_shapes[i + 1].text : m_shapeText.size();
        const QStringView text = QStringView(m_shapeText).sliced(m_shapes[i].text, textEnd - m_shapes[i].text);
        if (text == word)
            continue;
        const int distance = masks.usable() && text.size() <= 64 ? masks.distance(text)
                                                                 : boundedDistance(word, m_commonWords.at(m_shapes[i].index).word, limit);
        if (distance > limit)
            continue;
        // Three letters apart, a word looks alike only where it keeps the
        // beginning or the ending.
        if (distance == 3 && text.left(2) != QStringView(word).left(2) && text.right(3) != QStringView(word).right(3))
            continue;
        const CommonWord &common = m_commonWords.at(m_shapes[i].index);
        if (!exclude.contains(common.word))
            matches.push_back({distance, common.rank, &common.word, m_shapes[i].index});
    }
    // Back in the list's order before the ranking, so that words of equal
    // distance and rank keep the order they have always had.
    std::sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) { return a.index < b.index; });
    std::sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
        return a.distance != b.distance ? a.distance < b.distance : a.rank < b.rank;
    });
    QStringList result;
    for (const Match &match : matches) {
        if (result.size() >= groupLimit * 2)
            break;
        result.append(*match.word);
    }
    return result;
}

QStringList RelatedWords::stemFamily(const QString &lemma) const
{
    loadCommonWords();
    if (lemma.size() < 3)
        return {};
    QStringList family;
    const auto add = [this, &family, &lemma](const QString &word) {
        if (word != lemma && !family.contains(word) && m_commonRank.contains(word)) {
            family.append(word);
            return true;
        }
        return false;
    };
    // The words the lemma is made from, two steps back ("effectively",
    // "effective", "effect"), then what each of those makes, two steps on.
    QStringList roots{lemma};
    for (qsizetype i = 0; i < roots.size() && i < 8; ++i) {
        for (const QString &base : derivationBases(roots.at(i))) {
            if (!roots.contains(base) && m_commonRank.contains(base) && roots.size() < 8)
                roots.append(base);
        }
    }
    for (const QString &root : std::as_const(roots))
        add(root);
    QStringList made = roots;
    for (int step = 0; step < 2; ++step) {
        QStringList next;
        for (const QString &base : std::as_const(made)) {
            for (const QString &stem : derivationStems(base)) {
                for (const QString &suffix : derivationalSuffixes()) {
                    const QString word = stem + suffix;
                    if (add(word))
                        next.append(word);
                }
            }
            // Words a suffix list cannot spell: "reluctant" and "reluctance",
            // "efficient" and "efficiency"; "necessity" and "necessitate",
            // "motive" and "motivate"; "enormous" and "enormity".
            QStringList spelt;
            if (base.endsWith(QLatin1String("nt")))
                spelt << base.chopped(1) + QLatin1String("ce") << base.chopped(1) + QLatin1String("cy");
            if (base.endsWith(QLatin1String("ity")) || base.endsWith(QLatin1String("ive")))
                spelt << base.chopped(1) + QLatin1String("ate");
            if (base.endsWith(QLatin1String("ous")) && base.size() >= 7)
                spelt << base.chopped(3) + QLatin1String("ity");
            for (const QString &word : std::as_const(spelt)) {
                if (add(word))
                    next.append(word);
            }
        }
        made = next;
    }
    std::stable_sort(family.begin(), family.end(), [this](const QString &a, const QString &b) {
        return m_commonRank.value(a) < m_commonRank.value(b);
    });
    return family;
}

J RelatedWords::related(const QString &text) const
{
    const J::Object empty{
        {QStringLiteral("synonyms"), J(J::Array{})},
        {QStringLiteral("similar"), J(J::Array{})},
        {QStringLiteral("derivatives"), J(J::Array{})},
        {QStringLiteral("phrases"), J(J::Array{})},
    };
    const std::optional<QString> normalised = Headwords::normalise(text);
    if (!normalised || !m_dictionary.isReady())
        return J(empty);
    const QString word = *normalised;
    {
        const std::lock_guard lock(m_recentLock);
        if (const auto found = m_recent.constFind(word); found != m_recent.constEnd())
            return *found;
    }
    Reader reader(m_dictionary.handle());
    J found = compute(word, reader);
    const std::lock_guard lock(m_recentLock);
    if (m_recent.contains(word))
        return found;
    if (m_recent.size() >= recentLimit)
        m_recent.remove(m_recentOrder.takeFirst());
    m_recent.insert(word, found);
    m_recentOrder.append(word);
    return found;
}

RelatedWords::Reader::Reader(sqlite3 *db)
    : m_db(db)
    , m_forms(std::make_unique<WordForms>(db))
    , m_resemble(std::make_unique<SqlQuery>(db, "SELECT other.word FROM resemble_members AS mine"
                                                " JOIN resemble_members AS other ON other.group_id = mine.group_id"
                                                " WHERE mine.word = ?1 ORDER BY mine.group_id, other.position"))
    , m_wordnet(std::make_unique<SqlQuery>(db, "SELECT other.lemma FROM wordnet_senses AS mine"
                                               " JOIN wordnet_senses AS other ON other.synset_id = mine.synset_id"
                                               " WHERE mine.lemma = ?1 ORDER BY mine.sense_rank, mine.synset_id, other.word_order"))
    , m_roots(std::make_unique<SqlQuery>(db, "SELECT other.word FROM word_root_members AS mine"
                                             " JOIN word_roots AS root ON root.id = mine.root_id AND root.kind = 'root'"
                                             " JOIN word_root_members AS other ON other.root_id = mine.root_id"
                                             " WHERE mine.word = ?1 ORDER BY mine.root_id, other.rowid"))
    , m_headwords(std::make_unique<HeadwordReader>(db))
{
}

RelatedWords::Reader::~Reader() = default;

RelatedWords::Confusables RelatedWords::confusables(const QString &text, Reader &reader) const
{
    const std::optional<QString> normalised = Headwords::normalise(text);
    if (!normalised || !m_dictionary.isReady())
        return {};
    QStringList keys;
    return candidates(*normalised, reader, keys);
}

RelatedWords::Confusables RelatedWords::candidates(const QString &word, Reader &reader, QStringList &keys) const
{
    loadCommonWords();

    WordForms &wordForms = *reader.m_forms;
    const std::optional<WordRow> lemmaRow = wordForms.lemmaOf(word);
    const QString lemma = lemmaRow ? lemmaRow->word.toLower() : word;
    keys = QStringList{word};
    if (lemma != word)
        keys.append(lemma);
    QStringList ownForms = wordForms.formsOf(lemma);
    for (QString &form : ownForms)
        form = form.toLower();
    ownForms.append(word);

    // Synonyms: the curated groups first, then WordNet by sense frequency.
    WordCollector synonyms({word, lemma});
    for (const QString &key : std::as_const(keys))
        synonyms.add(column(reader.m_resemble->reset().bind(1, key)));
    for (const QString &key : std::as_const(keys))
        synonyms.add(column(reader.m_wordnet->reset().bind(1, key)));

    // Derivatives: the lemma, affixed words among the common words, the
    // lemma's inflections, then the other words listed under the same root.
    WordCollector derivatives({word});
    derivatives.add(lemma);
    QStringList affixed;
    // Some three hundred spellings are tried, most of them no word: the
    // filter turns those away without putting them together, and the rest
    // are put together in one buffer.
    QString tried;
    const auto common = [this, &tried](QStringView first, QStringView second) {
        const quint32 bit = spellingHash(first, second) >> (32 - commonFilterBits);
        if (!(m_commonFilter[bit / 64] & (quint64(1) << (bit % 64))))
            return false;
        tried.resize(0);
        tried.append(first).append(second);
        return m_commonRank.contains(tried);
    };
    const QStringList stems = suffixStems(lemma);
    for (const QString &suffix : std::as_const(m_suffixes)) {
        for (const QString &stem : stems) {
            if (common(stem, suffix))
                affixed.append(tried);
        }
        // "happiness" leads back to "happy".
        if (lemma.endsWith(suffix) && lemma.size() > suffix.size() + 2) {
            const QStringView base = QStringView(lemma).chopped(suffix.size());
            if (common(base, {}))
                affixed.append(tried);
            if (common(base, u"e"))
                affixed.append(tried);
            if (base.endsWith(u'i') && common(base.chopped(1), u"y"))
                affixed.append(tried);
        }
    }
    for (const QString &prefix : std::as_const(m_prefixes)) {
        if (common(prefix, lemma))
            affixed.append(tried);
        if (lemma.startsWith(prefix) && lemma.size() - prefix.size() >= 3 && common(QStringView(lemma).mid(prefix.size()), {}))
            affixed.append(tried);
    }
    std::stable_sort(affixed.begin(), affixed.end(), [this](const QString &a, const QString &b) {
        return m_commonRank.value(a) < m_commonRank.value(b);
    });
    derivatives.add(affixed);
    derivatives.add(ownForms);
    // A root's word list spans whole families ("fac, fic, fect": affect,
    // benefit…); only the members that still share the word's beginning
    // read as its derivatives.
    const qsizetype sharedBeginning = std::min<qsizetype>(5, std::max<qsizetype>(2, lemma.size() - 1));
    for (const QString &key : std::as_const(keys)) {
        for (const QString &member : column(reader.m_roots->reset().bind(1, key))) {
            if (member.size() >= sharedBeginning && member.left(sharedBeginning) == lemma.left(sharedBeginning))
                derivatives.add(member);
        }
    }

    // A derivative is related by meaning, so it is never also a look-alike.
    QStringList similar = lookAlikes(word, derivatives.words() + ownForms);
    return {synonyms.words(), std::move(similar), derivatives.words()};
}

J RelatedWords::compute(const QString &word, Reader &reader) const
{
    QStringList keys;
    const Confusables found = candidates(word, reader, keys);
    HeadwordReader &headwords = *reader.m_headwords;
    J::Object groups{
        {QStringLiteral("synonyms"), entries(headwords, found.synonyms, groupLimit)},
        {QStringLiteral("similar"), entries(headwords, found.similar, groupLimit)},
        {QStringLiteral("derivatives"), entries(headwords, found.derivatives, groupLimit)},
    };

    // Phrases: headwords that begin with the word and a space or hyphen,
    // common ones first.
    QStringList phrases;
    SqlQuery phraseQuery(reader.m_db, "SELECT word FROM words"
                                      " WHERE (word >= ?1 COLLATE NOCASE AND word < ?2 COLLATE NOCASE)"
                                      "    OR (word >= ?3 COLLATE NOCASE AND word < ?4 COLLATE NOCASE)"
                                      " ORDER BY (tag = '' AND coalesce(oxford, 0) = 0 AND coalesce(collins, 0) = 0),"
                                      "  translation LIKE '[%',"
                                      "  coalesce(nullif(frq, 0), 1000000), length(word), word LIMIT 48");
    for (const QString &key : std::as_const(keys)) {
        phraseQuery.reset()
            .bind(1, key + QLatin1Char(' '))
            .bind(2, key + QLatin1Char('!'))
            .bind(3, key + QLatin1Char('-'))
            .bind(4, key + QLatin1Char('.'));
        phrases += column(phraseQuery);
        if (!phrases.isEmpty())
            break;
    }

    groups.insert(QStringLiteral("phrases"), entries(headwords, phrases, groupLimit));
    return J(std::move(groups));
}
