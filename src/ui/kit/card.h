#pragma once

#include <QWidget>

class QVBoxLayout;

// The rounded, bordered panel with a soft shadow that groups content on the
// dictionary pages. It takes the full width offered; its content sits
// `padding` inside the edge on every side, leading-aligned. The shadow is a
// graphics effect, so it falls outside the card without taking layout room
// (keep native or OpenGL children out of cards).
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(int padding = 0, QWidget *parent = nullptr);

    int padding() const { return m_padding; }
    void setPadding(int padding);

    // Places `content` in the card (the card owns it), after any earlier
    // content.
    void addContent(QWidget *content);
    QVBoxLayout *contentLayout() const { return m_layout; }

    static constexpr qreal cornerRadius = 15;
    static constexpr qreal borderWidth = 0.7;
    static QColor shadowColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_padding;
    QVBoxLayout *m_layout;
};
