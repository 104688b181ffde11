#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

// Text in one of the palette's colours, kept as the appearance changes: for
// labels and controls that draw their text with the platform style.
using PaletteColour = std::function<QColor()>;

// Gives `widget`'s text the colour, now and on every appearance change.
void tintText(QWidget *widget, PaletteColour colour);
// A plain-text label at `size` pixels and `weight`, in the colour.
QLabel *tintedLabel(const QString &text, qreal size, QFont::Weight weight, PaletteColour colour, QWidget *parent);
// `colour` with its opacity multiplied by `opacity`.
QColor faded(QColor colour, qreal opacity);
