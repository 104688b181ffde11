// The hover lookup's state machine, driven by a scripted desktop, a scripted
// engine and a hand-moved clock.

#include "desktoptestkit.h"
#include "modelharness.h"

#include "base/preferences.h"
#include "desktop/hoverview.h"

#include <QPainter>
#include <QTest>

using namespace std::chrono_literals;

namespace {

ScreenWord word(const QString &text, QRectF bounds, float confidence = 1)
{
    return ScreenWord{text, bounds, confidence};
}

// The hover.pick reply: the first candidate, as sent.
std::optional<J> pickFirst(const J::Object &params)
{
    const J::Array candidates = J(params)["candidates"].arrayValue();
    if (candidates.isEmpty())
        return J();
    return J(J::Object{{QStringLiteral("word"), candidates.first()["word"]},
                       {QStringLiteral("bounds"), candidates.first()["bounds"]}});
}

} // namespace

class HoverControllerTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        ScriptedHoverDesktop *desktop = nullptr;
        ScriptedEngine engine;
        std::unique_ptr<HoverController> hover;

        Rig()
        {
            auto owned = std::make_unique<ScriptedHoverDesktop>();
            desktop = owned.get();
            engine.answer = [](const QString &method, const J::Object &params) -> std::optional<J> {
                if (method == u"hover.pick")
                    return pickFirst(params);
                return entryReply(J(params)["word"].text());
            };
            hover = std::make_unique<HoverController>(model, std::move(owned), engine.request(), &harness.scheduler);
            model.preferences().setHoverEnabled(true);
            model.preferences().setHoverDelay(300);
        }
        void wait(std::chrono::milliseconds time) { harness.scheduler.advance(time); }
        int lookups() const { return int(engine.callsOf(QStringLiteral("dictionary.lookup")).size()); }
    };

private slots:
    void delayCountsFromThePollThatSawTheMove()
    {
        Rig rig;
        rig.model.preferences().setHoverDelay(750);
        rig.desktop->accessibleWord = word(QStringLiteral("hello"), QRectF(480, 290, 40, 16));
        rig.hover->configure();
        // The first poll (100 ms) records the pointer's arrival.
        rig.wait(800ms);
        QCOMPARE(rig.lookups(), 0);
        rig.wait(100ms);
        QCOMPARE(rig.lookups(), 1);
        QCOMPARE(rig.engine.calls.first().params.value(QStringLiteral("word")).text(), QStringLiteral("hello"));
        QVERIFY(rig.hover->card());
        // One attempt per resting spot.
        rig.wait(2s);
        QCOMPARE(rig.lookups(), 1);
    }

    void modifiersMustBeHeld_data()
    {
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("looksUp");
        QTest::newRow("nothing wanted") << 0 << int(Qt::NoModifier) << true;
        QTest::newRow("ctrl+alt, none held") << 3 << int(Qt::NoModifier) << false;
        QTest::newRow("ctrl+alt, ctrl only") << 3 << int(Qt::ControlModifier) << false;
        QTest::newRow("ctrl+alt, with shift too") << 3 << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)
                                                  << true;
        QTest::newRow("shift") << 4 << int(Qt::ShiftModifier) << true;
        QTest::newRow("shift, ctrl held") << 4 << int(Qt::ControlModifier) << false;
    }
    void modifiersMustBeHeld()
    {
        QFETCH(int, wanted);
        QFETCH(int, held);
        QFETCH(bool, looksUp);
        Rig rig;
        rig.model.preferences().setHoverModifiers(wanted);
        rig.desktop->held = Qt::KeyboardModifiers(held);
        rig.desktop->accessibleWord = word(QStringLiteral("hello"), QRectF(480, 290, 40, 16));
        rig.hover->configure();
        rig.wait(1s);
        QCOMPARE(rig.lookups(), looksUp ? 1 : 0);
    }

    void keysPressedAfterTheDelayStartAtOnce()
    {
        Rig rig;
        rig.model.preferences().setHoverModifiers(3);
        rig.desktop->accessibleWord = word(QStringLiteral("hello"), QRectF(480, 290, 40, 16));
        rig.hover->configure();
        rig.wait(2s);
        QCOMPARE(rig.lookups(), 0);
        rig.desktop->held = Qt::ControlModifier | Qt::AltModifier;
        rig.wait(100ms);
        QCOMPARE(rig.lookups(), 1);
    }

    void blockersHoldTheLookupUntilTheyEnd_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("sheet") << QStringLiteral("sheet");
        QTest::newRow("tour") << QStringLiteral("tour");
        QTest::newRow("our window in front") << QStringLiteral("active");
    }
    void blockersHoldTheLookupUntilTheyEnd()
    {
        QFETCH(QString, blocker);
        Rig rig;
        rig.desktop->accessibleWord = word(QStringLiteral("hello"), QRectF(480, 290, 40, 16));
        const auto set = [&](bool on) {
            if (blocker == u"sheet")
                rig.model.setSheet(on ? std::optional<AppSheet>(AppSheet::settings) : std::nullopt);
            else if (blocker == u"tour")
                rig.model.setTourIndex(on ? std::optional<int>(0) : std::nullopt);
            else
                rig.desktop->active = on;
        };
        set(true);
        rig.hover->configure();
        rig.wait(2s);
        QCOMPARE(rig.lookups(), 0);
        set(false);
        rig.wait(100ms);
        QCOMPARE(rig.lookups(), 1);
    }

    void anAccessibleWordThatIsNotEnglishEndsThePipeline()
    {
        Rig rig;
        rig.desktop->accessibleWord = word(QStringLiteral("你好"), QRectF(480, 290, 40, 16));
        rig.hover->configure();
        rig.wait(1s);
        QCOMPARE(rig.lookups(), 0);
        QVERIFY(rig.desktop->captures.isEmpty());
    }

    void captureRoadSendsTheRecognisedWordsToHoverPick()
    {
        Rig rig;
        rig.desktop->accessibility = false;
        rig.desktop->recognition = Recognition{QStringLiteral("hello world"),
                                               {word(QStringLiteral("hello"), QRectF(480, 290, 40, 16), 0.9f),
                                                word(QStringLiteral("world"), QRectF(530, 290, 40, 16), 0.85f)}};
        rig.hover->configure();
        // Resting from the first poll (100 ms): the road starts at 400 ms and
        // the card shows after the 180 ms between the two pictures.
        rig.wait(580ms);
        QCOMPARE(rig.desktop->reads, 0);
        QCOMPARE(rig.desktop->captures.size(), 2);
        QCOMPARE(rig.desktop->captures.first(), QRectF(500 - 220, 300 - 45, 440, 90));
        const QList<ScriptedEngine::Call> picks = rig.engine.callsOf(QStringLiteral("hover.pick"));
        QCOMPARE(picks.size(), 1);
        const J params(picks.first().params);
        QCOMPARE(params["point"]["x"].doubleValue(), 500.0);
        QCOMPARE(params["point"]["y"].doubleValue(), 300.0);
        const J::Array candidates = params["candidates"].arrayValue();
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(candidates[0]["method"].text(), QStringLiteral("Vision"));
        QVERIFY(qAbs(candidates[0]["confidence"].doubleValue() - 90) < 1e-3);
        QCOMPARE(candidates[1]["bounds"]["x"].doubleValue(), 530.0);
        QCOMPARE(rig.lookups(), 1);
        QVERIFY(rig.hover->card());
        QCOMPARE(rig.hover->wordBounds(), QRectF(480, 290, 40, 16));
    }

    void captureNearTheScreenEdgeIsClipped()
    {
        Rig rig;
        rig.desktop->accessibility = false;
        rig.desktop->point = QPoint(10, 5);
        rig.hover->configure();
        rig.wait(1s);
        QCOMPARE(rig.desktop->captures.first(), QRectF(0, 0, 10 + 220, 5 + 45));
        // hover.pick goes out even with no candidates; its null reply ends quietly.
        QCOMPARE(rig.engine.callsOf(QStringLiteral("hover.pick")).size(), 1);
        QCOMPARE(rig.lookups(), 0);
    }

    void aChangingPictureIsNotRead()
    {
        Rig rig;
        rig.desktop->accessibility = false;
        rig.desktop->pictures = {ScriptedHoverDesktop::plain(Qt::white), ScriptedHoverDesktop::plain(Qt::black)};
        rig.hover->configure();
        rig.wait(1s);
        QCOMPARE(rig.desktop->captures.size(), 2);
        QVERIFY(rig.engine.calls.isEmpty());
        QVERIFY(!rig.hover->card());
    }

    void theFirstPictureIsReadDuringTheWait_data()
    {
        QTest::addColumn<bool>("moveFirst");
        QTest::newRow("read after the second picture") << false;
        QTest::newRow("pointer moved before the reading came") << true;
    }
    void theFirstPictureIsReadDuringTheWait()
    {
        QFETCH(bool, moveFirst);
        Rig rig;
        rig.desktop->accessibility = false;
        rig.desktop->holdRecognition = true;
        rig.desktop->recognition = Recognition{QStringLiteral("hello"), {word(QStringLiteral("hello"), QRectF(480, 290, 40, 16))}};
        rig.hover->configure();
        // The road starts at 400 ms: the reading begins with the first picture.
        rig.wait(410ms);
        QCOMPARE(rig.desktop->captures.size(), 1);
        QCOMPARE(rig.desktop->recognitions, 1);
        // The second picture agrees, but the words are not in yet.
        rig.wait(200ms);
        QCOMPARE(rig.desktop->captures.size(), 2);
        QVERIFY(rig.engine.calls.isEmpty());
        if (moveFirst) {
            rig.desktop->point = QPoint(900, 600);
            rig.wait(100ms);
        }
        rig.desktop->releaseRecognitions();
        QCOMPARE(rig.engine.callsOf(QStringLiteral("hover.pick")).size(), moveFirst ? 0 : 1);
        QCOMPARE(bool(rig.hover->card()), !moveFirst);
    }

    void failuresAndUnusableAnswersAreSilent_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("capture fails") << QStringLiteral("capture");
        QTest::newRow("no capture permission") << QStringLiteral("permission");
        QTest::newRow("hover.pick fails") << QStringLiteral("pick");
        QTest::newRow("hover.pick answers null") << QStringLiteral("null");
        QTest::newRow("hover.pick answers a non-word") << QStringLiteral("nonword");
        QTest::newRow("lookup fails") << QStringLiteral("lookup");
        QTest::newRow("no entry, nearest off") << QStringLiteral("noentry");
    }
    void failuresAndUnusableAnswersAreSilent()
    {
        QFETCH(QString, fault);
        Rig rig;
        rig.desktop->accessibility = false;
        rig.desktop->recognition = Recognition{QStringLiteral("hello"), {word(QStringLiteral("hello"), QRectF(480, 290, 40, 16))}};
        rig.desktop->captureFails = fault == u"capture";
        rig.desktop->screen = fault != u"permission";
        rig.engine.answer = [fault](const QString &method, const J::Object &params) -> std::optional<J> {
            if (method == u"hover.pick") {
                if (fault == u"pick")
                    return std::nullopt;
                if (fault == u"null")
                    return J();
                if (fault == u"nonword")
                    return J(J::Object{{QStringLiteral("word"), QStringLiteral("two words")}});
                return pickFirst(params);
            }
            if (fault == u"lookup")
                return std::nullopt;
            if (fault == u"noentry")
                return J(J::Object{{QStringLiteral("word"), QStringLiteral("hello")}, {QStringLiteral("entry"), J()}});
            return entryReply(QStringLiteral("hello"));
        };
        const QString statusBefore = rig.model.status();
        rig.hover->configure();
        rig.wait(1s);
        QVERIFY(!rig.hover->card());
        QCOMPARE(rig.model.status(), statusBefore);
        QVERIFY(rig.hover->attempted());
        // The same spot is not tried again.
        const qsizetype calls = rig.engine.calls.size();
        rig.wait(2s);
        QCOMPARE(rig.engine.calls.size(), calls);
    }

    void nearestShowsTheCardWithoutAnEntry()
    {
        Rig rig;
        rig.model.preferences().setHoverNearest(true);
        rig.desktop->accessibleWord = word(QStringLiteral("helo"), QRectF(480, 290, 40, 16));
        rig.engine.answer = [](const QString &, const J::Object &) -> std::optional<J> {
            return J(J::Object{{QStringLiteral("word"), QStringLiteral("helo")},
                               {QStringLiteral("entry"), J()},
                               {QStringLiteral("suggestions"), J::strings({QStringLiteral("hello"), QStringLiteral("help")})}});
        };
        rig.hover->configure();
        rig.wait(1s);
        QVERIFY(rig.hover->card());
        QVERIFY(!rig.hover->cardView()->hasEntry());
        QCOMPARE(rig.hover->cardView()->suggestionButtons().size(), 2);
    }

    void aReplyForAPlaceThePointerLeftIsDropped_data()
    {
        QTest::addColumn<bool>("stopInstead");
        QTest::newRow("pointer moved") << false;
        QTest::newRow("stopped") << true;
    }
    void aReplyForAPlaceThePointerLeftIsDropped()
    {
        QFETCH(bool, stopInstead);
        Rig rig;
        rig.desktop->accessibleWord = word(QStringLiteral("hello"), QRectF(480, 290, 40, 16));
        rig.engine.hold = true;
        rig.hover->configure();
        rig.wait(1s);
        QCOMPARE(rig.engine.heldCount(), std::size_t(1));
        if (stopInstead) {
            rig.hover->stop();
        } else {
            rig.desktop->point = QPoint(900, 600);
            rig.wait(100ms);
        }
        rig.engine.release();
        QVERIFY(!rig.hover->card());
    }

    void theCardStaysWhileThePointerIsOnItOrTheWord()
    {
        Rig rig;
        rig.desktop->accessibleWord = word(QStringLiteral("hello"), QRectF(480, 290, 40, 16));
        rig.hover->configure();
        rig.wait(1s);
        QWidget *card = rig.hover->card();
        QVERIFY(card);
        // Across the gap to the card (within 7 of its frame), then onto it.
        rig.desktop->point = card->geometry().bottomRight() + QPoint(6, 6);
        rig.wait(500ms);
        QCOMPARE(rig.hover->card(), card);
        rig.desktop->point = card->geometry().center();
        rig.wait(500ms);
        QCOMPARE(rig.hover->card(), card);
        // Leaving both: the card stays for the grace time, then goes.
        rig.desktop->point = QPoint(1500, 100);
        rig.wait(300ms);
        QCOMPARE(rig.hover->card(), card);
        rig.wait(100ms);
        QVERIFY(!rig.hover->card());
    }

    void aWordBoxMissingThePointerHidesTheCardAndDoesNotRetry()
    {
        Rig rig;
        rig.desktop->accessibility = false;
        rig.desktop->recognition = Recognition{QStringLiteral("far"), {word(QStringLiteral("far"), QRectF(100, 100, 30, 16))}};
        rig.hover->configure();
        rig.wait(600ms);
        QVERIFY(rig.hover->card());
        rig.wait(300ms);
        QVERIFY(!rig.hover->card());
        rig.wait(2s);
        QCOMPARE(rig.lookups(), 1);
    }

    void aCardReadFromTheScreenGoesWhenThePictureChanges()
    {
        Rig rig;
        rig.desktop->accessibility = false;
        rig.desktop->recognition = Recognition{QStringLiteral("hello"), {word(QStringLiteral("hello"), QRectF(480, 290, 40, 16))}};
        rig.hover->configure();
        rig.wait(580ms);
        QVERIFY(rig.hover->card());
        QCOMPARE(rig.desktop->captures.size(), 2);
        // The first check runs at the next poll, then at most every 0.8 s.
        rig.wait(20ms);
        QCOMPARE(rig.desktop->captures.size(), 3);
        rig.wait(700ms);
        QCOMPARE(rig.desktop->captures.size(), 3);
        rig.desktop->pictures = {ScriptedHoverDesktop::plain(Qt::black)};
        rig.wait(200ms);
        QCOMPARE(rig.desktop->captures.size(), 4);
        QVERIFY(!rig.hover->card());
    }

    void theCardInsideTheReadRectangleIsNotAChange()
    {
        Rig rig;
        rig.desktop->accessibility = false;
        rig.desktop->recognition = Recognition{QStringLiteral("hello"), {word(QStringLiteral("hello"), QRectF(480, 290, 40, 16))}};
        // Read rectangle (280, 255, 440 x 90) pictured at 88 x 18; the card
        // stands from (508, 308), covering its lower right part.
        QImage withCard = ScriptedHoverDesktop::plain(Qt::white);
        QPainter(&withCard).fillRect(QRect(45, 10, 43, 8), Qt::darkBlue);
        rig.desktop->pictures = {ScriptedHoverDesktop::plain(Qt::white), ScriptedHoverDesktop::plain(Qt::white), withCard};
        rig.hover->configure();
        rig.wait(580ms);
        QWidget *card = rig.hover->card();
        QVERIFY(card);
        rig.wait(2s);
        QCOMPARE(rig.desktop->captures.size(), 5);
        QCOMPARE(rig.hover->card(), card);
    }

    void aCardReadThroughAccessibilityIsNeverVerified()
    {
        Rig rig;
        rig.desktop->accessibleWord = word(QStringLiteral("hello"), QRectF(480, 290, 40, 16));
        rig.hover->configure();
        rig.wait(3s);
        QVERIFY(rig.hover->card());
        QVERIFY(rig.desktop->captures.isEmpty());
    }

    void recognitionIsPreparedOnceAfterSwitchingOn()
    {
        Rig rig;
        rig.model.preferences().setHoverEnabled(false);
        rig.hover->configure();
        rig.wait(5s);
        QCOMPARE(rig.desktop->prepares, 0);
        rig.model.preferences().setHoverEnabled(true);
        rig.hover->configure();
        rig.wait(1900ms);
        QCOMPARE(rig.desktop->prepares, 0);
        rig.wait(200ms);
        QCOMPARE(rig.desktop->prepares, 1);
        rig.hover->configure();
        rig.wait(5s);
        QCOMPARE(rig.desktop->prepares, 1);
    }

    void switchedOffMeansNoPolling()
    {
        Rig rig;
        rig.model.preferences().setHoverEnabled(false);
        rig.desktop->accessibleWord = word(QStringLiteral("hello"), QRectF(480, 290, 40, 16));
        rig.hover->configure();
        QVERIFY(!rig.hover->polling());
        rig.wait(2s);
        QCOMPARE(rig.desktop->reads, 0);
    }

    void cardPlacement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QPoint>("corner");
        const QRect screen(0, 0, 1600, 1000);
        QTest::newRow("below right") << QPoint(500, 300) << screen << QPoint(508, 308);
        QTest::newRow("near the bottom: above") << QPoint(500, 900) << screen << QPoint(508, 900 - 8 - 238);
        QTest::newRow("near the right edge") << QPoint(1500, 300) << screen << QPoint(1600 - 6 - 360, 308);
        QTest::newRow("no screen: fallback") << QPoint(990, 100) << QRect() << QPoint(1000 - 6 - 360, 108);
        QTest::newRow("tiny work area: right and bottom win") << QPoint(50, 50) << QRect(0, 0, 300, 200)
                                                             << QPoint(300 - 6 - 360, 200 - 6 - 238);
        QTest::newRow("second screen") << QPoint(1700, 20) << QRect(1600, 0, 1280, 1024) << QPoint(1708, 28);
    }
    void cardPlacement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QRect, work);
        QFETCH(QPoint, corner);
        QCOMPARE(HoverController::cardPosition(pointer, work), corner);
    }
};

QTEST_MAIN(HoverControllerTest)
#include "tst_hovercontroller.moc"
