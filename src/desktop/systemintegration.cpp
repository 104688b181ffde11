/*
 * Connects desktop input with the model: hot keys, the double copy press, hovering and
 * screenshots. configure() brings these in line with the preferences and may be called repeatedly,
 * since it compares with what it applied last. Presses arrive as queued signals in invoke() and
 * copyPressed(), and both can lead to clipboard(). A maintenance call that arms itself again
 * refreshes the model and the copy watch, while stop() takes everything down and forgets the
 * applied state.
 */
#include "desktop/systemintegration.h"

#include "base/preferences.h"
#include "desktop/hovercontroller.h"
#include "desktop/platform/copykeywatch.h"
#include "desktop/platform/hotkeyregistrar.h"
#include "desktop/platform/permissioncenter.h"
#include "desktop/platform/screentext.h"
#include "desktop/platform/windowactivation.h"
#include "desktop/platformhoverdesktop.h"
#include "desktop/screenshotcapture.h"
#include "model/appmodel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>

namespace {

// The key names the shortcut in the ShortcutMap; the id is what the registrar is given and what
// its pressed signal brings back to invoke().
struct Action
{
    const char *key;
    quint32 id;
};
// The order decides who wins when two actions share a combination: the earlier one keeps it.
constexpr Action actions[] = {{"search", SystemIntegration::searchKey},
                              {"clipboard", SystemIntegration::clipboardKey},
                              {"screenshot", SystemIntegration::screenshotKey}};

} // namespace

SystemIntegration::SystemIntegration(AppModel &model, QObject *parent) : SystemIntegration(model, Parts{}, parent)
{
}

// Parts left empty are replaced by the platform's own. Those given are moved in and owned here,
// except the scheduler, which is borrowed and must outlive this object because the destructor may
// still cancel a call on it.
SystemIntegration::SystemIntegration(AppModel &model, Parts parts, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_scheduler(parts.scheduler ? *parts.scheduler : model.scheduler())
    , m_hotKeys(parts.hotKeys ? std::move(parts.hotKeys) : HotKeyRegistrar::create())
    , m_copyWatch(parts.copyWatch ? std::move(parts.copyWatch) : CopyKeyWatch::create())
    , m_hover(parts.hover ? std::move(parts.hover)
                          : std::make_unique<HoverController>(model, PlatformHoverDesktop::create()))
    , m_screenshot(parts.screenshot ? std::move(parts.screenshot) : std::make_unique<ScreenshotCapture>(model))
    , m_clipboardText(parts.clipboardText)
    , m_keyWatchAllowed(parts.keyWatchAllowed)
{
    if (!m_clipboardText)
        m_clipboardText = [] { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); };
    // Kept as a function and asked at each ensureCopyMonitor(), since the answer can change while
    // the program runs.
    if (!m_keyWatchAllowed)
        m_keyWatchAllowed = [] { return PermissionCenter::shared().snapshot(false).keyWatch; };
    // Presses come from the window system's event handling: act on them on a
    // later turn, one at a time, in order.
    // The press's time goes with it, for the windows it brings up.
    connect(
        m_hotKeys.get(), &HotKeyRegistrar::pressed, this,
        [this](quint32 id, quint32 time) {
            // Needs a name to live until invoke() has returned; an unnamed temporary would be gone
            // before any window is shown.
            const WindowActivation::InputTime input(time);
            invoke(id);
        },
        Qt::QueuedConnection);
    connect(m_copyWatch.get(), &CopyKeyWatch::copyPressed, this, &SystemIntegration::copyPressed, Qt::QueuedConnection);
    scheduleMaintenance();
}

SystemIntegration::~SystemIntegration()
{
    if (m_maintenance)
        m_scheduler.cancel(m_maintenance);
}

void SystemIntegration::scheduleMaintenance()
{
    QPointer<SystemIntegration> self(this);
    m_maintenance = m_scheduler.after(maintenanceInterval, [self] {
        if (!self)
            return;
        // Armed again before the work, so m_maintenance already names the next call and a stop()
        // reached from the steps below can cancel it.
        self->scheduleMaintenance();
        // The account's expiry and reconnect, and the stubborn words when stale.
        self->m_model.checkExpiry();
        self->m_model.refreshStubborn(false);
        // A desktop setting changed meanwhile takes effect within the interval.
        self->ensureCopyMonitor();
    });
}

void SystemIntegration::configure()
{
    const Preferences &preferences = m_model.preferences();
    const ShortcutMap shortcuts = preferences.shortcuts();
    // An empty optional means nothing has been applied yet, or stop() ran since. With an unchanged
    // map the registered keys are left alone.
    if (!m_installedShortcuts || *m_installedShortcuts != shortcuts) {
        installShortcuts(shortcuts);
        m_installedShortcuts = shortcuts;
    }
    const bool hover = preferences.hoverEnabled();
    if (!m_hoverEnabled || *m_hoverEnabled != hover)
        m_hover->configure();
    m_hoverEnabled = hover;
    ensureCopyMonitor();
}

void SystemIntegration::installShortcuts(const ShortcutMap &shortcuts)
{
    // Everything is released first, so that two actions can swap combinations without either
    // finding its new one still held by the other.
    m_hotKeys->unregisterAll();
    QSet<QString> seen;
    bool unsupportedSaid = false;
    for (const Action &action : actions) {
        const auto found = shortcuts.constFind(QLatin1String(action.key));
        if (found == shortcuts.cend())
            continue;
        const NativeShortcut &shortcut = found.value();
        // The dash keeps the numbers apart: 1 with 23 and 12 with 3 would otherwise both read
        // "123".
        const QString combination = QStringLiteral("%1-%2").arg(shortcut.keyCode).arg(shortcut.modifiers);
        if (seen.contains(combination)) {
            m_model.setStatus(QStringLiteral("快捷键存在重复，请在设置中修改。"));
            continue;
        }
        seen.insert(combination);
        switch (m_hotKeys->registerKey(action.id, shortcut.keyCode, shortcut.modifiers)) {
        case HotKeyRegistrar::Result::Registered:
            break;
        case HotKeyRegistrar::Result::Unsupported:
            // Said once per installation, as the message is the registrar's and not about one key;
            // a taken key is reported each time with its own label.
            if (!unsupportedSaid)
                m_model.setStatus(m_hotKeys->unsupportedMessage());
            unsupportedSaid = true;
            break;
        case HotKeyRegistrar::Result::Taken:
        case HotKeyRegistrar::Result::BadKey:
            m_model.setStatus(shortcut.label + QStringLiteral(" 已被占用，请更换快捷键。"));
            break;
        }
    }
}

void SystemIntegration::invoke(quint32 id)
{
    const bool sheetOpen = m_model.sheet().has_value();
    if (id == searchKey && !sheetOpen) {
        if (m_model.showQuickLookup)
            m_model.showQuickLookup();
        return;
    }
    if (id == screenshotKey && !sheetOpen) {
        m_screenshot->start();
        return;
    }
    // Reached by the clipboard key, and by the others while a sheet is open; in that case bringing
    // up the window is all a hot key does.
    if (m_model.showWindow)
        m_model.showWindow();
    if (id == clipboardKey && !sheetOpen)
        clipboard();
}

void SystemIntegration::ensureCopyMonitor()
{
    const bool wanted = m_model.preferences().doubleCopy() && m_keyWatchAllowed();
    if (wanted && !m_copyWatch->running())
        m_copyWatch->start();
    else if (!wanted && m_copyWatch->running())
        m_copyWatch->stop();
    // Without a running watch a remembered press is dropped, so it cannot pair with one made after
    // a restart.
    if (!m_copyWatch->running())
        m_lastCopy.reset();
}

void SystemIntegration::copyPressed(qint64 milliseconds)
{
    // Checked again here because a queued press can arrive after the preference was turned off.
    if (!m_model.preferences().doubleCopy() || m_model.sheet())
        return;
    // Both ends of the window count. A negative difference makes no pair; that press falls through
    // and becomes the new first one, as does one that comes too late.
    if (m_lastCopy && milliseconds - *m_lastCopy >= 0 && milliseconds - *m_lastCopy <= pairWindow.count()) {
        // The second press of a pair; a third starts a new pair.
        m_lastCopy.reset();
        // The id of this call is not kept, so nothing cancels it; the guarded pointer makes it do
        // nothing once this object is gone.
        QPointer<SystemIntegration> self(this);
        // The other application needs a moment to put the text on the clipboard.
        m_scheduler.after(copyWait, [self] {
            if (self)
                self->clipboard();
        });
        return;
    }
    m_lastCopy = milliseconds;
}

void SystemIntegration::clipboard()
{
    const QString text = m_clipboardText();
    // A clipboard without text, such as one holding only a picture, leaves the model untouched.
    if (text.isEmpty())
        return;
    m_model.classify(ScreenText::capped(text, maxClipboardLength), true, QStringLiteral("段落翻译"));
}

void SystemIntegration::stop()
{
    m_hotKeys->unregisterAll();
    // Cleared so that the next configure() installs keys and hover again even if the preferences
    // are the same.
    m_installedShortcuts.reset();
    m_hoverEnabled.reset();
    m_copyWatch->stop();
    m_lastCopy.reset();
    if (m_maintenance) {
        m_scheduler.cancel(m_maintenance);
        // Zero stands for no pending call, which the destructor tests.
        m_maintenance = 0;
    }
    m_hover->stop();
    // cancel() rather than closePanels(), so a main window hidden for the selection comes back.
    m_screenshot->cancel();
}
