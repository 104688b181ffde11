#pragma once

// How useful a headword is, from its ECDICT marks: the order of the words
// table, of suggestions and of every ranked list the engine gives.

#include <algorithm>
#include <string_view>

#include <QtGlobal>

namespace Ranking {

// A score this high means the word carries no frequency or exam data.
inline constexpr double unrankedScore = 1e7;

// Lower is better: the best corpus rank, raised by core-vocabulary marks.
// Zero stands for a missing number.
inline double score(qint64 collins, bool oxford, std::string_view tag, qint64 bnc, qint64 frq)
{
    qint64 rank = 0;
    for (const qint64 corpusRank : {bnc, frq}) {
        if (corpusRank > 0 && (rank == 0 || corpusRank < rank))
            rank = corpusRank;
    }
    const bool marked = oxford || collins > 0 || !tag.empty();
    if (rank == 0 && !marked)
        return unrankedScore;
    const double base = rank > 0 ? double(rank) : 60000.0;
    double boost = 1.0;
    if (oxford)
        boost *= 2.0;
    if (collins > 0)
        boost *= 1.0 + 0.4 * double(std::min<qint64>(collins, 5));
    if (!tag.empty())
        boost *= (tag.find("zk") != std::string_view::npos || tag.find("gk") != std::string_view::npos) ? 2.0 : 1.5;
    return base / boost;
}

// Ties of score: shorter keys first, then by key, then the lower-case
// spelling first.
inline bool before(double scoreA, std::string_view keyA, std::string_view wordA, double scoreB, std::string_view keyB,
                   std::string_view wordB)
{
    if (scoreA != scoreB)
        return scoreA < scoreB;
    if (keyA.size() != keyB.size())
        return keyA.size() < keyB.size();
    if (keyA != keyB)
        return keyA < keyB;
    return wordA > wordB;
}

} // namespace Ranking
