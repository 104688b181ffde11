#pragma once

#include <QPointer>
#include <QWidget>

class CardShadowPlate;
class QVBoxLayout;

// The rounded, bordered panel with a soft shadow that groups content on the
// dictionary pages. It takes the full width offered; its content sits
// `padding` inside the edge on every side, leading-aligned. The shadow is
// painted by a sibling just beneath the card, so it falls outside the card
// without taking layout room, and the card's buttons may cast shadows of
// their own.
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(int padding = 0, QWidget *parent = nullptr);
    ~Card() override;

    int padding() const { return m_padding; }
    void setPadding(int padding);

    // Places `content` in the card (the card owns it), after any earlier
    // content.
    void addContent(QWidget *content);
    QVBoxLayout *contentLayout() const { return m_layout; }

    static constexpr qreal cornerRadius = 15;
    static constexpr qreal borderWidth = 0.7;
    static constexpr qreal shadowBlur = 14;
    static constexpr qreal shadowDrop = 4;
    static QColor shadowColor();
    // The widget that paints the shadow (a sibling of the card).
    QWidget *shadowPlate() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_padding;
    QVBoxLayout *m_layout;
    QPointer<CardShadowPlate> m_shadowPlate;
};
