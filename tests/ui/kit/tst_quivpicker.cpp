/*
 * Drives a drop-down picker through real clicks and key presses and checks its label, its popup
 * list and the value it ends up with. The label and list height rules are static functions tested
 * from tables; the other tests build a Host, which shows a window with one picker, opens the list
 * by clicking the field and sends keys to the list. Picks come back through the picker's selection
 * and its change signal. Closing has two stages: the picker stops being expanded at once, while
 * the popup object goes away later, so tests wait for that. Appearance and reduced motion are
 * process-wide overrides set once for the run, and a test that changes one must put it back.
 */
#include "ui/kit/dropdownlist.h"
#include "ui/kit/palette.h"
#include "ui/kit/quivpicker.h"

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Qt Test keeps table cells as QVariant, so column types outside Qt's own set are registered here,
// ahead of their first use in addColumn and QFETCH.
Q_DECLARE_METATYPE(DropdownOptionList)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Values run from 0 to count - 1 in row order, so one number serves as option value, row index and
// label suffix in the tests below.
DropdownOptionList numbered(int count)
{
    DropdownOptionList options;
    for (int i = 0; i < count; ++i)
        options.append({i, QStringLiteral("选项 %1").arg(i)});
    return options;
}

// A shown window holding one picker.
struct Host
{
    // The window member is declared before the picker, so it is already built when its address is
    // passed as the parent. The window then owns the picker and deletes it.
    explicit Host(DropdownOptionList options, QVariant selection = {}, int width = 200)
        : picker(new QuivPicker(QStringLiteral("词本"), std::move(options), std::move(selection),
                                QStringLiteral("请选择"), 30, &window))
    {
        window.resize(400, 300);
        picker->setGeometry(10, 10, width, 30);
        window.show();
        // The result is stored because a failed QVERIFY returns from the function it is in, which
        // here would end the constructor and not the test.
        ok = QTest::qWaitForWindowExposed(&window);
    }

    // Looked up afresh on each call, since the popup and its list go away after closing. A pointer
    // kept from an earlier opening must not be used again.
    DropdownList *list() const { return picker->dropdown()->list(); }
    bool open()
    {
        // The window system's answer to a popup that just closed (focus back
        // to the window) must arrive before the next one opens, as it does
        // long before any person clicks again.
        QCoreApplication::processEvents();
        // Clicks the middle of the field. The result is true when the picker is expanded and its
        // list exists and is visible, so a test can also negate it to prove that nothing opened.
        QTest::mouseClick(picker, Qt::LeftButton);
        return picker->expanded() && list() && list()->isVisible();
    }
    // Keys go straight to the list, so this needs a list that is open.
    void key(int key) { QTest::keyClick(list(), Qt::Key(key)); }

    QWidget window;
    QuivPicker *picker;
    bool ok = false;
};

} // namespace

class TestQuivPicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set once, not per test. With reduced motion the chevron reaches its end angle
        // immediately, which lets chevronTurns check it without waiting.
        Palette::setAppearanceOverride(Appearance::Light);
        Palette::setReduceMotionOverride(true);
    }

    void selectedLabel_data()
    {
        QTest::addColumn<DropdownOptionList>("options");
        QTest::addColumn<QVariant>("selection");
        QTest::addColumn<std::optional<QString>>("placeholder");
        QTest::addColumn<QString>("expected");

        // The value 2 appears twice on purpose: the first match supplies the label, so 二 is
        // expected and not 重复.
        const DropdownOptionList options{{1, QStringLiteral("一")}, {2, QStringLiteral("二")}, {2, QStringLiteral("重复")}};
        QTest::newRow("matching option") << options << QVariant(2) << std::optional<QString>() << "二";
        QTest::newRow("no match: placeholder") << options << QVariant(9) << std::optional<QString>("请选择") << "请选择";
        QTest::newRow("no match, no placeholder: title") << options << QVariant(9) << std::optional<QString>() << "标题";
        // An absent placeholder falls back to the title, but an empty one counts as given and
        // yields an empty label.
        QTest::newRow("empty placeholder still wins") << options << QVariant(9) << std::optional<QString>("") << "";
        QTest::newRow("no options") << DropdownOptionList{} << QVariant(1) << std::optional<QString>() << "标题";
        QTest::newRow("values compare by equality") << DropdownOptionList{{QStringLiteral("a"), QStringLiteral("甲")}}
                                                     << QVariant(QStringLiteral("a")) << std::optional<QString>() << "甲";
    }

    void selectedLabel()
    {
        QFETCH(DropdownOptionList, options);
        QFETCH(QVariant, selection);
        QFETCH(std::optional<QString>, placeholder);
        QFETCH(QString, expected);
        QCOMPARE(QuivPicker::selectedLabel(QStringLiteral("标题"), selection, options, placeholder), expected);
    }

    void listHeight_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        // The height is 8 plus 32 for each row: 8 + 3 * 32 = 104 and 8 + 8 * 32 = 264. Beyond
        // eight rows it stops growing and the list scrolls.
        QTest::newRow("none") << 0 << 8;
        QTest::newRow("three") << 3 << 104;
        QTest::newRow("eight") << 8 << 264;
        QTest::newRow("nine scroll") << 9 << 264;
    }

    void listHeight()
    {
        QFETCH(int, count);
        QFETCH(int, height);
        QCOMPARE(DropdownList::listHeight(count), height);
    }

    void emptyOptionsCannotOpen()
    {
        // There is no option to match the value 1, so the field shows the placeholder and the
        // click must leave it closed.
        Host host({}, 1);
        QVERIFY(host.ok);
        QCOMPARE(host.picker->text(), QStringLiteral("请选择"));
        QVERIFY(!host.picker->matchesOption());
        QVERIFY(!host.picker->isUsable());
        QVERIFY(!host.open());
        QVERIFY(!host.picker->expanded());
    }

    void disabledCannotOpen()
    {
        // The options and the selection are valid, so the disabled state is the one thing that can
        // keep the list shut.
        Host host(numbered(3), 1);
        host.picker->setEnabled(false);
        QVERIFY(!host.open());
    }

    void labelTooltipAndAccessibility()
    {
        Host host(numbered(3), 1);
        QCOMPARE(host.picker->text(), QStringLiteral("选项 1"));
        QCOMPARE(host.picker->toolTip(), QStringLiteral("选项 1"));
        QCOMPARE(host.picker->accessibleName(), QStringLiteral("词本"));
        QVERIFY(host.picker->matchesOption());
        // The options hold 0 to 2, so 7 matches none. The selection is accepted all the same, and
        // the label and tooltip fall back to the placeholder.
        host.picker->setSelection(7);
        QCOMPARE(host.picker->toolTip(), QStringLiteral("请选择"));
        QVERIFY(!host.picker->matchesOption());
    }

    void listGeometry_data()
    {
        QTest::addColumn<int>("fieldWidth");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<int>("listHeight");
        QTest::addColumn<bool>("scrolls");
        // The list is as wide as its field but at least 126: a field of 80 gives 126, and one of
        // 220 gives 220.
        QTest::newRow("narrow field, three options") << 80 << 3 << 126 << 104 << false;
        QTest::newRow("wide field, nine options") << 220 << 9 << 220 << 264 << true;
    }

    void listGeometry()
    {
        QFETCH(int, fieldWidth);
        QFETCH(int, count);
        QFETCH(int, listWidth);
        QFETCH(int, listHeight);
        QFETCH(bool, scrolls);
        Host host(numbered(count), 0, fieldWidth);
        QVERIFY(host.ok);
        QVERIFY(host.open());
        QWidget *popup = host.picker->dropdown()->popup();
        QCOMPARE(popup->size(), QSize(listWidth, listHeight));
        // The popup is a window of its own with its geometry in screen coordinates, so the field
        // is mapped to the screen before the two are compared.
        const QRect field(host.picker->mapToGlobal(QPoint(0, 0)), host.picker->size());
        QVERIFY(popup->geometry().top() >= field.bottom());
        QCOMPARE(host.list()->verticalScrollBar()->maximum() > 0, scrolls);
    }

    void initialHighlight()
    {
        Host matched(numbered(5), 3);
        QVERIFY(matched.open());
        QCOMPARE(matched.list()->highlighted(), std::optional<QVariant>(3));
        QVERIFY(matched.list()->hasFocus());

        Host unmatched(numbered(5), 42);
        QVERIFY(unmatched.open());
        // With no matching option the keyboard starts at the first row, so the arrows and Return
        // have something to act on.
        QCOMPARE(unmatched.list()->highlighted(), std::optional<QVariant>(0));
        QVERIFY(!unmatched.list()->hovered());
    }

    void longListCentresTheSelection()
    {
        Host host(numbered(30), 20);
        QVERIFY(host.open());
        DropdownList *list = host.list();
        const QRect row = DropdownList::rowRect(20, list->rows()->width());
        // Subtracting the scroll position turns a position among the rows into one in the view. At
        // 32 pixels a row, row 20 is centred near 660 of 968, far enough from both ends for a
        // 264-pixel view to centre it.
        const int centreInView = row.center().y() - list->verticalScrollBar()->value();
        QVERIFY(qAbs(centreInView - list->viewport()->height() / 2) <= 1);
    }

    void arrowsClampAndReturnPicks()
    {
        Host host(numbered(3), 0);
        QSignalSpy changes(host.picker, &QuivPicker::selectionChanged);
        QVERIFY(host.open());
        // Already at the first row, so Up stays there and does not wrap to the last.
        host.key(Qt::Key_Up);
        QCOMPARE(host.list()->highlighted(), std::optional<QVariant>(0));
        host.key(Qt::Key_Left);
        host.key(Qt::Key_Right);
        QCOMPARE(host.list()->highlighted(), std::optional<QVariant>(0));
        // Three presses from row 0 give 1, 2 and again 2, as the last row is the limit.
        host.key(Qt::Key_Down);
        host.key(Qt::Key_Down);
        host.key(Qt::Key_Down);
        QCOMPARE(host.list()->highlighted(), std::optional<QVariant>(2));
        host.key(Qt::Key_Return);
        QVERIFY(!host.picker->expanded());
        QCOMPARE(host.picker->selection(), QVariant(2));
        QCOMPARE(changes.size(), 1);
        // The picker has already collapsed at this point; the popup is removed later, so this
        // waits for it.
        QTRY_VERIFY(!host.picker->dropdown()->popup());
    }

    // The pointer rests on row 3; the down key moves from the keyboard
    // highlight (row 0), not from row 3, and hides the hover.
    void keyboardOverridesHover()
    {
        Host host(numbered(6), 0);
        QVERIFY(host.open());
        QWidget *rows = host.list()->rows();
        // The move may arrive through the event loop, hence the retrying check that follows.
        QTest::mouseMove(rows, DropdownList::rowRect(3, rows->width()).center());
        QTRY_COMPARE(host.list()->hovered(), std::optional<QVariant>(3));
        host.key(Qt::Key_Down);
        QVERIFY(!host.list()->hovered());
        QCOMPARE(host.list()->highlighted(), std::optional<QVariant>(1));
        // Return takes the highlighted row 1, although the pointer still rests on row 3.
        host.key(Qt::Key_Return);
        QCOMPARE(host.picker->selection(), QVariant(1));
    }

    // Assistive tools see one list item per option: the selected one marked
    // selected, the keyboard highlight focused, rows scrolled away invisible.
    void rowsForAssistiveTools()
    {
        Host host(numbered(12), 1);
        QVERIFY(host.open());
        // The interface belongs to Qt's accessibility cache, so the test does not delete it.
        QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(host.list()->rows());
        QVERIFY(rows);
        QCOMPARE(rows->role(), QAccessible::List);
        QCOMPARE(rows->childCount(), 12);
        QAccessibleInterface *second = rows->child(1);
        QCOMPARE(second->role(), QAccessible::ListItem);
        QCOMPARE(second->text(QAccessible::Name), QStringLiteral("选项 1"));
        QCOMPARE(rows->indexOfChild(second), 1);
        QVERIFY(second->state().selected);
        QVERIFY(second->state().focused);
        QVERIFY(!rows->child(0)->state().selected);
        // Eight rows fit and the list opens near its top, which leaves row 11 outside the view.
        QVERIFY(rows->child(11)->state().invisible);

        // Focus moves to row 2 while the selection stays on row 1, because nothing has been picked
        // yet.
        host.key(Qt::Key_Down);
        QVERIFY(!second->state().focused);
        QVERIFY(rows->child(2)->state().focused);
        // rect() and childAt() both use screen coordinates, so the middle of row 3 must lead back
        // to the same interface.
        QCOMPARE(rows->childAt(rows->child(3)->rect().center().x(), rows->child(3)->rect().center().y()),
                 rows->child(3));
    }

    void clickPicksRow()
    {
        Host host(numbered(4), 0);
        QVERIFY(host.open());
        QWidget *rows = host.list()->rows();
        QTest::mouseClick(rows, Qt::LeftButton, {}, DropdownList::rowRect(2, rows->width()).center());
        QCOMPARE(host.picker->selection(), QVariant(2));
        QVERIFY(!host.picker->expanded());
    }

    void escapeAndOutsideClickPickNothing()
    {
        Host host(numbered(4), 1);
        QSignalSpy changes(host.picker, &QuivPicker::selectionChanged);
        QVERIFY(host.open());
        // Moves the highlight off the selected row first, so Escape has a change to discard.
        host.key(Qt::Key_Down);
        host.key(Qt::Key_Escape);
        QVERIFY(!host.picker->expanded());
        QTRY_VERIFY(!host.picker->dropdown()->popup());

        QVERIFY(host.open());
        QWidget *popup = host.picker->dropdown()->popup();
        // An open popup receives the mouse even outside its bounds, so the outside click is sent
        // to it with a position 40 pixels past its lower right corner.
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(popup->width() + 40, popup->height() + 40));
        QTRY_VERIFY(!host.picker->expanded());
        QCOMPARE(host.picker->selection(), QVariant(1));
        QCOMPARE(changes.size(), 0);
    }

    // A click on the field while the list is open closes it and does not open
    // it again; the next click opens it.
    void fieldClickToggles()
    {
        Host host(numbered(4), 1);
        QVERIFY(host.open());
        QWidget *popup = host.picker->dropdown()->popup();
        // The popup holds the mouse while it is open, so a click on the field reaches it first.
        // The field's centre is therefore expressed in popup coordinates.
        const QPoint onField = popup->mapFromGlobal(host.picker->mapToGlobal(host.picker->rect().center()));
        QTest::mouseClick(popup, Qt::LeftButton, {}, onField);
        QTRY_VERIFY(!host.picker->dropdown()->popup());
        QVERIFY(!host.picker->expanded());
        QVERIFY(host.open());
    }

    void listFollowsItsField()
    {
        Host host(numbered(4), 1, 150);
        QVERIFY(host.open());
        host.picker->resize(260, 30);
        // Read right after the resize, so the open list has to take the new width without waiting
        // for the event loop.
        QCOMPARE(host.picker->dropdown()->popup()->width(), 260);
        host.picker->hide();
        QVERIFY(!host.picker->expanded());
        QTRY_VERIFY(!host.picker->dropdown()->popup());
    }

    void chevronTurns()
    {
        Host host(numbered(2), 0);
        DropdownChevron *chevron = host.picker->chevron();
        QCOMPARE(chevron->size(), QSize(14, 14));
        QCOMPARE(chevron->rotation(), 0.0);
        QCOMPARE(chevron->color(), Palette::muted());
        QVERIFY(host.open());
        // Reduce motion: the turn is immediate.
        QCOMPARE(chevron->rotation(), 180.0);
        QCOMPARE(chevron->color(), Palette::deep());
        host.key(Qt::Key_Escape);
        QCOMPARE(chevron->rotation(), 0.0);

        // Switched before reopening so that this turn is animated: the angle is still below 180
        // just after the click and reaches it later.
        Palette::setReduceMotionOverride(false);
        QVERIFY(host.open());
        QVERIFY(chevron->rotation() < 180.0);
        QTRY_COMPARE(chevron->rotation(), 180.0);
        // Later tests rely on the value set in initTestCase, which is not run again.
        Palette::setReduceMotionOverride(true);
    }
};

QTEST_MAIN(TestQuivPicker)
#include "tst_quivpicker.moc"
