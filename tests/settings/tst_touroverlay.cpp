// The guided tour: where its card goes, what it highlights, and the overlay
// over a main view with marked targets.
#include "settings/touroverlay.h"

#include "base/preferences.h"
#include "modelharness.h"
#include "ui/kit/palette.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/tourtargets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace {

// Unlike a plain search by name this passes over hidden buttons, so null means that no such button
// is on show. The tests rely on that to say a step has no 上一步 or 下一步.
QAbstractButton *button(const QWidget &root, const QString &name)
{
    for (QAbstractButton *candidate : root.findChildren<QAbstractButton *>()) {
        if (candidate->accessibleName() == name && candidate->isVisibleTo(root.window()))
            return candidate;
    }
    return nullptr;
}

// Accepts a label's text or the accessible name of any widget. The first match decides: if it is
// hidden the answer is false, even if a visible one follows.
bool saysSomewhere(const QWidget &root, const QString &text)
{
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(widget);
        if ((label && label->text() == text) || widget->accessibleName() == text)
            return widget->isVisibleTo(root.window());
    }
    return false;
}

// A plain main view with a search target in its sidebar.
struct Stage
{
    // The order matters. The model has to exist before the overlay takes it, the search button is
    // marked before the overlay is built, and the overlay comes after the button so that it is
    // stacked above it. The root is shown last, with the tour still off.
    Stage()
    {
        AppModel &model = harness.create();
        root.resize(1160, 800);
        search = new QPushButton(QStringLiteral("搜索"), &root);
        search->setGeometry(12, 60, 200, 40);
        TourTargets::mark(search, TourTarget::search);
        overlay = new TourOverlay(model, &root);
        root.show();
    }

    AppModel &model() { return harness.model(); }
    // Reads the settings store and not Preferences, so it tells whether the value has been written
    // out. A missing key counts as not saved.
    bool onboardingSaved() const
    {
        const std::optional<SettingValue> value = harness.settings.value(QStringLiteral("onboardingCompleted"));
        return value && SettingsStore::boolReading(*value);
    }

    // Declared before root and therefore destroyed after it, so the model outlives the overlay
    // that refers to it.
    ModelHarness harness{false};
    QWidget root;
    // Both pointers are children of root, which deletes them.
    QPushButton *search = nullptr;
    TourOverlay *overlay = nullptr;
};

} // namespace

// Covers the tour from the inside out: first the static geometry on plain numbers, then the
// overlay on a Stage of its own for each test. A test moves the tour by writing the index to the
// model or by using the card, and reads back the index, the highlight and the saved flag. An index
// without a value means that no tour is running.
class TestTourOverlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Pinned for the whole run, before the first Stage, so that the desktop's settings do not
        // change what is measured.
        Palette::setAppearanceOverride(Appearance::Light);
        Palette::setReduceMotionOverride(true);
    }

    void cardWidth_data()
    {
        QTest::addColumn<qreal>("bounds");
        QTest::addColumn<qreal>("width");
        // The card is 28 narrower than the window, with 336 as the upper and 1 as the lower limit:
        // 363 gives 335, 364 reaches 336, and 28 would give 0 but is raised to 1.
        QTest::newRow("300 wide") << 300.0 << 272.0;
        QTest::newRow("364 wide") << 364.0 << 336.0;
        QTest::newRow("wide window") << 1160.0 << 336.0;
        QTest::newRow("363 wide") << 363.0 << 335.0;
        QTest::newRow("28 wide") << 28.0 << 1.0;
        QTest::newRow("10 wide") << 10.0 << 1.0;
        QTest::newRow("30 wide") << 30.0 << 2.0;
    }

    void cardWidth()
    {
        QFETCH(qreal, bounds);
        QFETCH(qreal, width);
        QCOMPARE(TourCardLayout::cardWidth(bounds), width);
    }

    void cardPlacement_data()
    {
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QSizeF>("card");
        QTest::addColumn<bool>("preferLeft");
        QTest::addColumn<QPointF>("origin");
        const QSizeF wide(1160, 800);
        const QSizeF card(336, 200);
        // Without a target the card is centred: (1160 - 336) / 2 = 412 and (800 - 200) / 2 = 300.
        QTest::newRow("no target: centred") << wide << QRectF() << card << false << QPointF(412, 300);
        // The card keeps 14 from the target and lines up with its top: 10 + 200 + 14 = 224.
        QTest::newRow("sidebar target: right of it") << wide << QRectF(10, 100, 200, 60) << card << false
                                                     << QPointF(224, 100);
        QTest::newRow("room on both sides: right") << wide << QRectF(500, 300, 100, 30) << card << false
                                                   << QPointF(614, 300);
        // The flag only decides when both sides have room. On the left the card ends 14 before the
        // target: 500 - 14 - 336 = 150.
        QTest::newRow("room on both sides, roots: left") << wide << QRectF(500, 300, 100, 30) << card << true
                                                         << QPointF(150, 300);
        // On the right the card would run from 1114 to 1450 in a window 1160 wide, so it goes left
        // to 1000 - 14 - 336 = 650 although the flag is off.
        QTest::newRow("only the left fits") << wide << QRectF(1000, 100, 100, 40) << card << false
                                            << QPointF(650, 100);
        // With no room at either side the card goes below and is centred on the target: x is 250 -
        // 168 = 82 and y is 140 + 14 = 154.
        QTest::newRow("sidebar target, narrow: below") << QSizeF(500, 800) << QRectF(100, 100, 300, 40) << card
                                                       << false << QPointF(82, 154);
        // Below the target 160 are left, above it 600, so the card goes above: 600 - 14 - 200 =
        // 386. At equal room, 380 each in the next row, below wins.
        QTest::newRow("neither side, more room above") << QSizeF(500, 800) << QRectF(100, 600, 300, 40) << card
                                                       << false << QPointF(82, 386);
        QTest::newRow("equal room: below") << QSizeF(500, 800) << QRectF(100, 380, 300, 40) << card << false
                                           << QPointF(82, 434);
        // Centred on the target the card would start at 202; it is pulled back to 400 - 14 - 336 =
        // 50.
        QTest::newRow("kept 14 from the right") << QSizeF(400, 800) << QRectF(350, 100, 40, 40) << card << false
                                                << QPointF(50, 154);
        // The card would start at the target's top, 300, but may start no lower than 400 - 14 -
        // 200 = 186.
        QTest::newRow("kept 14 from the bottom") << QSizeF(1160, 400) << QRectF(10, 300, 200, 60) << card << false
                                                 << QPointF(224, 186);
        // When the card does not fit, the limit at the top or left wins over the one at the bottom
        // or right: 300 - 14 - 400 is negative, so the card starts at 14 and runs out at the
        // bottom. The next row shows the same for the width.
        QTest::newRow("taller than the window: 14 from the top") << QSizeF(500, 300) << QRectF() << QSizeF(336, 400)
                                                                 << false << QPointF(82, 14);
        QTest::newRow("wider than the window: 14 from the left") << QSizeF(20, 300) << QRectF() << QSizeF(1, 100)
                                                                 << false << QPointF(14, 100);
    }

    void cardPlacement()
    {
        QFETCH(QSizeF, bounds);
        QFETCH(QRectF, target);
        QFETCH(QSizeF, card);
        QFETCH(bool, preferLeft);
        QFETCH(QPointF, origin);
        QCOMPARE(TourCardLayout::cardOrigin(bounds, target, card, preferLeft), origin);
    }

    void resolvedTarget_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("viewport");
        QTest::addColumn<QRectF>("resolved");
        const QRect none;
        QTest::newRow("no anchor") << int(TourTarget::cloud) << none << none << QRectF();
        QTest::newRow("grown by 6") << int(TourTarget::search) << QRect(100, 100, 50, 20) << none
                                    << QRectF(94, 94, 62, 32);
        // Growing by 6 gives a rectangle from (-6, -4); cutting it to the window leaves 56 by 28
        // at the corner.
        QTest::newRow("cut at the edge") << int(TourTarget::search) << QRect(0, 2, 50, 20) << none
                                         << QRectF(0, 0, 56, 28);
        QTest::newRow("empty anchor") << int(TourTarget::search) << QRect(10, 10, 0, 20) << none << QRectF();
        // The anchor is cut to the viewport before it grows. Of its 100 rows, 50 lie above the
        // viewport's end at 600, and 50 + 12 gives 62; growing first would leave 56.
        QTest::newRow("roots cut to the viewport") << int(TourTarget::roots) << QRect(300, 550, 100, 100)
                                                   << QRect(250, 100, 600, 500) << QRectF(294, 544, 112, 62);
        // Nothing of the anchor is left inside the viewport, and an empty rectangle does not grow,
        // so there is no highlight at all.
        QTest::newRow("roots scrolled out") << int(TourTarget::roots) << QRect(300, 650, 100, 30)
                                            << QRect(250, 100, 600, 500) << QRectF();
        QTest::newRow("roots without a viewport") << int(TourTarget::roots) << QRect(300, 650, 100, 30) << none
                                                  << QRectF(294, 644, 112, 42);
        // The anchor lies outside the viewport, yet it is kept whole, since the viewport counts
        // only for the roots.
        QTest::newRow("viewport bounds only roots") << int(TourTarget::sentences) << QRect(10, 650, 100, 30)
                                                    << QRect(250, 100, 600, 500) << QRectF(4, 644, 112, 42);
    }

    void resolvedTarget()
    {
        QFETCH(int, target);
        QFETCH(QRect, anchor);
        QFETCH(QRect, viewport);
        QFETCH(QRectF, resolved);
        QHash<TourTarget, QRect> anchors;
        // A null rectangle stands for no entry in the hash. The empty anchor row, 0 by 20, is not
        // null and does go in, so a missing and an empty anchor are tested apart.
        if (!anchor.isNull())
            anchors.insert(TourTarget(target), anchor);
        if (!viewport.isNull())
            anchors.insert(TourTarget::wordViewport, viewport);
        QCOMPARE(TourOverlay::resolvedTarget(TourTarget(target), anchors, QSizeF(1160, 800)), resolved);
    }

    void noTourLetsEverythingThrough()
    {
        Stage stage;
        QVERIFY(stage.overlay->isHidden());
        // childAt() passes over hidden widgets, so finding the button shows that nothing lies over
        // it; the click then confirms it.
        QCOMPARE(stage.root.childAt(stage.search->geometry().center()), stage.search);
        QSignalSpy clicked(stage.search, &QAbstractButton::clicked);
        QTest::mouseClick(stage.search, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }

    void aStepCoversTheWindowAndRingsItsTarget()
    {
        Stage stage;
        stage.model().setTourIndex(0);
        QVERIFY(stage.overlay->isVisible());
        QCOMPARE(stage.overlay->geometry(), stage.root.rect());
        // The button at (12, 60), 200 by 40, grown by 6 on each side. The card follows from it: 6
        // + 212 + 14 = 232 across, and the same top, 54.
        QCOMPARE(stage.overlay->highlight(), QRectF(6, 54, 212, 52));
        // The highlighted control cannot be used while the step shows.
        QCOMPARE(stage.root.childAt(stage.search->geometry().center()), stage.overlay);
        // The card sits right of the sidebar target.
        QCOMPARE(stage.overlay->card()->geometry().topLeft(), QPoint(232, 54));
        QCOMPARE(stage.overlay->card()->width(), 336);

        // It follows the root's size, the target's place and stays on top.
        stage.root.resize(900, 600);
        QCOMPARE(stage.overlay->geometry(), QRect(0, 0, 900, 600));
        stage.search->move(12, 200);
        // Moving the button does not touch the overlay directly, so the new highlight may need a
        // turn of the event loop.
        QTRY_COMPARE(stage.overlay->highlight(), QRectF(6, 194, 212, 52));
        // A widget created after the overlay is stacked above it, so the overlay has to raise
        // itself again. The point may hit the overlay or something inside it, and either will do.
        auto *late = new QWidget(&stage.root);
        late->setGeometry(0, 0, 900, 600);
        late->show();
        QTRY_VERIFY(stage.overlay->isAncestorOf(stage.root.childAt(450, 300))
                    || stage.root.childAt(450, 300) == stage.overlay);

        // A step without an anchor: no hole, the card centred.
        stage.model().setTourIndex(3);
        QCOMPARE(stage.overlay->highlight(), QRectF());
        // The centre is taken from the resized root, 900 wide, which gives 282.
        QCOMPARE(stage.overlay->card()->x(), (900 - 336) / 2);
    }

    void cardTellsTheStep()
    {
        Stage stage;
        stage.model().setTourIndex(0);
        QVERIFY(saysSomewhere(stage.root, "快速引导 · 1 / 4"));
        // The titles are read from tourSteps(), so a change of wording there needs none here.
        QVERIFY(saysSomewhere(stage.root, tourSteps().at(0).title));
        QVERIFY(!button(stage.root, "上一步"));
        QVERIFY(button(stage.root, "下一步"));
        QVERIFY(!button(stage.root, "开始使用"));

        // The names of the step buttons count from 1 and the index from 0, so 第 3 步 leads to index
        // 2.
        QTest::mouseClick(button(stage.root, "第 3 步"), Qt::LeftButton);
        QCOMPARE(stage.model().tourIndex(), 2);
        QVERIFY(saysSomewhere(stage.root, "快速引导 · 3 / 4"));
        QVERIFY(saysSomewhere(stage.root, tourSteps().at(2).title));
        QVERIFY(button(stage.root, "上一步"));

        QTest::mouseClick(button(stage.root, "下一步"), Qt::LeftButton);
        QCOMPARE(stage.model().tourIndex(), 3);
        // The last step, index 3, has no 下一步; 开始使用 takes its place and ends the tour.
        QVERIFY(!button(stage.root, "下一步"));
        QTest::mouseClick(button(stage.root, "上一步"), Qt::LeftButton);
        QCOMPARE(stage.model().tourIndex(), 2);

        stage.model().setTourIndex(3);
        QTest::mouseClick(button(stage.root, "开始使用"), Qt::LeftButton);
        QCOMPARE(stage.model().tourIndex(), std::nullopt);
        QVERIFY(stage.model().preferences().onboardingCompleted());
        // Finishing has to reach both the preference and the settings store, without waiting for a
        // later save.
        QVERIFY(stage.onboardingSaved());
        QVERIFY(stage.overlay->isHidden());
    }

    void keys_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to"); // -1: no tour
        QTest::addColumn<bool>("completed");
        // Both ways out, Escape at any step and going on past the last one, count as completed.
        // Stepping inside the tour does not, and neither do keys that have no effect.
        QTest::newRow("Escape skips") << 1 << int(Qt::Key_Escape) << -1 << true;
        QTest::newRow("Right steps on") << 0 << int(Qt::Key_Right) << 1 << false;
        QTest::newRow("Return steps on") << 1 << int(Qt::Key_Return) << 2 << false;
        QTest::newRow("Left steps back") << 2 << int(Qt::Key_Left) << 1 << false;
        QTest::newRow("Left on the first step") << 0 << int(Qt::Key_Left) << 0 << false;
        QTest::newRow("Up does nothing") << 1 << int(Qt::Key_Up) << 1 << false;
        QTest::newRow("Down does nothing") << 1 << int(Qt::Key_Down) << 1 << false;
        QTest::newRow("Right on the last step finishes") << 3 << int(Qt::Key_Right) << -1 << true;
    }

    void keys()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        QFETCH(bool, completed);
        Stage stage;
        stage.model().setTourIndex(from);
        // The key goes straight to the overlay, so this test does not have to activate the window.
        QTest::keyClick(stage.overlay, Qt::Key(key));
        // The table writes no tour as -1, because a plain int column cannot hold an empty
        // optional.
        QCOMPARE(stage.model().tourIndex(), to < 0 ? std::nullopt : std::optional<int>(to));
        QCOMPARE(stage.model().preferences().onboardingCompleted(), completed);
        // Saved at once, not after the usual pause.
        QCOMPARE(stage.onboardingSaved(), completed);
    }

    void tourKeysBeatTheWindowsShortcuts()
    {
        Stage stage;
        int closed = 0;
        // A shortcut on the same window and the same key, like one that would close it. The
        // counter shows whether it fired as well.
        auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), &stage.root);
        connect(close, &QShortcut::activated, this, [&] { ++closed; });
        stage.root.activateWindow();
        // Shortcuts fire only in the active window; without the wait, a count of 0 would prove
        // nothing.
        QVERIFY(QTest::qWaitForWindowActive(&stage.root));
        stage.model().setTourIndex(1);
        QTest::keyClick(stage.overlay, Qt::Key_Escape);
        QCOMPARE(stage.model().tourIndex(), std::nullopt);
        // Escape was used up by the tour. The check after it, with the tour gone, shows that the
        // shortcut was able to fire.
        QCOMPARE(closed, 0);
        // Without a tour the window's shortcut works again.
        QTest::keyClick(&stage.root, Qt::Key_Escape);
        QCOMPARE(closed, 1);
    }

    void capsuleReadsAsALabel()
    {
        Stage stage;
        stage.model().setTourIndex(1);
        QLabel *capsule = nullptr;
        for (QLabel *label : stage.overlay->findChildren<QLabel *>()) {
            // Index 1 is shown as step 2 of 4. The label is found by its visible text, and the
            // text a screen reader gets must be the same.
            if (label->text() == QStringLiteral("快速引导 · 2 / 4"))
                capsule = label;
        }
        QVERIFY(capsule);
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(capsule);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::StaticText);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("快速引导 · 2 / 4"));
    }

    // Tab and Backtab go round the card's buttons and never leave the tour;
    // the button they reach shows the focus ring and keeps the keyboard when
    // the step changes.
    void keyboardGoesRoundTheButtons()
    {
        Stage stage;
        stage.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&stage.root));
        stage.model().setTourIndex(1);
        // At the start the overlay itself has the keyboard, so the first Tab has to lead into the
        // card.
        QVERIFY(stage.overlay->hasFocus());
        const auto focused = [&] {
            auto *focus = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            // The name is returned only if the button has the focus and also shows the ring.
            // Otherwise the text is empty, so either one missing fails the comparison.
            return focus && showsKeyboardFocus(focus) ? focus->accessibleName() : QString();
        };
        // Index 1 shows both 上一步 and 下一步. The fourth Tab comes back to the first button, and
        // Backtab from there goes round to the last. The numbered step buttons are not part of the
        // round.
        const QList<QPair<Qt::Key, QString>> steps = {
            {Qt::Key_Tab, "跳过引导"}, {Qt::Key_Tab, "上一步"},   {Qt::Key_Tab, "下一步"},
            {Qt::Key_Tab, "跳过引导"}, {Qt::Key_Backtab, "下一步"}, {Qt::Key_Backtab, "上一步"},
        };
        for (const auto &[key, name] : steps) {
            // Sent to whatever has the focus at that moment, so each key starts from where the one
            // before it led.
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(focused(), name);
        }
        // Space presses "上一步"; the button goes away on the first step and
        // the keyboard moves on to "下一步", still inside the tour.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(stage.model().tourIndex(), 0);
        QCOMPARE(focused(), QStringLiteral("下一步"));
        // 下一步 is on both steps, so it has to keep the focus although 上一步 comes back beside it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(stage.model().tourIndex(), 1);
        QCOMPARE(focused(), QStringLiteral("下一步"));
        // The tour's keys still work from a focused button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(stage.model().tourIndex(), std::nullopt);
    }

    void skipButton()
    {
        Stage stage;
        stage.model().setTourIndex(2);
        QTest::mouseClick(button(stage.root, "跳过引导"), Qt::LeftButton);
        QCOMPARE(stage.model().tourIndex(), std::nullopt);
        // Skipping counts as having finished the tour, and is saved at once as well.
        QVERIFY(stage.onboardingSaved());
    }
};

// Supplies main() with a QApplication, which the widgets above need. The moc file has to be
// included because the test class is declared in this source and not in a header.
QTEST_MAIN(TestTourOverlay)
#include "tst_touroverlay.moc"
