/*
 * Works out window sizes and positions as plain arithmetic, with no window or screen object
 * involved. Both first sizes go through fitted() with their own margin and cap. A frame is saved
 * as text by encodeFrame(), and restoredFrame() takes it back through decodeFrame() before it
 * checks it against the screens.
 */
#include "app/windowgeometry.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr QRect noScreenArea{0, 0, 1400, 900};
constexpr QSize mainMargin{40, 45};
constexpr QSize mainLargest{1160, 800};
constexpr QSize settingsMargin{65, 65};
constexpr QSize settingsLargest{900, 650};
// Larger than any screen; a saved size beyond it is not one we wrote.
constexpr int largestSide = 100'000;

QSize fitted(const std::optional<QRect> &available, const QSize &margin, const QSize &largest)
{
    // Width and height are capped separately: a 1366 × 768 area gives the main window 1160 × 723,
    // the width from the cap and the height from 768 - 45.
    const QSize area = available.value_or(noScreenArea).size();
    return {std::min(area.width() - margin.width(), largest.width()),
            std::min(area.height() - margin.height(), largest.height())};
}

} // namespace

namespace WindowGeometry {

QSize firstMainSize(const std::optional<QRect> &available)
{
    return fitted(available, mainMargin, mainLargest);
}

QSize settingsSize(const std::optional<QRect> &available)
{
    return fitted(available, settingsMargin, settingsLargest);
}

QRect centred(const QSize &size, const QRect &area)
{
    // The halves are whole numbers, so an odd gap loses half a pixel: 1160 in a width of 1365
    // starts 102 from the left edge.
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
            size.width(), size.height()};
}

QString encodeFrame(const QRect &frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> decodeFrame(const QString &text)
{
    // Six digits at most keep every toInt() in range. Only the position may be negative, as a
    // screen can lie left of or above the origin.
    static const QRegularExpression form(QStringLiteral("^(-?\\d{1,6}) (-?\\d{1,6}) (\\d{1,6}) (\\d{1,6})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QRect frame(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                      match.captured(4).toInt());
    // The pattern still lets through zero and sizes up to 999999, so both ends are checked here.
    if (frame.width() <= 0 || frame.height() <= 0 || frame.width() > largestSide || frame.height() > largestSide)
        return std::nullopt;
    return frame;
}

std::optional<QRect> restoredFrame(const std::optional<QString> &saved, const QList<QRect> &screens,
                                   const QSize &minimum)
{
    if (!saved)
        return std::nullopt;
    std::optional<QRect> frame = decodeFrame(*saved);
    if (!frame)
        return std::nullopt;
    // Touching one screen is enough, and an empty list of screens restores nothing. The saved size
    // is tested, before it grows to the minimum.
    const bool onScreen = std::any_of(screens.begin(), screens.end(),
                                      [&](const QRect &screen) { return screen.intersects(*frame); });
    if (!onScreen)
        return std::nullopt;
    // Each side grows by itself: 500 × 900 with a minimum of 800 × 600 becomes 800 × 900.
    frame->setSize(frame->size().expandedTo(minimum));
    return frame;
}

bool staysOnTop(bool alwaysOnTop, bool fullScreen)
{
    return alwaysOnTop && !fullScreen;
}

TitlebarMetrics titlebarMetrics(bool fullScreen)
{
    return {.leading = 14, .center = 20, .isFullScreen = fullScreen};
}

} // namespace WindowGeometry
