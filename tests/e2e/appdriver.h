#pragma once

#include "base/settingsstore.h"

#include <QDir>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class FakeVocabService;
typedef struct _AtspiAccessible AtspiAccessible;

// One object of the application under test as the accessibility bus shows
// it. Holds a reference of its own; a null node is what a search that found
// nothing returns.
class AccessibleObject
{
public:
    AccessibleObject() = default;
    // Takes over one reference to `object` (which may be null).
    explicit AccessibleObject(AtspiAccessible *object);
    AccessibleObject(const AccessibleObject &other);
    AccessibleObject &operator=(const AccessibleObject &other);
    ~AccessibleObject();

    bool isNull() const { return m_object == nullptr; }
    explicit operator bool() const { return !isNull(); }

    QString name() const;
    QString description() const;
    // The role as the bus names it: "push button", "text", "label", "check box"…
    QString role() const;
    // The text of a text object, else the name.
    QString text() const;
    // Where it is on the screen.
    QRect extents() const;
    bool isShowing() const;
    bool isEnabled() const;
    bool isChecked() const;
    bool isFocused() const;
    bool isSelected() const;

    QList<AccessibleObject> children() const;
    // Runs the named action ("Press", "Toggle", "SetFocus"…), or the first
    // one the object offers.
    bool doAction(const QString &name = {}) const;
    // Replaces the text of an editable text object.
    bool setText(const QString &text) const;

    AtspiAccessible *raw() const { return m_object; }

private:
    AtspiAccessible *m_object = nullptr;
};

// Launches the real `quivera` with a throwaway home, profile and settings in
// the test's own X session (tests/desktop/x11session.sh --wm), then finds,
// reads and drives its windows over the accessibility bus and the real
// pointer and keyboard, as a person and a screen reader would. With a signed
// in account it also serves the fake vocabulary service on 127.0.0.1 from
// the test's thread: every wait below spins the event loop, so the service
// answers while the test waits.
class AppDriver
{
public:
    struct Options
    {
        // Settings written before launch, beside the defaults below
        // ("onboardingCompleted" true, so the first-run tour stays away).
        QList<SettingsStore::Entry> settings;
        // Fills the profile folder before launch (history, records…).
        std::function<void(const QDir &profile)> seedProfile;
        // Seeds a saved, signed-in account with a valid token and points the
        // engine at the fake vocabulary service.
        bool signedIn = false;
        // Points the engine at the fake service without an account.
        bool withService = false;
        QStringList arguments;
        // Extra environment for the application and its engine.
        QList<std::pair<QString, QString>> environment;
    };

    // The signed-in account's id, name and token.
    static const QString accountId;
    static const QString accountName;
    static const QString accountToken;

    AppDriver();
    explicit AppDriver(Options options);
    ~AppDriver();
    AppDriver(const AppDriver &) = delete;
    AppDriver &operator=(const AppDriver &) = delete;

    // Starts the application and waits until its main window is on the bus
    // and the engine has answered (the word count shows). False, with
    // the reason in lastError(), when it does not come up in time.
    bool start(int timeoutMs = 30000);
    // Ends the application (as a person quitting it) and waits for it.
    void quit();
    // Starts it again on the same profile and settings.
    bool restart(int timeoutMs = 30000);
    bool isRunning() const;
    qint64 pid() const;
    QString lastError() const { return m_error; }
    // What the application and its engine wrote to standard error.
    QString log() const;

    QDir home() const;
    QDir profile() const;
    QString settingsPath() const;
    // The fake service (with `signedIn` or `withService`), else null.
    FakeVocabService *service() const { return m_service.get(); }

    // The application's accessible root.
    AccessibleObject application() const;
    // The accessible root of another process (a copy the driver did not
    // start), to search from.
    static AccessibleObject applicationOf(qint64 pid);
    // The first showing object (depth first, every window) with this role
    // and name; an empty role or name matches any. Waits up to `timeoutMs`.
    AccessibleObject find(const QString &role, const QString &name, int timeoutMs = 10000) const;
    AccessibleObject findIn(const AccessibleObject &root, const QString &role, const QString &name,
                          int timeoutMs = 10000) const;
    // Every showing object that matches, now.
    QList<AccessibleObject> findAll(const QString &role, const QString &name,
                                  const AccessibleObject &root = {}) const;
    // The first showing object whose name or text contains `text`.
    AccessibleObject findText(const QString &text, int timeoutMs = 10000, const AccessibleObject &root = {}) const;
    // Waits until `condition` holds, spinning the event loop.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000) const;
    // The tree as indented "role 'name' [text]" lines, for failure messages.
    QString dump(const AccessibleObject &root = {}) const;

    // A real pointer click at the middle of `node` (moves the pointer there).
    bool click(const AccessibleObject &node, Qt::MouseButton button = Qt::LeftButton) const;
    // Finds and clicks in one step.
    bool click(const QString &role, const QString &name, int timeoutMs = 10000) const;
    void movePointer(QPoint screenPosition) const;
    // Types text on the real keyboard into whatever has the focus; characters
    // the keyboard lacks (Chinese) are typed through a spare key mapped to
    // them for the moment.
    void type(const QString &text) const;
    // Presses keys: xdotool-style names separated by spaces, "+" joining
    // modifiers ("ctrl+l", "Return", "Down Down Return", "Escape").
    void keys(const QString &sequence) const;

private:
    void writeSeeds();
    AccessibleObject searchOnce(const AccessibleObject &root, const std::function<bool(const AccessibleObject &)> &match) const;

    Options m_options;
    QTemporaryDir m_home;
    std::unique_ptr<FakeVocabService> m_service;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    mutable QString m_log;
};
