/*
 * Launches the application in a temporary home, reads its windows through AT-SPI and sends pointer
 * and key events through the XTest extension. The constructor seeds settings and, on request, an
 * account and a fake service; start() passes their locations on in environment variables and waits
 * for two signs in the accessibility tree. Searches go through searchOnce(), which walks the tree
 * once, and the waiting ones repeat it through waitUntil(), which keeps the test's event loop
 * turning between tries. Input is paced by short waits, since XTest doesn't report when the
 * application has handled an event.
 */
#include "appdriver.h"

#include "../core/fakevocabservice.h"
#include "base/records.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <atspi/atspi.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUIVERA_E2E_APP
#error "QUIVERA_E2E_APP must name the quivera executable"
#endif

// Written both to accounts.json and to the activeAccount setting; the two must agree for the
// seeded account to be the active one.
const QString AppDriver::accountId = QStringLiteral("e2e-account");
const QString AppDriver::accountName = QStringLiteral("测试账号");
const QString AppDriver::accountToken = QStringLiteral("tok-valid");

namespace {

// Takes ownership of a string the caller must free, as the AT-SPI getters return. Null, their
// result on failure, becomes a null QString.
QString takeString(gchar *text)
{
    const QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

// Also resets the pointer, because GLib expects the error slot to be null when it is handed to the
// next call. This lets one variable serve a whole run of calls.
void clearError(GError *&error)
{
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
}

// A missing object or state set counts as the state being off, so a node that has gone reads as
// hidden and disabled.
bool hasState(AtspiAccessible *object, AtspiStateType state)
{
    if (!object)
        return false;
    AtspiStateSet *set = atspi_accessible_get_state_set(object);
    if (!set)
        return false;
    const bool result = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return result;
}

// The one connection to the X server that pointer and key events go through.
Display *display()
{
    // Opened once, on first use. If that fails, the null result is kept for the rest of the
    // process, which is why the input methods test it and send nothing.
    static Display *opened = XOpenDisplay(nullptr);
    return opened;
}

// Waits with the event loop running. A plain sleep would stop the fake service, which answers from
// this same thread.
void settle(int ms)
{
    QTest::qWait(ms);
}

struct KeyStroke
{
    KeySym symbol = NoSymbol;
    QList<KeySym> modifiers;
};

// Aliases match in any case, but other names are passed on as written, because X keysym names are
// case sensitive: "CTRL" works, while "Return" needs its capital. An unknown name gives NoSymbol.
KeySym symbolFor(const QString &name)
{
    static const QMap<QString, QString> aliases{
        {QStringLiteral("ctrl"), QStringLiteral("Control_L")},  {QStringLiteral("control"), QStringLiteral("Control_L")},
        {QStringLiteral("alt"), QStringLiteral("Alt_L")},       {QStringLiteral("shift"), QStringLiteral("Shift_L")},
        {QStringLiteral("super"), QStringLiteral("Super_L")},   {QStringLiteral("enter"), QStringLiteral("Return")},
        {QStringLiteral("esc"), QStringLiteral("Escape")},      {QStringLiteral("space"), QStringLiteral("space")},
    };
    const QString resolved = aliases.value(name.toLower(), name);
    return XStringToKeysym(resolved.toLatin1().constData());
}

} // namespace

// ---- AccessibleObject ----

AccessibleObject::AccessibleObject(AtspiAccessible *object) : m_object(object) {}

// The copy refers to the same bus object and holds a reference of its own, so either may be
// destroyed first.
AccessibleObject::AccessibleObject(const AccessibleObject &other) : m_object(other.m_object)
{
    if (m_object)
        g_object_ref(m_object);
}

AccessibleObject &AccessibleObject::operator=(const AccessibleObject &other)
{
    if (this != &other) {
        // The new reference is taken before the old one is dropped. Two wrappers may hold the same
        // object, and the reverse order could release it in between.
        if (other.m_object)
            g_object_ref(other.m_object);
        if (m_object)
            g_object_unref(m_object);
        m_object = other.m_object;
    }
    return *this;
}

AccessibleObject::~AccessibleObject()
{
    if (m_object)
        g_object_unref(m_object);
}

QString AccessibleObject::name() const
{
    if (!m_object)
        return {};
    GError *error = nullptr;
    const QString result = takeString(atspi_accessible_get_name(m_object, &error));
    clearError(error);
    return result;
}

QString AccessibleObject::description() const
{
    if (!m_object)
        return {};
    GError *error = nullptr;
    const QString result = takeString(atspi_accessible_get_description(m_object, &error));
    clearError(error);
    return result;
}

QString AccessibleObject::role() const
{
    if (!m_object)
        return {};
    GError *error = nullptr;
    const QString result = takeString(atspi_accessible_get_role_name(m_object, &error));
    clearError(error);
    return result;
}

QString AccessibleObject::text() const
{
    if (!m_object)
        return {};
    if (AtspiText *text = atspi_accessible_get_text_iface(m_object)) {
        GError *error = nullptr;
        const gint count = atspi_text_get_character_count(text, &error);
        clearError(error);
        // An object without characters, or without a text interface, falls through to name()
        // below. An empty input field therefore reads as its accessible name, not as an empty
        // string.
        QString result = count > 0 ? takeString(atspi_text_get_text(text, 0, count, &error)) : QString();
        clearError(error);
        g_object_unref(text);
        if (!result.isEmpty())
            return result;
    }
    return name();
}

QRect AccessibleObject::extents() const
{
    if (!m_object)
        return {};
    AtspiComponent *component = atspi_accessible_get_component_iface(m_object);
    if (!component)
        return {};
    GError *error = nullptr;
    // Screen coordinates, because movePointer() sends positions relative to the screen and not to
    // a window.
    AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    clearError(error);
    g_object_unref(component);
    if (!rect)
        return {};
    const QRect result(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return result;
}

bool AccessibleObject::isShowing() const { return hasState(m_object, ATSPI_STATE_SHOWING); }
bool AccessibleObject::isEnabled() const { return hasState(m_object, ATSPI_STATE_ENABLED); }
bool AccessibleObject::isChecked() const { return hasState(m_object, ATSPI_STATE_CHECKED); }
bool AccessibleObject::isFocused() const { return hasState(m_object, ATSPI_STATE_FOCUSED); }
bool AccessibleObject::isSelected() const { return hasState(m_object, ATSPI_STATE_SELECTED); }

QList<AccessibleObject> AccessibleObject::children() const
{
    QList<AccessibleObject> result;
    if (!m_object)
        return result;
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(m_object, &error);
    clearError(error);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(m_object, i, &error);
        clearError(error);
        // A child can vanish between the count and this call, so the list may be shorter than the
        // count.
        if (child)
            result.append(AccessibleObject(child));
    }
    return result;
}

bool AccessibleObject::doAction(const QString &name) const
{
    if (!m_object)
        return false;
    AtspiAction *action = atspi_accessible_get_action_iface(m_object);
    if (!action)
        return false;
    GError *error = nullptr;
    const gint count = atspi_action_get_n_actions(action, &error);
    clearError(error);
    // Stays -1 when no action matches, and then nothing is run and the result is false. An empty
    // name matches at index 0; otherwise "press" finds "Press", as case is ignored.
    gint chosen = -1;
    for (gint i = 0; i < count && chosen < 0; ++i) {
        const QString actionName = takeString(atspi_action_get_action_name(action, i, &error));
        clearError(error);
        if (name.isEmpty() || actionName.compare(name, Qt::CaseInsensitive) == 0)
            chosen = i;
    }
    const bool done = chosen >= 0 && atspi_action_do_action(action, chosen, &error);
    clearError(error);
    g_object_unref(action);
    return done;
}

// False for an object that has no editable text interface. The text is set over the bus without
// key events; type() is the way to exercise the keyboard.
bool AccessibleObject::setText(const QString &text) const
{
    if (!m_object)
        return false;
    AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(m_object);
    if (!editable)
        return false;
    GError *error = nullptr;
    const bool done = atspi_editable_text_set_text_contents(editable, text.toUtf8().constData(), &error);
    clearError(error);
    g_object_unref(editable);
    return done;
}

// ---- AppDriver ----

AppDriver::AppDriver() : AppDriver(Options{}) {}

// Seeding happens here and not in start(), so restart() finds the profile as the application left
// it.
AppDriver::AppDriver(Options options) : m_options(std::move(options))
{
    atspi_init();
    if (m_options.signedIn || m_options.withService)
        m_service = std::make_unique<FakeVocabService>();
    writeSeeds();
}

namespace {

// The processes whose home is `home`: the engine, an installer, a copy an
// installer or its watcher started, each of which may still write to the
// profile for a moment after the application has gone.
QList<pid_t> processesUnder(const QString &home)
{
    QList<pid_t> found;
    // Entries in environ end with a zero byte. Matching the bytes on both sides keeps HOME=/tmp/a
    // from matching HOME=/tmp/ab, or a variable whose name merely ends in HOME. The search below
    // puts a zero byte in front so that the first entry can match too.
    const QByteArray mark = "HOME=" + QFile::encodeName(home) + '\0';
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        // The test itself is left out, since the destructor kills what this returns.
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        // A process that has ended, or whose environment may not be read, fails to open and is
        // passed over.
        if (environ.open(QIODevice::ReadOnly) && ('\0' + environ.readAll()).contains('\0' + mark))
            found.append(pid);
    }
    return found;
}

} // namespace

// The temporary home is a member, so it is removed only after this body has run. Processes get up
// to ten seconds to end by themselves; those still found then are killed.
AppDriver::~AppDriver()
{
    quit();
    // Nothing started under the throwaway home outlives it: a process that
    // wrote there after it is removed would leave a folder behind.
    QDeadlineTimer deadline(10000);
    while (!processesUnder(m_home.path()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    for (const pid_t pid : processesUnder(m_home.path()))
        ::kill(pid, SIGKILL);
}

QDir AppDriver::home() const { return QDir(m_home.path()); }
QDir AppDriver::profile() const { return QDir(m_home.filePath(QStringLiteral("data/Quivera"))); }
QString AppDriver::settingsPath() const { return m_home.filePath(QStringLiteral("config/Quivera/settings.json")); }

// Lays out the folders that start() names in the XDG variables, so the paths in both places must
// change together.
void AppDriver::writeSeeds()
{
    for (const char *folder : {"config/Quivera", "data/Quivera", "cache", "runtime"})
        QDir().mkpath(m_home.filePath(QString::fromLatin1(folder)));
    // Created folders get their mode from the umask, so owner-only access is set explicitly. The
    // XDG specification demands it of the runtime folder.
    for (const char *folder : {"data/Quivera", "runtime"})
        ::chmod(QFile::encodeName(m_home.filePath(QString::fromLatin1(folder))).constData(), 0700);

    JsonSettingsStore settings(settingsPath());
    QList<SettingsStore::Entry> entries{{QStringLiteral("onboardingCompleted"), true}};
    if (m_options.signedIn) {
        // A saved account whose token sits in its owner-only credential file.
        const QUuid credential = QUuid::createUuid();
        const QString credentials = profile().filePath(QStringLiteral("credentials"));
        QDir().mkpath(credentials);
        ::chmod(QFile::encodeName(credentials).constData(), 0700);
        // The file is named after the credential id, in upper case and without braces. The account
        // record below carries the same id, which is what ties the account to its token.
        QFile token(credentials + u'/' + credential.toString(QUuid::WithoutBraces).toUpper());
        if (token.open(QIODevice::WriteOnly)) {
            // Access is narrowed before the token is written, so the content never sits in a file
            // with wider permissions.
            token.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            token.write(accountToken.toUtf8());
        }
        SavedAccount account{accountId, accountName, QStringLiteral("e2e@example.com"), std::nullopt, false, credential};
        QFile accounts(profile().filePath(QStringLiteral("accounts.json")));
        if (accounts.open(QIODevice::WriteOnly))
            accounts.write(J(J::Array{account.toJson()}).encode().value_or(QByteArray()));
        entries.append({QStringLiteral("activeAccount"), accountId});
    }
    entries.append(m_options.settings);
    settings.setValues(entries);
    // Runs last, when the folder and the seeded files exist, so the callback can add to them or
    // replace them.
    if (m_options.seedProfile)
        m_options.seedProfile(profile());
}

// Each of the two waits for the window and the engine gets the full timeout, on top of ten seconds
// for the launch: with the default 30000 a failure can take about 70 seconds. After a failed wait
// the process is left running until quit() or the destructor ends it.
bool AppDriver::start(int timeoutMs)
{
    m_error.clear();
    m_log.clear();
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Also the mark by which processesUnder() later recognises the application's descendants.
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    // XTest events reach X11 clients, so the xcb platform is forced. The next variable makes Qt
    // publish its accessibility tree even when no assistive technology has announced itself.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Dropped so that values from the tester's own shell don't reach the application.
    env.remove(QStringLiteral("QUIVERA_RESOURCES"));
    env.remove(QStringLiteral("QUIVERA_PROFILE"));
    // No network here: the paragraph translation and online dictionary point
    // at nothing rather than at the world.
    env.insert(QStringLiteral("QUIVERA_TRANSLATE_URL"), QStringLiteral("http://127.0.0.1:9/translate"));
    if (m_service)
        env.insert(QStringLiteral("QUIVERA_VOCABULARY_SERVICE_URL"), m_service->base().toString());
    // Inserted last, so a test can replace the values above. Replacing HOME would hide the
    // processes from the cleanup in the destructor.
    for (const auto &[key, value] : m_options.environment)
        env.insert(key, value);
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The process is the context object, so the connection ends with it when a later start() puts
    // a new one in its place.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                     [this] { m_log += QString::fromUtf8(m_process->readAllStandardError()); });
    m_process->start(QStringLiteral(QUIVERA_E2E_APP), m_options.arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("quivera did not start: ") + m_process->errorString();
        return false;
    }
    const AccessibleObject field = find(QStringLiteral("text"), QStringLiteral("输入英文或中文"), timeoutMs);
    if (!field) {
        m_error = QStringLiteral("the main window did not appear on the accessibility bus\n") + log();
        return false;
    }
    // The status bar's summary names the word count once the engine has
    // answered, whatever the status line says (it may carry a warning).
    if (!findText(QStringLiteral("内置词库 · "), timeoutMs)) {
        m_error = QStringLiteral("the engine did not become ready\n") + dump() + log();
        return false;
    }
    return true;
}

// Does nothing when no process is running, so the destructor may call it after a test already has.
// A process that ignores the polite request for five seconds is killed.
void AppDriver::quit()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    // Collects output that arrived during the blocking waits and was not yet picked up by the
    // handler.
    m_log += QString::fromUtf8(m_process->readAllStandardError());
}

bool AppDriver::restart(int timeoutMs)
{
    quit();
    return start(timeoutMs);
}

bool AppDriver::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }
qint64 AppDriver::pid() const { return m_process ? m_process->processId() : 0; }

// Reading takes the output out of the process's buffer, so this and the signal handler never add
// the same text twice. The log covers the current run only, as start() clears it.
QString AppDriver::log() const
{
    if (m_process)
        m_log += QString::fromUtf8(m_process->readAllStandardError());
    return m_log;
}

AccessibleObject AppDriver::application() const
{
    return applicationOf(pid());
}

AccessibleObject AppDriver::applicationOf(qint64 wanted)
{
    // pid() gives 0 when there is no running process, and the search then ends here.
    if (wanted <= 0)
        return {};
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return {};
    AccessibleObject found;
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    clearError(error);
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, &error);
        clearError(error);
        if (!app)
            continue;
        const guint appPid = atspi_accessible_get_process_id(app, &error);
        clearError(error);
        // The match hands its reference to the wrapper; the others are released at once.
        if (qint64(appPid) == wanted)
            found = AccessibleObject(app);
        else
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

AccessibleObject AppDriver::searchOnce(const AccessibleObject &root,
                                     const std::function<bool(const AccessibleObject &)> &match) const
{
    // A null root means the whole application, looked up afresh on each call. That lets a waiting
    // search begin before the application is on the bus, but it also means that passing on a
    // failed find() widens the search.
    const AccessibleObject start = root ? root : application();
    if (!start)
        return {};
    // Depth first, windows in their order; hidden subtrees are skipped.
    QList<AccessibleObject> stack{start};
    while (!stack.isEmpty()) {
        const AccessibleObject node = stack.takeLast();
        // The root is neither tested for visibility nor offered to the matcher; only what lies
        // below it can be found.
        const bool isRoot = node.raw() == start.raw();
        if (!isRoot && !node.isShowing())
            continue;
        if (!isRoot && match(node))
            return node;
        const QList<AccessibleObject> children = node.children();
        // Pushed in reverse because the stack gives back the last entry first. With children A and
        // B, B goes on before A, so A and its whole subtree are visited before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.append(*it);
    }
    return {};
}

bool AppDriver::waitUntil(const std::function<bool()> &condition, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Tested before the deadline, so a timeout of 0 still gives one try, and a condition that
        // came true during the last pause still counts.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        settle(50);
    }
}

AccessibleObject AppDriver::find(const QString &role, const QString &name, int timeoutMs) const
{
    return findIn({}, role, name, timeoutMs);
}

AccessibleObject AppDriver::findIn(const AccessibleObject &root, const QString &role, const QString &name,
                                 int timeoutMs) const
{
    AccessibleObject found;
    // Each try walks the tree again from the root, since the application may have replaced its
    // objects in the meantime.
    waitUntil([&] {
        found = searchOnce(root, [&](const AccessibleObject &node) {
            return (role.isEmpty() || node.role() == role) && (name.isEmpty() || node.name() == name);
        });
        return !found.isNull();
    }, timeoutMs);
    return found;
}

QList<AccessibleObject> AppDriver::findAll(const QString &role, const QString &name, const AccessibleObject &root) const
{
    QList<AccessibleObject> result;
    searchOnce(root, [&](const AccessibleObject &node) {
        if ((role.isEmpty() || node.role() == role) && (name.isEmpty() || node.name() == name))
            result.append(node);
        // Never accepting a node keeps the walk going through the whole visible tree, while the
        // matches gather in the list.
        return false;
    });
    return result;
}

AccessibleObject AppDriver::findText(const QString &text, int timeoutMs, const AccessibleObject &root) const
{
    AccessibleObject found;
    waitUntil([&] {
        found = searchOnce(root, [&](const AccessibleObject &node) {
            return node.name().contains(text) || node.text().contains(text);
        });
        return !found.isNull();
    }, timeoutMs);
    return found;
}

QString AppDriver::dump(const AccessibleObject &root) const
{
    QString out;
    const AccessibleObject start = root ? root : application();
    std::function<void(const AccessibleObject &, int)> walk = [&](const AccessibleObject &node, int depth) {
        // The starting node is printed even when hidden; below it, hidden subtrees are left out
        // just as in searchOnce().
        if (depth > 0 && !node.isShowing())
            return;
        const QString text = node.text();
        out += QString(depth * 2, u' ') + node.role() + QStringLiteral(" '") + node.name() + u'\'';
        // text() falls back to the name, so equal values would only print the name twice.
        if (text != node.name() && !text.isEmpty())
            out += QStringLiteral(" [") + text.left(120) + u']';
        out += u'\n';
        for (const AccessibleObject &child : node.children())
            walk(child, depth + 1);
    };
    if (start)
        walk(start, 0);
    return out;
}

void AppDriver::movePointer(QPoint screenPosition) const
{
    Display *x = display();
    if (!x)
        return;
    // The -1 stands for the screen the pointer is on. Xlib buffers requests, so without the flush
    // the motion could still be waiting here during the pause.
    XTestFakeMotionEvent(x, -1, screenPosition.x(), screenPosition.y(), CurrentTime);
    XFlush(x);
    settle(30);
}

// True means that the events were sent, not that the object reacted to them. A null node, or one
// without a position, has empty extents and gives false.
bool AppDriver::click(const AccessibleObject &node, Qt::MouseButton button) const
{
    Display *x = display();
    const QRect rect = node.extents();
    if (!x || rect.isEmpty())
        return false;
    movePointer(rect.center());
    // X numbers the buttons 1 for left, 2 for middle and 3 for right; other Qt buttons are sent as
    // left.
    const unsigned int xButton = button == Qt::RightButton ? 3 : button == Qt::MiddleButton ? 2 : 1;
    XTestFakeButtonEvent(x, xButton, True, CurrentTime);
    XFlush(x);
    settle(20);
    XTestFakeButtonEvent(x, xButton, False, CurrentTime);
    XFlush(x);
    settle(80);
    return true;
}

bool AppDriver::click(const QString &role, const QString &name, int timeoutMs) const
{
    return click(find(role, name, timeoutMs));
}

namespace {

void pressCode(Display *x, KeyCode code, const QList<KeySym> &modifiers)
{
    for (KeySym modifier : modifiers)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), True, CurrentTime);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    // Modifiers are released in the reverse of the order they were pressed, so they enclose the
    // key the way a hand would hold them.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, *it), False, CurrentTime);
    XSync(x, False);
    settle(15);
}

// Presses a key the layout has, with Shift where the symbol needs it.
void pressSymbol(Display *x, KeySym symbol, QList<KeySym> modifiers)
{
    // Code 0 means that the layout has no key for the symbol, and nothing is pressed.
    const KeyCode code = XKeysymToKeycode(x, symbol);
    if (code == 0)
        return;
    // Index 1 is the shifted level. "A" sits there on the key whose plain level is "a", so Shift
    // is added, whereas "a" itself matches the plain level and needs none.
    if (XkbKeycodeToKeysym(x, code, 0, 0) != symbol && XkbKeycodeToKeysym(x, code, 0, 1) == symbol)
        modifiers.append(XK_Shift_L);
    pressCode(x, code, modifiers);
}

// Key codes the layout leaves empty, for characters it lacks.
QList<KeyCode> spareKeyCodes(Display *x)
{
    int low = 0;
    int high = 0;
    XDisplayKeycodes(x, &low, &high);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(x, KeyCode(low), high - low + 1, &perCode);
    QList<KeyCode> spare;
    for (int code = low; code <= high; ++code) {
        bool empty = true;
        // The map holds perCode entries for each key code, starting at the lowest. With low 8 and
        // perCode 7, code 10 owns entries 14 to 20, and it is spare only if all of them are empty.
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        if (empty)
            spare.append(KeyCode(code));
    }
    XFree(map);
    return spare;
}

// Changes the keymap of the whole X server, not just of this client. Mapping NoSymbol empties the
// key again, so that a later spareKeyCodes() can offer it.
void mapCode(Display *x, KeyCode code, KeySym symbol)
{
    KeySym mapping[1] = {symbol};
    XChangeKeyboardMapping(x, code, 1, mapping, 1);
}

KeySym symbolForCharacter(uint codePoint)
{
    if (codePoint == '\n')
        return XK_Return;
    if (codePoint == '\t')
        return XK_Tab;
    if (codePoint >= 0x20 && codePoint < 0x7f)
        return codePoint;
    // X's rule for Unicode keysyms: 测, U+6D4B, becomes 0x01006D4B.
    return 0x01000000 + codePoint;
}

} // namespace

void AppDriver::type(const QString &text) const
{
    Display *x = display();
    if (!x)
        return;
    // Whole code points, so a character stored as a surrogate pair gets one key and not two.
    const QList<uint> characters = text.toUcs4();
    const QList<KeyCode> spare = spareKeyCodes(x);
    // Characters the layout lacks are mapped to spare keys before any is
    // pressed, and the application is given time to read the new keymap: a
    // key remapped just for its press reaches Qt as the old character, or
    // none. A text with more such characters than spare keys goes in parts.
    qsizetype next = 0;
    while (next < characters.size()) {
        QHash<uint, KeyCode> mapped;
        qsizetype end = next;
        for (; end < characters.size(); ++end) {
            const KeySym symbol = symbolForCharacter(characters[end]);
            // A repeated character shares the key it already has. With two spare keys, 甲乙甲丙 maps 甲
            // and 乙, skips the second 甲 and stops at 丙, which goes into the next part.
            if (XKeysymToKeycode(x, symbol) != 0 || mapped.contains(characters[end]))
                continue;
            if (mapped.size() == spare.size())
                break;
            const KeyCode code = spare[mapped.size()];
            mapCode(x, code, symbol);
            mapped.insert(characters[end], code);
        }
        if (!mapped.isEmpty()) {
            XSync(x, False);
            settle(150);
        }
        for (qsizetype i = next; i < end; ++i) {
            // Mapped characters are pressed by their key code directly, without looking the symbol
            // up in the keymap again.
            if (const auto found = mapped.constFind(characters[i]); found != mapped.constEnd())
                pressCode(x, *found, {});
            else
                pressSymbol(x, symbolForCharacter(characters[i]), {});
        }
        for (const KeyCode code : std::as_const(mapped))
            mapCode(x, code, NoSymbol);
        XSync(x, False);
        // Reached when the next character needs a spare key and there is none. Without this exit
        // the loop would repeat the same empty part forever; the rest of the text is left untyped.
        if (end == next)
            break; // no spare key at all
        next = end;
    }
    settle(30);
}

void AppDriver::keys(const QString &sequence) const
{
    Display *x = display();
    if (!x)
        return;
    for (const QString &stroke : sequence.split(u' ', Qt::SkipEmptyParts)) {
        QStringList parts = stroke.split(u'+');
        // The last part is the key and those before it are modifiers: "ctrl+shift+Tab" holds
        // Control_L and Shift_L around Tab. As "+" is the separator, the plus key has to be
        // written "plus".
        const KeySym symbol = symbolFor(parts.takeLast());
        QList<KeySym> modifiers;
        for (const QString &part : parts)
            modifiers.append(symbolFor(part));
        // A stroke whose key name is unknown is skipped, and the ones after it are still sent.
        if (symbol != NoSymbol)
            pressSymbol(x, symbol, modifiers);
    }
    settle(50);
}
