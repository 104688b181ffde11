#pragma once

#include "ui/kit/tintedtext.h"
#include "ui/pages/sectionwidgets.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QBoxLayout;

// Small building blocks of the study screens beside the word page's own
// (capsules, plain text buttons) and the kit's tinted labels: a rounded panel
// repainted when the appearance changes. Colours are functions, so a palette
// colour follows light and dark.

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

