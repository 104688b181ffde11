// The hover card: what it shows for a lookup result, and its bookmark row.

#include "desktoptestkit.h"
#include "modelharness.h"

#include "base/preferences.h"
#include "ui/kit/clampedtext.h"
#include "desktop/hoverview.h"
#include "ui/kit/styledbutton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

// Builds a HoverView directly from a lookup reply and reads its buttons, labels and hints back
// through its accessors. Most tests need only a model from harness.create() whose login and book
// are set by hand; the two about failed saves use logIn(), because they send a real
// notepads.addHover request to the scripted engine. Those two depend on order: the engine's answer
// is scripted first, then the model signs in, then the view saves. The selected book lives in the
// model and its preferences, so the tests change it there and expect the view to follow.
Q_DECLARE_METATYPE(J)

namespace {

// A ready model bound to an account with the book "b1" 考研 selected, as
// signing in and choosing a book leave it.
bool logIn(ModelHarness &harness)
{
    // Scripted before the model is made ready, so the answer is in place whenever account.set is
    // sent.
    harness.script("account.set", J::Object{{"result", J::Object{{"authenticated", true}, {"accountKey", "k1"}}}});
    AppModel &model = harness.ready();
    if (!harness.logIn())
        return false;
    // The preference and the pad must name the same id: one records the choice, the other holds
    // that book's title and content.
    model.preferences().setSelectedNotepad(QStringLiteral("b1"));
    model.setSelectedPad(J(J::Object{{"id", "b1"}, {"title", "考研"}, {"content", ""}}));
    return true;
}

} // namespace

class HoverViewTest : public QObject
{
    Q_OBJECT

    static J result(J::Object members)
    {
        return J(std::move(members));
    }

private slots:
    void fontSizes_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("wordSize");
        QTest::addColumn<int>("noteSize");
        QTest::newRow("small") << QStringLiteral("small") << 18 << 11;
        QTest::newRow("standard") << QStringLiteral("standard") << 20 << 13;
        QTest::newRow("large") << QStringLiteral("large") << 23 << 16;
        // A setting that is not known gets the standard sizes.
        QTest::newRow("unknown") << QStringLiteral("huge") << 20 << 13;
    }
    void fontSizes()
    {
        QFETCH(QString, setting);
        QFETCH(int, wordSize);
        QFETCH(int, noteSize);
        ModelHarness harness;
        AppModel &model = harness.create();
        J value = entryReply(QStringLiteral("run"));
        J::Object members = value.objectValue();
        // The note label exists only when the result has notes, so one is added to have its font
        // to measure.
        members.insert(QStringLiteral("notes"), J::Array{J::Object{{QStringLiteral("text"), QStringLiteral("跑")}}});
        // fontSizeFor() turns the setting into the one size the view is given, and the word and
        // note sizes both follow from it: in each row the word is 7 pixels larger than the note,
        // as in 18 and 11.
        HoverView view(model, J(members), HoverView::fontSizeFor(setting), 238, [](const QString &) {});
        QCOMPARE(view.wordButton()->font().pixelSize(), wordSize);
        QVERIFY(view.noteText());
        QCOMPARE(view.noteText()->font().pixelSize(), noteSize);
        // The width is fixed at 360; the height is the 238 passed to the constructor.
        QCOMPARE(view.size(), QSize(360, 238));
    }

    void partsFollowTheResult_data()
    {
        QTest::addColumn<J>("value");
        QTest::addColumn<bool>("speak");
        QTest::addColumn<bool>("bookmarkRow");
        QTest::addColumn<int>("suggestions");
        QTest::addColumn<bool>("note");
        // One more than the card shows: four go in and three buttons are expected.
        const J suggestions = J::strings({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        QTest::newRow("entry") << entryReply(QStringLiteral("run")) << true << true << 0 << false;
        // An entry that is present but null counts as no entry, so neither the speak button nor
        // the bookmark row is built.
        QTest::newRow("null entry, four suggestions")
            << result({{"word", "rnu"}, {"entry", J()}, {"suggestions", suggestions}}) << false << false << 3 << false;
        QTest::newRow("no entry key, no suggestions") << result({{"word", "rnu"}}) << false << false << 0 << false;
        // Of the two notes only the first one's text is expected, and it shows even though there
        // is no entry.
        QTest::newRow("note without entry")
            << result({{"word", "rnu"}, {"notes", J::Array{J::Object{{"text", "记一下"}}, J::Object{{"text", "second"}}}}})
            << false << false << 0 << true;
        // A reply that is not an object must still give a card, just without its optional parts.
        QTest::newRow("malformed") << J(QStringLiteral("not an object")) << false << false << 0 << false;
    }
    void partsFollowTheResult()
    {
        QFETCH(J, value);
        QFETCH(bool, speak);
        QFETCH(bool, bookmarkRow);
        QFETCH(int, suggestions);
        QFETCH(bool, note);
        ModelHarness harness;
        AppModel &model = harness.create();
        HoverView view(model, value, 14, 238, [](const QString &) {});
        // The accessors return null for a part that was not built, so comparing pointers tells
        // whether it exists.
        QCOMPARE(view.speakButton() != nullptr, speak);
        QCOMPARE(view.saveButton() != nullptr, bookmarkRow);
        QCOMPARE(view.suggestionButtons().size(), suggestions);
        QCOMPARE(view.noteText() != nullptr, note);
        if (note)
            QCOMPARE(view.noteText()->text(), QStringLiteral("记一下"));
    }

    void translationBreaksAndIsCutAfterThreeLines()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        // In the C++ source "\\n" is a backslash followed by an n, not a line break, so the view
        // has to turn the pair into one. Four senses go in; three lines come out and the last one
        // ends in an ellipsis.
        HoverView view(model, entryReply(QStringLiteral("run"), QStringLiteral("v. 跑\\nn. 奔跑\\nn. 运行\\nn. 竞选")), 14, 238,
                       [](const QString &) {});
        const QStringList lines = view.definition()->shownLines(330);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first(), QStringLiteral("v. 跑"));
        QVERIFY(lines.last().endsWith(QStringLiteral("…")));
    }

    void phoneticOnlyWhenPresent()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        J::Object members = entryReply(QStringLiteral("run")).objectValue();
        J::Object entry = members.value(QStringLiteral("entry")).objectValue();
        entry.insert(QStringLiteral("phonetic"), QString());
        // entry is a copy, so the emptied phonetic reaches the view only once the copy is put
        // back.
        members.insert(QStringLiteral("entry"), J(entry));
        HoverView without(model, J(members), 14, 238, [](const QString &) {});
        HoverView with(model, entryReply(QStringLiteral("run")), 14, 238, [](const QString &) {});
        // The phonetic is drawn as part of the word button, so a wider size hint is the sign that
        // it is there.
        QVERIFY(with.wordButton()->sizeHint().width() > without.wordButton()->sizeHint().width());
    }

    void buttonsNavigate()
    {
        ModelHarness harness;
        AppModel &model = harness.create();
        QStringList opened;
        HoverView view(model, result({{"word", "rnu"}, {"entry", J()}, {"suggestions", J::strings({"run", "rue"})}}), 14, 238,
                       [&opened](const QString &word) { opened.append(word); });
        view.openButton()->click();
        view.wordButton()->click();
        // Index 1 is the second suggestion, "rue"; the open and word buttons both pass on the
        // looked-up "rnu".
        view.suggestionButtons().at(1)->click();
        QCOMPARE(opened, (QStringList{QStringLiteral("rnu"), QStringLiteral("rnu"), QStringLiteral("rue")}));
    }

    void bookmarkRowStates_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("book");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("logged out") << false << false << QString() << QStringLiteral("登录墨墨账号后可收藏")
                                    << QStringLiteral("＋ 收藏") << false;
        QTest::newRow("no word book") << true << false << QString() << QStringLiteral("请先选择一个云词本")
                                      << QStringLiteral("＋ 收藏") << false;
        QTest::newRow("ready") << true << true << QStringLiteral("walk") << QStringLiteral("查看完整释义 →")
                               << QStringLiteral("＋ 收藏") << true;
        // The content has "Run" on a line of its own and the lookup is "run", so the match ignores
        // case and is not put off by the "# mine" line before it.
        QTest::newRow("saved") << true << true << QStringLiteral("# mine\nRun\nwalk") << QStringLiteral("查看完整释义 →")
                               << QStringLiteral("✓ 已收藏") << true;
    }
    void bookmarkRowStates()
    {
        QFETCH(bool, loggedIn);
        QFETCH(bool, book);
        QFETCH(QString, content);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, enabled);
        ModelHarness harness;
        AppModel &model = harness.create();
        // Sets the login state directly; no request is sent for it.
        model.setLoggedIn(loggedIn);
        if (book) {
            model.preferences().setSelectedNotepad(QStringLiteral("b1"));
            model.setSelectedPad(J(J::Object{{"id", "b1"}, {"title", "考研"}, {"content", content}}));
        }
        HoverView view(model, entryReply(QStringLiteral("run")), 14, 238, [](const QString &) {});
        view.show();
        // The left side shows either the hint or the full-entry button. isVisibleTo() asks whether
        // the widget is shown within the card, whatever the state of the window itself.
        const QString shownLeft = view.bookmarkHint()->isVisibleTo(&view) ? view.bookmarkHint()->text()
                                                                          : view.fullEntryButton()->text();
        QCOMPARE(shownLeft, left);
        const QString shownRight = view.savedBadge()->isVisibleTo(&view) ? view.savedBadge()->text() : view.saveButton()->text();
        QCOMPARE(shownRight, right);
        // A saved word shows the badge in place of the button, so the enabled column counts only
        // for the other rows.
        if (!view.savedBadge()->isVisibleTo(&view))
            QCOMPARE(view.saveButton()->isEnabled(), enabled);
        if (book)
            QCOMPARE(view.saveButton()->toolTip(), QStringLiteral("加入「考研」"));
    }

    void aFailedSaveShowsItsMessageUntilTheTargetChanges()
    {
        ModelHarness harness;
        harness.scriptError(QStringLiteral("notepads.addHover"), QStringLiteral("quota"), QStringLiteral("词本已满"));
        QVERIFY(logIn(harness));
        AppModel &model = harness.model();
        HoverView view(model, entryReply(QStringLiteral("run")), 14, 238, [](const QString &) {});
        view.show();
        view.saveBookmark();
        // Nothing has run the event loop since saveBookmark(), so the reply cannot have been
        // handled yet and the in-progress state is still there to see. QTRY_COMPARE below then
        // lets the reply in.
        QCOMPARE(view.saveButton()->text(), QStringLiteral("收藏中…"));
        QVERIFY(!view.saveButton()->isEnabled());
        QTRY_COMPARE(view.error(), QStringLiteral("词本已满"));
        QCOMPARE(view.bookmarkHint()->text(), QStringLiteral("词本已满"));
        QVERIFY(view.bookmarkHint()->isVisibleTo(&view));
        QCOMPARE(view.saveButton()->text(), QStringLiteral("＋ 收藏"));
        // Another book: the old failure goes.
        model.preferences().setSelectedNotepad(QStringLiteral("b2"));
        model.setSelectedPad(J(J::Object{{"id", "b2"}, {"title", "四级"}, {"content", ""}}));
        // The view was not rebuilt: it has to notice the change of book itself, drop the message
        // and give the left side back to the full-entry button.
        QVERIFY(view.error().isEmpty());
        QCOMPARE(view.fullEntryButton()->isVisibleTo(&view), true);
    }

    void aFailureForAnEarlierBookStaysHidden()
    {
        ModelHarness harness;
        // The "until" member holds the error back until the test calls release() with the same
        // name, which leaves time to change the book while the save is under way.
        harness.script(QStringLiteral("notepads.addHover"),
                       J::Object{{"error", J::Object{{"code", "quota"}, {"message", "词本已满"}}}, {"until", "release"}});
        QVERIFY(logIn(harness));
        AppModel &model = harness.model();
        HoverView view(model, entryReply(QStringLiteral("run")), 14, 238, [](const QString &) {});
        view.saveBookmark();
        // The save for "b1" must have reached the engine before the book changes, or the test
        // would not cover a late reply for an earlier book.
        QVERIFY(harness.waitForRequests(QStringLiteral("notepads.addHover")));
        model.preferences().setSelectedNotepad(QStringLiteral("b2"));
        model.setSelectedPad(J(J::Object{{"id", "b2"}, {"title", "四级"}, {"content", ""}}));
        QVERIFY(harness.release(QStringLiteral("release")));
        // Lets the released failure be handled first; without this the error would be empty only
        // because the reply had not arrived.
        QVERIFY(harness.settle());
        QVERIFY(view.error().isEmpty());
    }
};

QTEST_MAIN(HoverViewTest)
#include "tst_hoverview.moc"
