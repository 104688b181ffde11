/*
 * Tries the two exact updater forms before the lookup form; a command line that fits none comes
 * back with the defaults, which main() takes as a normal start.
 */
#include "app/launcharguments.h"

LaunchArguments LaunchArguments::parse(const QStringList &arguments)
{
    LaunchArguments launch;
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--apply-update")) {
        launch.applyUpdate = true;
        launch.jobPath = arguments.at(2);
        return launch;
    }
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--watch-update")) {
        bool number = false;
        const int waitMs = arguments.at(3).toInt(&number);
        // Comparing with the printed number admits one spelling only: "5000" passes, while "+5000"
        // and "05000" leave the wait at 0.
        if (number && waitMs > 0 && waitMs <= 600'000 && arguments.at(3) == QString::number(waitMs)) {
            launch.watchWaitMs = waitMs;
            launch.jobPath = arguments.at(2);
        }
        return launch;
    }
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--lookup"))
        launch.lookup = arguments.mid(2).join(QLatin1Char(' ')).simplified();
    return launch;
}
