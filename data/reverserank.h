#pragma once

// How "dictionary.reverse" orders the words whose Chinese senses hold a
// query: by what a learner who types it most likely means. The builder
// ranks every one- and two-character query with these rules ahead of time
// (reverse_ranked); the engine applies the same rules to longer queries.
//
// A word's cost (lower comes first) adds how its best sense holds the query
// (the whole sense; the sense less a grammatical ending 的, 地, 得; less a
// role ending; beginning or ending with the query; only containing it), where
// that sense stands (line and place in the line) and what labels it (web
// gloss, field, name), to how common and useful the word is and what makes
// it an unlikely answer (a phrase, a name, an abbreviation, an inflected
// form of another candidate).

#include "lexiconschema.h"
#include "ranking.h"

#include <QtGlobal>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace ReverseRank {

// Queries of at most this many characters are ranked by the builder.
inline constexpr std::size_t rankedQueryLength = 2;
// How many words of each such query the builder ranks; the rest follow in
// the order of the words table.
inline constexpr int rankedLimit = 1000;

enum class Match { Whole, WholeLessEnding, RoleEnding, Starts, Ends, Contains };

inline bool isGrammaticalEnding(char32_t c)
{
    return c == U'的' || c == U'地' || c == U'得';
}

// How `sense` holds `query`, if at all.
inline std::optional<Match> matchOf(std::u32string_view query, const LexiconSchema::Sense &sense)
{
    const std::u32string_view text = sense.text;
    if (sense.whole && text == query)
        return Match::Whole;
    if (sense.whole && text.size() > query.size() && text.starts_with(query)) {
        const std::u32string_view ending = text.substr(query.size());
        if (ending.size() == 1 && isGrammaticalEnding(ending.front()))
            return Match::WholeLessEnding;
        for (const std::u32string_view role : {U"的人", U"的事", U"的东西", U"的事物", U"者"}) {
            if (ending == role)
                return Match::RoleEnding;
        }
    }
    if (text.starts_with(query))
        return Match::Starts;
    if (text.ends_with(query)
        || (!text.empty() && isGrammaticalEnding(text.back()) && text.substr(0, text.size() - 1).ends_with(query)))
        return Match::Ends;
    for (const std::u32string &run : sense.runs) {
        if (run.find(query) != std::u32string::npos)
            return Match::Contains;
    }
    return std::nullopt;
}

inline double matchCost(Match match)
{
    switch (match) {
    case Match::Whole:
        return 0.0;
    case Match::WholeLessEnding:
        return 0.1;
    case Match::RoleEnding:
    case Match::Ends:
        return 1.5;
    case Match::Starts:
        return 2.5;
    case Match::Contains:
        return 3.0;
    }
    return 3.0;
}

inline double labelCost(LexiconSchema::SenseLabel label)
{
    switch (label) {
    case LexiconSchema::SenseLabel::None:
        return 0.0;
    case LexiconSchema::SenseLabel::Web:
        return 2.5;
    case LexiconSchema::SenseLabel::Domain:
        return 1.5;
    case LexiconSchema::SenseLabel::Name:
        return 3.0;
    }
    return 0.0;
}

struct Fit
{
    double cost = 0;
    // "完全匹配": a whole sense is the query, or the query and a
    // grammatical ending.
    bool exact = false;
};

// The best sense of a word for `query`; nullopt when none holds it.
inline std::optional<Fit> bestFit(std::u32string_view query, const std::vector<LexiconSchema::Sense> &senses)
{
    std::optional<Fit> best;
    bool exact = false;
    for (const LexiconSchema::Sense &sense : senses) {
        const std::optional<Match> match = matchOf(query, sense);
        if (!match)
            continue;
        exact = exact || *match == Match::Whole || *match == Match::WholeLessEnding;
        // The first sense of the first line is what the word chiefly means.
        const double cost = matchCost(*match) + 0.6 * std::min<double>(sense.line, 4)
            + 0.25 * std::min<double>(sense.index, 8) + labelCost(sense.label);
        if (!best || cost < best->cost)
            best = Fit{cost, false};
    }
    if (best)
        best->exact = exact;
    return best;
}

// What a word brings whatever the query: its usefulness (see ranking.h) and
// the marks of an unlikely answer.
inline double wordCost(std::string_view word, std::string_view translation, double usefulness)
{
    double cost = 0.8 * std::log10(std::max(usefulness, 1e-3));
    if (word.find(' ') != std::string_view::npos)
        cost += 1.5;
    int letters = 0;
    int upper = 0;
    for (const char c : word) {
        letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? 1 : 0;
        upper += c >= 'A' && c <= 'Z' ? 1 : 0;
    }
    // "USA", "NBA" are abbreviations; "Smith", "Paris" names.
    if (letters >= 2 && upper == letters)
        cost += 3.0;
    else if (!word.empty() && word.front() >= 'A' && word.front() <= 'Z')
        cost += 2.0;
    if (translation.starts_with("abbr.") || translation.find("的缩写") != std::string_view::npos)
        cost += 3.0;
    return cost;
}

// An inflected form ranks below its headword when both are candidates.
inline constexpr double inflectionCost = 2.0;

// The headword an ECDICT exchange field names as the word's lemma ("0:volume"),
// empty when it names none.
inline std::string_view lemmaOf(std::string_view exchange)
{
    while (!exchange.empty()) {
        const std::size_t end = exchange.find('/');
        const std::string_view part = exchange.substr(0, end);
        if (part.starts_with("0:"))
            return part.substr(2);
        if (end == std::string_view::npos)
            break;
        exchange.remove_prefix(end + 1);
    }
    return {};
}

} // namespace ReverseRank
