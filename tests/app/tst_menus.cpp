// The menus and the tray item: the commands and their keys, edit commands
// that reach the focused text widget without taking its own keys, and the
// tray image with and without the logo.

#include "shelltestkit.h"

#include "app/appmenus.h"
#include "app/quiverawindow.h"
#include "app/trayicon.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finds an action by its exact title anywhere below the widget and returns the first match, or
// null if there is none. The actions stay owned by their menus.
QAction *findAction(QWidget *menuOwner, const QString &title)
{
    for (QAction *action : menuOwner->findChildren<QAction *>())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Turns a menu into a list of titles, with a dash for each separator, so that one comparison
// covers the wording, the order and the grouping.
QStringList titles(const QList<QAction *> &actions)
{
    QStringList result;
    for (const QAction *action : actions)
        result.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return result;
}

} // namespace

// Tests that need a focused field get their shell from launchWithField() and keep it in the
// members; the others make a local Shell. cleanup() takes the shared one down after each test, so
// no window or focus carries over.
class TestMenus : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Shell> m_shell;
    // Owned by the main window's central widget, so it is only valid while m_shell lives.
    QLineEdit *m_field = nullptr;

    // A launched shell with a text field in the main window that has the focus.
    QuiveraWindow *launchWithField()
    {
        m_shell = std::make_unique<Shell>();
        if (!m_shell->launch())
            return nullptr;
        QuiveraWindow *window = m_shell->delegate->window();
        m_field = new QLineEdit(window->centralWidget());
        m_field->show();
        window->activateWindow();
        // Key events and edit commands go by the focus, which a widget gets only in an active
        // window. If the window does not become active, the caller receives null and stops.
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        m_field->setFocus();
        return window;
    }

private slots:
    void cleanup()
    {
        // Forgotten first, since destroying the shell below deletes the field with its window.
        m_field = nullptr;
        m_shell.reset();
    }

    void menuBar()
    {
        Shell shell;
        QVERIFY(shell.launch());
        const QList<QAction *> menus = shell.delegate->window()->menuBar()->actions();
        QCOMPARE(titles(menus), (QStringList{"奎薇查词", "编辑", "查词"}));
        QCOMPARE(titles(menus[0]->menu()->actions()),
                 (QStringList{"关于奎薇查词", "—", "设置…", "—", "隐藏奎薇查词", "—", "退出奎薇查词"}));
        QCOMPARE(titles(menus[1]->menu()->actions()), (QStringList{"撤销", "重做", "剪切", "复制", "粘贴", "全选"}));
        QCOMPARE(titles(menus[2]->menu()->actions()),
                 (QStringList{"悬浮快查条", "查词历史", "段落翻译", "查询剪贴板", "截图翻译", "—", "后退", "前进",
                              "收藏单词 / 翻译"}));

        // Gathers title and key of every item that has a shortcut, in menu order. Items without
        // one, such as the clipboard lookup and the screenshot translation, must be missing from
        // the list, so a key added by accident fails the test too.
        QStringList keys;
        for (const QAction *menu : menus)
            for (const QAction *action : menu->menu()->actions())
                if (!action->shortcut().isEmpty())
                    keys.append(action->text() + QLatin1Char('=') + action->shortcut().toString());
        QCOMPARE(keys, (QStringList{"设置…=Ctrl+,", "隐藏奎薇查词=Ctrl+H", "退出奎薇查词=Ctrl+Q", "撤销=Ctrl+Z",
                                    "重做=Ctrl+Shift+Z", "剪切=Ctrl+X", "复制=Ctrl+C", "粘贴=Ctrl+V", "全选=Ctrl+A",
                                    "悬浮快查条=Ctrl+L", "查词历史=Ctrl+Y", "段落翻译=Ctrl+T", "后退=Ctrl+[",
                                    "前进=Ctrl+]", "收藏单词 / 翻译=Ctrl+Return"}));
    }

    void trayMenu()
    {
        Shell shell;
        QVERIFY(shell.launch());
        QSystemTrayIcon *item = shell.delegate->statusItem();
        QVERIFY(item);
        QVERIFY(item->contextMenu());
        QCOMPARE(titles(item->contextMenu()->actions()),
                 (QStringList{"打开奎薇查词", "悬浮快查条", "查询剪贴板", "截图翻译", "设置…", "—", "退出"}));

        // "设置…" with the main window hidden brings both forward.
        shell.delegate->hideMainWindow();
        QVERIFY(!shell.delegate->window()->isVisible());
        // Index 4 is "设置…" in the list checked above, counting from 0.
        item->contextMenu()->actions()[4]->trigger();
        QVERIFY(shell.delegate->window()->isVisible());
        QTRY_VERIFY(shell.delegate->settingsWindow());

        item->contextMenu()->actions().last()->trigger();
        QCOMPARE(shell.quits, 1);
    }

    // A focused line edit claims its standard editing keys before the menu's shortcuts are tried.
    // The keys must work in the field while the menu actions stay untriggered; if both acted, one
    // key press could undo twice.
    void textWidgetsKeepTheirKeys()
    {
        QuiveraWindow *window = launchWithField();
        QVERIFY(window);
        QAction *selectAll = findAction(window, QStringLiteral("全选"));
        QAction *undo = findAction(window, QStringLiteral("撤销"));
        QVERIFY(selectAll && undo);
        // The spies count how often the menu actions fire, which the field's text alone could not
        // show.
        QSignalSpy selectAllUsed(selectAll, &QAction::triggered);
        QSignalSpy undoUsed(undo, &QAction::triggered);

        QTest::keyClicks(m_field, QStringLiteral("hello"));
        QTest::keyClick(m_field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(m_field->selectedText(), QStringLiteral("hello"));
        QTest::keyClick(m_field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_field->text(), QString());
        QCOMPARE(selectAllUsed.size(), 0);
        QCOMPARE(undoUsed.size(), 0);
    }

    // Here the menu items are triggered directly, as by a mouse click. They have to find the
    // focused field by themselves and act on it.
    void editItemsActOnTheFocusedField()
    {
        QuiveraWindow *window = launchWithField();
        QVERIFY(window);
        m_field->setText(QStringLiteral("apple pie"));
        m_field->selectAll();
        findAction(window, QStringLiteral("复制"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("apple pie"));

        // Selects the first five characters, "apple", so cutting leaves " pie" with its leading
        // space. Undo then brings back the whole text.
        m_field->setSelection(0, 5);
        findAction(window, QStringLiteral("剪切"))->trigger();
        QCOMPARE(m_field->text(), QStringLiteral(" pie"));
        findAction(window, QStringLiteral("撤销"))->trigger();
        QCOMPARE(m_field->text(), QStringLiteral("apple pie"));

        // A read-only field only copies and selects.
        m_field->setReadOnly(true);
        m_field->setSelection(0, 5);
        findAction(window, QStringLiteral("剪切"))->trigger();
        findAction(window, QStringLiteral("粘贴"))->trigger();
        QCOMPARE(m_field->text(), QStringLiteral("apple pie"));
        findAction(window, QStringLiteral("全选"))->trigger();
        QCOMPARE(m_field->selectedText(), QStringLiteral("apple pie"));
    }

    // The other side of textWidgetsKeepTheirKeys: the application's own keys must work even while
    // the cursor is in a text field.
    void commandKeys()
    {
        QuiveraWindow *window = launchWithField();
        QVERIFY(window);
        AppModel &model = *m_shell->model;

        // Ctrl+Return reaches the command from inside a text field.
        model.setPage(ViewLocation::Page::word);
        // On the word page this is the command that needs an account, so its effect can be seen as
        // the settings sheet opening on the account page.
        QTest::keyClick(m_field, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::settings));
        QCOMPARE(model.settingsPage(), QStringLiteral("墨墨账号"));
        model.setSheet(std::nullopt);

        QTest::keyClick(m_field, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(model.page(), ViewLocation::Page::translation);
        // Ctrl+Y is a text field's redo on X11, but here it is the history.
        QTest::keyClicks(m_field, QStringLiteral("ab"));
        // Undo empties the field and leaves "ab" ready to be redone. If the field took Ctrl+Y for
        // itself, the text would return; instead it stays empty and the history opens.
        QTest::keyClick(m_field, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(m_field, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::history));
        QCOMPARE(m_field->text(), QString());
        model.setSheet(std::nullopt);
        // Redo keeps Ctrl+Shift+Z.
        QTest::keyClick(m_field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_field->text(), QStringLiteral("ab"));

        QTest::keyClick(m_field, Qt::Key_F11);
        // Window systems may switch to full screen with a delay, so both changes are waited for.
        // Sending the second F11 too early could find the first switch unfinished.
        QTRY_VERIFY(window->isFullScreen());
        QTest::keyClick(m_field, Qt::Key_F11);
        QTRY_VERIFY(!window->isFullScreen());

        QTest::keyClick(m_field, Qt::Key_H, Qt::ControlModifier);
        QVERIFY(!window->isVisible());
    }

    void trayImage()
    {
        QTemporaryDir resources;
        // An empty folder and an empty path both give no logo, which is what makes icon() fall
        // back to the drawn image.
        QVERIFY(!TrayIcon::logo(resources.path()));
        QVERIFY(!TrayIcon::logo(QString()));
        // Without the logo, the drawn "奎": opaque in the middle, clear in
        // the corner.
        const QImage fallback = TrayIcon::fallback(42).toImage();
        QCOMPARE(fallback.size(), QSize(42, 42));
        QCOMPARE(fallback.pixelColor(0, 0).alpha(), 0);
        // The sample point lies halfway across and close to the top edge, so the drawn background
        // has to reach nearly the full height there while the corner stays clear.
        QVERIFY(fallback.pixelColor(21, 4).alpha() > 200);
        QVERIFY(!TrayIcon::icon(resources.path()).isNull());

        // A logo that does not decode counts as missing.
        QFile broken(resources.filePath(QStringLiteral("owl-logo.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a png");
        broken.close();
        QVERIFY(!TrayIcon::logo(resources.path()));

        QImage owl(64, 64, QImage::Format_ARGB32);
        owl.fill(Qt::darkGreen);
        QVERIFY(owl.save(resources.filePath(QStringLiteral("owl-logo.png"))));
        const std::optional<QIcon> logo = TrayIcon::logo(resources.path());
        QVERIFY(logo);
        // The image is 64 × 64, but the icon offers the tray's own size first, so the logo is
        // scaled when it is loaded.
        QCOMPARE(logo->availableSizes().first(), QSize(TrayIcon::side, TrayIcon::side));
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
