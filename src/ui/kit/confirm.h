#pragma once

#include <QString>

class QWidget;

// Asks a yes-or-no question before a destructive action, in an application-
// modal warning dialog with the buttons `action` and "取消". True exactly when
// the user chose `action`; "取消", Escape or closing the dialog give false.
bool confirm(const QString &title, const QString &message, const QString &action, QWidget *parent = nullptr);
