#pragma once

#include "app/prompts.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QVBoxLayout;

// An alert: an icon, a bold headline, a plain-text message, an optional
// accessory under it, and the buttons in the order given, the first being
// the default. Escape or closing the window chooses no button.
class AlertDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit AlertDialog(const Alert &alert, QWidget *parent = nullptr);

    // Places `accessory` under the message, lined up with its text unless
    // `alignment` says otherwise; the dialog takes it.
    void setAccessory(QWidget *accessory, Qt::Alignment alignment = Qt::AlignLeft);
    // The index of the button chosen, -1 while none is.
    int choice() const { return m_choice; }
    QPushButton *button(int index) const { return m_buttons.value(index); }

private:
    QVBoxLayout *m_text = nullptr;
    QList<QPushButton *> m_buttons;
    int m_choice = -1;
};
