#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class HaiciLauncher;
class PromptPresenter;
class QMenu;
class QSystemTrayIcon;
class QuickLookupController;
class QuiveraWindow;
class SettingsStore;
class SystemIntegration;

// The application's composition root: it owns the model and every long-lived
// desktop object (the main window, the settings window, the tray item, the
// quick-lookup bar, the desktop integration, the Haici launcher), wires the
// model's callbacks into the shell, and runs launch, reopening and
// termination. The menu commands and the prompts are its operations too.
class AppDelegate final : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The model and the settings store it was built on, both or neither.
        // Without them the delegate builds the model over the real settings
        // file, profile, resources and audio output.
        AppModel *model = nullptr;
        SettingsStore *settings = nullptr;
        // Shows the alerts; dialogs of our own by default.
        std::unique_ptr<PromptPresenter> presenter;
        // Whether the desktop has a system tray; asked of Qt by default.
        std::optional<bool> trayAvailable;
        // Ends the event loop; QCoreApplication::quit by default.
        std::function<void()> quitApplication;
        // Writes or removes the start-at-login entry, on a worker thread;
        // nullopt on success. The autostart file by default.
        std::function<std::optional<QString>(bool enabled)> registerLogin;
    };

    // Over the real environment.
    AppDelegate();
    explicit AppDelegate(Options options);
    ~AppDelegate() override;

    AppModel &model() const { return *m_model; }
    QuiveraWindow *window() const { return m_window.get(); }
    QWidget *settingsWindow() const { return m_settingsWindow; }
    QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }
    bool updatePending() const { return m_updatePending; }

    // Builds the windows and menus, wires the model and shows the main
    // window; the engine, the tray item and the desktop integration start
    // after the window's first paint, the update service's checks once the
    // dictionary is ready.
    void launch();
    // Another launch asked for the application: the main window comes back.
    void reopen();
    // Another launch (or this one's command line) asked for `text` to be
    // looked up: the main window comes forward with its entry, as soon as
    // the dictionary is ready.
    void lookupText(const QString &text);
    // Saves and stops everything before the process ends.
    void terminate();
    // The system-level preferences: window level, desktop integration, start
    // at login.
    void applyPreferences();

    // ---- Windows ----
    void show();
    void applyWindowLevel();
    void alignTitlebar();
    // Opens or closes the settings window to match the model's sheet.
    void syncSettingsWindow();

    // ---- Menu and tray commands ----
    void about();
    void settings();
    void history();
    void toggleQuickLookup();
    void clipboard();
    void screenshot();
    void translate();
    void back();
    void forward();
    // "收藏单词 / 翻译": translates on the translation page, otherwise adds
    // or removes the current word in the cloud word book; nothing while a
    // sheet or a tour step shows.
    void primaryAction();
    void showMain();
    void quit();

    // ---- Prompts ----
    // The main window's close request: asks, or follows the remembered
    // answer. Only quitting lets the window close.
    bool windowShouldClose();
    void hideMainWindow();
    void presentNotice();
    void promptUpdate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Environment;

    void createMainWindow();
    void placeMainWindow();
    void saveFrame();
    void installStatusItem();
    // Starts the engine, installs the tray item and sets up the hot keys,
    // copy-key watch, hover lookup and screenshot capture; once, after the
    // first paint.
    void startIntegration();
    // Starts the update service's checks; once, after the engine's start-up
    // has been answered, or after a fallback delay.
    void startUpdates();

    std::unique_ptr<Environment> m_environment;
    std::unique_ptr<AppModel> m_ownedModel;
    AppModel *m_model = nullptr;
    SettingsStore *m_settings = nullptr;
    std::unique_ptr<PromptPresenter> m_presenter;
    // Asked of the desktop (a bus round trip) when the tray item is
    // installed, unless given.
    std::optional<bool> m_trayAvailable;
    std::function<void()> m_quitApplication;
    std::function<std::optional<QString>(bool)> m_registerLogin;

    std::unique_ptr<QuiveraWindow> m_window;
    std::unique_ptr<SystemIntegration> m_integration;
    std::unique_ptr<QuickLookupController> m_quickLookup;
    std::unique_ptr<QMenu> m_statusMenu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    QPointer<QWidget> m_settingsWindow;
    // Watched for the main window's first paint, until the integration starts.
    QPointer<QWidget> m_paintWatch;
    std::unique_ptr<HaiciLauncher> m_haici;
    bool m_forceQuit = false;
    bool m_updatePending = false;
    bool m_noticeShowing = false;
    bool m_terminated = false;
    bool m_updatesStarted = false;
    QTimer m_updateTimer;
    std::optional<bool> m_appliedStartAtLogin;
    // Start-at-login registrations, one at a time in the order asked.
    QThreadPool m_loginRegistration;
};
