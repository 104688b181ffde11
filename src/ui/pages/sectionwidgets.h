#pragma once

#include "ui/kit/buttonstyles.h"
#include "ui/kit/styledbutton.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <functional>

class QTimer;

// Small pieces the word page's sections share: the text capsules, the
// plain text buttons, the spinner and a kit button with a label of its own.
// Colours are asked for at every paint, so they follow the appearance.

using ColourFn = std::function<QColor()>;

// `colour` at `alpha` times its own opacity.
ColourFn faded(ColourFn colour, qreal alpha);

// One line of plain text on a capsule: a badge, a source, a tag. Drawn also
// when the text is empty.
class CapsuleLabel : public QLabel
{
    Q_OBJECT
public:
    struct Look
    {
        qreal pixelSize = 11;
        QFont::Weight weight = QFont::DemiBold;
        ColourFn text;
        ColourFn fill;
        ColourFn border;
        qreal borderWidth = 0.75;
        qreal horizontalPadding = 8;
        qreal verticalPadding = 2;
        // Gives up width when its row is short of it, cutting the text
        // with "…"; otherwise it always keeps its whole text.
        bool elides = false;
    };

    explicit CapsuleLabel(Look look, QWidget *parent = nullptr);

    void setLook(Look look);
    // The text, literally; also the accessible name.
    void setPlainText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    Look m_look;
};

// Plain text that wraps, with extra room between its lines; selectable.
class SpacedTextLabel : public QLabel
{
    Q_OBJECT
public:
    SpacedTextLabel(qreal pixelSize, ColourFn colour, qreal lineGap, QWidget *parent = nullptr);

    // The text, literally (line breaks and runs of spaces kept); also the
    // accessible name.
    void setPlainText(const QString &text);
    QString plainText() const { return m_text; }

private:
    void restyle();

    ColourFn m_colour;
    qreal m_lineGap;
    QString m_text;
};

// A button with no chrome: its text in a given size, weight and colour.
// Pressed it dims; disabled it fades.
class PlainTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    PlainTextButton(const QString &text, qreal pixelSize, QFont::Weight weight, ColourFn colour,
                    QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColourFn m_colour;
};

// The turning wheel of a wait. It turns only while shown.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(int size, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }
    // Paints the wheel into `rect` at step `step` (of 12) with `colour`.
    static void paintWheel(QPainter &painter, const QRectF &rect, int step, const QColor &colour);
    // The step now: every wheel in the application turns in step.
    static int currentStep();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    QTimer *m_timer;
};


