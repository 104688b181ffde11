#pragma once

#include "base/nativeshortcut.h"

#include <QWidget>

#include <functional>

class Preferences;

// A field that records one global hot key: a click starts recording, the
// next key press with Ctrl, Alt or Super becomes the shortcut; a press
// without them beeps and keeps recording.
class ShortcutRecorder final : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize fieldSize{145, 33};

    explicit ShortcutRecorder(QWidget *parent = nullptr);

    void setShortcut(const NativeShortcut &shortcut);
    NativeShortcut shortcut() const { return m_shortcut; }
    bool recording() const { return m_recording; }
    // The text shown now: the label, or the prompt while recording.
    QString shownText() const;

    // The shortcut for a key press, or nothing when it has no Ctrl, Alt or
    // Super. `keysym` is the window system's (0 when unknown).
    static std::optional<NativeShortcut> fromKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 keysym,
                                                 const QString &text);

    std::function<void(const NativeShortcut &)> onRecord;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    NativeShortcut m_shortcut;
    bool m_recording = false;
};

// The settings page "快捷键": the three global hot keys and the window's own
// fixed shortcuts.
class ShortcutSettings final : public QWidget
{
    Q_OBJECT
public:
    ShortcutSettings(Preferences &preferences, QWidget *parent = nullptr);

    ShortcutRecorder *recorder(const QString &action) const;

    // Plugs the page into the settings window.
    static void registerPage();

private:
    void refresh();

    Preferences &m_preferences;
    QList<QPair<QString, ShortcutRecorder *>> m_recorders;
};
