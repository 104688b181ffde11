#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <functional>

class QWidget;

// Text in one of the palette's colours, kept as the appearance changes: for
// labels and controls that draw their text with the platform style.
using PaletteColour = std::function<QColor()>;

// Gives `widget`'s text the colour, now and on every appearance change.
void tintText(QWidget *widget, PaletteColour colour);
// `colour` with its opacity multiplied by `opacity`.
QColor faded(QColor colour, qreal opacity);

// Plain text (never rich) at a fractional pixel size, in a colour that
// follows the appearance; named for accessibility by its text.
class TintedLabel : public QLabel
{
    Q_OBJECT
public:
    TintedLabel(const QString &text, qreal size, QFont::Weight weight, PaletteColour colour, QWidget *parent = nullptr);
    void setPlainText(const QString &text);
    void setColour(PaletteColour colour);
    // Breaks into lines at the width given; extra line spacing in pixels.
    void setWrapping(qreal lineSpacing = 0);
    // Wrapped, it asks for one line at least and leaves the rest to
    // heightForWidth, so a layout gives it the lines it needs, no more.
    QSize minimumSizeHint() const override;

private:
    void recolour();
    PaletteColour m_colour;
    bool m_wrapping = false;
    qreal m_lineSpacing = 0;
};

// A plain-text label at `size` pixels and `weight`, in the colour.
inline QLabel *tintedLabel(const QString &text, qreal size, QFont::Weight weight, PaletteColour colour,
                           QWidget *parent)
{
    return new TintedLabel(text, size, weight, std::move(colour), parent);
}
