/*
 * Checks a cell that shows a word's meaning and asks the core for one when the local dictionary
 * has none, and the confirmation dialog. The cell sends requests through a function it is given;
 * the fake stores each one with its reply callback and cancel token, so a test decides when, in
 * what order and whether it is answered. A request goes out only when the cell is shown, not
 * concealed, and its local meaning is known to be empty. A usable answer changes the display and
 * is passed to onResolved. One test uses the real bridge instead, and the last answers a modal
 * dialog from a timer.
 */
#include "ui/kit/confirm.h"
#include "ui/kit/palette.h"
#include "ui/kit/wordlistmeaning.h"

#include "bridgetestkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// addColumn and QFETCH pass values through Qt's meta-type system, so J has to be declared to it
// before it can be a data column. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(J)

namespace {

// Requests the cell made, answered by hand.
struct FakeCore
{
    struct Call
    {
        QString method;
        J::Object params;
        quint64 timeout = 0;
        CoreBridge::Reply done;
        CancelToken cancel;
    };
    QList<Call> calls;

    // The returned function holds a pointer to this object, so the FakeCore must stay in place and
    // outlive every cell that was given it.
    WordListMeaning::Request request()
    {
        return [this](const QString &method, J::Object params, quint64 timeout, CoreBridge::Reply done,
                      CancelToken cancel) { calls.append({method, std::move(params), timeout, std::move(done), cancel}); };
    }
    // Runs the callback directly, so the cell has finished reacting when this returns. It does not
    // look at the cancel token, which lets tests deliver a late reply to a cancelled request.
    void reply(int index, const J &result) { calls[index].done(result, std::nullopt); }
    void fail(int index, const QString &code)
    {
        // A failure arrives as an empty result together with a CoreFailure. Only the code varies
        // between tests; the message stays the same.
        calls[index].done(J(), CoreFailure{code, QStringLiteral("联网补查超时。")});
    }
    QString word(int index) const { return calls[index].params.value(QStringLiteral("word")).text(); }
};

J reply(std::initializer_list<std::pair<const char *, J>> members)
{
    J::Object object;
    for (const auto &[key, value] : members)
        object.insert(QString::fromUtf8(key), value);
    return J(object);
}

// A shown cell wired to a fake engine, counting what it resolves.
struct Cell
{
    explicit Cell(WordListMeaning::Fields fields = {})
        : view(core.request())
    {
        // The callback and the fields are set before show(), because showing a cell with an empty
        // local meaning sends the request at once.
        view.onResolved = [this](const QString &meaning) { resolved.append(meaning); };
        view.setFields(std::move(fields));
        view.resize(240, 40);
        view.show();
    }

    // The order matters: `view` is built from core.request(), and members are destroyed in
    // reverse, so the core is still there while the view cancels its request.
    FakeCore core;
    WordListMeaning view;
    QStringList resolved;
};

// `local` has three states: nullopt while the local dictionary is still being read, an empty
// string when it has no meaning, and otherwise the meaning to show.
WordListMeaning::Fields fields(const QString &word, std::optional<QString> local, bool concealed = false)
{
    WordListMeaning::Fields f;
    f.word = word;
    f.local = std::move(local);
    f.concealed = concealed;
    return f;
}

} // namespace

class TestWordListMeaning : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the appearance so the colours compared later do not depend on the desktop's setting.
    void initTestCase() { Palette::setAppearanceOverride(Appearance::Light); }

    void readingThenAskingOnce()
    {
        Cell cell(fields(QStringLiteral("apple"), std::nullopt));
        QCOMPARE(cell.view.display(), QStringLiteral("正在读取…"));
        QVERIFY(cell.core.calls.isEmpty());

        // Going from nullopt to an empty string is what starts the online request; no event loop
        // turn is needed before it is recorded.
        cell.view.setLocal(QString());
        QCOMPARE(cell.view.display(), QStringLiteral("正在联网补查…"));
        QCOMPARE(cell.core.calls.size(), 1);
        QCOMPARE(cell.core.calls[0].method, QStringLiteral("dictionary.online"));
        // The outer parentheses keep the commas inside the braces from being read as separators of
        // the macro's arguments.
        QCOMPARE(cell.core.calls[0].params, (J::Object{{QStringLiteral("word"), J("apple")}}));
        QCOMPARE(cell.core.calls[0].timeout, quint64(60));

        cell.core.reply(0, reply({{"meaning", J("苹果")}, {"sourceLabel", J("网络释义")}, {"sourceAttribution", J("")}}));
        QCOMPARE(cell.view.display(), QStringLiteral("苹果"));
        // The source label becomes a second line under the meaning. The empty attribution adds
        // nothing, not even a blank third line.
        QCOMPARE(cell.view.tooltip(), QStringLiteral("苹果\n网络释义"));
        QCOMPARE(cell.view.toolTip(), QStringLiteral("苹果\n网络释义"));
        QCOMPARE(cell.resolved, QStringList{QStringLiteral("苹果")});

        // Nothing brings a second request for the same word.
        cell.view.hide();
        cell.view.show();
        cell.view.setLocal(QString());
        QCOMPARE(cell.core.calls.size(), 1);
    }

    void localMeaningShownAsIs()
    {
        Cell cell(fields(QStringLiteral("apple"), QStringLiteral("n. 苹果\nv. <b>吃</b>")));
        QCOMPARE(cell.view.display(), QStringLiteral("n. 苹果\nv. <b>吃</b>"));
        QCOMPARE(cell.view.tooltip(), cell.view.display());
        // Qt renders tooltip text that looks like rich text as markup. The widget's toolTip()
        // therefore must not carry the raw tag, while the cell's own tooltip() keeps the text as
        // written.
        QVERIFY(!cell.view.toolTip().contains(QLatin1String("<b>")));
        QVERIFY(cell.core.calls.isEmpty());
        QCOMPARE(cell.view.textFont().pixelSize(), 12);

        // Line by line: one line each, 2 points apart, whatever the width.
        cell.view.setLineByLine(true);
        QCOMPARE(cell.view.textFont().pixelSize(), 13);
        const int line = QFontMetrics(cell.view.textFont()).height();
        // Two written lines have one gap between them: with a line height of 16 this is 2 * 16 + 2
        // = 34. A width of 20 is too narrow for the text, so the result also shows that this mode
        // does not wrap.
        QCOMPARE(cell.view.heightForWidth(20), 2 * line + 2);
        cell.view.setFontSize(15.0);
        QCOMPARE(cell.view.textFont().pixelSize(), 15);

        // Wrapped: a narrow cell grows taller instead of cutting the text.
        cell.view.setLineByLine(false);
        QVERIFY(cell.view.heightForWidth(30) > cell.view.heightForWidth(400));
    }

    void concealedWaitsUntilRevealed()
    {
        // The cell is shown and its local meaning is empty, so concealment is the only thing
        // holding the request back.
        Cell cell(fields(QStringLiteral("apple"), QString(), true));
        QCOMPARE(cell.view.display(), QStringLiteral("点击查看释义"));
        QCOMPARE(cell.view.tooltip(), QStringLiteral("点击查看释义"));
        QCOMPARE(cell.view.textColor(), Palette::muted());
        QVERIFY(cell.core.calls.isEmpty());

        cell.view.setConcealed(false);
        QCOMPARE(cell.view.textColor(), Palette::ink());
        QCOMPARE(cell.core.calls.size(), 1);
    }

    void unusableAnswers_data()
    {
        QTest::addColumn<J>("answer");
        QTest::addColumn<QString>("failure");
        // An empty failure code means the answer is delivered as a reply. Otherwise the code is
        // delivered as a failure and the answer column is not used.
        QTest::newRow("empty meaning") << reply({{"meaning", J("")}, {"sourceLabel", J("网络")}}) << QString();
        QTest::newRow("meaning not a string") << reply({{"meaning", J(3)}}) << QString();
        QTest::newRow("no meaning") << reply({{"sourceLabel", J("网络")}}) << QString();
        QTest::newRow("not an object") << J("苹果") << QString();
        QTest::newRow("time-out") << J() << QStringLiteral("timeout");
        QTest::newRow("engine gone") << J() << QStringLiteral("worker_exit");
    }

    void unusableAnswers()
    {
        QFETCH(J, answer);
        QFETCH(QString, failure);
        Cell cell(fields(QStringLiteral("apple"), QString()));
        QCOMPARE(cell.core.calls.size(), 1);
        if (failure.isEmpty())
            cell.core.reply(0, answer);
        else
            cell.core.fail(0, failure);
        QCOMPARE(cell.view.display(), QStringLiteral("暂无释义"));
        QCOMPARE(cell.view.tooltip(), QStringLiteral("暂无释义"));
        // An unusable answer still counts as the attempt for this word: nothing is reported as
        // resolved, and hiding and showing the cell again does not send a second request.
        QVERIFY(cell.resolved.isEmpty());
        cell.view.hide();
        cell.view.show();
        QCOMPARE(cell.core.calls.size(), 1);
    }

    // A new word cancels the run for the old one; its late reply is dropped.
    void newWordOvertakesOld()
    {
        Cell cell(fields(QStringLiteral("apple"), QString()));
        // The empty local meaning stays in force when only the word changes, so the request for
        // the new word goes out at once.
        cell.view.setWord(QStringLiteral("pear"));
        QCOMPARE(cell.core.calls.size(), 2);
        QVERIFY(cell.core.calls[0].cancel.isCancelled());
        QCOMPARE(cell.core.word(1), QStringLiteral("pear"));

        cell.core.reply(0, reply({{"meaning", J("苹果")}}));
        QCOMPARE(cell.view.display(), QStringLiteral("正在联网补查…"));
        // The dropped reply must leave no trace: were it stored as an attempt, the cell would show
        // the meaning of "apple" under "pear" while the second request is still open.
        QVERIFY(!cell.view.attempt());
        QVERIFY(cell.resolved.isEmpty());

        cell.core.reply(1, reply({{"meaning", J("梨")}}));
        QCOMPARE(cell.view.display(), QStringLiteral("梨"));
        QCOMPARE(cell.resolved, QStringList{QStringLiteral("梨")});

        // One remembered attempt: going back to the first word asks again.
        cell.view.setWord(QStringLiteral("apple"));
        QCOMPARE(cell.core.calls.size(), 3);
        QCOMPARE(cell.core.word(2), QStringLiteral("apple"));
    }

    // Only a cell on screen asks; leaving the screen cancels, and coming back
    // asks again.
    void onlyShownCellsAsk()
    {
        FakeCore core;
        WordListMeaning view(core.request());
        view.setFields(fields(QStringLiteral("apple"), QString()));
        QVERIFY(core.calls.isEmpty());
        view.show();
        QCOMPARE(core.calls.size(), 1);
        view.hide();
        QVERIFY(core.calls[0].cancel.isCancelled());
        core.reply(0, reply({{"meaning", J("苹果")}}));
        // Since the late reply was not stored, the cell has no result for this word and may ask
        // again when shown. An answer received while shown, by contrast, prevents a repeat.
        QVERIFY(!view.attempt());
        view.show();
        QCOMPARE(core.calls.size(), 2);
    }

    void destroyedCellIgnoresReply()
    {
        FakeCore core;
        auto view = std::make_unique<WordListMeaning>(core.request());
        view->setFields(fields(QStringLiteral("apple"), QString()));
        view->show();
        QCOMPARE(core.calls.size(), 1);
        // The stored callback and token outlive the cell. Destruction has to cancel the token, and
        // the reply below must then return without touching the destroyed widget.
        view.reset();
        QVERIFY(core.calls[0].cancel.isCancelled());
        core.reply(0, reply({{"meaning", J("苹果")}}));
    }

    // The real bridge against the scripted engine.
    void throughTheBridge()
    {
        FakeEngineSetup engine;
        QVERIFY(engine.isValid());
        // The script puts the request's own word in the source label, so the second tooltip line
        // "apple" proves that the parameter reached the engine and came back.
        engine.writeScript({{QStringLiteral("dictionary.online"),
                             J(J::Object{{QStringLiteral("result"),
                                          J(J::Object{{QStringLiteral("meaning"), J("苹果")},
                                                      {QStringLiteral("sourceLabel"), J("$params.word")}})}})}});
        // Declaration order sets the lifetimes: the view is destroyed before the bridge it asks,
        // and the bridge before its scheduler.
        QtScheduler scheduler;
        CoreBridge bridge(engine.paths(), scheduler);
        WordListMeaning view(bridge);
        QStringList resolved;
        view.onResolved = [&](const QString &meaning) { resolved.append(meaning); };
        view.setFields(fields(QStringLiteral("apple"), QString()));
        view.show();
        // The reply comes asynchronously here, so the check keeps the event loop running until the
        // text matches or 20 seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(view.display(), QStringLiteral("苹果"), 20000);
        QCOMPARE(view.tooltip(), QStringLiteral("苹果\napple"));
        QCOMPARE(resolved, QStringList{QStringLiteral("苹果")});
        QCOMPARE(engine.received(QStringLiteral("dictionary.online")).size(), 1);
        bridge.stop();
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("action button") << "action" << true;
        QTest::newRow("cancel button") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("window closed") << "close" << false;
    }

    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        QStringList seen;
        // Answers the dialog from inside its own modal loop.
        std::function<void()> answer = [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                // The dialog may not be active yet when the timer fires, so the function queues
                // itself again. That is why it is a std::function with a name and not a plain
                // lambda in the timer call.
                QTimer::singleShot(0, answer);
                return;
            }
            seen = {box->text(), box->informativeText(), box->buttons().value(0)->text(),
                    box->buttons().value(1)->text()};
            // With plain text the tags in the message are shown literally and not rendered as
            // bold.
            QVERIFY(box->textFormat() == Qt::PlainText);
            if (how == QLatin1String("action"))
                box->buttons().value(0)->click();
            else if (how == QLatin1String("cancel"))
                box->buttons().value(1)->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        };
        // This has to be queued before confirm(), which does not return until the dialog is
        // answered; the timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, answer);
        QCOMPARE(confirm(QStringLiteral("清空查词历史？"), QStringLiteral("<b>全部</b>记录将被删除。"),
                         QStringLiteral("清空")),
                 expected);
        QCOMPARE(seen, (QStringList{QStringLiteral("清空查词历史？"), QStringLiteral("<b>全部</b>记录将被删除。"),
                                    QStringLiteral("清空"), QStringLiteral("取消")}));
    }
};

QTEST_MAIN(TestWordListMeaning)
#include "tst_wordlistmeaning.moc"
