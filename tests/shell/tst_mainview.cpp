// The main view over a model on the fake engine: size classes, the
// app-scheme link handler, the status bar, page switching, sheet routing,
// the search focus callback, the tour's hiding of the content and the word
// page's waiting for a lookup's reply.

#include "modelharness.h"

#include "settings/touroverlay.h"
#include "study/morphemes/morphemegrouppracticeview.h"
#include "ui/kit/dialogheader.h"
#include "ui/kit/palette.h"
#include "shell/historyview.h"
#include "shell/maintitlebar.h"
#include "shell/mainview.h"
#include "shell/placeholdersheet.h"
#include "shell/sheethost.h"
#include "shell/sidebar.h"
#include "ui/pages/chinesepage.h"
#include "ui/pages/chineseresultlist.h"
#include "ui/pages/definitionblock.h"
#include "ui/pages/linkhandler.h"
#include "ui/pages/translationpage.h"
#include "ui/pages/wordpage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>

// Stands in for the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // What reached the desktop since init() last emptied the list.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name, so it must stay a slot that takes a QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

// Notes what a widget showed each time it was painted.
class PaintLog : public QObject
{
public:
    // The function is called at paint time, so the log records what the widget held when it was
    // drawn. Texts set and replaced between two paints do not appear.
    PaintLog(QWidget *widget, std::function<QString()> shown) : m_shown(std::move(shown))
    {
        // Qt drops an event filter when the filter object is destroyed, so a log that is a local
        // variable may go before its widget.
        widget->installEventFilter(this);
    }
    QStringList painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A filter sees the event before the widget does, so this notes the text about to be
        // drawn. Returning false then lets the painting go ahead.
        if (event->type() == QEvent::Paint)
            painted.append(m_shown());
        return false;
    }

private:
    std::function<QString()> m_shown;
};

// Tests get their harness and view from start(), or build them by hand when they need to see the
// view before it is shown. cleanup() takes both down after each test and each table row. The link
// handlers and palette overrides apply to the whole process and are set once for the run.
class TestMainView : public QObject
{
    Q_OBJECT

private:
    UrlCatcher catcher;
    // Declared before view, which refers to its model, so that the view is destroyed first here as
    // it is in cleanup().
    std::unique_ptr<ModelHarness> h;
    std::unique_ptr<MainView> view;

    // Assigning h destroys any earlier harness, so no view may be alive on it when this is called.
    // cleanup() sees to that between tests, and a test should call this once.
    MainView &start(bool initialize = true, QSize size = {1160, 800}, int lookupDelayMs = 0)
    {
        h = std::make_unique<ModelHarness>();
        // The fake engine gives the same translation whichever word is asked for, so tests tell
        // one lookup from another by the word and not by the definition. The delay lets a test
        // hold the reply back.
        h->script("dictionary.lookup",
                  J::Object{{"result", J::Object{{"word", "$params.word"},
                                                 {"entry", J::Object{{"translation", "n. 释义"}}}}},
                            {"delayMs", lookupDelayMs}});
        // Without this the model exists but its dictionary is not ready, the state statusBar()
        // starts from before it calls initialize() itself.
        if (initialize)
            h->ready();
        else
            h->create();
        view = std::make_unique<MainView>(h->model());
        view->resize(size);
        view->show();
        // QVERIFY expands to a plain return, which a function returning a reference cannot use.
        // Going on without a visible window would make the later checks meaningless, so the run
        // stops.
        if (!QTest::qWaitForWindowExposed(view.get()))
            qFatal("the main view did not show");
        return *view;
    }

    // findChild() gives the first match, so this relies on the content being the view's first
    // direct child. The tour's overlay comes last, as the accessibility test confirms.
    static QWidget *contentOf(MainView &view)
    {
        return view.findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    }

private slots:
    void initTestCase()
    {
        Palette::setAppearanceOverride(Appearance::Light);
        Palette::setReduceMotionOverride(true);
        // Schemes the view is expected to drop are caught too. A link let through by mistake then
        // shows up in the catcher instead of starting a program on the machine.
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "quivera"})
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }

    void cleanupTestCase()
    {
        // The registrations last for the whole process and point at catcher, so they have to go
        // before it is destroyed.
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "quivera"})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void init() { catcher.opened.clear(); }

    void cleanup()
    {
        // The view goes first because it was built on the harness's model.
        view.reset();
        h.reset();
        // pageSwitchingReplacesThePage() turns motion on. Restoring it here works even when that
        // test stops early, as Qt Test runs cleanup() after a failure too.
        Palette::setReduceMotionOverride(true);
    }

    // Each limit is tested from both sides: a width below 920 is compact and a height below 620 is
    // short. The two flags are independent, so the last row sets both.
    void sizeClasses_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("isShort");
        QTest::newRow("920 wide is regular") << QSize(920, 700) << false << false;
        QTest::newRow("919 wide is compact") << QSize(919, 700) << true << false;
        QTest::newRow("620 high is not short") << QSize(1000, 620) << false << false;
        QTest::newRow("619 high is short") << QSize(1000, 619) << false << true;
        QTest::newRow("both") << QSize(860, 600) << true << true;
    }

    void sizeClasses()
    {
        QFETCH(QSize, size);
        QFETCH(bool, compact);
        QFETCH(bool, isShort);
        QCOMPARE(MainView::compactFor(size.width()), compact);
        QCOMPARE(MainView::shortFor(size.height()), isShort);

        // From the other class, so the change has to be handed down.
        MainView &v = start(true, compact ? QSize(1160, 800) : QSize(860, 600));
        v.resize(size);
        // The window system may apply a resize late, so the test waits for the size before it
        // reads the flags that depend on it.
        QTRY_COMPARE(v.size(), size);
        QCOMPARE(v.isCompact(), compact);
        QCOMPARE(v.isShort(), isShort);
        QCOMPARE(v.sidebar()->width(), compact ? 220 : 264);
        QCOMPARE(v.sidebar()->isCompact(), compact);
        QCOMPARE(v.sidebar()->isShort(), isShort);
        QCOMPARE(v.titlebar()->isCompact(), compact);
        auto *wordPage = qobject_cast<WordPage *>(v.page());
        QVERIFY(wordPage);
        QCOMPARE(wordPage->isCompact(), compact);
        const int inset = compact ? 12 : 16;
        // The page's margin is 12 or 16 by size class. It is waited for, because the layout may
        // move the page after the flags have changed.
        QTRY_COMPARE(wordPage->pos(), QPoint(inset, inset));

        // A new word page starts with the view's flag.
        h->model().setPage(ViewLocation::Page::translation);
        // Going through another page is what makes a new widget; writing the same page again would
        // keep the old one, whose flag was already checked above.
        h->model().setPage(ViewLocation::Page::word);
        QCOMPARE(qobject_cast<WordPage *>(v.page())->isCompact(), compact);
    }

    // Links end in one of three ways: a lookup, a hand-over to the desktop, or nothing. Rows with
    // an empty word and false expect nothing, whether the view handled the link itself or handed
    // it back and it was then dropped.
    void appLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("lookedUp"); // empty: no lookup
        QTest::addColumn<bool>("openedOutside");
        // The word is the decoded path, so %20 becomes a space before the lookup.
        QTest::newRow("encoded space") << "quivera://word/take%20off" << "take off" << false;
        QTest::newRow("host ignored") << "quivera://anything/apple" << "apple" << false;
        // The scheme is matched with regard to case on the link's text as written.
        QTest::newRow("capital Q handed back, dropped") << "Quivera://word/apple" << "" << false;
        QTest::newRow("empty word handled, no lookup") << "quivera://word/" << "" << false;
        // The path is decoded twice. The first pass turns %25FF into %FF, and the second finds a
        // lone FF byte, which is not valid UTF-8, so there is no word to look up.
        QTest::newRow("bad second decoding handed back") << "quivera://word/%25FF" << "" << false;
        QTest::newRow("web link opens outside") << "https://example.org/x" << "" << true;
        QTest::newRow("mail link opens outside") << "mailto:a@example.org" << "" << true;
        QTest::newRow("javascript dropped") << "javascript:alert(1)" << "" << false;
        QTest::newRow("file dropped") << "file:///etc/passwd" << "" << false;
    }

    void appLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, lookedUp);
        QFETCH(bool, openedOutside);
        MainView &v = start();
        const qsizetype stack = h->model().navigation().size();

        // Clicked in a page, as every link of the content is.
        auto *label = new QLabel(v.page());
        // Routes the label through the handler the pages use. Emitting linkActivated then stands
        // in for a click, so the label needs neither text nor a visible place.
        LinkHandler::route(label);
        emit label->linkActivated(link);
        // Lets outstanding requests finish first. Without it, a row that expects no lookup could
        // pass because the request had not gone out yet.
        QVERIFY(h->settle());

        const QList<J> lookups = h->received("dictionary.lookup");
        if (lookedUp.isEmpty()) {
            QVERIFY(lookups.isEmpty());
            QCOMPARE(h->model().navigation().size(), stack);
        } else {
            QCOMPARE(lookups.size(), 1);
            QCOMPARE(lookups.first()["params"]["word"].text(), lookedUp);
            QCOMPARE(h->model().word(), lookedUp);
            // A navigating lookup: one more back/forward entry.
            QCOMPARE(h->model().navigation().size(), stack + 1);
            QCOMPARE(h->model().navigation().last().query, lookedUp);
        }
        QCOMPARE(catcher.opened.size(), openedOutside ? 1 : 0);
    }

    void appLinkWordFromAUrl()
    {
        QCOMPARE(MainView::appLinkWord(QUrl("quivera://word/take%20off")), std::optional<QString>("take off"));
        // Passed as text, because a QUrl turns the scheme to lower case and the capital Q would be
        // lost before the comparison.
        QCOMPARE(MainView::appLinkWord(QStringLiteral("Quivera://word/apple")), std::nullopt);
        QCOMPARE(MainView::appLinkWord(QUrl("https://word/apple")), std::nullopt);
    }

    // A window just opened takes typing in its search field.
    void opensWithTheSearchFieldFocused()
    {
        MainView &v = start();
        v.activateWindow();
        // QApplication::focusWidget() is null while none of the application's windows is active,
        // so the window's activation is awaited before the focus is read.
        QVERIFY(QTest::qWaitForWindowActive(&v));
        QCOMPARE(QApplication::focusWidget(), v.sidebar()->searchField());

        // The tour takes the keyboard and gives it back to the field.
        h->model().setTourIndex(0);
        QTRY_VERIFY(QApplication::focusWidget() != v.sidebar()->searchField());
        h->model().setTourIndex(std::nullopt);
        QTRY_COMPARE(QApplication::focusWidget(), v.sidebar()->searchField());
    }

    void statusBar()
    {
        MainView &v = start(false);
        QCOMPARE(v.summaryText(), "正在准备词典…");
        QCOMPARE(v.statusText(), "正在准备词典…");
        QVERIFY(h->initialize());
        QCOMPARE(v.summaryText(), "内置词库 · 3 词");
        // The status line strips the white space at both ends and then the closing full stop; the
        // comma inside stays.
        h->model().setStatus("  查词失败，请重试。\n");
        QCOMPARE(v.statusText(), "查词失败，请重试");
        // Screen readers read both texts as text, whole however little room
        // the line has.
        v.resize(MainView::minimumSize);
        // Two hundred wide characters cannot fit at the minimum size. If the accessible name were
        // taken from a shortened display text, the comparison with statusText() below would fail.
        h->model().setStatus(QStringLiteral("请求失败：") + QString(200, QChar(u'长')));
        for (const char *name : {"status", "dictionarySummary"}) {
            QAccessibleInterface *text = QAccessible::queryAccessibleInterface(v.findChild<QWidget *>(name));
            QVERIFY(text);
            QCOMPARE(text->role(), QAccessible::StaticText);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(v.findChild<QWidget *>("status"))->text(QAccessible::Name),
                 v.statusText());
        QCOMPARE(QAccessible::queryAccessibleInterface(v.findChild<QWidget *>("dictionarySummary"))->text(QAccessible::Name),
                 "内置词库 · 3 词");

        // The digit grouping comes from the locale, so one is fixed here to keep the commas from
        // depending on the machine. Before the dictionary is ready the count is ignored.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(MainView::dictionarySummary(true, 1234567, english), "内置词库 · 1,234,567 词");
        QCOMPARE(MainView::dictionarySummary(false, 1234567, english), "正在准备词典…");
    }

    void pageSwitchingReplacesThePage()
    {
        MainView &v = start();
        // A QPointer turns null when its object is deleted, which lets the test tell a page that
        // is merely hidden from one that is gone.
        QPointer<QWidget> word = v.page();
        QVERIFY(qobject_cast<WordPage *>(word));

        // The same page written again keeps the widget.
        h->model().setPage(ViewLocation::Page::word);
        QCOMPARE(v.page(), word.data());

        h->model().setPage(ViewLocation::Page::chinese);
        QVERIFY(qobject_cast<ChinesePage *>(v.page()));
        // The old page is hidden at once but deleted later. It has to survive the call, since the
        // switch can come from a click inside that very page, as in
        // chineseRowSwitchesToTheWordPage().
        QVERIFY(word->isHidden());
        QTRY_VERIFY(word.isNull());

        // Reduced motion: the new page at once, no fading still over it.
        h->model().setPage(ViewLocation::Page::translation);
        QVERIFY(qobject_cast<TranslationPage *>(v.page()));
        // Counts the page's visible siblings that let mouse events through, which is how a fading
        // still is told apart from the page. Each match adds 1.
        const auto stills = [&v] {
            int count = 0;
            for (QWidget *child : v.page()->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                count += child->testAttribute(Qt::WA_TransparentForMouseEvents) && child->isVisible();
            return count;
        };
        QCOMPARE(stills(), 0);

        // With motion the old page fades out over the new one, then goes.
        Palette::setReduceMotionOverride(false);
        h->model().setPage(ViewLocation::Page::word);
        QVERIFY(qobject_cast<WordPage *>(v.page()));
        // The still has to be in place as soon as setPage() returns; without it the old page would
        // vanish for a moment before the fade.
        QCOMPARE(stills(), 1);
        QTRY_COMPARE(stills(), 0);
    }

    // A lookup from the word page leaves the previous word on screen while
    // it waits; the page shows that it is waiting only when the reply takes
    // longer than a moment, and the entry replaces that when it comes.
    void lookupWaitsBeforeShowingTheLoadingPage_data()
    {
        // The wait before the loading text lies somewhere between the two delays, so one reply
        // arrives before it ends and the other well after.
        QTest::addColumn<int>("replyDelayMs");
        QTest::addColumn<bool>("loadingShown");
        QTest::newRow("quick reply") << 0 << false;
        QTest::newRow("slow reply") << 600 << true;
    }

    void lookupWaitsBeforeShowingTheLoadingPage()
    {
        QFETCH(int, replyDelayMs);
        QFETCH(bool, loadingShown);
        MainView &v = start(true, {1160, 800}, replyDelayMs);
        AppModel &model = h->model();
        // Puts a first word on the page, because the second lookup needs an old definition to
        // leave on screen while it waits.
        model.lookup("apple", true, false, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(!model.entry().isNull(), 5000);
        auto *page = qobject_cast<WordPage *>(v.page());
        QVERIFY(page);
        DefinitionBlock *definition = page->definition();
        QTRY_COMPARE(definition->text(), "n. 释义");
        // Replies and repaints of the first lookup have to be over before the log starts, or they
        // would be counted as part of the second.
        QVERIFY(h->settle());
        QTest::qWait(50);

        PaintLog log(definition, [definition] { return definition->text(); });
        model.lookup("banana", true, false, false, false);
        QCOMPARE(model.word(), "banana");
        // The model moves to the new word and reports loading at once, even for a quick reply.
        // Holding the old text back is therefore up to the page.
        QVERIFY(model.definitionLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!model.entry().isNull(), 5000);
        // Waits for the entry to be painted and not just set. Both words share one translation, so
        // the last paint must show that text in either row.
        QTRY_VERIFY(!log.painted.isEmpty() && log.painted.last() == "n. 释义");
        // Searches all the paints, so a single frame of the loading text is enough to fail the
        // quick row.
        QCOMPARE(log.painted.contains("正在查找释义…"), loadingShown);
        QCOMPARE(v.page(), page);
        // A page left with its updates switched off would stop repainting, so they must be on
        // again once the entry is shown.
        QVERIFY(page->updatesEnabled());
    }

    void chineseRowSwitchesToTheWordPage()
    {
        // The row's own click replaces the page that holds it.
        MainView &v = start();
        h->model().setChineseResults({J::Object{{"word", "apple"}, {"displayMeaning", "n. 苹果"}}});
        h->model().setPage(ViewLocation::Page::chinese);
        auto *rows = v.page()->findChild<ChineseResultList *>();
        QVERIFY(rows);
        const QModelIndex first = rows->model()->index(0, 0);
        QCOMPARE(rows->model()->data(first, Qt::AccessibleTextRole).toString(), "apple");
        // An item view takes its mouse events on the viewport, and visualRect() is in the
        // viewport's coordinates, so the click has to go there and not to the list itself.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(first).center());
        // From here on rows belongs to a page that has been replaced and may be deleted as soon as
        // events run, so it must not be used again.
        QVERIFY(qobject_cast<WordPage *>(v.page()));
        QVERIFY(h->settle());
        QCOMPARE(h->model().word(), "apple");
    }

    void sheetsFollowTheModel()
    {
        MainView &v = start();
        AppModel &model = h->model();
        SheetHost *sheets = v.sheets();
        QVERIFY(!sheets->dialog());

        model.setSheet(AppSheet::history);
        // Held in a QPointer because dismissing clears the model and the host at once, while the
        // dialog itself is deleted a little later.
        QPointer<QDialog> dialog = sheets->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->parentWidget(), v.window());
        QVERIFY(dialog->findChild<HistoryView *>());
        QCOMPARE(dialog->size(), HistoryView::sheetSize);

        // Escape dismisses: the model's sheet goes.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(model.sheet(), std::nullopt);
        QVERIFY(!sheets->dialog());
        QTRY_VERIFY(dialog.isNull());

        // The window manager's close too.
        model.setSheet(AppSheet::mistakeBook);
        dialog = sheets->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<DialogHeader *>()->title(), "错题本");
        QCOMPARE(dialog->windowTitle(), "错题本");
        dialog->close();
        QCOMPARE(model.sheet(), std::nullopt);

        // A change of sheet replaces the dialog; closing from code writes nothing back.
        model.setSheet(AppSheet::stubborn);
        dialog = sheets->dialog();
        model.setSheet(AppSheet::rootAffixGuide);
        QVERIFY(sheets->dialog() != dialog.data());
        QCOMPARE(sheets->shown(), std::optional<AppSheet>(AppSheet::rootAffixGuide));
        // Closing the replaced dialog must not count as a dismissal by the user, or it would clear
        // the sheet that was set a moment ago.
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::rootAffixGuide));
        QTRY_VERIFY(dialog.isNull());

        // The placeholder's own close button dismisses.
        sheets->dialog()->findChild<DialogHeader *>()->closeButton()->click();
        QCOMPARE(model.sheet(), std::nullopt);
        QVERIFY(!sheets->dialog());
    }

    void settingsIsNeverASheetHere()
    {
        MainView &v = start();
        AppModel &model = h->model();
        model.setSheet(AppSheet::history);
        QPointer<QDialog> history = v.sheets()->dialog();
        model.setSheet(AppSheet::settings);
        // The model holds a sheet, yet the host shows none: presented() maps settings to nothing,
        // which also closes the history dialog that was open.
        QVERIFY(!v.sheets()->dialog());
        QTRY_VERIFY(history.isNull());
        QCOMPARE(SheetHost::presented(AppSheet::settings), std::nullopt);
        v.sheets()->dismiss();
        // With no dialog of its own open, dismiss() must leave the model's value alone, since it
        // names a sheet this host does not present.
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::settings));
    }

    void morphemePracticeIsEmptyWithoutAGroup()
    {
        MainView &v = start();
        AppModel &model = h->model();
        model.setSheet(AppSheet::morphemePractice);
        QPointer<QDialog> dialog = v.sheets()->dialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->findChild<PlaceholderSheet *>());
        // The sheet does open, but with neither a placeholder nor a header in it, so there is no
        // title or close button until a group arrives.
        QVERIFY(!dialog->findChild<DialogHeader *>());

        model.setMorphemePracticeGroup(J::Object{{"root", "spect"}});
        QVERIFY(v.sheets()->dialog());
        // The dialog is asked for again instead of using the earlier pointer, so the check holds
        // whether the old dialog was filled or replaced.
        QVERIFY(v.sheets()->dialog()->findChild<MorphemeGroupPracticeView *>());
        QCOMPARE(model.sheet(), std::optional<AppSheet>(AppSheet::morphemePractice));
    }

    void sheetWaitsForTheWindow()
    {
        // Built by hand because start() shows the view at once, and this test needs the sheet set
        // while the view is still hidden. The dialog must then open within show().
        h = std::make_unique<ModelHarness>();
        AppModel &model = h->ready();
        model.setSheet(AppSheet::dashboard);
        view = std::make_unique<MainView>(model);
        QVERIFY(!view->sheets()->dialog());
        view->show();
        QVERIFY(view->sheets()->dialog());
        QCOMPARE(view->sheets()->dialog()->size(), QSize(650, 500));
    }

    void placeholderSizes_data()
    {
        // The sheet is stored as an int and cast back in the test.
        QTest::addColumn<int>("sheet");
        QTest::addColumn<std::optional<int>>("available");
        // The type streamed into a row must match the column's, so heights are wrapped as H(600)
        // and a missing screen is an empty H(). Without a screen there is no limit, and the full
        // height is used.
        QTest::addColumn<QSize>("size");
        using H = std::optional<int>;
        QTest::newRow("stubborn, roomy screen") << int(AppSheet::stubborn) << H(1000) << QSize(730, 650);
        // The height gives way to the screen while the width stays: 650 fits into 1000 but comes
        // down to 540 when 600 is available. The editor in the last row keeps its 590 even at 300.
        QTest::newRow("stubborn, small screen") << int(AppSheet::stubborn) << H(600) << QSize(730, 540);
        QTest::newRow("stubborn, no screen") << int(AppSheet::stubborn) << H() << QSize(730, 650);
        QTest::newRow("notepad, no screen") << int(AppSheet::notepad) << H() << QSize(820, 700);
        QTest::newRow("today, small screen") << int(AppSheet::todayPlan) << H(700) << QSize(730, 655);
        QTest::newRow("contrast, small screen") << int(AppSheet::wordContrast) << H(700) << QSize(780, 642);
        QTest::newRow("handbook, small screen") << int(AppSheet::rootAffixGuide) << H(700) << QSize(860, 652);
        QTest::newRow("editor, fixed") << int(AppSheet::contextEditor) << H(300) << QSize(710, 590);
    }

    void placeholderSizes()
    {
        QFETCH(int, sheet);
        QFETCH(std::optional<int>, available);
        QFETCH(QSize, size);
        QCOMPARE(PlaceholderSheet::sheetSize(AppSheet::Value(sheet), available), size);
    }

    void focusSearchIsInstalledOnShow()
    {
        h = std::make_unique<ModelHarness>();
        AppModel &model = h->ready();
        view = std::make_unique<MainView>(model);
        // The callback is missing until the view is shown. The test builds the view by hand to see
        // this, because start() would already have shown it.
        QVERIFY(!model.focusSearch);
        view->resize(1160, 800);
        view->show();
        QVERIFY(model.focusSearch);
        QApplication::setActiveWindow(view.get());
        // Focus is reported for an active window alone, so the callback is tried once the window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QLineEdit *search = view->sidebar()->searchField();
        QVERIFY(search);
        model.focusSearch();
        QTRY_COMPARE(QApplication::focusWidget(), search);
    }

    void tourHidesTheContentFromAccessibility()
    {
        MainView &v = start();
        QWidget *content = contentOf(v);
        QVERIFY(content);
        // The overlay fills the view even before the tour starts, so it needs no resizing when it
        // appears.
        QCOMPARE(v.tourOverlay()->geometry(), v.rect());

        QAccessibleInterface *contentAccess = QAccessible::queryAccessibleInterface(content);
        QVERIFY(contentAccess);
        QVERIFY(contentAccess->childCount() > 0);
        QVERIFY(!contentAccess->state().invisible);

        h->model().setTourIndex(0);
        QCOMPARE(contentAccess->childCount(), 0);
        // The interface fetched before the tour is still in use, so its answers have to change
        // with the tour. child() must agree with the count of zero, or a reader could still reach
        // the content by index.
        QVERIFY(!contentAccess->child(0));
        QVERIFY(contentAccess->state().invisible);
        // The overlay is still there to be read, on top.
        QAccessibleInterface *viewAccess = QAccessible::queryAccessibleInterface(&v);
        QVERIFY(viewAccess->indexOfChild(QAccessible::queryAccessibleInterface(v.tourOverlay())) >= 0);
        // Among siblings the last child is drawn on top. This order also keeps contentOf() right,
        // which takes the first.
        QCOMPARE(v.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).last(), v.tourOverlay());

        h->model().setTourIndex(std::nullopt);
        QVERIFY(contentAccess->childCount() > 0);
        QVERIFY(!contentAccess->state().invisible);

        // The tour is over by now, and the overlay must still follow the view's size, so that the
        // next tour covers all of it.
        v.resize(900, 600);
        QTRY_COMPARE(v.tourOverlay()->geometry(), v.rect());
    }
};

// Creates the QApplication and runs the slots. The .moc include has to follow, because UrlCatcher
// and TestMainView declare Q_OBJECT in this source file.
QTEST_MAIN(TestMainView)
#include "tst_mainview.moc"
