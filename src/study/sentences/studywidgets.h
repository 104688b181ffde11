#pragma once

#include "ui/pages/sectionwidgets.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <functional>

class QBoxLayout;

// Small building blocks of the study screens beside the word page's own
// (capsules, plain text buttons): text in a palette colour at a fractional
// size and a rounded panel, each repainted when the appearance changes.
// Colours are functions, so a palette colour follows light and dark.

// Plain text (never rich) at a fractional pixel size, in a colour that
// follows the appearance; named for accessibility by its text.
class TintedLabel : public QLabel
{
    Q_OBJECT
public:
    TintedLabel(const QString &text, qreal size, QFont::Weight weight, ColourFn colour, QWidget *parent = nullptr);
    void setPlainText(const QString &text);
    void setColour(ColourFn colour);
    // Breaks into lines at the width given; extra line spacing in pixels.
    void setWrapping(qreal lineSpacing = 0);

private:
    void recolour();
    ColourFn m_colour;
};

// A rounded rectangle with a fill and an outline drawn inside its edge,
// holding a box layout with the given padding.
class StudyPanel : public QWidget
{
    Q_OBJECT
public:
    StudyPanel(Qt::Orientation orientation, qreal radius, ColourFn fill, ColourFn border, qreal borderWidth,
                 QMargins padding, int spacing, QWidget *parent = nullptr);
    QBoxLayout *box() const { return m_box; }
    void setColours(ColourFn fill, ColourFn border, qreal borderWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    ColourFn m_fill;
    ColourFn m_border;
    qreal m_borderWidth;
    QBoxLayout *m_box;
};

// A capsule holding `text`.
CapsuleLabel *capsule(const QString &text, CapsuleLabel::Look look, QWidget *parent = nullptr);
// A fixed sRGB colour (components 0 … 1) at an opacity.
ColourFn srgb(qreal red, qreal green, qreal blue, qreal opacity = 1);

