#pragma once

// Shared by the shell's tests: an application delegate over the model
// harness (fake engine, in-memory settings, manual clock), with alerts
// recorded by a fake presenter instead of shown, an update checker the test
// sets, and a count of quits and start-at-login registrations.
//
//   Shell shell;
//   shell.launch();
//   shell.model->setNotice(...);
//   QTRY_COMPARE(shell.presenter->notices.size(), 1);
//   shell.presenter->notices[0].finished(0);

#include "app/appdelegate.h"
#include "app/prompts.h"
#include "model/updateservice.h"
#include "modelharness.h"

#include <QList>
#include <QMutex>
#include <QTest>
#include <QUrl>

#include <memory>

class FakePresenter final : public PromptPresenter
{
public:
    struct Shown
    {
        QWidget *host = nullptr;
        Alert alert;
        Finished finished;
    };

    CloseAnswer askClose(QWidget *) override
    {
        ++closeQuestions;
        return closeAnswer;
    }
    void showNotice(QWidget *host, const Alert &alert, Finished finished) override
    {
        notices.append({host, alert, std::move(finished)});
    }
    void showUpdate(QWidget *host, const Alert &alert, Preferences &, Finished finished) override
    {
        updates.append({host, alert, std::move(finished)});
    }
    void openUrl(const QUrl &url) override { opened.append(url); }

    CloseAnswer closeAnswer;
    int closeQuestions = 0;
    QList<Shown> notices;
    QList<Shown> updates;
    QList<QUrl> opened;
};

// An update checker whose state the test sets.
class FakeUpdates final : public UpdateService
{
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void install(std::function<void()> done) override
    {
        ++installs;
        if (done)
            done();
    }

    using UpdateService::setDownloaded;
    using UpdateService::setHasPackage;
    using UpdateService::setLatestVersion;
    using UpdateService::setPhase;

    int starts = 0;
    int stops = 0;
    int installs = 0;
};

class Shell
{
public:
    // `tray`: whether the desktop counts as having a system tray.
    explicit Shell(bool tray = true) : m_tray(tray)
    {
        model = &harness.create();
        auto ownedUpdates = std::make_unique<FakeUpdates>();
        updates = ownedUpdates.get();
        model->setUpdates(std::move(ownedUpdates));
        auto ownedPresenter = std::make_unique<FakePresenter>();
        presenter = ownedPresenter.get();
        delegate = std::make_unique<AppDelegate>(AppDelegate::Options{
            .model = model,
            .settings = &harness.settings,
            .presenter = std::move(ownedPresenter),
            .trayAvailable = tray,
            .quitApplication = [this] { ++quits; },
            .registerLogin = [this](bool enabled) {
                const std::optional<QString> error = registerLogin ? registerLogin(enabled) : std::nullopt;
                QMutexLocker lock(&registrationsLock);
                registrations.append(enabled);
                return error;
            },
        });
    }

    ~Shell()
    {
        delegate.reset();
    }

    // Launches and waits until the model's start-up has been answered and
    // the tray item, which follows the first paint, is in place.
    bool launch()
    {
        delegate->launch();
        return QTest::qWaitFor([this] { return model->ready() && (!m_tray || delegate->statusItem()); }, 20'000) &&
               harness.settle();
    }

    AppDelegate &shell() { return *delegate; }
    // The registrations finished so far.
    QList<bool> registered()
    {
        QMutexLocker lock(&registrationsLock);
        return registrations;
    }

    ModelHarness harness;
    AppModel *model = nullptr;
    FakeUpdates *updates = nullptr;
    FakePresenter *presenter = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    int quits = 0;
    // Runs on the registration thread, when set; set it only while no
    // registration runs.
    std::function<std::optional<QString>(bool)> registerLogin;

private:
    bool m_tray = true;
    QMutex registrationsLock;
    QList<bool> registrations;
};
