#pragma once

#include "base/nativeshortcut.h"
#include "base/scheduler.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class AppModel;
class CopyKeyWatch;
class HotKeyRegistrar;
class HoverController;
class ScreenshotCapture;

// The desktop integration: the three global hot keys, the double Ctrl+C
// watch, the clipboard command, hover lookup and screenshot translation.
// Refers to the model without owning it; everything runs on the main thread.
class SystemIntegration final : public QObject
{
    Q_OBJECT
public:
    // Hot-key ids, in registration order.
    enum HotKey : quint32 { searchKey = 1, clipboardKey = 2, screenshotKey = 3 };
    static constexpr std::chrono::milliseconds pairWindow{750};
    static constexpr std::chrono::milliseconds copyWait{100};
    static constexpr std::chrono::seconds maintenanceInterval{30};

    // The parts it drives; any left empty is the real one.
    struct Parts
    {
        std::unique_ptr<HotKeyRegistrar> hotKeys;
        std::unique_ptr<CopyKeyWatch> copyWatch;
        std::unique_ptr<HoverController> hover;
        std::unique_ptr<ScreenshotCapture> screenshot;
        std::function<QString()> clipboardText;
        // Whether the copy-key watch can run on this desktop.
        std::function<bool()> keyWatchAllowed;
        Scheduler *scheduler = nullptr;
    };

    explicit SystemIntegration(AppModel &model, QObject *parent = nullptr);
    SystemIntegration(AppModel &model, Parts parts, QObject *parent = nullptr);
    ~SystemIntegration() override;

    // Applies the current preferences: hot keys (again only when the map
    // changed), hover lookup (when its switch changed), the copy-key watch.
    void configure();
    // Releases everything that reaches outside the process.
    void stop();
    // Looks up or translates the text on the clipboard, when there is some.
    void clipboard();
    // A hot-key press by id.
    void invoke(quint32 id);
    // A copy-key press at `milliseconds` on the window system's clock.
    void copyPressed(qint64 milliseconds);
    // Installs or removes the copy-key watch as the setting and the desktop allow.
    void ensureCopyMonitor();

    ScreenshotCapture &screenshot() const { return *m_screenshot; }
    HoverController &hover() const { return *m_hover; }
    HotKeyRegistrar &hotKeys() const { return *m_hotKeys; }

    // The longest clipboard text handed to the classification.
    static constexpr int maxClipboardLength = 20000;

private:
    void installShortcuts(const ShortcutMap &shortcuts);
    void scheduleMaintenance();

    AppModel &m_model;
    Scheduler &m_scheduler;
    std::unique_ptr<HotKeyRegistrar> m_hotKeys;
    std::unique_ptr<CopyKeyWatch> m_copyWatch;
    std::unique_ptr<HoverController> m_hover;
    std::unique_ptr<ScreenshotCapture> m_screenshot;
    std::function<QString()> m_clipboardText;
    std::function<bool()> m_keyWatchAllowed;
    std::optional<ShortcutMap> m_installedShortcuts;
    std::optional<bool> m_hoverEnabled;
    std::optional<qint64> m_lastCopy;
    Scheduler::CallId m_maintenance = 0;
};
