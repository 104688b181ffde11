#pragma once

#include <QColor>
#include <QWidget>

// A plain surface filled with one of the palette's colours (a sidebar, a
// toolbar band), repainted when the appearance changes.
class PalettePanel final : public QWidget
{
    Q_OBJECT
public:
    PalettePanel(QColor (*colour)(), QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor (*m_colour)();
};
