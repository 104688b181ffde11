// The application delegate over the model harness: launch, the main window's
// placement and level, the settings window's life, the close question and
// hiding, the menu commands' routing, start at login and termination.

#include "shelltestkit.h"

#include "app/loginservice.h"
#include "app/quiverawindow.h"
#include "app/windowgeometry.h"
#include "base/preferences.h"
#include "engine/corebridge.h"
#include "settings/settingsview.h"
#include "shell/mainview.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The screen area the placement tests measure against. It leaves out space the desktop reserves,
// such as panels, so a window centred in it may not be centred on the whole screen.
QRect primaryArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

// Lets closeQuestion's data table carry the enum inside a QVariant, as addColumn and QFETCH do. It
// has to stand at global scope and ahead of the first use of the type.
Q_DECLARE_METATYPE(CloseChoice)

class TestAppDelegate : public QObject
{
    Q_OBJECT

private slots:
    // Checks what one launch leaves behind: a visible window with its title and central view, a
    // tray item, a ready model, no open sheet and no notice.
    void launchBuildsTheShell()
    {
        Shell shell;
        QVERIFY(shell.launch());
        QuiveraWindow *window = shell.delegate->window();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("奎薇查词"));
        QVERIFY(qobject_cast<MainView *>(window->centralWidget()));
        QVERIFY(window->isVisible());
        QVERIFY(shell.delegate->statusItem());
        QVERIFY(shell.model->ready());
        // Each of these is a callable the model calls out through. The conversion to bool is false
        // for an empty one, so the loop fails if launch() left a single hook unset.
        for (bool installed : {bool(shell.model->showWindow), bool(shell.model->showQuickLookup),
                               bool(shell.model->applySystemPreferences), bool(shell.model->captureScreen),
                               bool(shell.model->openHaici), bool(shell.model->presentNotice),
                               bool(shell.model->updates().onAvailable)})
            QVERIFY(installed);
        // The titlebar band learns where it may draw once the window is up.
        QTRY_COMPARE(shell.model->titlebar(), (TitlebarMetrics{14, 20, false}));
        QCOMPARE(shell.model->sheet(), std::nullopt);
        QCOMPARE(shell.presenter->notices.size(), 0);
    }

    // With no saved frame the window is centred and takes its first size from the screen, but
    // never less than the main view's minimum. Shrinking the window to its own minimum must then
    // leave the central widget at exactly the view's minimum, which shows that the menu bar's
    // height was added to the window and not taken from the view.
    void firstPlacement()
    {
        Shell shell;
        QVERIFY(shell.launch());
        QuiveraWindow *window = shell.delegate->window();
        QCOMPARE(window->geometry().center(), primaryArea().center());
        // The sizes are the main view's; the menu bar comes on top.
        const QSize first = WindowGeometry::firstMainSize(primaryArea()).expandedTo(MainView::minimumSize);
        // The layout gives the central widget its size only when events run, so the comparison is
        // retried and not made once.
        QTRY_COMPARE(window->centralWidget()->size(), first);
        window->resize(window->minimumSize());
        QTRY_COMPARE(window->centralWidget()->size(), MainView::minimumSize);
    }

    // The stored form is four numbers parted by spaces: left, top, width, height. The last row is
    // well-meant text in another form, and it must be treated like no saved frame at all.
    void savedFrame_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("restored");
        QTest::newRow("on screen, below the minimum") << "30 40 700 500" << true;
        QTest::newRow("off every screen") << "5000 4000 900 640" << false;
        QTest::newRow("undecodable") << "{{30, 40}, {700, 500}}" << false;
    }

    void savedFrame()
    {
        QFETCH(QString, saved);
        QFETCH(bool, restored);
        Shell shell;
        // Stored before launch(), because the frame is read while the window is being set up.
        shell.harness.settings.set(QStringLiteral("Quivera.Main"), saved);
        QVERIFY(shell.launch());
        QuiveraWindow *window = shell.delegate->window();
        if (restored) {
            // Grown to the minimum, the top-left corner where it was.
            QCOMPARE(window->geometry().topLeft(), QPoint(30, 40));
            // Each dimension is raised on its own: a saved 700 × 500 keeps whichever of its sides
            // already reaches the window's minimum, and the other side grows to it.
            QCOMPARE(window->size(), window->minimumSize().expandedTo(QSize(700, 500)));
        } else {
            // A frame that cannot be used falls back to the placement of a first launch, centred
            // on the primary screen.
            QCOMPARE(window->geometry().center(), primaryArea().center());
        }
    }

    // Covers both ways a frame reaches the settings: a delayed save after the last move or resize,
    // and a forced one in terminate(). The second frame differs from the first in all four
    // numbers, so a value left over from the delayed save cannot pass for it.
    void frameIsSaved()
    {
        Shell shell;
        QVERIFY(shell.launch());
        QuiveraWindow *window = shell.delegate->window();
        window->setGeometry(QRect(20, 30, 780, 600));
        // Saved once it settles…
        QTRY_COMPARE(shell.harness.settings.stringValue(QStringLiteral("Quivera.Main")),
                     std::optional<QString>(QStringLiteral("20 30 780 600")));
        // …and at the latest when the application ends.
        window->setGeometry(QRect(25, 35, 790, 610));
        // No event loop runs between the move and this call, so the delayed save has had no chance
        // to fire. The value checked next can only come from terminate() or from work done
        // directly by the move.
        shell.delegate->terminate();
        QCOMPARE(shell.harness.settings.stringValue(QStringLiteral("Quivera.Main")),
                 std::optional<QString>(QStringLiteral("25 35 790 610")));
    }

    // The update service's first check loads the network stack: it starts
    // once the window has painted and the engine's start-up has been
    // answered, whether the dictionary became ready or failed.
    void updatesStartAfterTheDictionary_data()
    {
        QTest::addColumn<bool>("engineFails");
        QTest::newRow("ready") << false;
        QTest::newRow("engine failed") << true;
    }

    void updatesStartAfterTheDictionary()
    {
        QFETCH(bool, engineFails);
        Shell shell;
        // The scripted answer to "initialize": an error object in one row, a result with a word
        // count and a provider in the other. Both get the "until" key below, so success and
        // failure are held back in the same way.
        J::Object behaviour =
            engineFails ? ModelHarness::errorBehaviour(QStringLiteral("core_unavailable"), QStringLiteral("词典引擎未能启动。"))
                              .objectValue()
                        : J::Object{{"result", J::Object{{"wordCount", 3}, {"translationProvider", "测试词典"}}}};
        // The engine keeps its answer until the test releases this name. That opens a window of
        // time in which the shell is up but the dictionary's state is still unknown.
        behaviour.insert(QStringLiteral("until"), QStringLiteral("test.release"));
        shell.harness.script(QStringLiteral("initialize"), behaviour);
        shell.delegate->launch();
        // Painted and integrated, the engine asked but not answered yet.
        QTRY_VERIFY(shell.delegate->statusItem());
        QVERIFY(shell.harness.waitForRequests(QStringLiteral("initialize")));
        // A long pause on purpose: a check started by a timer after painting, and not by the
        // engine's answer, would show up as a start within it.
        QTest::qWait(1500);
        QCOMPARE(shell.updates->starts, 0);
        QCOMPARE(shell.harness.received(QStringLiteral("initialize")).size(), 1);

        QVERIFY(shell.harness.release(QStringLiteral("test.release")));
        // The model is ready only in the row where the engine succeeded, yet the update service
        // starts in both rows.
        QCOMPARE(shell.model->ready(), !engineFails);
        QTRY_COMPARE(shell.updates->starts, 1);
        // Once only, however the start was reached.
        QTest::qWait(200);
        QCOMPARE(shell.updates->starts, 1);
    }

    // The engine never answers here, so the start of the updates is still pending when the
    // application ends. terminate() has to cancel it: after 1200 ms the count of starts must still
    // be 0.
    void noUpdatesAfterTermination()
    {
        Shell shell;
        shell.harness.script(QStringLiteral("initialize"), J::Object{{"silent", true}});
        shell.delegate->launch();
        QTRY_VERIFY(shell.delegate->statusItem());
        shell.delegate->terminate();
        QTest::qWait(1200);
        QCOMPARE(shell.updates->starts, 0);
    }

    // A failed installation leaves its message in a file in the profile's updates folder. The next
    // launch must take it over as the update status, show it in one notice and delete the file, so
    // that the launch after that does not repeat it.
    void previousInstallFailure()
    {
        Shell shell;
        // The folder belongs to this shell's own profile and may not exist yet, so it is made
        // before the file is written. All of this comes before launch(), which is when the file is
        // looked for.
        const QString folder = shell.model->profileFolder() + QStringLiteral("/updates");
        QVERIFY(QDir().mkpath(folder));
        QFile failure(folder + QStringLiteral("/install-error.txt"));
        QVERIFY(failure.open(QIODevice::WriteOnly));
        failure.write("新版无法启动，已恢复原来的版本。");
        failure.close();

        QVERIFY(shell.launch());
        QCOMPARE(shell.updates->status(), QStringLiteral("新版无法启动，已恢复原来的版本。"));
        QTRY_COMPARE(shell.presenter->notices.size(), 1);
        QCOMPARE(shell.presenter->notices[0].alert,
                 (Alert{"软件更新未完成", "新版无法启动，已恢复原来的版本。", {"知道了"}, false}));
        QVERIFY(!failure.exists());
    }

    // Both answers are tried with and without remembering, since the choice decides what happens
    // now and the check box decides whether the question returns.
    void closeQuestion_data()
    {
        QTest::addColumn<CloseChoice>("choice");
        QTest::addColumn<bool>("remember");
        QTest::newRow("hide, remembered") << CloseChoice::hide << true;
        QTest::newRow("hide") << CloseChoice::hide << false;
        QTest::newRow("quit, remembered") << CloseChoice::quit << true;
        QTest::newRow("quit") << CloseChoice::quit << false;
    }

    void closeQuestion()
    {
        QFETCH(CloseChoice, choice);
        QFETCH(bool, remember);
        Shell shell;
        QVERIFY(shell.launch());
        QuiveraWindow *window = shell.delegate->window();
        // The presenter stands in for the dialog and hands back this answer at once, counting each
        // time it was asked.
        shell.presenter->closeAnswer = {choice, remember};

        // close() reports false in every row, even for quit: the window refuses this close event,
        // and quitting goes through the application's own route, which the shell counts in quits.
        QVERIFY(!window->close());
        QCOMPARE(shell.presenter->closeQuestions, 1);
        const bool hide = choice == CloseChoice::hide;
        QCOMPARE(window->isVisible(), !hide);
        QCOMPARE(shell.quits, hide ? 0 : 1);
        // Saved at once, not after the usual pause.
        QCOMPARE(shell.harness.settings.value(QStringLiteral("closeToTray")), std::optional<SettingValue>(hide));
        QCOMPARE(shell.harness.settings.value(QStringLiteral("rememberClose")), std::optional<SettingValue>(remember));

        QCOMPARE(shell.model->preferences().rememberClose(), remember);
        if (!hide) {
            // Quitting: a close request while the application ends is not
            // questioned.
            QVERIFY(window->close());
            QCOMPARE(shell.presenter->closeQuestions, 1);
            return;
        }
        // The next close asks again unless the answer was remembered.
        shell.delegate->show();
        QVERIFY(!window->close());
        // The count runs over both closes: with the answer remembered it stays at 1, otherwise the
        // second question makes it 2. The window ends up hidden either way.
        QCOMPARE(shell.presenter->closeQuestions, remember ? 1 : 2);
        QVERIFY(!window->isVisible());
    }

    // The real close question: its check box sits under the message, lined
    // up with the text, and cancelling remembers nothing.
    void closeQuestionDialog()
    {
        // A plain visible widget serves as the dialog's parent, as the dialog needs no shell
        // behind it.
        QWidget host;
        host.show();
        QRect message, remember;
        // askClose() blocks until the dialog is answered, so the checks must already be queued.
        // The zero timer fires inside the dialog's own event loop, when the dialog is the active
        // modal widget and has been laid out.
        QTimer::singleShot(0, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            for (QLabel *label : dialog->findChildren<QLabel *>()) {
                // The label is found by its text, and its position is mapped to the dialog's
                // coordinates. The check box is mapped the same way below, because widgets with
                // different parents cannot be compared by their own positions.
                if (label->text() == Prompts::closeQuestion().message)
                    message = QRect(label->mapTo(dialog, QPoint(0, 0)), label->size());
            }
            auto *box = dialog->findChild<QCheckBox *>();
            QVERIFY(box);
            QCOMPARE(box->text(), Prompts::rememberCloseLabel());
            // Ticked before cancelling, so the test proves that a cancelled question drops the
            // tick and does not merely find it unset.
            box->setChecked(true);
            remember = QRect(box->mapTo(dialog, QPoint(0, 0)), box->size());
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("取消"))
                    button->click();
            }
        });
        DialogPresenter presenter;
        const CloseAnswer answer = presenter.askClose(&host);
        QCOMPARE(answer.choice, CloseChoice::cancel);
        QVERIFY(!answer.remember);
        // A default QRect is not valid, so this fails if the message label was never found, before
        // the two positions are compared.
        QVERIFY(message.isValid() && remember.isValid());
        QCOMPARE(remember.left(), message.left());
        QVERIFY(remember.top() >= message.bottom());
    }

    // With the answer remembered and closeToTray left at its default, closing quits straight away.
    // The close event itself is still refused, as it is when the question is asked.
    void rememberedQuit()
    {
        Shell shell;
        shell.model->preferences().setRememberClose(true);
        QVERIFY(shell.launch());
        QVERIFY(!shell.delegate->window()->close());
        QCOMPARE(shell.presenter->closeQuestions, 0);
        QCOMPARE(shell.quits, 1);
    }

    void cancelChangesNothing()
    {
        Shell shell;
        QVERIFY(shell.launch());
        // Launching may write settings of its own. Clearing the record here means the empty list
        // at the end speaks only for the cancelled close.
        shell.harness.settings.clearWrites();
        // Cancel together with a ticked box is the telling case: the tick must be ignored, with
        // neither the preference nor the stored settings touched.
        shell.presenter->closeAnswer = {CloseChoice::cancel, true};
        QVERIFY(!shell.delegate->window()->close());
        QCOMPARE(shell.presenter->closeQuestions, 1);
        QVERIFY(shell.delegate->window()->isVisible());
        QCOMPARE(shell.quits, 0);
        QVERIFY(!shell.model->preferences().rememberClose());
        QCOMPARE(shell.harness.settings.writes(), QStringList());
    }

    // quit() first puts away the settings sheet and its window, then asks the application to end.
    // From then on the main window accepts a close event, so the question cannot hold up the
    // shutdown.
    void quittingClosesWithoutAsking()
    {
        Shell shell;
        QVERIFY(shell.launch());
        shell.delegate->settings();
        QTRY_VERIFY(shell.delegate->settingsWindow());
        shell.delegate->quit();
        QCOMPARE(shell.quits, 1);
        QCOMPARE(shell.model->sheet(), std::nullopt);
        QVERIFY(!shell.delegate->settingsWindow());
        QVERIFY(shell.delegate->window()->close());
        QCOMPARE(shell.presenter->closeQuestions, 0);
    }

    void hidingClosesOnlyTheSettingsWindow()
    {
        Shell shell;
        QVERIFY(shell.launch());
        // Remembering and hiding together make close() hide the window without a question, which
        // is why the presenter's count is still 0 at the end.
        shell.model->preferences().setRememberClose(true);
        shell.model->preferences().setCloseToTray(true);

        shell.delegate->settings();
        QTRY_VERIFY(shell.delegate->settingsWindow());
        QVERIFY(!shell.delegate->window()->close());
        QVERIFY(!shell.delegate->window()->isVisible());
        // The settings window must not be left alone on the desktop once its main window is
        // hidden, so it goes too, and the model's sheet is cleared with it.
        QVERIFY(!shell.delegate->settingsWindow());
        QCOMPARE(shell.model->sheet(), std::nullopt);

        // Another sheet stays for when the window comes back.
        shell.delegate->history();
        // history() shows the hidden window as well as setting the sheet, so no separate show() is
        // needed before the next hide.
        QVERIFY(shell.delegate->window()->isVisible());
        shell.delegate->hideMainWindow();
        QVERIFY(!shell.delegate->window()->isVisible());
        QCOMPARE(shell.model->sheet(), std::optional<AppSheet>(AppSheet::history));

        // A later launch brings it back.
        shell.delegate->reopen();
        QVERIFY(shell.delegate->window()->isVisible());
        QCOMPARE(shell.presenter->closeQuestions, 0);
    }

    // With no tray item there would be nothing to click to get a hidden window back, so hiding
    // minimises it. Qt still counts a minimised window as visible, hence both checks.
    void withoutATrayTheWindowMinimises()
    {
        Shell shell(false);
        QVERIFY(shell.launch());
        QVERIFY(!shell.delegate->statusItem());
        shell.delegate->hideMainWindow();
        QuiveraWindow *window = shell.delegate->window();
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
        shell.delegate->show();
        QVERIFY(!window->isMinimized());
    }

    void settingsWindowLife()
    {
        Shell shell;
        QVERIFY(shell.launch());
        shell.delegate->settings();
        QTRY_VERIFY(shell.delegate->settingsWindow());
        // A QPointer turns null when its widget is deleted. It lets the test tell a window that
        // was destroyed from one that the delegate has merely let go of.
        QPointer<QWidget> first = shell.delegate->settingsWindow();
        QCOMPARE(first->windowTitle(), QStringLiteral("设置"));
        // Screen readers meet a dialog named with the title.
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(first);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::Dialog);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("设置"));
        // Fixed in size: as large as the screen allows, at most 900 × 650.
        QCOMPARE(first->size(), WindowGeometry::settingsSize(primaryArea()));
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(first->minimumSize(), first->maximumSize());
        QVERIFY(first->isVisible());
        QVERIFY(first->findChild<SettingsView *>());

        // Asked again: the same window.
        shell.delegate->settings();
        // Runs the pending events, so that a second window opened with a delay would have appeared
        // before the comparison.
        QTest::qWait(0);
        QCOMPARE(shell.delegate->settingsWindow(), first.data());

        // Closed by the user: the sheet and the login flag are cleared.
        shell.model->setShowLogin(true);
        QVERIFY(first->close());
        QCOMPARE(shell.model->sheet(), std::nullopt);
        QVERIFY(!shell.model->showLogin());
        // The delegate forgets the window as soon as it closes, while the widget itself is deleted
        // a little later from the event loop. That is why only the next line retries.
        QVERIFY(!shell.delegate->settingsWindow());
        QTRY_VERIFY(!first);

        // Opened again: a new window.
        shell.delegate->about();
        QCOMPARE(shell.model->settingsPage(), QStringLiteral("关于与赞助"));
        QTRY_VERIFY(shell.delegate->settingsWindow());
        QPointer<QWidget> second = shell.delegate->settingsWindow();

        // Another sheet closes it, and only the new sheet stays.
        shell.model->setShowLogin(true);
        // Setting the sheet directly in the model, with no command of the delegate, must be enough
        // to close the window. Clearing the login flag on the way must not wipe out the history
        // sheet that has just been set.
        shell.model->setSheet(AppSheet::history);
        QTRY_VERIFY(!second);
        QVERIFY(!shell.delegate->settingsWindow());
        QVERIFY(!shell.model->showLogin());
        QCOMPARE(shell.model->sheet(), std::optional<AppSheet>(AppSheet::history));
    }

    // Follows the stay-on-top hint through a change of preference, full screen and back. The
    // settings window has to match the main window at each step, or it could end up behind it.
    void windowLevel()
    {
        Shell shell;
        QVERIFY(shell.launch());
        QuiveraWindow *window = shell.delegate->window();
        const auto onTop = [](QWidget *widget) { return widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
        QVERIFY(!onTop(window));

        shell.model->preferences().setAlwaysOnTop(true);
        shell.delegate->applyPreferences();
        QVERIFY(onTop(window));
        // Qt hides a window when its flags change, so the delegate has to show it again. The same
        // check comes after leaving full screen.
        QVERIFY(window->isVisible());

        shell.delegate->settings();
        QTRY_VERIFY(shell.delegate->settingsWindow());
        QVERIFY(onTop(shell.delegate->settingsWindow()));

        // Full screen is an ordinary window, and the titlebar knows it.
        window->toggleFullScreen();
        QTRY_VERIFY(window->isFullScreen());
        QVERIFY(!onTop(window));
        QVERIFY(!onTop(shell.delegate->settingsWindow()));
        QTRY_COMPARE(shell.model->titlebar(), (TitlebarMetrics{14, 20, true}));

        window->toggleFullScreen();
        QTRY_VERIFY(!window->isFullScreen());
        QVERIFY(onTop(window));
        QVERIFY(onTop(shell.delegate->settingsWindow()));
        QVERIFY(window->isVisible());
        QTRY_COMPARE(shell.model->titlebar(), (TitlebarMetrics{14, 20, false}));

        shell.model->preferences().setAlwaysOnTop(false);
        shell.delegate->applyPreferences();
        QVERIFY(!onTop(window));
        QVERIFY(!onTop(shell.delegate->settingsWindow()));
    }

    // The command depends on the page, but an open sheet or a running tour blocks it. Each blocked
    // case is set up so that the command would have something to do if the block were missing.
    void primaryAction()
    {
        Shell shell;
        QVERIFY(shell.launch());
        AppModel &model = *shell.model;

        // Any sheet, or a tour step: nothing.
        model.setSheet(AppSheet::history);
        model.setPage(ViewLocation::Page::translation);
        // Text is waiting on the translation page, so an unblocked command would send a
        // "translate" request and be caught by the count below.
        model.setTranslationInput(QStringLiteral("Hello world"));
        shell.delegate->primaryAction();
        model.setSheet(std::nullopt);
        model.setTourIndex(0);
        shell.delegate->primaryAction();
        model.setTourIndex(std::nullopt);
        model.setPage(ViewLocation::Page::word);
        model.setSheet(AppSheet::settings);
        shell.delegate->primaryAction();
        model.setSheet(std::nullopt);
        // Waits until the engine has gone quiet before counting, since a request still on its way
        // would otherwise be missed.
        QVERIFY(shell.harness.settle());
        QCOMPARE(shell.harness.received(QStringLiteral("translate")).size(), 0);
        // The word page's action switches the settings to the account page. Finding the general
        // page still selected shows that the third blocked call did nothing either.
        QCOMPARE(model.settingsPage(), QStringLiteral("常规"));

        // The word page: the cloud word book (which first needs an account).
        shell.delegate->primaryAction();
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::settings));
        QCOMPARE(model.settingsPage(), QStringLiteral("墨墨账号"));
        model.setSheet(std::nullopt);

        // The translation page: translates.
        model.setPage(ViewLocation::Page::translation);
        shell.delegate->primaryAction();
        QVERIFY(shell.harness.waitForRequests(QStringLiteral("translate")));
        QCOMPARE(shell.harness.received(QStringLiteral("translate"))[0]["params"]["text"].text(),
                 QStringLiteral("Hello world"));
    }

    // Commands can come from the tray while the window is hidden, so settings() and translate()
    // have to bring it back first. The window is hidden before each of them to prove it.
    void commandsThatShowTheWindow()
    {
        Shell shell;
        QVERIFY(shell.launch());
        QuiveraWindow *window = shell.delegate->window();

        window->hide();
        shell.delegate->settings();
        QVERIFY(window->isVisible());
        QTRY_VERIFY(shell.delegate->settingsWindow());
        shell.model->setSheet(std::nullopt);

        window->hide();
        shell.delegate->translate();
        QVERIFY(window->isVisible());
        QCOMPARE(shell.model->page(), ViewLocation::Page::translation);

        // Screenshot translation begins: the window steps aside for the
        // selection, or a desktop that cannot capture says so.
        shell.delegate->screenshot();
        // The outcome depends on the desktop the test runs on, so either one is accepted: the
        // window hidden for the selection, or a notice in the model.
        QVERIFY(!window->isVisible() || shell.model->notice());
    }

    void startAtLoginRegisteredOncePerChange()
    {
        Shell shell;
        QTemporaryDir config;
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // Points the autostart folder at a temporary one, so the test neither reads nor changes
        // the entry of the user who runs it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // Uses the real service with a fixed program path in place of the test's own executable,
        // so the entry file can be checked as well as the calls.
        shell.registerLogin = [](bool enabled) {
            return LoginService::apply(enabled, QStringLiteral("/opt/quivera/bin/quivera"));
        };
        const QString entry = config.filePath(QStringLiteral("autostart/quivera.desktop"));

        shell.model->preferences().setStartAtLogin(true);
        QVERIFY(shell.launch());
        // The preference was on before launch, so launching registers once. The result may come
        // later, hence the retry for both the call and the file.
        QTRY_COMPARE(shell.registered(), QList<bool>{true});
        QTRY_VERIFY(QFile::exists(entry));

        // Saving other settings does not register again.
        shell.delegate->applyPreferences();
        shell.model->preferences().setAlwaysOnTop(true);
        shell.delegate->applyPreferences();
        QTest::qWait(50);
        QCOMPARE(shell.registered(), QList<bool>{true});

        shell.model->preferences().setStartAtLogin(false);
        shell.delegate->applyPreferences();
        // The second call finds the preference already applied. The list must therefore read true,
        // false and not true, false, false.
        shell.delegate->applyPreferences();
        QTRY_COMPARE(shell.registered(), (QList<bool>{true, false}));
        QTRY_VERIFY(!QFile::exists(entry));
        shell.delegate->terminate();
        qputenv("XDG_CONFIG_HOME", saved);
    }

    void startAtLoginFailure()
    {
        Shell shell;
        // Each registration waits for the test's go, then fails.
        QSemaphore go;
        shell.registerLogin = [&go](bool) {
            // Blocks until the test releases it. launch() below returns before the first release,
            // so registering has to happen off the main thread; on it, the two would wait for each
            // other for ever.
            go.acquire();
            return std::optional<QString>(QStringLiteral("read-only"));
        };
        QVERIFY(shell.launch());
        go.release();
        // The preference is off by default, and launching registers that state too, so the first
        // recorded call is false.
        QTRY_COMPARE(shell.registered(), QList<bool>{false});
        QTRY_COMPARE(shell.model->status(),
                     QStringLiteral("开机启动设置未完成，请检查自动启动文件 ~/.config/autostart/quivera.desktop。"));

        // Not retried until the preference changes.
        shell.model->setStatus(QString());
        shell.delegate->applyPreferences();
        QTest::qWait(50);
        QCOMPARE(shell.registered(), QList<bool>{false});

        // A failure known only after the preference moved on says nothing.
        shell.model->preferences().setStartAtLogin(true);
        shell.delegate->applyPreferences();
        // Changed while the registration of true is still blocked, and without applying it. When
        // the failure arrives, its value no longer matches the preference, so the status stays
        // empty and the list ends at false, true.
        shell.model->preferences().setStartAtLogin(false);
        go.release();
        QTRY_COMPARE(shell.registered(), (QList<bool>{false, true}));
        QTest::qWait(50);
        QCOMPARE(shell.model->status(), QString());
    }

    // Ending during an uninstall must not write the settings back, while the rest of the shutdown
    // is the same in both rows.
    void termination_data()
    {
        QTest::addColumn<bool>("removing");
        QTest::newRow("ordinary") << false;
        QTest::newRow("during an uninstall") << true;
    }

    void termination()
    {
        QFETCH(bool, removing);
        Shell shell;
        QVERIFY(shell.launch());
        shell.model->clearHistory();
        // A change still waiting for its delayed save. terminate() writes it at once in the
        // ordinary row; when the application is being removed, the key must never reach the
        // settings.
        shell.model->preferences().setHoverDelay(1200);
        shell.model->setRemovingApplication(removing);

        shell.delegate->terminate();
        QCOMPARE(shell.harness.settings.contains(QStringLiteral("hoverDelay")), !removing);
        QCOMPARE(shell.updates->stops, 1);
        // The history is on disk, and the engine is told to end.
        QVERIFY(QFile::exists(shell.model->profileFolder() + QStringLiteral("/history.json")));
        // The engine notes the end of its input, which is how it learns that it should finish.
        // This happens in another process or later in time, so it is waited for.
        QTRY_VERIFY(shell.harness.engine.hasEvent(QStringLiteral("eof")));
    }
};

// Runs with a full QApplication, which the windows, dialogs and tray item need.
QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
