#pragma once

// What the benchmarks share: timing, percentiles and the command line.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <vector>

using Samples = std::vector<double>; // microseconds

// The sample at `p` per cent, nearest rank; 0 for none.
inline double percentile(Samples sorted, double p)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const auto index = std::size_t(p / 100.0 * double(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

inline double elapsedMicros(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1000.0;
}

// The median, the 99th percentile and the mean of some timings.
struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double mean = 0;
};

inline Figures figuresOf(QList<double> micros)
{
    std::sort(micros.begin(), micros.end());
    Figures figures;
    if (micros.isEmpty())
        return figures;
    figures.p50 = micros.at(micros.size() / 2);
    figures.p99 = micros.at(std::min<qsizetype>(micros.size() - 1, qsizetype(double(micros.size()) * 0.99)));
    double sum = 0;
    for (double m : micros)
        sum += m;
    figures.mean = sum / double(micros.size());
    return figures;
}

// "[resources-dir] [--count N]": the last bare argument is the resources
// folder (`resources` when there is none), made absolute; N at least 1.
struct BenchArguments
{
    QString resources;
    int count = 0;
};

inline BenchArguments benchArguments(const QStringList &arguments, const QString &resources, int count)
{
    BenchArguments result{resources, count};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--count") && i + 1 < arguments.size())
            result.count = std::max(1, arguments.at(++i).toInt());
        else
            result.resources = arguments.at(i);
    }
    if (!result.resources.isEmpty())
        result.resources = QFileInfo(result.resources).absoluteFilePath();
    return result;
}
