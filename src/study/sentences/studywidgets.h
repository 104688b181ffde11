#pragma once

#include <QColor>
#include <QFont>
#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>

class QBoxLayout;

// Small building blocks of the study screens: text in a palette colour, a
// rounded panel and a capsule label, each repainted when the appearance
// changes. Colours are functions, so a palette colour follows light and dark.
using ColourFn = std::function<QColor()>;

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
class RoundedPanel : public QWidget
{
    Q_OBJECT
public:
    RoundedPanel(Qt::Orientation orientation, qreal radius, ColourFn fill, ColourFn border, qreal borderWidth,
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

// A one-line label on a filled, outlined capsule.
class CapsuleLabel : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        qreal size = 10.5;
        QFont::Weight weight = QFont::DemiBold;
        ColourFn text;
        ColourFn fill;
        ColourFn border;
        qreal borderWidth = 0.75;
        qreal horizontalPadding = 7;
        qreal verticalPadding = 2;
    };
    CapsuleLabel(const QString &text, Look look, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Look m_look;
};

// A palette colour at an opacity, as a colour function.
ColourFn withOpacity(ColourFn colour, qreal opacity);
// A fixed sRGB colour (components 0 … 1) at an opacity.
ColourFn srgb(qreal red, qreal green, qreal blue, qreal opacity = 1);

// A button drawn as its text alone (the platform's plain button style): for
// words to look up and small text actions. Takes keyboard focus and shows the
// kit's focus ring when the keyboard brought it.
class PlainTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    PlainTextButton(const QString &text, qreal size, QFont::Weight weight, ColourFn colour, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColourFn m_colour;
};
