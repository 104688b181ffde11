/*
 * Runs the whole flashcard view in a real window and checks what the user gets: keys, focus,
 * visible buttons, painting and the spelling drill. The session's turns and swipes run on the
 * harness scheduler and move only with advance(), while the card stack, the rating row and the
 * press of a button animate in real time and are awaited with QTRY. A picture can therefore still
 * be moving when the session already takes the next key, and several tests rely on that gap.
 * Screen builds the view over a scripted engine, and the tests find its buttons by accessible
 * name.
 */
#include "study/cards/stubbornflashcardview.h"
#include "study/cards/cardfaces.h"
#include "study/cards/cardstack.h"
#include "study/cards/ratingarea.h"
#include "modelharness.h"

#include "ui/kit/clampedtext.h"
#include "ui/kit/palette.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

struct Screen
{
    // The engine is scripted before the view exists, because the view asks for card data and
    // drills on its own once it is built.
    explicit Screen(const QStringList &words, bool spelling = false, const J::Object &scripts = {})
    {
        h.script(scripts);
        AppModel &model = h.ready();
        StubbornFlashcardView::Options options;
        options.title = QStringLiteral("顽固单词 · 卡片自测");
        options.startInSpellingMode = spelling;
        // Closing is only counted. The view stays open, so a test can go on after it has asked to
        // close.
        options.close = [this] { ++closes; };
        view = std::make_unique<StubbornFlashcardView>(
            [&model](const QString &method, J::Object params, quint64 timeout, CoreBridge::Reply done,
                     CancelToken cancel) { model.core().request(method, std::move(params), timeout, std::move(done), cancel); },
            h.scheduler, words, options);
        // The size is fixed because several tests compare geometry and line breaks.
        view->resize(680, 560);
        view->show();
        // Only an active window gives its widgets keyboard focus, and without that focusWidget()
        // would be null and key() would send each key to the view itself.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->setFocus();
    }
    FlashcardSession &session() const { return view->session(); }
    // The key goes where a real one would, to the focused widget. That is why Space can be text in
    // the spelling field but turn the card elsewhere.
    void key(int key) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key(key)); }
    // Hidden faces keep their buttons, so a name alone is not enough. A button that exists but is
    // not shown yields null, which lets a test use this lookup as its check for visibility.
    QAbstractButton *button(const QString &name) const
    {
        for (QAbstractButton *candidate : view->findChildren<QAbstractButton *>())
            if (candidate->accessibleName() == name && candidate->isVisibleTo(view.get()))
                return candidate;
        return nullptr;
    }

    // The harness comes before the view, so the view is destroyed first and never outlives the
    // model and scheduler its request function refers to.
    ModelHarness h;
    std::unique_ptr<StubbornFlashcardView> view;
    int closes = 0;
};

} // namespace

class TestStubbornFlashcardView : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before each test. A failed check returns early and skips the reset at a
    // test's end, so the override is set here again and cannot leak into the next test.
    void init() { Palette::setReduceMotionOverride(false); }

    void wholeLoopByKeyboard()
    {
        Screen screen(QStringList{QStringLiteral("apple"), QStringLiteral("pear")});
        FlashcardSession &s = screen.session();
        // The card face is itself a button, and its accessible name carries the word, so this
        // checks both which side is up and which word it shows.
        QVERIFY(screen.button(QStringLiteral("卡片正面：apple")));
        screen.key(Qt::Key_1); // the front is up: no rating
        QVERIFY(!s.swiping());
        screen.key(Qt::Key_Space);
        QVERIFY(s.revealed());
        QVERIFY(screen.view->cardStack()->animating());
        // This ends the turn for the session only. The stack's own animation may still run, yet
        // the rating buttons are enabled already.
        screen.h.scheduler.advance(270ms);
        QVERIFY(screen.button(QStringLiteral("认识"))->isEnabled());
        screen.key(Qt::Key_Left); // ← is 忘记
        QVERIFY(s.swiping());
        // While the swipe runs the rating is not applied yet, so both rating again and resetting
        // have to be locked out.
        QVERIFY(!screen.button(QStringLiteral("认识"))->isEnabled());
        QVERIFY(!screen.button(QStringLiteral("重置进度"))->isEnabled());
        screen.h.scheduler.advance(170ms);
        QCOMPARE(s.practice().queue, (QStringList{QStringLiteral("pear"), QStringLiteral("apple")}));
        QTRY_VERIFY(screen.button(QStringLiteral("卡片正面：pear"))); // after the fade-in

        // Pear and then apple are turned and rated as known. No wait for the picture is needed in
        // between, as the session's clock alone decides whether a key counts.
        for (int i = 0; i < 2; ++i) {
            screen.key(Qt::Key_Space);
            screen.h.scheduler.advance(270ms);
            screen.key(Qt::Key_Right); // → is 认识
            screen.h.scheduler.advance(170ms);
        }
        QVERIFY(!s.currentWord());
        QAbstractButton *done = screen.button(QStringLiteral("完成"));
        QVERIFY(done);
        QVERIFY(screen.button(QStringLiteral("重新开始")));
        // The button and Escape both lead to the same close callback, and both reach it through
        // the event loop, hence the waiting.
        done->click();
        QTRY_COMPARE(screen.closes, 1);
        screen.key(Qt::Key_Escape);
        QTRY_COMPARE(screen.closes, 2);
    }

    void turnPaintsBothFacesWithPerspective()
    {
        Screen screen(QStringList{QStringLiteral("apple")});
        CardStack *stack = screen.view->cardStack();
        QVERIFY(stack->restingFace()->isVisible());
        screen.key(Qt::Key_Space);
        QVERIFY(stack->animating());
        QVERIFY(!stack->front()->isVisible()); // snapshots are painted meanwhile
        // Nothing advances the scheduler here, so the stack finishes its turn in real time by
        // itself. Then the real back widget replaces the snapshot.
        QTRY_VERIFY(!stack->animating());
        QVERIFY(stack->back()->isVisible());
        // Edge-on at 90°: the projected face has no width left.
        const QTransform edge = CardMotion::faceTurn(QSizeF(400, 300), 90);
        // The middles of the left and right edges must land on the same x. The small tolerance is
        // there because the cosine of 90° is not exactly zero in floating point.
        QVERIFY(std::abs(edge.map(QPointF(0, 150)).x() - edge.map(QPointF(400, 150)).x()) < 1e-6);
        const QTransform tilted = CardMotion::faceTurn(QSizeF(400, 300), 45);
        // A transform that is not affine has a perspective part. Plain horizontal squeezing would
        // stay affine and look flat.
        QVERIFY(tilted.isAffine() == false);
        // The sides change at exactly 90°, where the face has no width and the swap cannot be
        // seen. An angle that is not a number counts as the front.
        QVERIFY(!CardMotion::backShows(89.9) && CardMotion::backShows(90) && !CardMotion::backShows(qQNaN()));
    }

    void ratingRowSpringsInAndTakesKeysOnTheWay()
    {
        Screen screen(QStringList{QStringLiteral("apple"), QStringLiteral("pear")});
        FlashcardSession &s = screen.session();
        RatingArea *area = screen.view->ratingArea();
        // On the front there is nothing to rate yet, so the hint holds the place the rating row
        // will take.
        QVERIFY(area->hint()->isVisible() && !area->row()->isVisible());
        screen.key(Qt::Key_Space);
        QVERIFY(area->row()->isVisible()); // there at once, faded, below its place
        QVERIFY(area->settling());
        screen.h.scheduler.advance(270ms);
        // The row is still rising: the keys rate all the same.
        QVERIFY(area->settling());
        // Key 2 sends apple behind pear. Were the keys tied to the row's animation, a quick user's
        // rating would be lost.
        screen.key(Qt::Key_2);
        QVERIFY(s.swiping());
        screen.h.scheduler.advance(170ms);
        QCOMPARE(s.practice().queue, (QStringList{QStringLiteral("pear"), QStringLiteral("apple")}));

        // At rest on the back: the row in its place, wholly opaque, the
        // buttons shown to assistive tools; the hint gone.
        QTRY_VERIFY(!screen.view->cardStack()->animating());
        screen.key(Qt::Key_Space);
        screen.h.scheduler.advance(270ms);
        QTRY_VERIFY(!area->settling());
        // The row comes to rest in the vertical middle of its area; the integer division matches
        // whole-pixel geometry.
        QCOMPARE(area->row()->geometry().top(), (area->height() - area->row()->height()) / 2);
        QVERIFY(!area->hint()->isVisible());
        for (FlashcardRatingButton *button : area->buttons()) {
            QVERIFY(button->isVisible() && button->isEnabled());
            // A button can be visible as a widget and still be reported as invisible to assistive
            // tools, so the accessible state is checked separately, along with the name.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY(accessible && !accessible->state().invisible);
            QCOMPARE(accessible->text(QAccessible::Name), button->text());
        }
        // The sampled pixel lies inside the button. Full alpha there means that nothing of the
        // fade is left.
        QVERIFY(area->buttons().first()->grab().toImage().pixelColor(20, 17).alpha() == 255);
        // Rated, the front comes up and the hint takes the row's place.
        screen.key(Qt::Key_1);
        screen.h.scheduler.advance(170ms);
        QTRY_VERIFY(!area->settling());
        QVERIFY(!area->row()->isVisible() && area->hint()->isVisible());
        QCOMPARE(area->hint()->fade(), 1.0);
    }

    void turningCardReachesPastItsPlaceOnlyInMotion()
    {
        Screen screen(QStringList{QStringLiteral("apple"), QStringLiteral("pear")});
        CardStack *stack = screen.view->cardStack();
        // The resting place is recorded before the first turn, as the later comparisons need the
        // geometry with no motion in it.
        const QRect resting = stack->geometry();
        screen.key(Qt::Key_Space);
        // In perspective the near edge of a turning card is drawn larger than the card, so the
        // widget grows for the motion. It must still cover its old place, or part of the card
        // would be clipped.
        QVERIFY(stack->geometry().top() < resting.top());
        QVERIFY(stack->geometry().contains(resting));
        QTRY_VERIFY(!stack->animating());
        QCOMPARE(stack->geometry(), resting);
        // The mode row above takes the pointer again.
        QAbstractButton *spelling = screen.button(QStringLiteral("拼写默写"));
        // childAt() returns the topmost child at that point. If the stack kept its enlarged
        // geometry, it would be found here and swallow clicks meant for the mode buttons.
        QCOMPARE(screen.view->childAt(spelling->mapTo(screen.view.get(), spelling->rect().center())), spelling);
        // The picture is at rest, but the session's clock has not moved yet. Without this step the
        // rating key would be ignored as coming during a turn.
        screen.h.scheduler.advance(270ms);
        screen.key(Qt::Key_3);
        QVERIFY(stack->geometry().top() < resting.top()); // the tilted card's corners rise
        screen.h.scheduler.advance(170ms);
        QCOMPARE(stack->geometry(), resting); // fading in where it stands
    }

    void smoothDrawingInBandsLeavesNoSeams_data()
    {
        QTest::addColumn<double>("degrees");
        // The rows cover no turn and one in each direction, so a different vertical edge comes
        // nearer in the two turned cases.
        QTest::newRow("flat") << 0.0;
        QTest::newRow("turned 40") << 40.0;
        QTest::newRow("turned back -70") << -70.0;
    }

    void smoothDrawingInBandsLeavesNoSeams()
    {
        QFETCH(double, degrees);
        QImage face(300, 200, QImage::Format_ARGB32_Premultiplied);
        // The colour changes from pixel to pixel in both directions, so a row that is doubled,
        // missing or shifted at a band's edge gives a clear difference. A plain fill would hide
        // it.
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                face.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
        const QTransform turn = CardMotion::faceTurn(face.size(), degrees);
        // Draws the same face twice: in bands through drawSmooth(), or in one piece with smooth
        // scaling as the reference. The painter is moved by (10, 30) first, so drawSmooth() also
        // has to respect a transform already set.
        const auto draw = [&](bool banded) {
            QImage target(320, 260, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::white);
            QPainter painter(&target);
            painter.translate(10, 30);
            if (banded) {
                CardMotion::drawSmooth(painter, face, turn);
            } else {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // The second argument combines the turn with the translation. Without it the turn
                // would replace the shift, and the two images would not line up.
                painter.setTransform(turn, true);
                painter.drawImage(QPointF(0, 0), face);
            }
            return target;
        };
        const QImage banded = draw(true);
        const QImage whole = draw(false);
        int worst = 0;
        for (int y = 0; y < banded.height(); ++y)
            for (int x = 0; x < banded.width(); ++x) {
                const QColor a = banded.pixelColor(x, y);
                const QColor b = whole.pixelColor(x, y);
                // Keeps the largest difference of any colour channel, so one bad pixel is enough
                // to be seen and does not vanish in an average.
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        // A difference of 1 out of 255 is allowed for rounding, since both ways interpolate
        // separately.
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("differs by %1").arg(worst)));
    }

    void ratingButtonPressSprings_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduced motion") << true;
    }

    void ratingButtonPressSprings()
    {
        QFETCH(bool, reduceMotion);
        // The button stands alone here, without a Screen, and the override is set before it is
        // created.
        Palette::setReduceMotionOverride(reduceMotion);
        FlashcardRatingButton button(QStringLiteral("认识"), FlashcardRatingTone::known);
        button.resize(200, 35);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mousePress(&button, Qt::LeftButton);
        // Right after the press the value has either jumped to 1 or is still on its way. Later it
        // must reach 1 in both rows, and 0 after the release.
        if (reduceMotion)
            QCOMPARE(button.pressed(), 1.0);
        else
            QVERIFY(button.pressed() < 1.0);
        QTRY_COMPARE(button.pressed(), 1.0);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QTRY_COMPARE(button.pressed(), 0.0);
        Palette::setReduceMotionOverride(std::nullopt);
    }

    void reducedMotionNeverAnimates()
    {
        // The scheduler is never advanced in this test, so the turn and the rating must both be
        // complete when the key press returns. The override is set before the view is built.
        Palette::setReduceMotionOverride(true);
        Screen screen(QStringList{QStringLiteral("apple"), QStringLiteral("pear")});
        screen.key(Qt::Key_Space);
        QVERIFY(!screen.view->cardStack()->animating());
        QVERIFY(!screen.view->ratingArea()->settling() && screen.view->ratingArea()->row()->isVisible());
        screen.key(Qt::Key_2);
        QCOMPARE(screen.session().currentWord(), QStringLiteral("pear"));
        Palette::setReduceMotionOverride(std::nullopt);
    }

    void spellingFrontKeepsItsKeys()
    {
        const J drill = J::Object{{"correctOption", "receive"}, {"wrongOption", "recieve"}, {"explanation", "ei"}};
        J::Object scripts;
        scripts.insert(QStringLiteral("spelling.getDrill"), J::Object{{"result", drill}});
        Screen screen(QStringList{QStringLiteral("receive")}, true, scripts);
        FlashcardSession &s = screen.session();
        QTRY_VERIFY(s.microDrillPending());
        // The view draws the order of the options itself, so the second one may be right or wrong.
        // The test reads it first and then expects the matching verdict.
        const QString second = s.microChoices().at(1);
        screen.key(Qt::Key_2);
        QVERIFY(!s.microDrillPending());
        QVERIFY(s.microDrillWasCorrect() == (second == QStringLiteral("receive")));
        QLineEdit *field = screen.view->cardStack()->spellingFront()->spellingField();
        // Once the drill is answered the focus moves to the spelling field, which appears only
        // now, so this is awaited.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("re "));
        QVERIFY(!s.revealed()); // Space belongs to the field here
        QCOMPARE(s.typedSpelling(), QStringLiteral("re "));
        // Return submits what is in the field. The trailing blank does not count, so "re" has its
        // two letters right.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(s.spellingClue().startsWith(QStringLiteral("前 2 位全对")));
        // Showing the answer turns the card, and with the field hidden Space becomes the key for
        // turning again.
        screen.button(QStringLiteral("直接看答案"))->click();
        QVERIFY(s.revealed());
        screen.h.scheduler.advance(270ms);
        screen.key(Qt::Key_Space); // turned, Space turns back
        QVERIFY(!s.revealed());
        // Back on the front the spelling round begins anew, although the drill was answered
        // before; skipping it leads to the field just like answering it.
        screen.h.scheduler.advance(270ms);
        // The front again: the micro drill comes first once more.
        QVERIFY(s.microDrillPending());
        QTRY_VERIFY(screen.button(QStringLiteral("跳过，直接默写")));
        screen.button(QStringLiteral("跳过，直接默写"))->click();
        QTRY_VERIFY(field->hasFocus());
    }

    // The faces hide while the card turns and the card at the list's end:
    // the focus they held stays with the view, so Space on the micro drill
    // or at "全部练习完成" finds no button ("返回列表") to press.
    void motionsLeaveNoButtonFocused()
    {
        const J drill = J::Object{{"correctOption", "receive"}, {"wrongOption", "recieve"}, {"explanation", "ei"}};
        J::Object scripts;
        scripts.insert(QStringLiteral("spelling.getDrill"), J::Object{{"result", drill}});
        Screen screen(QStringList{QStringLiteral("receive")}, true, scripts);
        FlashcardSession &s = screen.session();
        // Presses Space where the focus is now and reports whether that did nothing. Events are
        // processed before looking, because a close request arrives through the event loop and
        // would otherwise be missed.
        const auto spaceChangesNothing = [&screen, &s] {
            const bool revealed = s.revealed();
            screen.key(Qt::Key_Space);
            QCoreApplication::processEvents();
            return !qobject_cast<QAbstractButton *>(QApplication::focusWidget()) && screen.closes == 0
                && s.revealed() == revealed;
        };
        QTRY_VERIFY(s.microDrillPending());
        screen.key(Qt::Key_1);
        QLineEdit *field = screen.view->cardStack()->spellingFront()->spellingField();
        QTRY_VERIFY(field->hasFocus());
        // The field has the focus at this moment and disappears with the front. Qt would pass the
        // focus on to another widget, possibly a button, so this is the case under test.
        screen.button(QStringLiteral("直接看答案"))->click();
        screen.h.scheduler.advance(270ms);
        screen.key(Qt::Key_Space);
        screen.h.scheduler.advance(270ms);
        QTRY_VERIFY(s.microDrillPending());
        QVERIFY(spaceChangesNothing());
        QVERIFY(s.microDrillPending());

        // Whichever option comes second, right or wrong, the drill ends and the field takes over,
        // so the drawn order does not matter here.
        screen.key(Qt::Key_2);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("receive"));
        // The turn follows the engine's answers to the reports.
        QTRY_VERIFY(s.autoTurnPending() || s.revealed());
        // The turn needs both clocks: engine replies in real time may start it, and the 140 ms
        // wait after typing passes only on the scheduler.
        screen.h.scheduler.advance(140ms);
        QTRY_VERIFY(s.revealed());
        screen.h.scheduler.advance(270ms);
        // Key 1 rates the only word as known, which empties the queue and replaces the card with
        // the page shown at the list's end.
        screen.key(Qt::Key_1);
        screen.h.scheduler.advance(170ms);
        QTRY_VERIFY(screen.button(QStringLiteral("重新开始")));
        QVERIFY(spaceChangesNothing());
    }

    // "（上次写成了 kean）" under a three-line meaning: two whole lines, the
    // second ending in "…", in a box as tall as those two lines.
    void microDrillReminderEndsAfterItsSecondLine()
    {
        J::Object scripts;
        // The last wrong input is what the reminder quotes. It is appended to the scripted
        // meaning, whose two breaks make three lines, one more than the drill shows.
        scripts.insert(QStringLiteral("spelling.getDrill"),
                       J::Object{{"result", J::Object{{"correctOption", "keen"}, {"wrongOption", "kean"},
                                                      {"lastWrongInput", "kean"}, {"mistakeCount", 2}}}});
        scripts.insert(QStringLiteral("dictionary.lookup"),
                       J::Object{{"result", J::Object{{"testMeaning", "adj. 热心的；渴望的\\nadj. 敏锐的；强烈的\\nv. 恸哭"}}}});
        Screen screen(QStringList{QStringLiteral("keen")}, true, scripts);
        FlashcardSession &s = screen.session();
        // The reminder needs two independent replies, the drill and the dictionary entry, and they
        // may come in either order.
        QTRY_VERIFY(s.microDrillPending() && s.cardData());
        ClampedText *reminder = nullptr;
        // The lambda runs again at each poll, so the search starts afresh while the view is still
        // creating and laying out its labels.
        QTRY_VERIFY([&] {
            for (ClampedText *text : screen.view->findChildren<ClampedText *>())
                if (text->isVisible() && text->text().endsWith(QStringLiteral("（上次写成了 kean）")))
                    reminder = text;
            return reminder != nullptr;
        }());
        QCOMPARE(reminder->alignment(), Qt::Alignment(Qt::AlignHCenter));
        // The lines are worked out for the width inside the margins, as in painting; the full
        // width could break them elsewhere.
        const QStringList lines = reminder->shownLines(reminder->contentsRect().width());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("adj. 热心的；渴望的"));
        QVERIFY(lines.last().endsWith(QStringLiteral("…")));
        // The height follows from the width only once the layout has settled, so it is awaited. A
        // box of another height would cut the second line or leave a gap.
        QTRY_COMPARE(reminder->height(), reminder->heightForWidth(reminder->width()));
    }
};

// Widgets and focus need a full application object, so this test uses QTEST_MAIN and not the
// guiless variant.
QTEST_MAIN(TestStubbornFlashcardView)
#include "tst_stubbornflashcardview.moc"
