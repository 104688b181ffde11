/*
 * Drives a live sidebar over a model whose backend answers are scripted, and checks both
 * directions between the two. Clicks and keys go in through the child widgets and are read back as
 * model state: the search text, the looked-up word, the page or the open sheet. In the other
 * direction, model and preference setters are called directly and must show in rows, labels,
 * tooltips and enabled states without an explicit refresh. Tests that type for suggestions also
 * have to move the harness's scheduler on by hand before they wait for the request. A few cases
 * call static helpers and build no sidebar.
 */
#include "shell/cloudcard.h"
#include "shell/sidebar.h"
#include "shell/sidebarlists.h"
#include "shell/sidebarsplit.h"

#include "base/preferences.h"
#include "modelharness.h"
#include "ui/kit/quivpicker.h"
#include "ui/kit/tourtargets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// Record i is stamped i seconds before a fixed time, so word0 is the newest and the order is the
// same on each run. A count of 1 is below what countBadge() turns into a badge.
QList<SearchRecord> history(int count)
{
    QList<SearchRecord> records;
    for (int i = 0; i < count; ++i)
        records.append({QStringLiteral("word%1").arg(i), QDateTime::fromSecsSinceEpoch(1'700'000'000 - i), 1});
    return records;
}

// A sidebar in the regular column over a ready model.
struct SidebarHost
{
    // Heights under 620 select the short size class, so 619 gives the tallest short column and the
    // default 800 a tall one.
    explicit SidebarHost(int height = 800)
    {
        // Scripted before anything is typed, so the first suggestion request already finds its
        // answer. The two words are why tests expect a suggestion list of 2 rows.
        harness.scriptResult("dictionary.suggest", J(J::Array{J("apple"), J("applet")}));
        model = &harness.ready();
        sidebar = std::make_unique<Sidebar>(*model);
        sidebar->setSizeClass(false, height < 620);
        sidebar->resize(264, height);
        sidebar->show();
    }

    // Declared before the sidebar so that it is destroyed after it: members go in reverse order,
    // and the sidebar was built on a reference to this harness's model.
    ModelHarness harness;
    // Points at the object that harness.ready() returned by reference; the host never deletes it.
    AppModel *model = nullptr;
    std::unique_ptr<Sidebar> sidebar;
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name. No host is shared: a test that needs a sidebar builds its own, so
// model state does not carry from one to the next.
class TestSidebar : public QObject
{
    Q_OBJECT

private slots:
    void texts()
    {
        // Zero is a case of its own: the tooltip then describes what the button offers instead of
        // reporting a count of 0. The mistakes tooltip below follows the same rule, while
        // historyCount() does print 0.
        QCOMPARE(SidebarText::sentencesTooltip(0), QStringLiteral("我的例句（浏览、编辑与例句自测）"));
        QCOMPARE(SidebarText::sentencesTooltip(3), QStringLiteral("我的例句（共 3 条）"));
        QCOMPARE(SidebarText::sentencesTooltip(12345), QStringLiteral("我的例句（共 12345 条）"));
        QCOMPARE(SidebarText::mistakesTooltip(0), QStringLiteral("错题本（答错自动收录与随机抽测）"));
        QCOMPARE(SidebarText::mistakesTooltip(7), QStringLiteral("错题本（待巩固 7 词）"));
        QCOMPARE(SidebarText::historyCount(0), QStringLiteral("全部 0 条"));
        QCOMPARE(SidebarText::historyCount(500), QStringLiteral("全部 500 条"));
        // A badge starts at two look-ups. For 0 and 1 the result is an empty optional, not an
        // empty string, so a caller can tell that there is nothing to draw.
        QCOMPARE(SidebarText::countBadge(0), std::nullopt);
        QCOMPARE(SidebarText::countBadge(1), std::nullopt);
        QCOMPARE(SidebarText::countBadge(2), std::optional<QString>(QStringLiteral("2次")));
        QCOMPARE(SidebarText::countBadge(1234), std::optional<QString>(QStringLiteral("1234次")));
    }

    void hotKeyLabel_data()
    {
        // The column names must match the names used by QFETCH and QTEST in hotKeyLabel(), because
        // the values are looked up by that text at run time.
        QTest::addColumn<ShortcutMap>("shortcuts");
        QTest::addColumn<QString>("label");
        QTest::newRow("defaults") << NativeShortcut::defaults() << QStringLiteral("Ctrl+Alt+F");
        QTest::newRow("none") << ShortcutMap{} << QString();
        // A map with entries but no "search" key gives the same empty label as an empty map;
        // another action's shortcut is not used in its place.
        QTest::newRow("other keys only") << ShortcutMap{{"clipboard", {2, 0, "Ctrl+D"}}} << QString();
        QTest::newRow("empty label") << ShortcutMap{{"search", {3, 0, ""}}} << QString();
        // Modifier symbols are spelled out and joined with plus signs: ⌃ becomes Ctrl, ⇧ becomes
        // Shift, and the letter F stays.
        QTest::newRow("symbols") << ShortcutMap{{"search", {3, 0, "⌃⇧F"}}} << QStringLiteral("Ctrl+Shift+F");
    }

    void hotKeyLabel()
    {
        QFETCH(ShortcutMap, shortcuts);
        QTEST(SidebarText::hotKeyLabel(shortcuts), "label");
    }

    void hotKeyBadge()
    {
        SidebarHost host;
        QLabel *badge = host.sidebar->hotKeyBadge();
        // isVisible() is true only when the ancestors are shown too, so this relies on the host
        // having called show().
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("Ctrl+Alt+F"));
        // An empty label must hide the badge altogether, and on the preference change itself,
        // since nothing here refreshes the sidebar.
        host.model->preferences().setShortcuts({{"search", {3, 0, ""}}});
        QVERIFY(!badge->isVisible());
    }

    void typingSuggestsAndReturnLooksUp()
    {
        SidebarHost host;
        QLineEdit *field = host.sidebar->searchField();
        QCOMPARE(field->placeholderText(), QStringLiteral("输入英文或中文"));
        // Sends one key at a time, so the model's search text passes through "a" and "ap" before
        // it reaches "app".
        QTest::keyClicks(field, "app");
        QCOMPARE(host.model->search(), QStringLiteral("app"));
        // The request waits on the harness's scheduler, not on real time. Without this step
        // waitForRequests() would have nothing to wait for.
        host.harness.scheduler.advance(120ms);
        QVERIFY(host.harness.waitForRequests("dictionary.suggest"));
        QVERIFY(host.harness.settle());
        // Looks at the last request because it must carry the whole typed text and not one of the
        // shorter prefixes.
        QCOMPARE(host.harness.received("dictionary.suggest").last()["params"]["word"].text(), QStringLiteral("app"));
        QCOMPARE(host.sidebar->suggestionList()->rowCount(), 2);
        QCOMPARE(host.sidebar->suggestionList()->row(1)->word(), QStringLiteral("applet"));

        // Text coming back from the model leaves the cursor where it was.
        field->setCursorPosition(1);
        // Sets the text the field already holds. Writing it into the line edit again would move
        // the cursor to the end, and typing in the middle of a word would jump.
        host.model->setSearch(QStringLiteral("app"));
        QCOMPARE(field->cursorPosition(), 1);

        // Return looks up the typed text itself, not the first suggestion, which is "apple" here.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(host.model->word(), QStringLiteral("app"));
        QVERIFY(host.harness.waitForRequests("dictionary.lookup"));

        // The model's text replaces the field's.
        host.model->setSearch(QStringLiteral("banana"));
        QCOMPARE(field->text(), QStringLiteral("banana"));
        // The button takes the same path as Return and uses the text that came from the model,
        // with no key typed since.
        QTest::mouseClick(host.sidebar->lookupButton(), Qt::LeftButton);
        QCOMPARE(host.model->word(), QStringLiteral("banana"));
        QCOMPARE(host.sidebar->lookupButton()->accessibleName(), QStringLiteral("查词"));
    }

    // Tab runs down the sidebar in the order it reads, also through rows
    // the lists made after the rest of it.
    void tabOrderFollowsTheColumn()
    {
        SidebarHost host;
        // Fills both lists after the sidebar was built, two recent words here and two suggestions
        // below, so their rows are newer widgets than the cloud card's buttons that must follow
        // them.
        host.model->setHistory(history(2));
        QTest::keyClicks(host.sidebar->searchField(), "app");
        host.harness.scheduler.advance(120ms);
        QVERIFY(host.harness.waitForRequests("dictionary.suggest"));
        QVERIFY(host.harness.settle());
        QCOMPARE(host.sidebar->suggestionList()->rowCount(), 2);

        QStringList order;
        // Walks Qt's focus chain by hand instead of sending Tab keys, so the window need not be
        // active.
        QWidget *widget = host.sidebar->searchField();
        // The chain is a ring that also holds widgets Tab would skip, hence many more steps than
        // names. 500 bounds the walk, and it ends early once the 14 expected names are found.
        for (int steps = 0; steps < 500 && order.size() < 14; ++steps) {
            widget = widget->nextInFocusChain();
            // Back at the start, so the ring is closed. If this happens early, the shorter list
            // fails the comparison below.
            if (widget == host.sidebar->searchField())
                break;
            // Repeats by hand the conditions under which Tab would stop at a widget. isVisibleTo()
            // asks about visibility relative to the sidebar.
            if (host.sidebar->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
                && widget->isVisibleTo(host.sidebar.get()))
                order.append(widget->accessibleName());
        }
        // The order is the tool buttons, suggestions, the history button, recent words, then the
        // cloud card. The host is logged out, so the card's picker and open button are disabled
        // and do not appear.
        QCOMPARE(order, QStringList({"查词", "段落翻译", "截图翻译", "今日学习", "我的例句", "错题本", "学习统计", "apple",
                                     "applet", "全部 2 条", "word0", "word1", "刷新云词本", "新建"}));
    }

    // A long word reads from its start in a field nobody is typing in.
    void longWordShowsItsStartWhenNotTyping()
    {
        SidebarHost host;
        QLineEdit *field = host.sidebar->searchField();
        const QString longWord = QStringLiteral("pneumonoultramicroscopicsilicovolcanoconiosis");
        // The field has not been given focus, so text arriving from the model must leave the
        // cursor at 0 and the start of the word in view.
        host.model->setSearch(longWord);
        QCOMPARE(field->text(), longWord);
        QCOMPARE(field->cursorPosition(), 0);

        // A widget gets keyboard focus only in an active window, so the focus steps below depend
        // on this wait.
        host.sidebar->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host.sidebar.get()));
        field->setFocus(Qt::TabFocusReason);
        // Empties the field first, so that the cursor position after typing equals the length of
        // the word.
        field->setText(QString());
        QTest::keyClicks(field, longWord);
        QCOMPARE(field->cursorPosition(), longWord.size());
        // Moving focus away must bring the cursor back to the start, even though the text did not
        // change.
        host.sidebar->lookupButton()->setFocus(Qt::TabFocusReason);
        QCOMPARE(field->cursorPosition(), 0);
        // Back in the field, typing goes on at the end.
        field->setFocus(Qt::TabFocusReason);
        // Focus by Tab selects the whole text of a line edit. end(false) drops that selection;
        // otherwise the "s" would replace the word instead of extending it.
        field->end(false);
        QTest::keyClicks(field, "s");
        QCOMPARE(host.model->search(), longWord + QStringLiteral("s"));
    }

    void suggestionRows()
    {
        SidebarHost host;
        // The suggestion badges take their counts from the history: apple has 2 and gets one, pear
        // has 1 and does not, and plum is not in the history at all.
        host.model->setHistory({{"apple", QDateTime::currentDateTimeUtc(), 2}, {"pear", QDateTime::currentDateTimeUtc(), 1}});
        host.model->setSuggestions({"apple", "pear", "plum"});
        SidebarRowList *list = host.sidebar->suggestionList();
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(list->row(0)->badge(), std::optional<QString>(QStringLiteral("2次")));
        QCOMPARE(list->row(1)->badge(), std::nullopt);
        QCOMPARE(list->row(2)->badge(), std::nullopt);

        // Puts a text in the search that differs from the row to be clicked, so the check can tell
        // keeping it from replacing it.
        host.model->setSearch(QStringLiteral("p"));
        QTest::mouseClick(list->row(1), Qt::LeftButton);
        // A suggestion keeps the typed text.
        QCOMPARE(host.model->word(), QStringLiteral("pear"));
        QCOMPARE(host.model->search(), QStringLiteral("p"));
        // The selection marks the row of the word just looked up, and no longer or not yet any
        // other.
        QVERIFY(list->row(1)->isSelected());
        QVERIFY(!list->row(0)->isSelected());

        // With no suggestions the list stays blank. The recent list differs here: it shows a label
        // when it is empty.
        host.model->setSuggestions({});
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(!list->emptyLabel()->isVisible());
    }

    void recentRows()
    {
        SidebarHost host;
        // Far more records than the list shows: rows stop at 60, word0 to word59, while the
        // history button still counts all 500.
        host.model->setHistory(history(500));
        SidebarRowList *list = host.sidebar->recentList();
        QCOMPARE(list->rowCount(), 60);
        QCOMPARE(list->row(59)->word(), QStringLiteral("word59"));
        // An index past the last row returns null, so callers can probe it without checking
        // rowCount() first.
        QCOMPARE(list->row(60), nullptr);
        QCOMPARE(host.sidebar->historyButton()->text(), QStringLiteral("全部 500 条"));
        QVERIFY(!list->emptyLabel()->isVisible());

        // Rows are kept and refilled, not made again.
        SidebarRow *first = list->row(0);
        QList<SearchRecord> changed = history(500);
        changed[0].word = QStringLiteral("zebra");
        host.model->setHistory(changed);
        // Compares the pointers: the same widget must now carry the new word. Rebuilding the rows
        // on each history change would break this.
        QCOMPARE(list->row(0), first);
        QCOMPARE(first->word(), QStringLiteral("zebra"));

        host.model->setSearch(QStringLiteral("typed"));
        QTest::mouseClick(list->row(3), Qt::LeftButton);
        // A recent word replaces the typed text.
        QCOMPARE(host.model->word(), QStringLiteral("word3"));
        QCOMPARE(host.model->search(), QStringLiteral("word3"));
        QCOMPARE(host.sidebar->searchField()->text(), QStringLiteral("word3"));

        // The button is the way to the records beyond the 60 rows, and it opens them as a sheet
        // over the current page.
        QTest::mouseClick(host.sidebar->historyButton(), Qt::LeftButton);
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::history));
    }

    void emptyHistory()
    {
        SidebarHost host;
        // Set explicitly, so the test does not depend on the history the harness starts with.
        host.model->setHistory({});
        SidebarRowList *list = host.sidebar->recentList();
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(list->emptyLabel()->isVisible());
        QCOMPARE(list->emptyLabel()->text(), QStringLiteral("查过的单词会出现在这里"));
        QCOMPARE(host.sidebar->historyButton()->text(), QStringLiteral("全部 0 条"));
    }

    void toolButtons()
    {
        SidebarHost host;
        int captures = 0;
        QTest::mouseClick(host.sidebar->toolButton("截图翻译"), Qt::LeftButton); // no callback: nothing
        // Assigned after the first click. The final count of 1 therefore shows that the earlier
        // click was not kept and replayed.
        host.model->captureScreen = [&] { ++captures; };
        QTest::mouseClick(host.sidebar->toolButton("截图翻译"), Qt::LeftButton);
        QCOMPARE(captures, 1);

        // Logged out, today's study leads to the account settings.
        QTest::mouseClick(host.sidebar->toolButton("今日学习"), Qt::LeftButton);
        QCOMPARE(host.model->settingsPage(), QStringLiteral("墨墨账号"));
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::settings));
        // Only the login flag changes, and the same button now opens today's plan: the target is
        // chosen at the time of the click.
        host.model->setLoggedIn(true);
        QTest::mouseClick(host.sidebar->toolButton("今日学习"), Qt::LeftButton);
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::todayPlan));

        // The previous sheet is still set, so a tool button replaces an open sheet directly
        // without closing it first.
        QTest::mouseClick(host.sidebar->toolButton("我的例句"), Qt::LeftButton);
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::contextReview));
        QTest::mouseClick(host.sidebar->toolButton("学习统计"), Qt::LeftButton);
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::dashboard));
        QCOMPARE(host.sidebar->toolButton("学习统计")->toolTip(), QStringLiteral("学习统计看板"));

        // This button changes the page and not the sheet, which is separate state in the model.
        QTest::mouseClick(host.sidebar->toolButton("段落翻译"), Qt::LeftButton);
        QCOMPARE(host.model->page(), ViewLocation::Page::translation);
    }

    void mistakeBookDotAndCounts()
    {
        SidebarHost host;
        QAbstractButton *mistakes = host.sidebar->toolButton("错题本");
        QAbstractButton *sentences = host.sidebar->toolButton("我的例句");
        QCOMPARE(sentences->toolTip(), QStringLiteral("我的例句（浏览、编辑与例句自测）"));
        // Plain numbers are enough as items here, because the tooltip depends on how many there
        // are.
        host.model->setContextSentences({J(1), J(2), J(3)});
        QCOMPARE(sentences->toolTip(), QStringLiteral("我的例句（共 3 条）"));
        host.model->setMistakeItems({J(1), J(2)});
        QCOMPARE(mistakes->toolTip(), QStringLiteral("错题本（待巩固 2 词）"));

        QVERIFY(!host.sidebar->showsUnreadDot());
        // The dot follows a flag of its own. The two mistake items set above did not turn it on.
        host.model->setMistakeHasUnread(true);
        QVERIFY(host.sidebar->showsUnreadDot());
        // One click does two things: it clears the unread flag in the model, which removes the
        // dot, and it opens the sheet.
        QTest::mouseClick(mistakes, Qt::LeftButton);
        QVERIFY(!host.model->mistakeHasUnread());
        QVERIFY(!host.sidebar->showsUnreadDot());
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::mistakeBook));
        // Closing the sheet at once does not bring the dot back.
        host.model->setSheet(std::nullopt);
        QVERIFY(!host.sidebar->showsUnreadDot());
    }

    void recallSwitch()
    {
        SidebarHost host;
        QAbstractButton *recall = host.sidebar->recallSwitch();
        QCOMPARE(recall->toolTip(), SidebarText::recallTooltip(false));
        // The click has to reach the stored preference, and the switch and its tooltip must then
        // agree with it.
        QTest::mouseClick(recall, Qt::LeftButton);
        QVERIFY(host.model->preferences().recallModeEnabled());
        QVERIFY(recall->isChecked());
        QCOMPARE(recall->toolTip(),
                 QStringLiteral("先回想模式（已开启）：再次查询已查过的单词时会先遮住释义 2 秒，点击可关闭"));
        // The other direction: a change made in the preferences unchecks the switch without a
        // click.
        host.model->preferences().setRecallModeEnabled(false);
        QVERIFY(!recall->isChecked());
    }

    void sizeClasses()
    {
        // 619 is one pixel under the limit in SidebarHost, so this is the regular width in its
        // short form.
        SidebarHost host(619);
        // Measures the parent because the stated height belongs to the row around the line edit,
        // not to the line edit itself.
        QCOMPARE(host.sidebar->searchField()->parentWidget()->height(), 32);
        QCOMPARE(host.sidebar->lookupButton()->size(), QSize(32, 32));
        QCOMPARE(host.sidebar->layout()->contentsMargins(), QMargins(17, 7, 17, 7));
        QCOMPARE(host.sidebar->layout()->spacing(), 6);
        QVERIFY(host.sidebar->split()->isShort());
        QVERIFY(host.sidebar->cloudCard()->isShort());

        // Switches a live sidebar to the narrow, tall class. Sizes, margins and spacing must all
        // be applied again, not just at construction.
        host.sidebar->setSizeClass(true, false);
        host.sidebar->resize(220, 800);
        QCOMPARE(host.sidebar->searchField()->parentWidget()->height(), 36);
        QCOMPARE(host.sidebar->lookupButton()->size(), QSize(36, 36));
        QCOMPARE(host.sidebar->layout()->contentsMargins(), QMargins(14, 15, 14, 15));
        QCOMPARE(host.sidebar->layout()->spacing(), 13);
        QCOMPARE(SidebarMetrics::of(true, false).columnWidth, 220);
        QCOMPARE(SidebarMetrics::of(false, true).emptyInset, 6);
    }

    void tourAnchors()
    {
        SidebarHost host;
        // The rectangles come back in the coordinates of the widget passed in, here the sidebar.
        const QHash<TourTarget, QRect> anchors = TourTargets::collect(host.sidebar.get());
        QVERIFY(anchors.contains(TourTarget::search));
        QVERIFY(anchors.contains(TourTarget::sentences));
        QVERIFY(anchors.contains(TourTarget::cloud));
        // The search anchor covers the heading and the search row.
        QCOMPARE(anchors[TourTarget::search].top(), 15);
        // mapTo() brings the field's centre into those coordinates; the field's own rect would
        // start at 0, 0 and could match by accident.
        QVERIFY(anchors[TourTarget::search].contains(
            host.sidebar->searchField()->mapTo(host.sidebar.get(), host.sidebar->searchField()->rect().center())));
        QCOMPARE(anchors[TourTarget::cloud], host.sidebar->cloudCard()->geometry());
    }

    void focusSearch()
    {
        SidebarHost host;
        // hasFocus() stays false in an inactive window, even when focusSearch() has done its part.
        host.sidebar->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host.sidebar.get()));
        host.sidebar->focusSearch();
        QVERIFY(host.sidebar->searchField()->hasFocus());
    }

    void cloudOptions()
    {
        // One well-formed entry and three malformed ones: a number as id, a null title with no id,
        // and a value that is not an object.
        const J::Array pads{
            J(J::Object{{"id", "a"}, {"title", "考研"}}),
            J(J::Object{{"id", 42}, {"title", "数字"}}),
            J(J::Object{{"title", J()}}),
            J("not an object"),
        };
        const DropdownOptionList options = CloudCard::options(pads);
        // Malformed entries are kept with empty fields and not dropped, so an option has the same
        // index as its pad.
        QCOMPARE(options.size(), 4);
        QCOMPARE(options[0].value, QVariant(QStringLiteral("a")));
        QCOMPARE(options[0].label, QStringLiteral("考研"));
        // A numeric id is not converted to "42"; the value falls back to an empty string while the
        // title is still used.
        QCOMPARE(options[1].value, QVariant(QString()));
        QCOMPARE(options[1].label, QStringLiteral("数字"));
        QCOMPARE(options[2].value, QVariant(QString()));
        QCOMPARE(options[2].label, QString());
        QCOMPARE(options[3].value, QVariant(QString()));
    }

    void cloudCardLoggedOut()
    {
        SidebarHost host;
        CloudCard *card = host.sidebar->cloudCard();
        QVERIFY(!card->picker()->isEnabled());
        QVERIFY(card->hint()->isVisible());
        QCOMPARE(card->hint()->text(), QStringLiteral("登录墨墨账号后即可使用。"));
        QVERIFY(!card->openButton()->isEnabled());
        // Create stays enabled when logged out because its click has somewhere to go: the account
        // page of the settings, checked below.
        QVERIFY(card->createButton()->isEnabled());
        QVERIFY(card->refreshButton()->isEnabled());
        QCOMPARE(card->picker()->selectedLabel(), QStringLiteral("选择云词本"));

        QTest::mouseClick(card->createButton(), Qt::LeftButton);
        QCOMPARE(host.model->settingsPage(), QStringLiteral("墨墨账号"));
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::settings));
    }

    void cloudCardLoggedIn()
    {
        SidebarHost host;
        CloudCard *card = host.sidebar->cloudCard();
        // The status text and the login flag are separate. The hint depends on the status too, as
        // the end of this test shows.
        host.model->setAccountStatus(QStringLiteral("已连接"));
        host.model->setLoggedIn(true);
        host.model->setNotepads({J(J::Object{{"id", "a"}, {"title", "考研"}}), J(J::Object{{"id", "b"}, {"title", "雅思"}})});
        QVERIFY(card->picker()->isEnabled());
        QVERIFY(!card->hint()->isVisible());
        // No book selected: nothing to open, even logged in.
        QVERIFY(!card->openButton()->isEnabled());

        // The preference stores just the id. The card finds the label by matching "b" against the
        // notepads set above.
        host.model->preferences().setSelectedNotepad(QStringLiteral("b"));
        QCOMPARE(card->picker()->selectedLabel(), QStringLiteral("雅思"));
        // The open button needs the selected pad itself in the model, which is set apart from the
        // preferred id.
        host.model->setSelectedPad(J(J::Object{{"id", "b"}}));
        QVERIFY(card->openButton()->isEnabled());
        QTest::mouseClick(card->openButton(), Qt::LeftButton);
        QCOMPARE(host.model->sheet(), std::optional<AppSheet>(AppSheet::notepad));

        // A pick goes to the model; the card shows what the model keeps.
        emit card->picker()->dropdown()->picked(QVariant(QStringLiteral("a")));
        // The signal is emitted by hand, with no popup opened. The check compares against the
        // preference and not against "a", so the card may not show a choice the model has not
        // kept.
        QCOMPARE(card->picker()->selection(), QVariant(host.model->preferences().selectedNotepad()));

        // The login flag is still true here, so the changed status alone brings the hint back.
        host.model->setAccountStatus(QStringLiteral("暂时离线"));
        QVERIFY(card->hint()->isVisible());
        QCOMPARE(card->hint()->text(), QStringLiteral("暂时无法连接墨墨，可稍后刷新云词本。"));
    }

    void cloudCardShort()
    {
        SidebarHost host(619);
        host.sidebar->setSizeClass(true, true);
        host.sidebar->resize(220, 619);
        CloudCard *card = host.sidebar->cloudCard();
        QCOMPARE(card->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
        QCOMPARE(card->layout()->spacing(), 5);
        QCOMPARE(card->picker()->height(), 30);
        // This status leads to a hint too long for one line of the 220 wide card.
        host.model->setAccountStatus(QStringLiteral("本机凭证读取失败"));
        // A long hint keeps to one line, cut at the end.
        QVERIFY(card->hint()->text().endsWith(QStringLiteral("…")));
        QVERIFY(!card->hint()->wordWrap());

        // The status is not set again, so the card must still be able to produce the full sentence
        // after having shown the cut one.
        host.sidebar->setSizeClass(true, false);
        QCOMPARE(card->picker()->height(), 34);
        QCOMPARE(card->hint()->text(), QStringLiteral("无法读取本机登录凭证，请在账号设置中重试。"));
    }
};

// With Qt Widgets linked, this creates the QApplication that widgets require. The .moc include
// after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
