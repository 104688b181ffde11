/*
 * Records global hot keys from key presses and builds the settings page that edits them. A click
 * starts a recording, the next usable key press goes through fromKey(), and the result leaves by
 * onRecord, which stores the whole map in the preferences. The recorder does not change its own
 * label: refresh(), connected to the preferences' shortcutsChanged signal, hands each recorder its
 * shortcut. The preferences therefore hold the state, and the fields only mirror it.
 */
#include "desktop/shortcutsettings.h"

#include "base/preferences.h"
#include "model/appmodel.h"
#include "settings/settingscard.h"
#include "settings/settingspages.h"
#include "ui/kit/applicationfont.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tintedtext.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The action is the key in the ShortcutMap, so it must match the names SystemIntegration looks up
// when it registers the hot keys; the title is UTF-8 text for the user.
struct Row
{
    const char *action;
    const char *title;
};
const Row rows[] = {{"search", "悬浮快查条"}, {"clipboard", "查询剪贴板"}, {"screenshot", "截图翻译"}};

// The unshifted key of a US keyboard for a shifted symbol: the label names
// the key, not the character Shift makes of it.
QChar unshifted(QChar c)
{
    // The two strings are paired by position and must keep the same length and order: "@" is at
    // index 1, where the other string has "2".
    static const QString shiftedKeys = QStringLiteral("!@#$%^&*()_+{}|:\"<>?~");
    static const QString plainKeys = QStringLiteral("1234567890-=[]\\;',./`");
    const qsizetype index = shiftedKeys.indexOf(c);
    return index < 0 ? c : plainKeys.at(index);
}

QLabel *mutedLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    tintText(label, &Palette::muted);
    return label;
}

} // namespace

// ---- ShortcutRecorder ----

ShortcutRecorder::ShortcutRecorder(QWidget *parent) : QWidget(parent)
{
    setFixedSize(fieldSize);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    controlSurface(this);
    noFocusRing(this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(pixelFont(mono, 13, QFont::Medium));
}

void ShortcutRecorder::setShortcut(const NativeShortcut &shortcut)
{
    // A recording in progress goes on: shownText() keeps giving the prompt, and the new label
    // appears once recording ends.
    m_shortcut = shortcut;
    setAccessibleDescription(shortcut.label);
    update();
}

QString ShortcutRecorder::shownText() const
{
    return m_recording ? QStringLiteral("请按组合键…") : m_shortcut.label;
}

std::optional<NativeShortcut> ShortcutRecorder::fromKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 keysym,
                                                        const QString &text)
{
    // Shift alone does not count, so typing a plain capital letter cannot become a global hot key.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    // The symbols are added in a fixed order, whatever order the keys went down in, so one
    // combination has one label.
    QString symbols;
    quint32 mask = 0;
    if (modifiers & Qt::ControlModifier) {
        symbols += QStringLiteral("⌃");
        mask |= NativeShortcut::control;
    }
    if (modifiers & Qt::AltModifier) {
        symbols += QStringLiteral("⌥");
        mask |= NativeShortcut::option;
    }
    if (modifiers & Qt::ShiftModifier) {
        symbols += QStringLiteral("⇧");
        mask |= NativeShortcut::shift;
    }
    if (modifiers & Qt::MetaModifier) {
        symbols += QStringLiteral("⌘");
        mask |= NativeShortcut::command;
    }
    QString name;
    // Kept only for keys outside printable ASCII; the first three branches below replace it, so
    // their codes do not depend on what the window system reported.
    quint32 code = keysym;
    if (qtKey == Qt::Key_Space) {
        name = QStringLiteral("空格");
        code = 0x20;
    } else if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // Qt's codes for letters are the capitals' character codes: Ctrl+A gives the name "A" and
        // the code 0x61, that of "a".
        name = QChar(qtKey);
        code = quint32(QChar(qtKey).toLower().unicode()); // the keysym of the unshifted letter
    } else if (qtKey >= 0x21 && qtKey <= 0x7e) {
        // On a US keyboard Ctrl+Shift+1 arrives as "!" (0x21); it is turned back into "1", so the
        // code is 0x31 and Shift stays in the mask.
        const QChar key = unshifted(QChar(qtKey));
        name = key.toUpper();
        code = key.unicode();
    } else if (!text.isEmpty() && text.at(0).isPrint()) {
        // The print test keeps out control characters, such as the one Escape carries as its text;
        // those keys get Qt's name instead.
        name = text.toUpper();
    } else {
        // Function keys, arrows and the like: Qt's name for them.
        name = QKeySequence(qtKey).toString(QKeySequence::NativeText);
    }
    return NativeShortcut{code, mask, NativeShortcut::labelFromSymbols(symbols + name)};
}

void ShortcutRecorder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_recording ? Palette::muted() : Palette::ink());
    painter.setFont(font());
    // Leaves 6 pixels free on either side: 133 of the field's 145 are for the text, and a longer
    // label ends in an ellipsis.
    painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(shownText(), Qt::ElideRight, width() - 12));
}

void ShortcutRecorder::mousePressEvent(QMouseEvent *event)
{
    // Key presses come only to the focused widget, and losing the focus ends the recording in
    // focusOutEvent().
    setFocus(Qt::MouseFocusReason);
    m_recording = true;
    update();
    event->accept();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    // Accepted even when not recording, so a press in the focused field does not travel on to the
    // parent widget.
    event->accept();
    if (!m_recording)
        return;
    const int key = event->key();
    // A modifier alone is the start of a combination, not one.
    if (key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Shift || key == Qt::Key_Meta
        || key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr)
        return;
    const std::optional<NativeShortcut> shortcut = fromKey(key, event->modifiers(), event->nativeVirtualKey(), event->text());
    // Recording stays on after the beep, so the user can try again without another click.
    if (!shortcut) {
        QApplication::beep();
        return;
    }
    // Ended before the callback, so whatever it reaches already sees recording() as false and
    // shownText() giving a label.
    m_recording = false;
    if (onRecord)
        onRecord(*shortcut);
    // Gives the keyboard back; a further change needs a new click.
    clearFocus();
    update();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field abandons the recording without calling onRecord, and the shortcut shown
    // before comes back.
    m_recording = false;
    update();
    QWidget::focusOutEvent(event);
}

// ---- ShortcutSettings ----

ShortcutSettings::ShortcutSettings(Preferences &preferences, QWidget *parent) : QWidget(parent), m_preferences(preferences)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);

    auto *global = new SettingsCard(QStringLiteral("全局快捷键"), this);
    auto *gridBox = new QWidget(global);
    auto *grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    int line = 0;
    for (const Row &row : rows) {
        const QString action = QLatin1String(row.action);
        const QString title = QString::fromUtf8(row.title);
        auto *label = new QLabel(title, gridBox);
        label->setTextFormat(Qt::PlainText);
        label->setFont(pixelFont(label->font(), 13));
        grid->addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto *recorder = new ShortcutRecorder(gridBox);
        recorder->setAccessibleName(title);
        // The map is read again at each recording, so changes made to the other actions since the
        // page was built are kept. Duplicates are let through here; SystemIntegration reports them
        // when it installs the keys.
        recorder->onRecord = [this, action](const NativeShortcut &shortcut) {
            ShortcutMap map = m_preferences.shortcuts();
            map.insert(action, shortcut);
            m_preferences.setShortcuts(map);
        };
        grid->addWidget(recorder, line, 1, Qt::AlignLeft | Qt::AlignVCenter);
        m_recorders.append({action, recorder});
        ++line;
    }
    // The empty third column takes the spare width, which keeps the fields close to their titles.
    grid->setColumnStretch(2, 1);
    global->addContent(gridBox);
    QLabel *note = mutedLine(QStringLiteral("全局快捷键可在其他软件中使用。"), global);
    note->setFont(pixelFont(note->font(), 13));
    global->addContent(note);
    column->addWidget(global);

    auto *window = new SettingsCard(QStringLiteral("窗口内快捷键"), this);
    window->addContent(mutedLine(QStringLiteral("Ctrl+L 悬浮快查条   ·   Ctrl+Y 查词历史   ·   Ctrl+[ / Ctrl+] 后退或前进"), window));
    window->addContent(mutedLine(QStringLiteral("Ctrl+T 段落翻译   ·   Ctrl+Enter 加入云词本或开始翻译"), window));
    column->addWidget(window);
    column->addStretch(1);

    // This connection is the way a recorded key gets back to its field's label. The direct call
    // after it fills the fields the first time, before any change is signalled.
    connect(&m_preferences, &Preferences::shortcutsChanged, this, &ShortcutSettings::refresh);
    refresh();
}

// Searches by the action's name, such as "search"; a name without a row gives nullptr, which the
// caller must check.
ShortcutRecorder *ShortcutSettings::recorder(const QString &action) const
{
    for (const auto &[key, recorder] : m_recorders)
        if (key == action)
            return recorder;
    return nullptr;
}

void ShortcutSettings::refresh()
{
    const ShortcutMap map = m_preferences.shortcuts();
    // An action missing from the stored map shows its default shortcut.
    for (const auto &[action, recorder] : std::as_const(m_recorders))
        recorder->setShortcut(map.value(action, NativeShortcut::defaults().value(action)));
}

void ShortcutSettings::registerPage()
{
    // The page keeps a reference to the model's preferences, so the model must outlive it; the
    // parent passed in owns the widget.
    SettingsPages::registerPage(QStringLiteral("快捷键"), [](const SettingsPageContext &context, QWidget *parent) {
        return new ShortcutSettings(context.model.preferences(), parent);
    });
}
