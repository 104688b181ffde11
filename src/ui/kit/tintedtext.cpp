#include "ui/kit/tintedtext.h"

#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"

#include <QLabel>

void tintText(QWidget *widget, PaletteColour colour)
{
    const auto recolour = [widget, colour] {
        widget->setStyleSheet(QStringLiteral("color: %1").arg(colour().name(QColor::HexArgb)));
    };
    recolour();
    QObject::connect(&Palette::instance(), &Palette::appearanceChanged, widget, recolour);
}

QLabel *tintedLabel(const QString &text, qreal size, QFont::Weight weight, PaletteColour colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(pixelFont(label->font(), size, weight));
    tintText(label, std::move(colour));
    return label;
}

QColor faded(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}
