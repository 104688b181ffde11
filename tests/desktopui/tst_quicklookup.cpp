// The quick-lookup bar: placement, hiding rules, and its view's debounced
// lookup with the completion rule, the bodies and the bookmark texts.

#include "desktoptestkit.h"
#include "modelharness.h"

#include "base/preferences.h"
#include "desktop/quicklookupcontroller.h"
#include "desktop/quicklookupview.h"
#include "ui/kit/styledbutton.h"

#include <QCursor>
#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Drives a real QuickLookupController and its view against a scripted engine and a clock moved by
// hand. Each test but the placement one builds a Rig, puts text in the search field and advances
// the scheduler; only then does the debounced lookup reach the engine, which records the call and
// answers from the Rig's replies. The controller and the view share one QuickLookupState, holding
// the result, the status text, the focus count and the flag that holds off dismissal, and the
// tests read and set it directly.
J reply(J::Object members)
{
    return J(std::move(members));
}

} // namespace

class QuickLookupTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // Members are destroyed in reverse order, so the controller goes first, while the engine,
        // the model and the harness's scheduler it was given are still alive. Keep it declared
        // last.
        ModelHarness harness;
        AppModel &model = harness.create();
        ScriptedEngine engine;
        QMap<QString, J> replies; // by word; others answer without an entry
        // Borrowed: the controller owns the watch once it is built, so this pointer is good only
        // as long as the controller.
        FakeClickWatch *clicks = nullptr;
        std::unique_ptr<QuickLookupController> controller;

        explicit Rig(bool ready = true)
        {
            model.setReady(ready);
            // Looks in replies at the time of the call, so a test may add words after the Rig is
            // built. A word not listed there gets a null entry and no suggestions.
            engine.answer = [this](const QString &, const J::Object &params) -> std::optional<J> {
                const QString word = J(params)["word"].text();
                return replies.value(word, reply({{"word", word}, {"entry", J()}}));
            };
            auto watch = std::make_unique<FakeClickWatch>();
            clicks = watch.get();
            controller = std::make_unique<QuickLookupController>(model, nullptr, engine.request(), &harness.scheduler,
                                                                 std::move(watch));
            // Tests start with the bar already shown, so the first toggle() hides it.
            controller->show();
        }
        QuickLookupView &view() { return *controller->view(); }
        QuickLookupState &state() { return controller->state(); }
        void type(const QString &text)
        {
            // Each character is a separate change of text followed by 30 ms, so the last one is
            // already 30 ms old when this returns.
            for (const QChar c : text) {
                view().searchField()->setText(view().searchField()->text() + c);
                harness.scheduler.advance(30ms);
            }
        }
        void wait(std::chrono::milliseconds time) { harness.scheduler.advance(time); }
        QStringList lookedUp() const
        {
            QStringList words;
            for (const ScriptedEngine::Call &call : engine.calls)
                words.append(J(call.params)["word"].text());
            return words;
        }
    };

private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QPoint>("corner");
        // With no screen the corner is the one a 1280 by 800 area at the origin would give: 640 -
        // 305 = 335 across and 22 % of 800 = 176 down.
        QTest::newRow("no screen") << QRect() << QPoint(335, 176);
        // 22 % of 1440 would be about 317, so the cap of 180 applies. Across, the corner is 305
        // left of the area's centre.
        QTest::newRow("tall: capped at 180") << QRect(0, 0, 2560, 1440) << QPoint(1280 - 305, 180);
        // 22 % of 700 is 154, counted from the area's own top at 30.
        QTest::newRow("700 high: 22 %") << QRect(0, 30, 1280, 700) << QPoint(335, 30 + 154);
        // 22 % of 400 would be 88, but a height of 320 and a margin of 40 leave only 40 above the
        // bar, and the smaller value wins.
        QTest::newRow("400 high: 40 from the bottom") << QRect(0, 0, 1280, 400) << QPoint(335, 400 - 40 - 320);
    }
    void placement()
    {
        QFETCH(QRect, visible);
        QFETCH(QPoint, corner);
        QCOMPARE(QuickLookupController::placement(visible), corner);
    }

    void typingBurstSendsOneLookup()
    {
        Rig rig;
        rig.replies.insert(QStringLiteral("run"), entryReply(QStringLiteral("run")));
        rig.type(QStringLiteral("run"));
        // The characters went in at 0, 30 and 60 ms and the clock is now at 90. Nothing has been
        // sent although the first change is 90 ms old, so each change must start the wait afresh.
        QVERIFY(rig.engine.calls.isEmpty());
        // This makes the last change 90 ms old, which is enough for the single lookup to go out.
        rig.wait(60ms);
        QCOMPARE(rig.lookedUp(), QStringList{QStringLiteral("run")});
        // body() names the layout by a letter: in these tests 'A' goes with an entry, 'B' with
        // suggestions but no entry, 'C' with a model that is not ready, and 0 with a blank query.
        QCOMPARE(rig.view().body(), 'A');
    }

    void completionRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completion");
        QTest::addColumn<bool>("completionHasEntry");
        QTest::addColumn<QStringList>("lookedUp");
        QTest::addColumn<QString>("resolved");
        // A suggestion is offered and has an entry, yet a single character is not completed.
        QTest::newRow("one character: no completion")
            << QStringLiteral("r") << QStringLiteral("run") << true << QStringList{"r"} << QStringLiteral("r");
        QTest::newRow("two characters: completed")
            << QStringLiteral("ru") << QStringLiteral("run") << true << QStringList{"ru", "run"} << QStringLiteral("run");
        // "rux" is looked up but answers without an entry, so the reply for "ru" is kept and stays
        // the resolved word.
        QTest::newRow("completion without entry: first reply stays")
            << QStringLiteral("ru") << QStringLiteral("rux") << false << QStringList{"ru", "rux"} << QStringLiteral("ru");
        QTest::newRow("empty completion") << QStringLiteral("ru") << QString() << true << QStringList{"ru"}
                                          << QStringLiteral("ru");
        // The length is counted in characters, not bytes, and the completion need not begin with
        // what was typed.
        QTest::newRow("two Chinese characters count as two")
            << QStringLiteral("跑步") << QStringLiteral("run") << true << QStringList{"跑步", "run"} << QStringLiteral("run");
    }
    void completionRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, completion);
        QFETCH(bool, completionHasEntry);
        QFETCH(QStringList, lookedUp);
        QFETCH(QString, resolved);
        Rig rig;
        // The typed word has no entry of its own. Only the first suggestion is tried as its
        // completion: "other" must not turn up among the words looked up, even when the first is
        // empty or has no entry.
        rig.replies.insert(typed, reply({{"word", typed}, {"entry", J()}, {"suggestions", J::strings({completion, "other"})}}));
        if (completionHasEntry && !completion.isEmpty())
            rig.replies.insert(completion, entryReply(completion));
        rig.view().searchField()->setText(typed);
        rig.wait(100ms);
        QCOMPARE(rig.lookedUp(), lookedUp);
        QCOMPARE(rig.view().resolvedWord(), resolved);
    }

    // Three lookups overlap here: "ru", its completion "run", and "walk", typed while "run" is
    // still unanswered. Replies are held so that the test chooses when each one lands.
    void aQueryChangeDuringTheCompletionShowsNeither()
    {
        Rig rig;
        rig.replies.insert(QStringLiteral("ru"), reply({{"word", "ru"}, {"entry", J()}, {"suggestions", J::strings({"run"})}}));
        rig.replies.insert(QStringLiteral("run"), entryReply(QStringLiteral("run")));
        rig.replies.insert(QStringLiteral("walk"), entryReply(QStringLiteral("walk")));
        rig.view().searchField()->setText(QStringLiteral("ru"));
        rig.engine.hold = true;
        rig.wait(100ms);
        rig.engine.release(); // "ru" answered; the completion "run" is now held
        QCOMPARE(rig.engine.heldCount(), std::size_t(1));
        rig.view().searchField()->setText(QStringLiteral("walk"));
        // Lets the reply for "run" arrive after the query has become "walk". It must be dropped,
        // and the earlier "ru" reply must not be shown in its place.
        rig.engine.release();
        QVERIFY(rig.state().result().isNull());
        rig.wait(100ms);
        rig.engine.release();
        QCOMPARE(rig.state().result()["word"].text(), QStringLiteral("walk"));
    }

    void pillsLeaveOutTheShownWordAndStopAtFive()
    {
        Rig rig;
        J::Object run = entryReply(QStringLiteral("run")).objectValue();
        // "RUN" is the shown word in another case and is left out; six remain, and the limit of
        // five drops "runner".
        run.insert(QStringLiteral("suggestions"), J::strings({"RUN", "rung", "runt", "rune", "runs", "runway", "runner"}));
        rig.replies.insert(QStringLiteral("run"), J(run));
        rig.view().searchField()->setText(QStringLiteral("run"));
        rig.wait(100ms);
        QCOMPARE(rig.view().body(), 'A');
        QStringList pills;
        // Pills are told from other buttons by having an object name. isHidden() reports only a
        // widget's own flag, so the parent is asked as well, or pills in a hidden row would be
        // counted.
        for (StyledButton *button : rig.view().findChildren<StyledButton *>())
            if (!button->objectName().isEmpty() && !button->isHidden() && !button->parentWidget()->isHidden())
                pills.append(button->text());
        QCOMPARE(pills, (QStringList{"rung", "runt", "rune", "runs", "runway"}));
    }

    void aPillLooksItsWordUp()
    {
        Rig rig;
        // The pills here come from spellingSuggestions, not from suggestions as in the tests
        // above.
        rig.replies.insert(QStringLiteral("rnu"), reply({{"word", "rnu"}, {"entry", J()}, {"spellingSuggestions", J::strings({"run", "rug"})}}));
        rig.replies.insert(QStringLiteral("rug"), entryReply(QStringLiteral("rug")));
        rig.view().searchField()->setText(QStringLiteral("rnu"));
        rig.wait(100ms);
        QCOMPARE(rig.view().body(), 'B');
        // A pill's object name is its word, which is how it can be found.
        StyledButton *rug = rig.view().findChild<StyledButton *>(QStringLiteral("rug"));
        QVERIFY(rug);
        rug->click();
        QCOMPARE(rig.view().searchField()->text(), QStringLiteral("rug"));
        // The click only changes the text at first; the lookup follows after the same wait as for
        // typing.
        rig.wait(100ms);
        QCOMPARE(rig.view().body(), 'A');
        QCOMPARE(rig.lookedUp().last(), QStringLiteral("rug"));
    }

    void blankQueryOrModelNotReadySendsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<char>("body");
        QTest::newRow("blank") << QStringLiteral("   ") << true << char(0);
        QTest::newRow("not ready") << QStringLiteral("run") << false << 'C';
    }
    void blankQueryOrModelNotReadySendsNothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, ready);
        QFETCH(char, body);
        Rig rig(ready);
        rig.view().searchField()->setText(text);
        // Twice the 100 ms that is enough for a lookup elsewhere, so an empty call list means that
        // none was sent.
        rig.wait(200ms);
        QVERIFY(rig.engine.calls.isEmpty());
        QVERIFY(rig.state().result().isNull());
        QCOMPARE(rig.view().body(), body);
    }

    void returnOpensTheResolvedWord()
    {
        Rig rig;
        rig.replies.insert(QStringLiteral("ru"), reply({{"word", "ru"}, {"entry", J()}, {"suggestions", J::strings({"run"})}}));
        rig.replies.insert(QStringLiteral("run"), entryReply(QStringLiteral("run")));
        rig.view().searchField()->setText(QStringLiteral("ru"));
        rig.wait(100ms);
        QVERIFY(rig.controller->isVisible());
        QTest::keyClick(rig.view().searchField(), Qt::Key_Return);
        QVERIFY(!rig.controller->isVisible());
        QVERIFY(!rig.controller->monitoring());
        // The main window looks the completed word up, not the typed prefix.
        QVERIFY(rig.harness.waitForRequests(QStringLiteral("dictionary.lookup")));
        // The main window's lookup goes through the model to the harness's engine, not to
        // rig.engine, so it is read from received() and not from lookedUp().
        QCOMPARE(rig.harness.received(QStringLiteral("dictionary.lookup")).first()["params"]["word"].text(),
                 QStringLiteral("run"));
    }

    void escapeHidesEvenWhileSaving()
    {
        Rig rig;
        // The flag holds off dismissal by clicks elsewhere while a save is running; Escape must
        // get past it.
        rig.state().suppressDismiss = true;
        QTest::keyClick(rig.view().searchField(), Qt::Key_Escape);
        QVERIFY(!rig.controller->isVisible());
        QVERIFY(!rig.controller->monitoring());
    }

    void showingAgainKeepsQueryAndClearsStatus()
    {
        Rig rig;
        rig.view().searchField()->setText(QStringLiteral("run"));
        rig.state().setStatus(QStringLiteral("请先登录墨墨账号。"));
        rig.controller->toggle();
        QVERIFY(!rig.controller->isVisible());
        // Showing the bar raises this count by one, even though the query text is kept from
        // before.
        const int nonce = rig.state().focusNonce();
        rig.controller->toggle();
        QVERIFY(rig.controller->isVisible());
        QCOMPARE(rig.state().focusNonce(), nonce + 1);
        QCOMPARE(rig.view().searchField()->text(), QStringLiteral("run"));
        QVERIFY(rig.state().status().isEmpty());
        // Shows never stack monitors.
        rig.controller->show();
        // The bar was shown twice in a row, yet this one hide must end the monitoring.
        rig.controller->hide();
        QVERIFY(!rig.controller->monitoring());
    }

    void bookmarkStatusTexts_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("status");
        QTest::newRow("logged out") << false << QStringLiteral("请先登录墨墨账号。");
        QTest::newRow("no word book") << true << QStringLiteral("请先在主窗口选择一个云词本。");
    }
    void bookmarkStatusTexts()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, status);
        Rig rig;
        rig.model.setLoggedIn(loggedIn);
        rig.view().bookmarkCurrent(QStringLiteral("run"));
        QCOMPARE(rig.state().status(), status);
        // Both refusals come before any save starts. If they left the flag set, clicks outside
        // would no longer hide the bar.
        QVERIFY(!rig.state().suppressDismiss);
    }

    void aClickOutsideHidesUnlessSaving()
    {
        // Shown first: showing a window takes the activation, which would
        // hide the bar.
        QWidget other;
        other.setGeometry(0, 0, 100, 100);
        other.show();
        Rig rig;
        // Three clicks follow: outside with the flag set and inside with it clear, which both keep
        // the bar, then outside with it clear, which hides it.
        rig.state().suppressDismiss = true;
        QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(rig.controller->isVisible());
        rig.state().suppressDismiss = false;
        QTest::mouseClick(rig.view().searchField(), Qt::LeftButton);
        QVERIFY(rig.controller->isVisible());
        QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!rig.controller->isVisible());
        QVERIFY(!rig.controller->monitoring());
    }

    void aClickInAnotherApplicationHidesUnlessSavingOrInside()
    {
        // The desktop's click watch runs exactly while the bar is shown, and
        // the pointer's place when the click is looked at decides.
        Rig rig;
        QVERIFY(rig.clicks->running());
        const QRect frame = rig.controller->panel()->frameGeometry();
        struct Case
        {
            const char *name;
            QPoint pointer;
            bool saving;
            bool hidden;
        };
        // The points outside lie 40 pixels beyond the frame's bottom right corner, so the two
        // cases that use them differ only in the saving flag.
        const Case cases[] = {
            {"inside", frame.center(), false, false},
            {"outside while saving", frame.bottomRight() + QPoint(40, 40), true, false},
            {"outside", frame.bottomRight() + QPoint(40, 40), false, true},
        };
        for (const Case &c : cases) {
            rig.controller->show();
            rig.state().suppressDismiss = c.saving;
            // The fake click carries no position, so the pointer must be in place before it is
            // sent.
            QCursor::setPos(c.pointer);
            rig.clicks->click();
            // Gives a hide that waits in the event queue the chance to run before the checks.
            QCoreApplication::processEvents();
            QVERIFY2(rig.controller->isVisible() != c.hidden, c.name);
            QVERIFY2(rig.clicks->running() != c.hidden, c.name);
        }
        // Shows never stack watches; a click after the hide does nothing.
        rig.state().suppressDismiss = false;
        // Two shows and one hide: the watch must stop at the first hide, however often the bar was
        // shown.
        rig.controller->show();
        rig.controller->show();
        rig.controller->hide();
        QVERIFY(!rig.clicks->running());
        rig.clicks->click();
        QCoreApplication::processEvents();
        QVERIFY(!rig.controller->isVisible());
    }
};

QTEST_MAIN(QuickLookupTest)
#include "tst_quicklookup.moc"
