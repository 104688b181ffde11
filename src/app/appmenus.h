#pragma once

#include <QByteArray>

#include <memory>

class AppDelegate;
class QMenu;
class QMenuBar;
class QWidget;

// The application's commands as menus: the menu bar of the main window
// ("奎薇查词", "编辑", "查词") and the tray item's menu. Built once.
namespace AppMenus {

void build(QMenuBar &bar, AppDelegate &delegate);
std::unique_ptr<QMenu> trayMenu(AppDelegate &delegate);

// Runs an edit command ("undo", "redo", "cut", "copy", "paste",
// "selectAll") on the text field or text editor that has the keyboard focus
// in `window`; a read-only one only copies and selects. Anything else
// focused is left alone.
void editCommand(QWidget *window, const QByteArray &command);

} // namespace AppMenus
