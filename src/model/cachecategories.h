#pragma once

#include "base/j.h"

#include <QList>
#include <QString>

// One row of the data-and-cache page: a category of local records or caches,
// what it holds now and what clearing it asks.
struct CacheCategoryInfo
{
    QString id;
    QString title;
    QString description;
    QString summary;
    bool hasData = false;
    QString confirmMessage;

    friend bool operator==(const CacheCategoryInfo &, const CacheCategoryInfo &) = default;
};

// What the categories are measured from: the engine's "cache.stats" reply
// (or its stand-in), the history held, and the profile's own files.
struct CacheFigures
{
    qint64 historyCount = 0;
    J stats;
    qint64 flashcardFiles = 0;
    qint64 flashcardBytes = 0;
    qint64 stubbornFiles = 0;
    qint64 stubbornBytes = 0;
    qint64 updatesBytes = 0;
};

namespace CacheCategories {

// The seven categories, always in the same order.
QList<CacheCategoryInfo> build(const CacheFigures &figures);
// "0 B", "512 B", "1.5 KB", "5.00 MB" (no larger unit; always a point).
QString formatBytes(qint64 bytes);
// The ids of the categories, in order.
QStringList ids();

} // namespace CacheCategories
