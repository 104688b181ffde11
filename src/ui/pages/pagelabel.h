#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

#include <functional>

// A line of the dictionary pages' own text: always plain text, in its own
// pixel size, weight and palette colour, recoloured when the appearance
// changes. Wraps and can be selected when asked.
class PageLabel : public QLabel
{
    Q_OBJECT
public:
    PageLabel(int pixelSize, QFont::Weight weight, std::function<QColor()> colour, QWidget *parent = nullptr);
    PageLabel(const QString &text, int pixelSize, QFont::Weight weight, std::function<QColor()> colour,
              QWidget *parent = nullptr);

    // Long text breaks into lines at the width it is given, and can be
    // selected with the mouse and keyboard.
    void setWrappingSelectable();
    // Whether the text can be selected; a selectable label lays its text out
    // as a document, which a placeholder need not pay for.
    void setSelectable(bool selectable);
    // Also names the label for accessibility clients.
    void setPlainText(const QString &text);

private:
    void recolour();

    std::function<QColor()> m_colour;
};

// The thin line between sections of a page, in the border colour.
class PageRule : public QWidget
{
    Q_OBJECT
public:
    explicit PageRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
