#include "ui/kit/applicationfont.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

#include <algorithm>
#include <cmath>

void useApplicationFont()
{
    QFont font = QApplication::font();
    QStringList families{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                         QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei")};
    families.append(font.families());
    font.setFamilies(families);
    QApplication::setFont(font);
}

QFont pixelFont(const QFont &base, qreal size, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}
