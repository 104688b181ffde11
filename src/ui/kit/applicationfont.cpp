/*
 * Sets the application's font families and derives the sized, weighted fonts that screens ask for.
 * fontconfig is initialised on a thread of its own, which wait() joins, and useApplicationFont()
 * then puts its preferred families ahead of the desktop's. pixelFont() sends its font through
 * faceWeight(), which keeps a table of each family's weights for the life of the process.
 */
#include "ui/kit/applicationfont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

FontConfigPreload::FontConfigPreload() : m_thread([] { FcInit(); })
{
}

FontConfigPreload::~FontConfigPreload()
{
    wait();
}

// The joinable() test lets the destructor call this again after an explicit wait(), since joining
// a thread twice throws. The join can't be dropped either: destroying a std::thread that is still
// joinable ends the program.
void FontConfigPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void useApplicationFont()
{
    QFont font = QApplication::font();
    QStringList families{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                         QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei")};
    // The desktop's families stay at the end of the list as fallbacks.
    families.append(font.families());
    font.setFamilies(families);
    QApplication::setFont(font);
}

QFont pixelFont(const QFont &base, qreal size, QFont::Weight weight)
{
    QFont font = base;
    // A size of 12.5 gives 13, and 0.3 rounds to 0 and is raised to 1, because Qt refuses a pixel
    // size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(faceWeight(font, weight));
    return font;
}

QFont::Weight faceWeight(const QFont &font, QFont::Weight weight)
{
    // The upright weights of each family asked about (the GUI thread's only).
    static QHash<QString, QList<int>> familyWeights;
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    for (const QString &family : std::as_const(families)) {
        auto found = familyWeights.constFind(family);
        if (found == familyWeights.cend()) {
            QList<int> weights;
            if (QFontDatabase::hasFamily(family)) {
                const QStringList styles = QFontDatabase::styles(family);
                for (const QString &style : styles) {
                    if (!QFontDatabase::italic(family, style) && QFontDatabase::isSmoothlyScalable(family, style))
                        weights.append(QFontDatabase::weight(family, style));
                }
            }
            // An empty list is stored too, so a family that is not installed is looked up only
            // once.
            found = familyWeights.insert(family, weights);
        }
        const QList<int> &weights = found.value();
        // A family that is not installed is passed over, as the font
        // matching passes it over.
        if (weights.isEmpty())
            continue;
        int nearest = -1;
        int distance = std::numeric_limits<int>::max();
        bool tie = false;
        for (const int candidate : weights) {
            const int d = std::abs(candidate - int(weight));
            if (d < distance) {
                nearest = candidate;
                distance = d;
                tie = false;
            } else if (d == distance && candidate != nearest) {
                // With weights 300 and 500 and 400 wanted, both are 100 away, so 400 is returned
                // unchanged. A second style of the same weight is no tie.
                tie = true;
            }
        }
        // A tie is left to the font matching.
        return tie || nearest <= 0 ? weight : QFont::Weight(nearest);
    }
    return weight;
}
