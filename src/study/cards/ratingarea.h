#pragma once

#include "study/cards/cardstack.h"

#include <QLabel>
#include <QList>
#include <QWidget>

// The hint under a card whose front is up: muted text on a wash capsule,
// drawn at a share of its opacity while it fades.
class RatingHint final : public QLabel
{
    Q_OBJECT
public:
    explicit RatingHint(QWidget *parent = nullptr);
    void setFade(double fade);
    double fade() const { return m_fade; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fade = 1;
};

// The place under the card: the three rating buttons while the back is up,
// otherwise the hint. Turning the card swaps them on a spring: the row fades
// in rising from the area's bottom edge while the hint fades out, and the
// reverse when the front comes up again. Reduced motion swaps them at once.
class RatingArea final : public QWidget
{
    Q_OBJECT
public:
    explicit RatingArea(QWidget *parent = nullptr);

    void addButton(FlashcardRatingButton *button);
    const QList<FlashcardRatingButton *> &buttons() const { return m_buttons; }
    RatingHint *hint() const { return m_hint; }
    QWidget *row() const { return m_row; }
    void setHintText(const QString &text);
    // Shows the rating row (true) or the hint; springs there unless
    // `animate` is false.
    void setRevealed(bool revealed, bool animate);
    bool revealed() const { return m_shown.target() == 1; }
    // The swap is still under way.
    bool settling() const { return m_shown.running(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_row;
    RatingHint *m_hint;
    QList<FlashcardRatingButton *> m_buttons;
    SpringValue m_shown; // 0: the hint, 1: the rating row
};
