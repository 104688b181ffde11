#pragma once

// What the benchmarks share: timing, percentiles and the command line.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <vector>

#include <unistd.h>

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

// The engine is this process's only Quivera.Core child.
inline long engineResidentKib()
{
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() > 3 && fields[1].contains("Quivera.Core") && QString::fromLatin1(fields[3]) == self) {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    return line.mid(6).trimmed().split(' ').value(0).toLong();
            }
        }
    }
    return -1;
}
