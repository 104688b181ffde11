#include "core/dictionary/spelling.h"

#include "core/dictionary/spellingindex.h"
#include "data/lexiconschema.h"
#include "data/spellingschema.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

using SpellingSchema::isVowel;

// Where a key sits on a QWERTY keyboard: rows are offset by about half a key.
bool keyPosition(char c, double &x, int &row)
{
    static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr double offsets[] = {0.0, 0.3, 0.8};
    for (int r = 0; r < 3; ++r) {
        const std::size_t at = rows[r].find(c);
        if (at != std::string_view::npos) {
            x = double(at) + offsets[r];
            row = r;
            return true;
        }
    }
    return false;
}

bool keyboardNeighbours(char a, char b)
{
    double xa, xb;
    int ra, rb;
    if (a == b || !keyPosition(a, xa, ra) || !keyPosition(b, xb, rb))
        return false;
    return ra == rb ? std::abs(xa - xb) < 1.1 : std::abs(ra - rb) == 1 && std::abs(xa - xb) < 0.9;
}

// Letters learners confuse by sound.
bool soundAlike(char a, char b)
{
    static constexpr std::string_view pairs[] = {"ck", "cs", "sz", "kq", "gj", "vw", "fv", "mn", "dt", "bp", "lr", "iy", "xz", "sx"};
    for (const std::string_view pair : pairs) {
        if ((a == pair[0] && b == pair[1]) || (a == pair[1] && b == pair[0]))
            return true;
    }
    return false;
}

double substitutionCost(char typed, char meant)
{
    if (isVowel(typed) && isVowel(meant))
        return 0.55;
    if (soundAlike(typed, meant))
        return 0.6;
    if (keyboardNeighbours(typed, meant))
        return 0.7;
    return 1.0;
}

// Spellings of one sound that learners write for another, typed → meant.
struct Rewrite
{
    std::string_view typed;
    std::string_view meant;
    double cost;
};
constexpr Rewrite rewrites[] = {
    {"f", "ph", 0.35},   {"ph", "f", 0.5},    {"f", "gh", 0.45},   {"k", "ch", 0.45},   {"sh", "ti", 0.45},
    {"sh", "ci", 0.45},  {"sh", "ssi", 0.45}, {"sh", "sci", 0.45}, {"shun", "tion", 0.5}, {"kw", "qu", 0.35},
    {"ks", "x", 0.35},   {"gz", "x", 0.35},   {"x", "ks", 0.5},    {"sk", "sch", 0.4},  {"sk", "sc", 0.45},
    {"k", "ck", 0.35},   {"c", "ck", 0.35},   {"ck", "k", 0.45},   {"s", "sc", 0.4},    {"s", "ps", 0.4},
    {"n", "kn", 0.35},   {"n", "gn", 0.4},    {"r", "wr", 0.35},   {"w", "wh", 0.35},   {"ite", "ight", 0.45},
    {"ait", "eight", 0.5}, {"g", "dg", 0.35}, {"j", "dg", 0.45},   {"j", "g", 0.5},     {"s", "c", 0.45},
    {"z", "s", 0.45},    {"s", "x", 0.6},     {"ize", "ise", 0.3}, {"ise", "ize", 0.3}, {"er", "re", 0.35},
    {"ur", "our", 0.4},  {"or", "our", 0.35}, {"f", "ff", 0.3},    {"u", "ou", 0.45},   {"o", "ou", 0.45},
    {"ee", "ea", 0.4},   {"ea", "ee", 0.4},   {"ie", "ei", 0.3},   {"ei", "ie", 0.3},   {"y", "ie", 0.45},
    {"ys", "ies", 0.35}, {"yed", "ied", 0.35}, {"yer", "ier", 0.35}, {"yest", "iest", 0.35}, {"fes", "ves", 0.4},
    {"os", "oes", 0.35},
};

// What a letter missing from the typed word costs: `meant` is the word and
// `at` the missing letter's place in it.
double deletionCost(std::string_view meant, std::size_t at)
{
    const char c = meant[at];
    const char before = at > 0 ? meant[at - 1] : '\0';
    const char after = at + 1 < meant.size() ? meant[at + 1] : '\0';
    if (c == before || c == after)
        return 0.35; // one of a double letter
    if (at == 0 && ((c == 'k' && after == 'n') || (c == 'p' && after == 's') || (c == 'w' && after == 'r')
                    || (c == 'h' && isVowel(after))))
        return 0.45; // silent first letter
    if (c == 'h' && (before == 'c' || before == 'g' || before == 'r' || before == 's' || before == 't' || before == 'w'))
        return 0.6;
    if (c == 'u' && (before == 'g' || before == 'q'))
        return 0.6;
    if (isVowel(c))
        return at == 0 ? 1.2 : 0.65;
    if ((c == 't' && before == 's') || (c == 'd' && (before == 'n' || after == 'g')) || (c == 'l' && after == 'd')
        || (c == 'b' && before == 'm') || (c == 'n' && before == 'm') || (c == 'g' && after == 'h'))
        return 0.7; // a letter barely heard
    return at == 0 ? 1.5 : 1.0;
}

// What an extra letter in the typed word costs.
double insertionCost(std::string_view typed, std::size_t at)
{
    const char c = typed[at];
    const char before = at > 0 ? typed[at - 1] : '\0';
    const char after = at + 1 < typed.size() ? typed[at + 1] : '\0';
    if (c == before || c == after)
        return 0.35; // a letter doubled
    if (c == 'e' && at > 0 && !isVowel(before))
        return 0.55; // "hopeing", "truely"
    // A stray vowel at either end is rarer than one inside ("sucesfuly").
    if (isVowel(c))
        return at == 0 || at + 1 == typed.size() ? 1.0 : 0.65;
    if (keyboardNeighbours(c, before) || keyboardNeighbours(c, after))
        return 0.7;
    return at == 0 ? 1.5 : 1.0;
}

// Whether some rewrite ends with the pair of letters (typed, meant): most
// cells of the table need not try them.
bool rewriteMayEnd(char typed, char meant)
{
    static const auto ends = [] {
        std::array<bool, 128 * 128> pairs{};
        for (const Rewrite &rule : rewrites)
            pairs[std::size_t(rule.typed.back()) * 128 + std::size_t(rule.meant.back())] = true;
        return pairs;
    }();
    return std::uint8_t(typed) < 128 && std::uint8_t(meant) < 128 && ends[std::size_t(typed) * 128 + std::size_t(meant)];
}

} // namespace

double spellingErrorCost(std::string_view typed, std::string_view meant)
{
    const std::size_t n = typed.size();
    const std::size_t m = meant.size();
    const std::size_t width = m + 1;
    // Keys are short: the table lives on the stack unless a caller compares
    // long texts.
    std::array<double, 40 * 40> onStack;
    std::vector<double> onHeap;
    double *table = onStack.data();
    if ((n + 1) * width > onStack.size()) {
        onHeap.resize((n + 1) * width);
        table = onHeap.data();
    }
    const auto cell = [&](std::size_t i, std::size_t j) -> double & { return table[i * width + j]; };
    cell(0, 0) = 0;
    for (std::size_t j = 1; j <= m; ++j)
        cell(0, j) = cell(0, j - 1) + deletionCost(meant, j - 1);
    for (std::size_t i = 1; i <= n; ++i) {
        cell(i, 0) = cell(i - 1, 0) + insertionCost(typed, i - 1);
        const char t = typed[i - 1];
        const double insertion = insertionCost(typed, i - 1);
        for (std::size_t j = 1; j <= m; ++j) {
            const char w = meant[j - 1];
            double best = cell(i - 1, j - 1) + (t == w ? 0.0 : substitutionCost(t, w) + (j == 1 ? 0.6 : 0.0));
            best = std::min(best, cell(i - 1, j) + insertion);
            best = std::min(best, cell(i, j - 1) + deletionCost(meant, j - 1));
            if (i > 1 && j > 1 && t == meant[j - 2] && typed[i - 2] == w && t != w)
                best = std::min(best, cell(i - 2, j - 2) + (j == 2 ? 0.8 : 0.5));
            if (rewriteMayEnd(t, w)) {
                for (const Rewrite &rule : rewrites) {
                    if (rule.typed.size() <= i && rule.meant.size() <= j
                        && typed.substr(i - rule.typed.size(), rule.typed.size()) == rule.typed
                        && meant.substr(j - rule.meant.size(), rule.meant.size()) == rule.meant)
                        best = std::min(best, cell(i - rule.typed.size(), j - rule.meant.size()) + rule.cost);
                }
            }
            cell(i, j) = best;
        }
    }
    return cell(n, m);
}

namespace {

// How far the trie walk reaches: two edits of a three-letter word rarely
// mean it, three edits of a long one often do.
int searchBound(std::size_t length)
{
    return length <= 3 ? 1 : (length <= 7 ? 2 : 3);
}

// Weights of the ranking: a mistake of cost 1 weighs as much as the word
// being e^kEditWeight times rarer.
constexpr double kEditWeight = 5.5;
constexpr double kSoundBonus = 1.0;
// Words that only sound alike are offered when this close in spelling.
constexpr double kSoundReach = 4.0;
constexpr std::size_t kSoundCandidates = 64;
// No mistake costs less than this per edit of the plain edit distance (a
// rewrite such as "kw" for "qu" covers two edits for 0.35).
constexpr double kCheapestEdit = 0.15;

bool isTypedWord(std::string_view key)
{
    if (key.size() < 2 || key.size() > std::size_t(LexiconSchema::maxSpellingKey + 3) || key[0] < 'a' || key[0] > 'z')
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-' || c == '\''; });
}

struct Candidate
{
    std::uint32_t word;
    double score;
    bool operator<(const Candidate &other) const
    {
        return score != other.score ? score < other.score : word < other.word;
    }
};

// The best `limit` candidates seen, worst first (a max-heap).
class Best
{
public:
    explicit Best(std::size_t limit)
        : m_limit(limit)
    {
    }
    // Whether a candidate scoring at least `score` could still enter.
    bool admits(double score) const { return m_heap.size() < m_limit || score < m_heap.front().score; }
    void offer(Candidate candidate)
    {
        if (m_heap.size() < m_limit) {
            m_heap.push_back(candidate);
            std::push_heap(m_heap.begin(), m_heap.end());
        } else if (candidate < m_heap.front()) {
            std::pop_heap(m_heap.begin(), m_heap.end());
            m_heap.back() = candidate;
            std::push_heap(m_heap.begin(), m_heap.end());
        }
    }
    std::vector<Candidate> sorted()
    {
        std::sort_heap(m_heap.begin(), m_heap.end());
        return m_heap;
    }

private:
    std::size_t m_limit;
    std::vector<Candidate> m_heap;
};

} // namespace

QStringList spellingSuggestions(Lexicon::Session &session, const QString &text, int limit)
{
    const std::string key = LexiconSchema::lexiconKey(text.trimmed()).toStdString();
    if (!isTypedWord(key) || limit <= 0)
        return {};
    const SpellingIndex *index = session.spellingIndex();
    if (!index)
        return {};

    // Trie matches, nearest and most common first, so that the cheap bound
    // below skips most of the far and rare ones.
    struct Match
    {
        std::uint32_t word;
        int distance;
        double rank;
    };
    std::vector<Match> matches;
    index->search(key, searchBound(key.size()), [&](std::uint32_t word, int distance) {
        if (distance > 0)
            matches.push_back({word, distance, index->cost(word)});
    });
    std::sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
        return a.distance != b.distance ? a.distance < b.distance : (a.rank != b.rank ? a.rank < b.rank : a.word < b.word);
    });

    const std::string typedSound = SpellingSchema::soundKey(key);
    Best best{std::size_t(limit)};
    const auto consider = [&](std::uint32_t word, double reach) {
        const std::string candidate = index->key(word);
        const double error = spellingErrorCost(key, candidate);
        if (error > reach || candidate == key)
            return;
        double score = kEditWeight * error + index->cost(word);
        if (SpellingSchema::soundKey(candidate) == typedSound)
            score -= kSoundBonus;
        best.offer({word, score});
    };
    for (const Match &match : matches) {
        if (!best.admits(kEditWeight * kCheapestEdit * match.distance + match.rank - kSoundBonus))
            continue;
        consider(match.word, 1e9);
    }
    // Words that sound alike, unless the walk has weighed them already.
    std::vector<std::uint32_t> walked;
    walked.reserve(matches.size());
    for (const Match &match : matches)
        walked.push_back(match.word);
    std::sort(walked.begin(), walked.end());
    std::vector<std::uint32_t> sounds;
    index->soundsLike(key, kSoundCandidates, sounds);
    for (const std::uint32_t word : sounds) {
        if (!std::binary_search(walked.begin(), walked.end(), word) && best.admits(index->cost(word) - kSoundBonus))
            consider(word, kSoundReach);
    }

    QStringList words;
    for (const Candidate &candidate : best.sorted())
        words.append(QString::fromLatin1(index->spelling(candidate.word)));
    return words;
}

int editDistance(QByteArrayView a, QByteArrayView b, int bound)
{
    const auto n = std::size_t(a.size());
    const auto m = std::size_t(b.size());
    if ((n > m ? n - m : m - n) > std::size_t(bound))
        return bound + 1;
    // Three rows of the table; spelling keys are short, so they live on the
    // stack unless a caller compares long texts.
    constexpr std::size_t stackColumns = 64;
    std::array<int, 3 * stackColumns> onStack;
    std::vector<int> onHeap;
    int *rows = onStack.data();
    if (m + 1 > stackColumns) {
        onHeap.resize(3 * (m + 1));
        rows = onHeap.data();
    }
    int *before = rows;
    int *previous = rows + (m + 1);
    int *current = rows + 2 * (m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        previous[j] = int(j);
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = int(i);
        int rowMinimum = current[0];
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = a[qsizetype(i - 1)] == b[qsizetype(j - 1)] ? 0 : 1;
            int value = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[qsizetype(i - 1)] == b[qsizetype(j - 2)] && a[qsizetype(i - 2)] == b[qsizetype(j - 1)])
                value = std::min(value, before[j - 2] + 1);
            current[j] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (rowMinimum > bound)
            return bound + 1;
        int *oldest = before;
        before = previous;
        previous = current;
        current = oldest;
    }
    return std::min(previous[m], bound + 1);
}

