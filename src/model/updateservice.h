#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The update checker as the shell and the updates page see it: whether a new
// version is known, what has been fetched of it, what runs now, and the
// install command. The model owns one; the update subsystem supplies the real
// one, and until then nothing is ever offered.
class UpdateService : public QObject
{
    Q_OBJECT
public:
    // The operation that runs; none while idle.
    enum class Phase { checking, downloading, preparing, applying };

    using QObject::QObject;
    ~UpdateService() override = default;

    // Checks at once and then periodically; does nothing when started already.
    virtual void start() = 0;
    // Stops the checks and cancels what runs, unless an update is being applied.
    virtual void stop() = 0;
    // Downloads the package when needed, prepares the installation and ends
    // the application once the installer has taken over. Does nothing without
    // a package or while an operation runs; failures go to status(). `done`
    // is called once when the operation has finished or was not started.
    virtual void install(std::function<void()> done = {}) = 0;

    // Called when an automatic check announces a version not announced
    // before in this run.
    std::function<void()> onAvailable;

    // The status line of the updates page.
    QString status() const { return m_status; }
    void setStatus(const QString &value)
    {
        m_status = value;
        emit statusChanged();
    }
    // The newest version's number without a leading "v"; empty when unknown.
    QString latestVersion() const { return m_latestVersion; }
    // The verified downloaded package file, when there is one.
    std::optional<QString> downloaded() const { return m_downloaded; }
    // Forgets the downloaded package when its file is gone (the local-data
    // page cleared the downloads), so nothing offers to install it.
    void forgetMissingDownload()
    {
        if (m_downloaded && !QFileInfo::exists(*m_downloaded))
            setDownloaded(std::nullopt);
    }
    // Whether a release package for this machine is known.
    bool hasPackage() const { return m_hasPackage; }
    std::optional<Phase> phase() const { return m_phase; }

signals:
    void statusChanged();
    void latestVersionChanged();
    void downloadedChanged();
    void hasPackageChanged();
    void phaseChanged();

protected:
    void setLatestVersion(const QString &value)
    {
        m_latestVersion = value;
        emit latestVersionChanged();
    }
    void setDownloaded(const std::optional<QString> &value)
    {
        m_downloaded = value;
        emit downloadedChanged();
    }
    void setHasPackage(bool value)
    {
        m_hasPackage = value;
        emit hasPackageChanged();
    }
    void setPhase(std::optional<Phase> value)
    {
        m_phase = value;
        emit phaseChanged();
    }

private:
    QString m_status;
    QString m_latestVersion;
    std::optional<QString> m_downloaded;
    bool m_hasPackage = false;
    std::optional<Phase> m_phase;
};
