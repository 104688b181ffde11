/*
 * Checks how the column's height is divided between two panes and how a wheel notch moves a short
 * list. The arithmetic is tested first through static functions with table rows, then again on
 * live widgets, where the same limits must hold for mouse drags, accessibility actions and wheel
 * events. Input is sent as hand-built events straight to the widget, so the results do not depend
 * on the real pointer. A drag runs as press, moves and release: the moves change a temporary
 * offset, and the release turns it into the stored share.
 */
#include "shell/sidebarlists.h"
#include "shell/sidebarsplit.h"
#include "shell/sidebarwheelpaging.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <optional>

// Needed for std::optional<int> to be a test data column. It must stand outside any namespace and
// before the first use.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Sends one wheel event to `target` at its centre; true when something took
// it before the scroll area's own handling could.
bool wheel(QWidget *target, QPoint angle, QPoint pixels = {})
{
    const QPointF centre = QRectF(target->rect()).center();
    // Without pixel deltas the event looks like a classic mouse wheel, where 120 in the angle is
    // one notch; giving `pixels` makes it look like a touchpad.
    QWheelEvent event(centre, target->mapToGlobal(centre), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    return QApplication::sendEvent(target, &event);
}

// A split in a window of its own with two plain panes.
struct SplitHost
{
    explicit SplitHost(int height, bool isShort = false)
        : split(new QWidget, new QWidget)
    {
        split.setShort(isShort);
        split.resize(240, height);
        split.show();
    }
    SidebarSplit split;
};

// `at` is in the widget's own coordinates, and the global point is worked out from where the
// widget stands at that moment. If the grip has moved, the same `at` means a different global
// point.
void press(QWidget *widget, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void moveTo(QWidget *widget, QPoint at)
{
    // A move has no button that caused it, but the left one is still held. The release below is
    // the reverse: the left button caused it and none is held any more.
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void release(QWidget *widget, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestSidebarSplit : public QObject
{
    Q_OBJECT

private slots:
    void heights_data()
    {
        QTest::addColumn<qreal>("total");
        QTest::addColumn<qreal>("share");
        QTest::addColumn<qreal>("drag");
        QTest::addColumn<bool>("isShort");
        QTest::addColumn<qreal>("available");
        QTest::addColumn<qreal>("top");

        // The grip takes 20 of the height, or 14 when short, and the share applies to the rest:
        // 400 - 20 = 380, half of which is 190.
        QTest::newRow("even split") << 400.0 << 0.5 << 0.0 << false << 380.0 << 190.0;
        QTest::newRow("short grip") << 400.0 << 0.5 << 0.0 << true << 386.0 << 193.0;
        // A total below the minimum is raised to it, so the panes never shrink past their limit:
        // 100 counts as 134, and 134 - 20 leaves 114, or 57 for each pane.
        QTest::newRow("below the minimum keeps 2m") << 100.0 << 0.5 << 0.0 << false << 114.0 << 57.0;
        QTest::newRow("below the short minimum") << 90.0 << 0.5 << 0.0 << true << 102.0 << 51.0;
        QTest::newRow("drag far above") << 400.0 << 0.5 << -1000.0 << false << 380.0 << 57.0;
        // The upper limit comes from the other pane's minimum: 380 - 57 = 323. In the short form
        // it is 286 - 51 = 235.
        QTest::newRow("drag far below") << 400.0 << 0.5 << 1000.0 << false << 380.0 << 323.0;
        QTest::newRow("short drag far below") << 300.0 << 0.5 << 1000.0 << true << 286.0 << 235.0;
        // The drag is added to the height the share gives: 190 - 40 = 150.
        QTest::newRow("live drag") << 400.0 << 0.5 << -40.0 << false << 380.0 << 150.0;
        // The limit also applies with no drag: 0.01 of 380 is 3.8, which is raised to 57.
        QTest::newRow("stored share clamped") << 400.0 << 0.01 << 0.0 << false << 380.0 << 57.0;
    }

    void heights()
    {
        QFETCH(qreal, total);
        QFETCH(qreal, share);
        QFETCH(qreal, drag);
        QFETCH(bool, isShort);
        QFETCH(qreal, available);
        QFETCH(qreal, top);
        const SidebarSplit::Heights h = SidebarSplit::heights(total, share, drag, isShort);
        QCOMPARE(h.available, available);
        QCOMPARE(h.top, top);
        const qreal minimum = SidebarSplit::metrics(isShort).minimumPane;
        QVERIFY(h.bottom() >= minimum);
        QVERIFY(h.top >= minimum);
    }

    void minimumTotals()
    {
        // Two minimum panes and the grip: 2 * 57 + 20 = 134, and 2 * 51 + 14 = 116.
        QCOMPARE(SidebarSplit::metrics(false).minimumTotal(), 134);
        QCOMPARE(SidebarSplit::metrics(true).minimumTotal(), 116);
        // The hint must come from the metrics, not from the 50 asked for here, and it must follow
        // setShort() on a live split.
        SplitHost host(50, true);
        QCOMPARE(host.split.minimumSizeHint().height(), 116);
        host.split.setShort(false);
        QCOMPARE(host.split.minimumSizeHint().height(), 134);
    }

    void dragStoresTheClampedShareAndResizeKeepsIt()
    {
        SplitHost host(400);
        QWidget *grip = host.split.grip();
        QCOMPARE(grip->geometry(), QRect(0, 190, 240, 20));

        const QPoint centre = grip->rect().center();
        press(grip, centre);
        moveTo(grip, centre + QPoint(0, 40));
        QCOMPARE(host.split.dragOffset(), 40.0);
        QCOMPARE(grip->y(), 230);
        // The grip already stands at 230, so this point is 2040 below the press in global terms.
        // Either way it is far past the limit, and the grip stops at 323.
        moveTo(grip, centre + QPoint(0, 2000));
        QCOMPARE(grip->y(), 323);
        release(grip, centre + QPoint(0, 2000));
        // The release clears the offset and stores the share of the clamped height. Storing the
        // raw distance would give a share above 1.
        QCOMPARE(host.split.dragOffset(), 0.0);
        QCOMPARE(host.split.topShare(), 323.0 / 380.0);

        // The share survives a new height.
        host.split.resize(240, 600);
        // 323 / 380 is 0.85, and of the new 600 the grip leaves 580, so the grip moves to 493.
        QCOMPARE(grip->y(), int(std::lround(323.0 / 380.0 * 580.0)));
    }

    void accessibleAdjustment()
    {
        SplitHost host(400);
        QAccessibleInterface *grip = QAccessible::queryAccessibleInterface(host.split.grip());
        QVERIFY(grip);
        QCOMPARE(grip->role(), QAccessible::Slider);
        QCOMPARE(grip->text(QAccessible::Name), QStringLiteral("调整单词建议和最近查词的高度"));
        QCOMPARE(grip->text(QAccessible::Value), QStringLiteral("50%"));
        QAccessibleValueInterface *value = grip->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 50);

        QAccessibleActionInterface *actions = grip->actionInterface();
        QVERIFY(actions);
        // One action moves the divider by 20 pixels, from 190 to 210. The spoken value is the
        // rounded share: 210 / 380 gives 55%.
        actions->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(host.split.currentHeights().top, 210.0);
        QCOMPARE(grip->text(QAccessible::Value), QStringLiteral("55%"));
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(host.split.currentHeights().top, 170.0);

        // At the upper limit an increase changes nothing.
        for (int i = 0; i < 20; ++i)
            actions->doAction(QAccessibleActionInterface::increaseAction());
        // From 170 the seventh step reaches 310, and the eighth would be 330 but stops at 323. The
        // remaining ones change nothing.
        QCOMPARE(host.split.currentHeights().top, 323.0);
        actions->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(host.split.currentHeights().top, 323.0);
        // Setting a value directly is not an adjustment the grip offers.
        value->setCurrentValue(10);
        QCOMPARE(host.split.currentHeights().top, 323.0);
    }

    void wheelStep_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<bool>("classic");
        QTest::addColumn<int>("viewport");
        QTest::addColumn<int>("content");
        QTest::addColumn<std::optional<int>>("step");

        // An empty result means that the notch is not paged and the scroll area handles it as
        // usual.
        const std::optional<int> none;
        // Rows repeat every 34 pixels with no gap after the last, so n rows need n * 34 - 1. A
        // viewport of 60 holds one whole row, and the notch moves by 34.
        QTest::newRow("one row, down") << QPoint(0, -120) << true << 60 << 500 << std::optional<int>(34);
        QTest::newRow("one row, up") << QPoint(0, 120) << true << 60 << 500 << std::optional<int>(-34);
        QTest::newRow("two rows") << QPoint(0, -120) << true << 80 << 500 << std::optional<int>(68);
        QTest::newRow("just under three rows") << QPoint(0, -120) << true << 100 << 500 << std::optional<int>(68);
        // Three rows need 3 * 34 - 1 = 101, so paging ends exactly here; at 100 it still counts
        // two rows and moves by 68.
        QTest::newRow("three rows scroll normally") << QPoint(0, -120) << true << 101 << 500 << none;
        // No whole row fits in 20, but the step is still one row, since a step of 0 would leave
        // the list stuck.
        QTest::newRow("under one row pages one") << QPoint(0, -120) << true << 20 << 500 << std::optional<int>(34);
        QTest::newRow("no viewport") << QPoint(0, -120) << true << 0 << 500 << none;
        QTest::newRow("precise deltas") << QPoint(0, -120) << false << 60 << 500 << none;
        // A tie between the two directions counts as not vertical; 60 against 120 in a later row
        // does.
        QTest::newRow("mostly horizontal") << QPoint(120, -120) << true << 60 << 500 << none;
        QTest::newRow("horizontal only") << QPoint(120, 0) << true << 60 << 500 << none;
        QTest::newRow("slanted but vertical") << QPoint(60, -120) << true << 60 << 500 << std::optional<int>(34);
        // Two rows take 67 and fit in 80, so there is nothing to page.
        QTest::newRow("everything fits") << QPoint(0, -120) << true << 80 << 67 << none;
    }

    void wheelStep()
    {
        QFETCH(QPoint, angle);
        QFETCH(bool, classic);
        QFETCH(int, viewport);
        QFETCH(int, content);
        QFETCH(std::optional<int>, step);
        QCOMPARE(SidebarWheelPaging::step(angle, classic, viewport, content), step);
    }

    void wheelPagesAShortListByWholeRows()
    {
        SidebarRowList list;
        // The list makes the rows and calls back with each index to have it filled.
        list.setRows(10, [](SidebarRow &row, int index) { row.setWord(QStringLiteral("word%1").arg(index)); });
        list.resize(200, 80);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar *bar = list.verticalScrollBar();
        QCOMPARE(list.viewport()->height(), 80);
        // Ten rows take 339, and 80 of that is in view, which leaves a range of 259.
        QCOMPARE(bar->maximum(), 10 * 34 - 1 - 80);

        // (The rows leave wheel events to their parents, so a real notch
        // over a row reaches the viewport too; a sent event is not passed on.)
        QVERIFY(wheel(list.viewport(), QPoint(0, -120)));
        QCOMPARE(bar->value(), 68);
        QVERIFY(wheel(list.viewport(), QPoint(0, -120)));
        QCOMPARE(bar->value(), 136);
        // A notch up undoes a notch down exactly, so the top edge stays on a row boundary.
        QVERIFY(wheel(list.viewport(), QPoint(0, 120)));
        QCOMPARE(bar->value(), 68);

        // At the end the notch is still taken and nothing moves past it.
        bar->setValue(bar->maximum());
        QVERIFY(wheel(list.viewport(), QPoint(0, -120)));
        QCOMPARE(bar->value(), bar->maximum());

        // A touchpad's pixel deltas are left to the scroll area.
        bar->setValue(0);
        // The return value is ignored, and the exact distance is left to Qt. The check rules out
        // just the two-row page of 68.
        wheel(list.viewport(), QPoint(0, -30), QPoint(0, -7));
        QVERIFY(bar->value() != 68);
    }

    void tallListScrollsNormally()
    {
        SidebarRowList list;
        list.setRows(20, [](SidebarRow &row, int index) { row.setWord(QStringLiteral("word%1").arg(index)); });
        // 150 holds four whole rows, which is past the limit for paging.
        list.resize(200, 150);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        wheel(list.viewport(), QPoint(0, -120));
        // Qt's own step: three lines of the bar's single step, not a page.
        QCOMPARE(list.verticalScrollBar()->value(), 3 * list.verticalScrollBar()->singleStep());
    }
};

QTEST_MAIN(TestSidebarSplit)
#include "tst_sidebarsplit.moc"
