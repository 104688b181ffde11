#pragma once

#include "core/methodtable.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// "hover.pick": of the words recognised around the pointer, the one the
// pointer rests on.
struct HoverCandidate
{
    QString word;
    double confidence = 0; // 0 to 100
    QRectF bounds;
};

struct HoverPick
{
    QString word;
    QRectF bounds;
};

// The candidate whose box, grown by a small margin, holds the point; among
// several, the one whose centre is nearest, then the more confident. Without
// such a box, the nearest box within reach of the point, else nothing. Only
// single English words of at most 60 characters take part.
std::optional<HoverPick> pickHoverWord(QPointF point, const QList<HoverCandidate> &candidates);

void registerHoverMethods(MethodTable &table);
