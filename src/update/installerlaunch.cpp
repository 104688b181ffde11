#include "update/updateinstaller.h"

// The light half of the installer, which every start runs: the new copy's
// confirmation and the report of a failed installation. The rest is in the
// update work library.
namespace UpdateInstaller {

using UpdateJob::Paths;

void confirmLaunch(const QStringList &arguments, const std::optional<UpdateJob::Installation> &running,
                   const QString &version)
{
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("--update-started"))
        return;
    std::variant<std::pair<UpdateJob::Job, Paths>, CoreFailure> read = UpdateJob::readJob(arguments.at(2), running);
    const auto *job = std::get_if<std::pair<UpdateJob::Job, Paths>>(&read);
    if (!job || job->first.version != version)
        return;
    if (UpdateJob::exists(job->second.marker(QStringLiteral("install"))))
        UpdateJob::writeMarker(job->second, QStringLiteral("launched"));
}

std::optional<QString> takeFailure(const QString &profile)
{
    return UpdateJob::takeFailure(profile);
}

} // namespace UpdateInstaller
