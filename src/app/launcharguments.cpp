#include "app/launcharguments.h"

LaunchArguments LaunchArguments::parse(const QStringList &arguments)
{
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--apply-update"))
        return {true, arguments.at(2), std::nullopt};
    LaunchArguments launch;
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--lookup"))
        launch.lookup = arguments.mid(2).join(QLatin1Char(' ')).simplified();
    return launch;
}
