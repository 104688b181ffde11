/*
 * Fills the main window's menu bar and makes the tray menu. Application, lookup and tray items
 * call the delegate's commands directly, while the edit items go through editCommand to whichever
 * text widget holds the window's focus. Once the bar is filled, an application-wide event filter
 * takes the keys of the application and lookup menus, so a focused text widget can't claim them
 * first. The filter remembers the bar's window as it is during build, so the bar must already sit
 * in that window.
 */
#include "app/appmenus.h"

#include "app/appdelegate.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// An empty key leaves the action without a shortcut, which later keeps it out of the CommandKeys
// list. The menu owns the action, and the connection ends with the delegate.
QAction *addItem(QMenu *menu, const QString &title, const QKeySequence &key, AppDelegate &delegate,
                 void (AppDelegate::*command)())
{
    QAction *action = menu->addAction(title);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, &delegate, command);
    return action;
}

// Text widgets claim some keys before any shortcut sees them (a line edit
// takes Ctrl+Y as redo on X11). The window's commands win over those
// bindings; the edit commands stay the widgets' own.
class CommandKeys final : public QObject
{
public:
    // The actions are borrowed from the menus and must outlive the filter.
    CommandKeys(QWidget *window, QList<QAction *> commands, QObject *parent)
        : QObject(parent), m_window(window), m_commands(std::move(commands))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends this event before it matches shortcuts; a widget that accepts it receives the
        // key as ordinary input instead.
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // Installed on the application, the filter sees events for every window's widgets; those
        // outside the main window keep their own bindings.
        if (!widget || widget->window() != m_window)
            return false;
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        for (const QAction *command : m_commands) {
            if (command->shortcuts().contains(pressed)) {
                // Unclaimed, so the shortcut runs.
                event->ignore();
                // Ends delivery here, so the focused widget never gets to accept the event.
                return true;
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    QList<QAction *> m_commands;
};

// Any other kind of widget, null included, counts as read-only.
bool readOnly(QWidget *widget)
{
    if (auto *field = qobject_cast<QLineEdit *>(widget))
        return field->isReadOnly();
    if (auto *editor = qobject_cast<QTextEdit *>(widget))
        return editor->isReadOnly();
    if (auto *editor = qobject_cast<QPlainTextEdit *>(widget))
        return editor->isReadOnly();
    return true;
}

} // namespace

namespace AppMenus {

void build(QMenuBar &bar, AppDelegate &delegate)
{
    QMenu *application = bar.addMenu(QStringLiteral("奎薇查词"));
    addItem(application, QStringLiteral("关于奎薇查词"), {}, delegate, &AppDelegate::about);
    application->addSeparator();
    addItem(application, QStringLiteral("设置…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), delegate,
            &AppDelegate::settings);
    application->addSeparator();
    // X11 has no hiding of a whole application: the window goes as the close
    // question's choice sends it.
    addItem(application, QStringLiteral("隐藏奎薇查词"), QKeySequence(Qt::CTRL | Qt::Key_H), delegate,
            &AppDelegate::hideMainWindow);
    application->addSeparator();
    addItem(application, QStringLiteral("退出奎薇查词"), QKeySequence(Qt::CTRL | Qt::Key_Q), delegate,
            &AppDelegate::quit);

    // The text widgets handle these keys themselves first (they claim them
    // before any shortcut), so the items only serve clicks and widgets that
    // leave a key alone.
    QMenu *edit = bar.addMenu(QStringLiteral("编辑"));
    const struct
    {
        // UTF-8 text, whereas `command` is the name of a slot that all three text widget classes
        // share.
        const char *title;
        QKeySequence key;
        const char *command;
    } editRows[] = {
        {"撤销", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo"},
        {"重做", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo"},
        {"剪切", QKeySequence(Qt::CTRL | Qt::Key_X), "cut"},
        {"复制", QKeySequence(Qt::CTRL | Qt::Key_C), "copy"},
        {"粘贴", QKeySequence(Qt::CTRL | Qt::Key_V), "paste"},
        {"全选", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll"},
    };
    for (const auto &row : editRows) {
        QAction *action = edit->addAction(QString::fromUtf8(row.title));
        action->setShortcut(row.key);
        const QByteArray command = row.command;
        // The window is looked up at each trigger, unlike the one CommandKeys stores.
        QObject::connect(action, &QAction::triggered, &bar, [&bar, command] { editCommand(bar.window(), command); });
    }

    QMenu *lookup = bar.addMenu(QStringLiteral("查词"));
    addItem(lookup, QStringLiteral("悬浮快查条"), QKeySequence(Qt::CTRL | Qt::Key_L), delegate,
            &AppDelegate::toggleQuickLookup);
    addItem(lookup, QStringLiteral("查词历史"), QKeySequence(Qt::CTRL | Qt::Key_Y), delegate, &AppDelegate::history);
    addItem(lookup, QStringLiteral("段落翻译"), QKeySequence(Qt::CTRL | Qt::Key_T), delegate, &AppDelegate::translate);
    addItem(lookup, QStringLiteral("查询剪贴板"), {}, delegate, &AppDelegate::clipboard);
    addItem(lookup, QStringLiteral("截图翻译"), {}, delegate, &AppDelegate::screenshot);
    lookup->addSeparator();
    addItem(lookup, QStringLiteral("后退"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), delegate, &AppDelegate::back);
    addItem(lookup, QStringLiteral("前进"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight), delegate,
            &AppDelegate::forward);
    QAction *primary = addItem(lookup, QStringLiteral("收藏单词 / 翻译"), QKeySequence(Qt::CTRL | Qt::Key_Return),
                               delegate, &AppDelegate::primaryAction);
    // Qt treats the main Return key and the keypad's Enter as different keys. setShortcuts
    // replaces the whole list, so Return is given again.
    primary->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});

    QList<QAction *> commands = application->actions() + lookup->actions();
    // Drops separators and items without a key: of 7 application and 9 lookup actions, 3 and 6
    // remain.
    commands.removeIf([](const QAction *action) { return action->shortcuts().isEmpty(); });
    // Being the bar's child, the filter is destroyed and thereby uninstalled with it.
    QCoreApplication::instance()->installEventFilter(new CommandKeys(bar.window(), commands, &bar));
}

std::unique_ptr<QMenu> trayMenu(AppDelegate &delegate)
{
    auto menu = std::make_unique<QMenu>();
    addItem(menu.get(), QStringLiteral("打开奎薇查词"), {}, delegate, &AppDelegate::showMain);
    addItem(menu.get(), QStringLiteral("悬浮快查条"), {}, delegate, &AppDelegate::toggleQuickLookup);
    addItem(menu.get(), QStringLiteral("查询剪贴板"), {}, delegate, &AppDelegate::clipboard);
    addItem(menu.get(), QStringLiteral("截图翻译"), {}, delegate, &AppDelegate::screenshot);
    addItem(menu.get(), QStringLiteral("设置…"), {}, delegate, &AppDelegate::settings);
    menu->addSeparator();
    addItem(menu.get(), QStringLiteral("退出"), {}, delegate, &AppDelegate::quit);
    return menu;
}

void editCommand(QWidget *window, const QByteArray &command)
{
    // The window's own focus widget is used because it stays known while a menu popup is open.
    QWidget *target = window ? window->focusWidget() : nullptr;
    if (!qobject_cast<QLineEdit *>(target) && !qobject_cast<QTextEdit *>(target) &&
        !qobject_cast<QPlainTextEdit *>(target))
        return;
    // Copying and selecting leave the text unchanged, so they still work in a read-only widget,
    // where "paste" stops here.
    if (readOnly(target) && command != "copy" && command != "selectAll")
        return;
    // The slot is found by name at run time, so a misspelt name would compile and then do nothing
    // but log a warning.
    QMetaObject::invokeMethod(target, command.constData());
}

} // namespace AppMenus
