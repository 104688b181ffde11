#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the desktop lookup may do on this desktop, probed and cached for two
// seconds. Used from the main thread.
//  - accessibility: the accessibility bus answers and is enabled, so other
//    applications expose their text, or, with the switch off, another
//    application answers over it all the same;
//  - screen: screen capture works (an X11 session, or the desktop portal's
//    screenshot on Wayland);
//  - keyWatch: the copy-key watch works (X11 with the RECORD extension).
class PermissionProbe
{
public:
    virtual ~PermissionProbe() = default;
    virtual bool accessibility() = 0;
    virtual bool screen() = 0;
    virtual bool keyWatch() = 0;
    // Turns the accessibility bus's switch on (an explicit user action).
    virtual bool enableAccessibility() = 0;
};

// The accessibility probe's practical test: whether another application
// answers over the accessibility bus, so its text can be read even while the
// bus's switch says off.
namespace AccessibilityCheck {

// An application the accessibility registry lists: its bus name and the
// path of its root object.
struct Application
{
    QString bus;
    QString path;
};

constexpr int maxAsked = 3;
constexpr int answerTimeoutMs = 100;

// Of `applications`, in the registry's order, those not of process `self`
// (by `processOf`; unknown counts as another) are asked in turn, at most
// maxAsked of them; true at the first that `answers`.
bool otherApplicationAnswers(const QList<Application> &applications, qint64 self,
                             const std::function<std::optional<qint64>(const Application &)> &processOf,
                             const std::function<bool(const Application &)> &answers);

} // namespace AccessibilityCheck

class PermissionCenter
{
public:
    enum class Kind { accessibility, screen, keyWatch };

    struct Snapshot
    {
        bool accessibility = false;
        bool screen = false;
        bool keyWatch = false;
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    using Clock = std::function<std::chrono::milliseconds()>;
    static constexpr std::chrono::milliseconds cacheTime{2000};

    // `clock` is monotonic; the default is the steady clock.
    explicit PermissionCenter(std::unique_ptr<PermissionProbe> probe, Clock clock = {});
    ~PermissionCenter();

    // The cached answer when refresh is false and the last probe is under two
    // seconds old; otherwise probes and caches.
    Snapshot snapshot(bool refresh);
    // Opens the desktop's accessibility settings where known after turning
    // the bus's switch on (accessibility), or returns what the user should do.
    // Empty when something was opened or switched.
    QString openSettings(Kind kind);

    static QString displayName(Kind kind);

    // The process-wide centre with the real probe; tests replace it.
    static PermissionCenter &shared();
    static void setShared(std::unique_ptr<PermissionCenter> center);

    // The real probe (D-Bus for the accessibility bus, the X server for the
    // rest).
    static std::unique_ptr<PermissionProbe> systemProbe();

private:
    std::unique_ptr<PermissionProbe> m_probe;
    Clock m_clock;
    Snapshot m_cached;
    std::optional<std::chrono::milliseconds> m_lastProbe;
};
