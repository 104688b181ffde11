#pragma once

#include <QList>
#include <QString>
#include <QHashFunctions>

// The first-run guided tour: which control each step points at, and what it
// says. The main window's views publish where these controls are.
enum class TourTarget { search, roots, sentences, cloud, wordViewport };

inline size_t qHash(TourTarget target, size_t seed = 0)
{
    return ::qHash(int(target), seed);
}

struct TourStep
{
    TourTarget target;
    QString title;
    QString body;
};

// The fixed steps, in the order they are shown.
const QList<TourStep> &tourSteps();
