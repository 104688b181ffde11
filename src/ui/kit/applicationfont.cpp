#include "ui/kit/applicationfont.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

void useApplicationFont()
{
    QFont font = QApplication::font();
    QStringList families{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                         QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei")};
    families.append(font.families());
    font.setFamilies(families);
    QApplication::setFont(font);
}
