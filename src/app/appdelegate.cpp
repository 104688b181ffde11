#include "app/appdelegate.h"

#include "accounts/loginlauncher.h"
#include "app/appmenus.h"
#include "app/loginservice.h"
#include "app/prompts.h"
#include "app/quiverawindow.h"
#include "app/trayicon.h"
#include "app/windowgeometry.h"
#include "audio/wavplayer.h"
#include "base/apppaths.h"
#include "base/preferences.h"
#include "base/scheduler.h"
#include "base/settingsstore.h"
#include "desktop/quicklookupcontroller.h"
#include "desktop/screenshotcapture.h"
#include "desktop/shortcutsettings.h"
#include "desktop/systemintegration.h"
#include "engine/corebridge.h"
#include "model/appmodel.h"
#include "model/updateservice.h"
#include "settings/settingsview.h"
#include "ui/kit/confirm.h"
#include "shell/haicilauncher.h"
#include "shell/mainview.h"
#include "update/appupdates.h"
#include "update/uninstaller.h"
#include "update/updateinstaller.h"
#include "update/updatessettings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int updatePromptIntervalMs = 2000;
// The longest the desktop integration waits for the main window's first paint.
constexpr int integrationFallbackMs = 1500;
// The update service starts this long after the dictionary is ready (or has
// failed), once the window has drawn what that brought; at the latest this
// long after launch, whatever the engine does.
constexpr int updatesDelayMs = 1000;
constexpr int updatesFallbackMs = 15'000;

std::optional<QRect> primaryAvailableArea()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

// The height the menu bar takes inside the window: none when the desktop
// shows it in a bar of its own.
int menuBarHeight(QMainWindow &window)
{
    QMenuBar *bar = window.menuBar();
    return bar->isNativeMenuBar() ? 0 : bar->sizeHint().height();
}

// The settings window: a dialog window of its own over the main window,
// which screen readers know as a dialog named with its title.
class SettingsWindow final : public QWidget
{
public:
    explicit SettingsWindow(QWidget *parent)
        : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    {
        static const bool installed = [] {
            QAccessible::installFactory(&SettingsWindow::accessibleFactory);
            return true;
        }();
        Q_UNUSED(installed);
        setWindowTitle(QStringLiteral("设置"));
        setAccessibleName(windowTitle());
    }

private:
    static QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
    {
        if (auto *window = dynamic_cast<SettingsWindow *>(object))
            return new QAccessibleWidget(window, QAccessible::Dialog);
        return nullptr;
    }
};

std::optional<QRect> availableAreaOf(const QWidget *window)
{
    if (window && window->screen())
        return window->screen()->availableGeometry();
    return primaryAvailableArea();
}

} // namespace

// What the application runs the model against when no test gives a model.
struct AppDelegate::Environment
{
    JsonSettingsStore settings;
    QtScheduler scheduler;
    WavPlayer audio;
};

AppDelegate::AppDelegate() : AppDelegate(Options{})
{
}

AppDelegate::AppDelegate(Options options)
    : m_model(options.model), m_settings(options.settings), m_presenter(std::move(options.presenter)),
      m_quitApplication(std::move(options.quitApplication)), m_registerLogin(std::move(options.registerLogin))
{
    if (!m_model || !m_settings) {
        m_environment = std::make_unique<Environment>();
        m_ownedModel = std::make_unique<AppModel>(AppModel::Environment{
            m_environment->settings, m_environment->scheduler, AppPaths::profile(), AppPaths::resources(),
            &m_environment->audio});
        m_model = m_ownedModel.get();
        m_settings = &m_environment->settings;
        m_ownedModel->setUpdates(std::make_unique<AppUpdates>(
            m_ownedModel->preferences(), m_environment->settings, m_environment->scheduler, AppUpdates::Options{}));
    }
    if (!m_presenter)
        m_presenter = std::make_unique<DialogPresenter>();
    m_trayAvailable = options.trayAvailable;
    if (!m_quitApplication)
        m_quitApplication = [] { QCoreApplication::quit(); };
    if (!m_registerLogin) {
        m_registerLogin = [executable = QCoreApplication::applicationFilePath()](bool enabled) {
            return LoginService::apply(enabled, executable);
        };
    }
    m_loginRegistration.setMaxThreadCount(1);
    m_haici = std::make_unique<HaiciLauncher>();
    LoginLauncher::install();

    m_updateTimer.setInterval(updatePromptIntervalMs);
    connect(&m_updateTimer, &QTimer::timeout, this, &AppDelegate::promptUpdate);
}

AppDelegate::~AppDelegate()
{
    // A registration still running reports to a delegate that is gone.
    m_loginRegistration.waitForDone();
    // The windows refer to the model; they go first.
    m_statusItem.reset();
    m_window.reset();
}

// ---- Launch, reopening, termination ----

void AppDelegate::launch()
{
    ShortcutSettings::registerPage();
    UpdatesSettings::registerPage([self = QPointer<AppDelegate>(this)] {
        Uninstaller::Options options;
        options.profile = self ? self->m_model->profileFolder() : AppPaths::profile();
        options.dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (self && self->m_environment)
            options.settingsFile = self->m_environment->settings.path();
        options.switchOffLogin = [self]() -> std::optional<QString> {
            return self ? self->m_registerLogin(false) : std::nullopt;
        };
        options.quit = [] { QCoreApplication::exit(0); };
        return options;
    });
    createMainWindow();
    // Delivered on a later turn, so a sheet set and cleared in one go
    // settles on what the model holds then.
    connect(m_model, &AppModel::sheetChanged, this, &AppDelegate::syncSettingsWindow, Qt::QueuedConnection);
    placeMainWindow();

    QPointer<AppDelegate> self(this);
    m_model->showWindow = [self] {
        if (self)
            self->show();
    };
    m_quickLookup = std::make_unique<QuickLookupController>(*m_model);
    m_model->showQuickLookup = [self] {
        if (self && self->m_quickLookup)
            self->m_quickLookup->toggle();
    };
    m_model->openHaici = [self](const QString &word) {
        if (!self)
            return;
        if (std::optional<QString> reason = self->m_haici->open(word))
            self->m_model->setStatus(*reason);
    };
    m_model->applySystemPreferences = [self] {
        if (self)
            self->applyPreferences();
    };
    m_model->confirm = [self](const QString &title, const QString &message, const QString &action) {
        return self && confirm(title, message, action, self->m_window.get());
    };
    m_model->askText = [self](const QString &title, const QString &text,
                              const QString &action) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        QInputDialog dialog(self->m_window.get());
        dialog.setWindowTitle(title);
        dialog.setLabelText(title);
        dialog.setTextValue(text);
        dialog.setOkButtonText(action);
        dialog.setCancelButtonText(QStringLiteral("取消"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    };
    // The notice is shown on a later turn, once the code that posted it has
    // finished.
    m_model->presentNotice = [self] {
        if (self)
            QMetaObject::invokeMethod(self, &AppDelegate::presentNotice, Qt::QueuedConnection);
    };
    m_model->captureScreen = [self] {
        if (self)
            self->screenshot();
    };
    applyPreferences();
    m_model->updates().onAvailable = [self] {
        if (!self)
            return;
        self->m_updatePending = true;
        self->promptUpdate();
    };
    m_updateTimer.start();
    show();
    // The engine, the tray item, the hot keys, the copy-key watch, hover
    // lookup and screenshot capture start once the window has painted, so
    // the first frame does not wait for them.
    // A window that is not painted soon (minimised, on another desktop)
    // holds them back no longer than the fallback.
    if (m_window && m_window->isVisible()) {
        m_paintWatch = m_window->centralWidget() ? m_window->centralWidget() : m_window.get();
        m_paintWatch->installEventFilter(this);
        QTimer::singleShot(integrationFallbackMs, this, &AppDelegate::startIntegration);
    } else {
        QMetaObject::invokeMethod(this, &AppDelegate::startIntegration, Qt::QueuedConnection);
    }

    UpdateInstaller::confirmLaunch(QCoreApplication::arguments());
    if (m_environment) {
        if (std::optional<QString> refusal = m_environment->settings.refusal())
            m_model->setNotice(Notice{.title = QStringLiteral("设置不会保存"), .message = *refusal});
    }
    if (std::optional<QString> failure = UpdateInstaller::takeFailure(m_model->profileFolder())) {
        m_model->updates().setStatus(*failure);
        m_model->setNotice(Notice{.title = QStringLiteral("软件更新未完成"), .message = *failure});
    }
    // The first check loads the update module, the network stack and TLS on
    // this thread: it waits until the window has painted and the dictionary
    // is ready (startIntegration()).
    QTimer::singleShot(updatesFallbackMs, this, &AppDelegate::startUpdates);
}

void AppDelegate::startUpdates()
{
    if (m_updatesStarted || m_terminated)
        return;
    m_updatesStarted = true;
    m_model->updates().start();
}

void AppDelegate::startIntegration()
{
    if (m_integration || m_terminated)
        return;
    if (m_paintWatch)
        m_paintWatch->removeEventFilter(this);
    m_paintWatch = nullptr;
    // The engine's start (a process, its libraries and the dictionary) runs
    // beside the first frame's drawing and slows it; begun now it is ready
    // about as soon.
    m_model->initialize([self = QPointer<AppDelegate>(this)] {
        if (self)
            QTimer::singleShot(updatesDelayMs, self.data(), &AppDelegate::startUpdates);
    });
    installStatusItem();
    m_integration = std::make_unique<SystemIntegration>(*m_model);
    m_integration->configure();
}

void AppDelegate::reopen()
{
    show();
}

void AppDelegate::lookupText(const QString &text)
{
    show();
    if (m_model->ready()) {
        m_model->lookup(text, true, false, false, false);
        return;
    }
    // Before the engine's first reply a lookup would be ignored.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_model, &AppModel::readyChanged, this, [this, text, connection] {
        if (!m_model->ready())
            return;
        disconnect(*connection);
        m_model->lookup(text, true, false, false, false);
    });
}

void AppDelegate::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // An uninstallation has removed the settings; the window's frame must
    // not bring the file back on the way out.
    const bool removing = m_model->removingApplication();
    if (!removing) {
        saveFrame();
        m_model->preferences().save();
    }
    if (m_integration)
        m_integration->stop();
    m_model->updates().stop();
    m_model->stopPronunciation();
    // The history and the other profile files are on disk before the
    // process goes.
    m_model->flushProfileWrites();
    m_model->core().stop();
    m_updateTimer.stop();
    m_loginRegistration.waitForDone();
}

void AppDelegate::applyPreferences()
{
    applyWindowLevel();
    if (m_integration)
        m_integration->configure();

    const bool startAtLogin = m_model->preferences().startAtLogin();
    if (m_appliedStartAtLogin == startAtLogin)
        return;
    // Kept even when the registration fails: it is not retried until the
    // preference changes.
    m_appliedStartAtLogin = startAtLogin;
    QPointer<AppDelegate> self(this);
    m_loginRegistration.start([self, registerLogin = m_registerLogin, startAtLogin] {
        const std::optional<QString> error = registerLogin(startAtLogin);
        if (!error)
            return;
        qWarning("quivera: start at login: %s", qPrintable(*error));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, startAtLogin] {
                if (self && self->m_model->preferences().startAtLogin() == startAtLogin)
                    self->m_model->setStatus(QStringLiteral(
                        "开机启动设置未完成，请检查自动启动文件 ~/.config/autostart/quivera.desktop。"));
            },
            Qt::QueuedConnection);
    });
}

// ---- Windows ----

void AppDelegate::createMainWindow()
{
    m_window = std::make_unique<QuiveraWindow>();
    m_window->setWindowTitle(QStringLiteral("奎薇查词"));
    AppMenus::build(*m_window->menuBar(), *this);
    // The first size is the main view's; the menu bar comes on top of it.
    m_window->resize(WindowGeometry::firstMainSize(primaryAvailableArea()) + QSize(0, menuBarHeight(*m_window)));
    m_window->setCentralWidget(new MainView(*m_model));
    m_window->shouldClose = [this] { return windowShouldClose(); };
    connect(m_window.get(), &QuiveraWindow::windowStateChanged, this, [this] {
        alignTitlebar();
        applyWindowLevel();
    });
    connect(m_window.get(), &QuiveraWindow::frameSettled, this, &AppDelegate::saveFrame);
}

void AppDelegate::placeMainWindow()
{
    // The menu bar sits above the main view, so the window's minimum is the
    // view's plus the bar.
    const QSize minimum = MainView::minimumSize + QSize(0, menuBarHeight(*m_window));
    m_window->setMinimumSize(minimum);
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const std::optional<QRect> restored = WindowGeometry::restoredFrame(
        m_settings->stringValue(QLatin1String(WindowGeometry::frameKey)), screens, minimum);
    if (restored) {
        m_window->setGeometry(*restored);
    } else {
        const QRect area = primaryAvailableArea().value_or(QRect(QPoint(0, 0), m_window->size()));
        m_window->setGeometry(WindowGeometry::centred(m_window->size(), area));
    }
}

void AppDelegate::saveFrame()
{
    if (!m_window || !m_window->normalFrame().isValid())
        return;
    const QString frame = WindowGeometry::encodeFrame(m_window->normalFrame());
    const QString key = QLatin1String(WindowGeometry::frameKey);
    if (m_settings->stringValue(key) != frame)
        m_settings->set(key, frame);
}

void AppDelegate::show()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    QMetaObject::invokeMethod(this, &AppDelegate::alignTitlebar, Qt::QueuedConnection);
}

void AppDelegate::applyWindowLevel()
{
    if (!m_window)
        return;
    const bool onTop = WindowGeometry::staysOnTop(m_model->preferences().alwaysOnTop(), m_window->isFullScreen());
    setStaysOnTop(m_window.get(), onTop);
    if (m_settingsWindow)
        setStaysOnTop(m_settingsWindow, onTop);
}

void AppDelegate::alignTitlebar()
{
    if (!m_window)
        return;
    const TitlebarMetrics metrics = WindowGeometry::titlebarMetrics(m_window->isFullScreen());
    if (m_model->titlebar() != metrics)
        m_model->setTitlebar(metrics);
}

void AppDelegate::syncSettingsWindow()
{
    if (m_model->sheet() == AppSheet::settings) {
        if (!m_settingsWindow) {
            // A window of its own over the main window, which it stays with.
            auto *window = new SettingsWindow(m_window.get());
            window->setAttribute(Qt::WA_DeleteOnClose);
            auto *layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new SettingsView(*m_model, window));
            const std::optional<QRect> area = availableAreaOf(m_window.get());
            const QSize size = WindowGeometry::settingsSize(area);
            window->setFixedSize(size);
            window->move(WindowGeometry::centred(size, area.value_or(QRect(QPoint(0, 0), size))).topLeft());
            window->installEventFilter(this);
            m_settingsWindow = window;
            applyWindowLevel();
        }
        m_settingsWindow->show();
        m_settingsWindow->raise();
        m_settingsWindow->activateWindow();
        return;
    }
    if (m_settingsWindow) {
        m_model->setShowLogin(false);
        // Forgotten before it closes, so its close is not taken for the
        // user's.
        QPointer<QWidget> window = m_settingsWindow;
        m_settingsWindow = nullptr;
        window->close();
    }
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The main window's first paint (or its hiding before one) lets the
    // desktop integration start on the next turn.
    if (watched == m_paintWatch && (event->type() == QEvent::Paint || event->type() == QEvent::Hide)) {
        m_paintWatch->removeEventFilter(this);
        m_paintWatch = nullptr;
        QMetaObject::invokeMethod(this, &AppDelegate::startIntegration, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::Close && watched == m_settingsWindow) {
        // The user closed the settings window.
        m_settingsWindow = nullptr;
        if (m_model->sheet() == AppSheet::settings) {
            m_model->setShowLogin(false);
            m_model->setSheet(std::nullopt);
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- Menu and tray commands ----

void AppDelegate::installStatusItem()
{
    if (!m_trayAvailable)
        m_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    if (!*m_trayAvailable)
        return;
    m_statusMenu = AppMenus::trayMenu(*this);
    m_statusItem = std::make_unique<QSystemTrayIcon>(TrayIcon::icon(AppPaths::resources()));
    m_statusItem->setToolTip(QStringLiteral("奎薇查词"));
    m_statusItem->setContextMenu(m_statusMenu.get());
    // A click opens the same menu, as the right button does.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_statusMenu)
            m_statusMenu->popup(QCursor::pos());
    });
    m_statusItem->show();
}

void AppDelegate::about()
{
    show();
    m_model->setSettingsPage(QStringLiteral("关于与赞助"));
    m_model->setSheet(AppSheet::settings);
}

void AppDelegate::settings()
{
    show();
    m_model->setSheet(AppSheet::settings);
}

void AppDelegate::history()
{
    show();
    m_model->setSheet(AppSheet::history);
}

void AppDelegate::toggleQuickLookup()
{
    if (m_quickLookup)
        m_quickLookup->toggle();
}

void AppDelegate::clipboard()
{
    show();
    // A command given before the first paint starts the integration itself.
    startIntegration();
    if (m_integration)
        m_integration->clipboard();
}

void AppDelegate::screenshot()
{
    startIntegration();
    if (m_integration)
        m_integration->screenshot().start();
}

void AppDelegate::translate()
{
    show();
    m_model->enterTranslation();
}

void AppDelegate::back()
{
    m_model->move(-1);
}

void AppDelegate::forward()
{
    m_model->move(1);
}

void AppDelegate::primaryAction()
{
    if (m_model->sheet() || m_model->tourIndex())
        return;
    if (m_model->page() == ViewLocation::Page::translation)
        m_model->translate();
    else
        m_model->toggleMembership();
}

void AppDelegate::showMain()
{
    show();
    if (m_model->focusSearch)
        m_model->focusSearch();
}

void AppDelegate::quit()
{
    m_forceQuit = true;
    if (m_model->sheet() == AppSheet::settings) {
        m_model->setSheet(std::nullopt);
        syncSettingsWindow();
    }
    m_quitApplication();
}

// ---- Prompts ----

bool AppDelegate::windowShouldClose()
{
    if (m_forceQuit)
        return true;
    Preferences &preferences = m_model->preferences();
    if (preferences.rememberClose()) {
        if (preferences.closeToTray())
            hideMainWindow();
        else
            quit();
        return false;
    }
    const CloseAnswer answer = m_presenter->askClose(m_window.get());
    if (answer.choice == CloseChoice::cancel)
        return false;
    preferences.setCloseToTray(answer.choice == CloseChoice::hide);
    preferences.setRememberClose(answer.remember);
    preferences.save();
    if (preferences.closeToTray())
        hideMainWindow();
    else
        quit();
    return false;
}

void AppDelegate::hideMainWindow()
{
    if (m_model->sheet() == AppSheet::settings) {
        m_model->setSheet(std::nullopt);
        syncSettingsWindow();
    }
    if (!m_window)
        return;
    // Asked before the first paint, the tray item is put in place first.
    startIntegration();
    // Without a tray item nothing would bring a hidden window back.
    if (m_statusItem)
        m_window->hide();
    else
        m_window->showMinimized();
}

void AppDelegate::presentNotice()
{
    if (m_noticeShowing)
        return;
    const std::optional<Notice> notice = m_model->notice();
    if (!notice)
        return;
    QWidget *host = QApplication::activeWindow();
    if (!host)
        host = m_window.get();
    if (!host)
        return;
    m_noticeShowing = true;
    QPointer<AppDelegate> self(this);
    m_presenter->showNotice(host, Prompts::noticeAlert(*notice), [self, notice](int button) {
        if (!self)
            return;
        // The answer is handled on a later turn, after the alert is gone.
        QMetaObject::invokeMethod(
            self,
            [self, notice, button] {
                if (!self)
                    return;
                AppModel &model = *self->m_model;
                self->m_noticeShowing = false;
                if (model.notice() && model.notice()->id == notice->id)
                    model.setNotice(std::nullopt);
                if (button == 0 && notice->action)
                    notice->action();
                if (model.notice())
                    self->presentNotice();
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::promptUpdate()
{
    UpdateService &updates = m_model->updates();
    const Prompts::UpdateGate gate{
        .pending = m_updatePending,
        .windowVisible = m_window && m_window->isVisible() && !m_window->isMinimized(),
        .sheetOpen = m_model->sheet().has_value(),
        .tourShowing = m_model->tourIndex().has_value(),
        .noticePresent = m_model->notice().has_value(),
        .modalOpen = QApplication::activeModalWidget() != nullptr,
    };
    if (!Prompts::mayPromptUpdate(gate))
        return;
    m_updatePending = false;
    const Prompts::UpdateState state{.latestVersion = updates.latestVersion(),
                                     .hasPackage = updates.hasPackage(),
                                     .busy = updates.phase().has_value(),
                                     .downloaded = updates.downloaded().has_value()};
    QPointer<AppDelegate> self(this);
    m_presenter->showUpdate(m_window.get(), Prompts::updateAlert(state), m_model->preferences(), [self](int button) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self,
            [self, button] {
                if (!self)
                    return;
                AppModel &model = *self->m_model;
                // The switch in the alert may have changed a setting.
                model.preferences().save();
                if (button != 0)
                    return;
                UpdateService &updates = model.updates();
                if (!updates.hasPackage()) {
                    self->m_presenter->openUrl(Prompts::releasePage());
                    return;
                }
                model.setSettingsPage(QStringLiteral("软件更新"));
                model.setSheet(AppSheet::settings);
                if (!updates.phase())
                    updates.install();
            },
            Qt::QueuedConnection);
    });
}
