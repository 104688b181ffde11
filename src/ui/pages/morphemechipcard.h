#pragma once

#include "base/j.h"
#include "ui/kit/shapeshadow.h"

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

// One clickable part of a breakdown: its form, role tag and meaning on a
// rounded chip. Lit (by its owner) or hovered, it lifts and takes a tinted
// fill, outline and faint shadow; active, it takes the full accent outline
// and grows by 3 %. Every change springs into place, unless the desktop asks
// for reduced motion.
//
// The chip's scale, lift and shadow reach past its own rectangle, which Qt
// would clip, so the chip paints nothing itself: its parent, a ChipRow, paints
// every chip beneath its children, and the chip asks it to repaint each frame.
class MorphemeChipCard : public QAbstractButton
{
public:
    // What is drawn for a highlight and a selection, each from 0 to 1 (a
    // spring may carry them a little past either end).
    struct Look
    {
        QColor fill;
        QColor outline;
        QColor shadow;
        qreal shadowBlur = 4;
        qreal scale = 1;
        qreal lift = 0;
    };
    static Look lookFor(qreal highlight, qreal active, bool reduceMotion);

    // The spring that every change of the chip follows: response 0.24 s,
    // damping fraction 0.78, settled within `springMs`.
    static constexpr int springMs = 400;
    static qreal spring(qreal progress);

    MorphemeChipCard(const J &part, bool lit, bool active, QWidget *parent);

    bool isLit() const { return m_lit; }
    bool isHovered() const { return m_hovered; }
    bool isHighlighted() const { return m_lit || m_hovered; }
    void setLit(bool lit);
    void setActive(bool active);
    bool isAnimating() const;

    // What is being drawn now, the running springs included.
    Look currentLook() const;
    // Paints the chip in its own coordinates; may reach past rect().
    void paintChip(QPainter &painter);
    // The area the chip paints, in its parent's coordinates.
    QRect paintBounds() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void nextCheckState() override;

private:
    int firstRowWidth() const;
    struct Track
    {
        qreal value = 0;
        QVariantAnimation animation;
    };
    void moveTrack(Track &track, bool on);
    void repaintArea();

    QString m_form;
    QString m_role;
    QString m_meaning;
    bool m_lit = false;
    bool m_hovered = false;
    Track m_highlight;
    Track m_active;
    RoundedShadow m_shadow;
};

// The row that holds a breakdown's chips (with its glyphs and explanation
// box) and paints the chips beneath them.
class ChipRow : public QWidget
{
public:
    explicit ChipRow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
