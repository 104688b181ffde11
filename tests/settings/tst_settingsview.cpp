// The settings window's content: the page table, the heading of each page,
// the status line, Escape, the login seam, and which links may leave.
#include "settings/settingscard.h"
#include "settings/settingspages.h"
#include "settings/settingsview.h"

#include "base/apppaths.h"
#include "modelharness.h"
#include "ui/kit/palette.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QTest>

namespace {

// Takes the addresses QDesktopServices would hand to the desktop.
class UrlCatcher final : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of opening, since aboutLinks tells the links apart by index.
    QList<QUrl> opened;

public slots:
    // This has to stay a slot named open that takes a QUrl: QDesktopServices calls it by that
    // name, which initTestCase passes as a string.
    void open(const QUrl &url) { opened.append(url); }
};

// Searches at any depth and also finds hidden buttons, so a result says nothing about visibility;
// callers pass it to shown() for that. The first match wins, and no match gives null.
QAbstractButton *button(const QWidget &view, const QString &name)
{
    for (QAbstractButton *candidate : view.findChildren<QAbstractButton *>()) {
        if (candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

// Returns a list and not one title, so that two rows checked at once, or none, show up in a
// comparison. The titles come in the order of the page table.
QStringList checkedRows(const QWidget &view)
{
    QStringList rows;
    for (const SettingsPages::Page &page : SettingsPages::pages()) {
        // A page without a button counts as not checked; the null test has to come before
        // isChecked().
        if (QAbstractButton *row = button(view, page.title); row && row->isChecked())
            rows.append(page.title);
    }
    return rows;
}

QString labelText(const QWidget &view, const QString &name)
{
    const auto *label = view.findChild<QLabel *>(name);
    // The marker keeps a missing label apart from a label whose text is empty.
    return label ? label->text() : QStringLiteral("<none>");
}

bool shown(const QWidget *widget)
{
    // Asks whether the widget would show together with its window, so a hidden parent in between
    // counts as hidden but the window itself need not be on screen. Null counts as not shown.
    return widget && widget->isVisibleTo(widget->window());
}

} // namespace

// Runs SettingsView against a fresh model in each test that needs one. Page factories and link
// handlers are registered once for the whole run, before any view exists, because they are held
// outside the views. The catcher and the report callback are the only state that passes between
// the set-up and the tests.
class TestSettingsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Appearance and motion are pinned before the first view is built, so the desktop's own
        // settings do not enter into the results.
        Palette::setAppearanceOverride(Appearance::Light);
        Palette::setReduceMotionOverride(true);
        // Schemes that must not leave are caught too. If the view let a file link through, it
        // would be counted in m_catcher instead of starting a program on the desktop.
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "quivera"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_catcher, "open");
        SettingsPages::registerPage(QStringLiteral("关于与赞助"), [](const SettingsPageContext &, QWidget *parent) {
            auto *body = new QLabel(QStringLiteral("关于本软件"), parent);
            // headingFollowsThePage looks the body up by this object name to learn whether the
            // About page is the one on show.
            body->setObjectName(QStringLiteral("aboutBody"));
            return body;
        });
        // This factory builds no widget and returns null; it is there to get hold of the report
        // callback, which statusLineIsClearedOnPageChange calls as a page would. A later call
        // replaces the callback kept from an earlier one.
        SettingsPages::registerPage(QStringLiteral("反馈"), [this](const SettingsPageContext &context, QWidget *) {
            m_report = context.report;
            return nullptr;
        });
    }

    void cleanupTestCase()
    {
        // The handlers point at a member of this object, so they are taken away while it still
        // exists. The list has to name the same schemes as initTestCase.
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "quivera"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Runs before each test and also before each data row, so a count of opened links starts from
    // zero in each of them.
    void init() { m_catcher.opened.clear(); }

    void pageTable()
    {
        const QList<SettingsPages::Page> pages = SettingsPages::pages();
        QStringList titles;
        QStringList symbols;
        for (const SettingsPages::Page &page : pages) {
            titles.append(page.title);
            symbols.append(page.symbol);
        }
        // The order is part of the contract, because indexOf counts in it: 快捷键 is the fifth title
        // and so has index 4. Titles match exactly; with a space at the end the answer is -1.
        QCOMPARE(titles, QStringList({"常规", "墨墨账号", "鼠标取词", "系统权限", "快捷键", "数据与缓存", "软件更新",
                                      "反馈", "关于与赞助"}));
        QCOMPARE(symbols, QStringList({"gearshape", "person.crop.circle", "cursorarrow", "lock.shield", "keyboard",
                                       "internaldrive", "arrow.down.circle", "bubble.left", "info.circle"}));
        QCOMPARE(SettingsPages::indexOf("快捷键"), 4);
        QCOMPARE(SettingsPages::indexOf("快捷键 "), -1);
    }

    void subtitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("links");
        // Built from the running version, so the rows need no change when the version does.
        const QString version = QStringLiteral("奎薇查词 Quivera · ") + AppPaths::version();
        QTest::newRow("常规") << "常规" << "设置关闭方式、启动选项和考试倒计时。" << false;
        QTest::newRow("墨墨账号") << "墨墨账号" << "登录墨墨后可使用云词本和学习记录。" << false;
        QTest::newRow("鼠标取词") << "鼠标取词" << "鼠标停在英文单词上时显示释义，移开后自动收起。" << false;
        QTest::newRow("系统权限") << "系统权限" << "按需要授权取词、截图和全局快捷键。" << false;
        QTest::newRow("快捷键") << "快捷键" << "点击输入框，按下想用的组合键。" << false;
        QTest::newRow("数据与缓存") << "数据与缓存"
                                 << "按类别查看并清理本机缓存与学习记录；不会退出账号，也不会删除本地助记或云端词本。" << false;
        QTest::newRow("软件更新") << "软件更新" << "检查新版本，设置自动更新。" << false;
        QTest::newRow("反馈") << "反馈" << "遇到问题或有改进建议，欢迎联系我们。" << false;
        QTest::newRow("关于与赞助") << "关于与赞助" << version << true;
        // A title outside the table gets the version line, as the About page does, but not its
        // links. Those need the exact title, which is why the last row with its extra space
        // expects false.
        QTest::newRow("unknown title") << "未知页面" << version << false;
        QTest::newRow("empty title") << "" << version << false;
        QTest::newRow("About with a space") << "关于与赞助 " << version << false;
    }

    void subtitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, links);
        QCOMPARE(SettingsPages::subtitle(title), subtitle);
        QCOMPARE(SettingsPages::showsLinks(title), links);
    }

    // The same table serves both tests: one asks the static functions, the other a view on screen.
    void headingFollowsThePage_data() { subtitles_data(); }

    void headingFollowsThePage()
    {
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, links);
        ModelHarness harness;
        AppModel &model = harness.create();
        SettingsView view(model);
        view.resize(900, 650);
        view.show();
        // The first opening of a run shows the General page.
        QCOMPARE(checkedRows(view), QStringList({"常规"}));
        QCOMPARE(labelText(view, "settingsTitle"), QStringLiteral("常规"));

        // The change goes through the model alone, so the view has to follow it by itself. An
        // unknown title is still shown in the heading as given.
        model.setSettingsPage(title);
        QCOMPARE(labelText(view, "settingsTitle"), title);
        QCOMPARE(labelText(view, "settingsSubtitle"), subtitle);
        for (const QString &link : {QStringLiteral("软件主页"), QStringLiteral("夸克下载"), QStringLiteral("GitHub")})
            QCOMPARE(shown(button(view, link)), links);
        // The page shown and the row checked can part. For About with a space at the end, indexOf
        // gives -1, so no row is checked and the list is empty, yet the About body is what appears
        // below the heading.
        const bool known = SettingsPages::indexOf(title) >= 0;
        QCOMPARE(checkedRows(view), known ? QStringList{title} : QStringList{});
        // A title outside the table shows the About page.
        const bool about = !known || title == QStringLiteral("关于与赞助");
        QCOMPARE(shown(view.findChild<QLabel *>(QStringLiteral("aboutBody"))), about);
    }

    void sidebarRowsSwitchPages()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        SettingsView view(model);
        view.show();
        // The click has to make the full round: the row writes the title to the model, and the
        // checked row then agrees with it.
        QTest::mouseClick(button(view, "快捷键"), Qt::LeftButton);
        QCOMPARE(model.settingsPage(), QStringLiteral("快捷键"));
        QCOMPARE(checkedRows(view), QStringList({"快捷键"}));
        // Clicking the shown page's row again keeps it selected.
        QTest::mouseClick(button(view, "快捷键"), Qt::LeftButton);
        QCOMPARE(checkedRows(view), QStringList({"快捷键"}));
    }

    // The window opens with the keyboard on the row of the page shown; the
    // rows' scroller takes no focus of its own.
    void firstFocusIsTheShownPagesRow()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        // Set before the view is built, and not the General page, so that focus on the first row
        // would be noticed.
        model.setSettingsPage(QStringLiteral("快捷键"));
        SettingsView view(model);
        view.show();
        // Only an active window has a focus widget; before that, focusWidget() could be null.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(QApplication::focusWidget(), button(view, "快捷键"));
        // Tab moves the keyboard to the next row without changing the page, so the loop below
        // still expects 快捷键 as the selected tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(view, "数据与缓存"));

        // Screen readers hear page tabs, the shown one selected.
        for (const QString &title : {QStringLiteral("快捷键"), QStringLiteral("数据与缓存")}) {
            QAccessibleInterface *row = QAccessible::queryAccessibleInterface(button(view, title));
            QVERIFY(row);
            QCOMPARE(row->role(), QAccessible::PageTab);
            QCOMPARE(row->text(QAccessible::Name), title);
            QCOMPARE(bool(row->state().selected), title == QStringLiteral("快捷键"));
        }
        QAccessibleInterface *other = QAccessible::queryAccessibleInterface(button(view, "数据与缓存"));
        // Pressing through the accessibility interface has to switch the page just as a mouse
        // click does, and the same interface must then report the new selection.
        other->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(model.settingsPage(), QStringLiteral("数据与缓存"));
        QVERIFY(other->state().selected);
    }

    void statusLineIsClearedOnPageChange()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        // The feedback page is chosen before the view is built, so that its factory has run and
        // m_report is set when it is called below.
        model.setSettingsPage(QStringLiteral("反馈"));
        SettingsView view(model);
        view.show();
        auto *status = view.findChild<QLabel *>(QStringLiteral("settingsStatus"));
        QVERIFY(status && !shown(status));

        m_report(QStringLiteral("已复制。"));
        QVERIFY(shown(status));
        // The view drops the full stop at the end of the reported text.
        QCOMPARE(status->text(), QStringLiteral("已复制"));
        // Writing the same page again is no change.
        model.setSettingsPage(QStringLiteral("反馈"));
        QVERIFY(shown(status));

        // A real change of page both hides the line and empties it, so old text cannot come back
        // with the next page.
        QTest::mouseClick(button(view, "常规"), Qt::LeftButton);
        QVERIFY(!shown(status));
        QVERIFY(status->text().isEmpty());
    }

    void escapeClearsTheSheet()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        model.setSheet(AppSheet::settings);
        SettingsView view(model);
        view.show();
        view.activateWindow();
        // Focus and shortcuts work only in the active window, so the key is sent after activation.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(model.sheet(), std::nullopt);
    }

    void loginViewShowsWhileAsked()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        SettingsView view(model);
        view.show();
        // Nothing to show until the accounts layer registers its view.
        model.setShowLogin(true);
        QVERIFY(view.findChildren<QDialog *>().isEmpty());
        // Put back to false so that setting it to true below is a change again.
        model.setShowLogin(false);

        // Registered after the view was built: the view has to look for the login view when the
        // flag rises, not at construction.
        SettingsPages::registerLoginView([](AppModel &, QWidget *parent) {
            return new QLabel(QStringLiteral("登录墨墨"), parent);
        });
        model.setShowLogin(true);
        QCOMPARE(view.findChildren<QDialog *>().size(), 1);
        QDialog *login = view.findChildren<QDialog *>().constFirst();
        QVERIFY(login->isVisible());
        // Dismissing the view writes the flag back.
        login->reject();
        QVERIFY(!model.showLogin());
        model.setShowLogin(true);
        // Dialogs are counted as children of the view, and the dismissed one may stay a child
        // until the event loop deletes it; the check therefore waits for the count to settle at
        // one.
        QTRY_COMPARE(view.findChildren<QDialog *>().size(), 1);
        model.setShowLogin(false);
        QTRY_VERIFY(view.findChildren<QDialog *>().isEmpty());
        // An empty function takes the login view out again, as the registration would outlast this
        // test.
        SettingsPages::registerLoginView({});
    }

    void onlyWebAndMailLinksLeave_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://github.com/Orvalen/Quivera" << true;
        QTest::newRow("http") << "http://example.org/a?b=c" << true;
        QTest::newRow("mailto") << "mailto:someone@example.org?subject=%E5%8F%8D%E9%A6%88" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("app scheme") << "quivera://word/export" << false;
        QTest::newRow("no scheme") << "example.org" << false;
        // This row and the next have an accepted scheme and fail on the rest: a space makes the
        // host invalid, and three slashes leave it empty. A mail address has no host either and
        // still opens, so the host is asked for only in web links.
        QTest::newRow("not an address") << "http://exa mple.org" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyWebAndMailLinksLeave()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        // The return value and the catcher have to agree; a refused address gives false and
        // reaches no handler.
        QCOMPARE(SettingsView::open(url), opens);
        QCOMPARE(m_catcher.opened.size(), opens ? 1 : 0);
    }

    void aboutLinks()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        model.setSettingsPage(QStringLiteral("关于与赞助"));
        SettingsView view(model);
        view.show();
        // Clicked in this order, the links land at indexes 0, 1 and 2 of the catcher.
        for (const char *name : {"软件主页", "夸克下载", "GitHub"})
            QTest::mouseClick(button(view, QString::fromUtf8(name)), Qt::LeftButton);
        QCOMPARE(m_catcher.opened.size(), 3);
        // Compared with the first link, so the download page has to lie directly under the home
        // page, whatever that address is.
        QCOMPARE(m_catcher.opened.at(1).toString(), m_catcher.opened.at(0).toString() + QStringLiteral("quark.html"));
        QCOMPARE(m_catcher.opened.at(2), QUrl(QStringLiteral("https://github.com/Orvalen/Quivera")));
    }

    void settingsCardHoldsTitleAndContent()
    {
        QWidget page;
        auto *card = new SettingsCard(QStringLiteral("考试倒计时"), &page);
        auto *content = new QLabel(QStringLiteral("内容"), card);
        card->addContent(content);
        card->resize(400, card->sizeHint().height());
        page.show();
        QCOMPARE(card->title(), QStringLiteral("考试倒计时"));
        QCOMPARE(content->x(), 15);
        // Positions are relative to the card. The content starts 15 from its left edge and lower
        // than 27 from its top, so it lies below the title and not beside it.
        QVERIFY(content->y() > 15 + 12);
    }

private:
    // The target of the link handlers; it lives as long as the test object, so they can stay in
    // place between tests.
    UrlCatcher m_catcher;
    // Filled by the feedback page's factory, and called only while the view built in the same test
    // is alive.
    std::function<void(const QString &)> m_report;
};

QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
