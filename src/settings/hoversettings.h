#pragma once

#include <QWidget>

class Preferences;
class QCheckBox;
class QLineEdit;
class QuivPicker;

// The page "鼠标取词" of the settings window: whether the hover lookup runs
// and how its card looks, what it does with a word found, the modifier keys
// that must be held, how long the pointer rests first, and the card's font
// size. Every control writes its preference at once.
class HoverSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit HoverSettings(Preferences &preferences, QWidget *parent = nullptr);

    // The modifier keys: their labels and bits of hoverModifiers.
    struct Modifier
    {
        QString label;
        int flag;
    };
    static const QList<Modifier> &modifiers();
    // `modifiers` with `flag` set or cleared, the other bits untouched.
    static int withModifier(int modifiers, int flag, bool on);

    QCheckBox *modifierSwitch(int flag) const;
    QLineEdit *delayField() const { return m_delay; }
    QuivPicker *fontPicker() const { return m_font; }

private:
    void showDelay();

    Preferences &m_preferences;
    QList<QCheckBox *> m_modifiers;
    QLineEdit *m_delay;
    QuivPicker *m_font;
};
