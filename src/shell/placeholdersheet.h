#pragma once

#include "base/records.h"

#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

// Stands in for a sheet whose screen is still to come: the sheet's title
// bar and a line saying the feature is on its way, at the size the sheet
// will have. The sheet host builds one for each sheet it has no screen for.
class PlaceholderSheet : public QWidget
{
    Q_OBJECT
public:
    PlaceholderSheet(AppSheet sheet, std::function<void()> close, std::optional<int> availableHeight,
                     QWidget *parent = nullptr);

    // The sheet's title, as its title bar shows it.
    static QString title(AppSheet sheet);
    // The sheet's size. Tall sheets take at most the screen's available
    // height less a margin (`availableHeight` nullopt: no screen, a fixed
    // stand-in height). An empty size for the sheets that are not stood in
    // for (settings, history).
    static QSize sheetSize(AppSheet sheet, std::optional<int> availableHeight);
    // The available height of the screen `near` is on, else of the primary
    // screen; nullopt without a screen.
    static std::optional<int> availableHeight(const QWidget *near);

    static QString comingText() { return QStringLiteral("这个功能即将推出，敬请期待。"); }
};
