// The back/forward stack and the lookup history, driven through lookups
// against the fake engine.

#include "modelharness.h"

#include "base/profilefiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Lists the stack from the oldest location to the newest, whatever the current index is, so the
// tests can see entries that lie ahead of it.
QStringList queries(const AppModel &model)
{
    QStringList result;
    for (const ViewLocation &location : model.navigation())
        result.append(location.query);
    return result;
}

QStringList words(const QList<SearchRecord> &records)
{
    QStringList result;
    for (const SearchRecord &record : records)
        result.append(record.word);
    return result;
}

} // namespace

// A test calls start() once to get a new harness and a ready model, then drives lookups through
// look(), which waits for each reply. The model's state can therefore be checked right after each
// call. move() does not wait, so tests that need its result call settle() themselves.
class TestNavigation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // Scripts and the history file have to be in place before ready(), which creates and
    // initializes the model. The returned reference is good until cleanup() drops the harness.
    AppModel &start(const QByteArray &history = {})
    {
        h = std::make_unique<ModelHarness>();
        // The engine spells the word as asked and always has a definition.
        h->scriptResult("dictionary.lookup",
                        J::Object{{"word", "$params.word"}, {"entry", J::Object{{"translation", "n. 释义"}}}});
        h->scriptResult("dictionary.reverse", J::Object{{"items", J::Array()}, {"total", 0}});
        // A translation runs until it is cancelled.
        h->script("translate", J::Object{{"silent", true}});
        if (!history.isEmpty()) {
            QDir().mkpath(h->profile());
            QFile file(QDir(h->profile()).filePath("history.json"));
            if (file.open(QIODevice::WriteOnly))
                file.write(history);
        }
        return h->ready();
    }

    // Pings are left out, so the number changes only when the model asks the engine for something.
    qsizetype engineRequests() const
    {
        qsizetype count = 0;
        for (const J &request : h->received())
            count += request["method"].text() != u"ping";
        return count;
    }

    // Looks up and waits until the reply has been applied.
    void look(const QString &text, bool navigate = true)
    {
        h->model().lookup(text, navigate, false, false, false);
        QVERIFY(h->settle());
    }

private slots:
    // Qt Test calls this after every test function, also after a failed one, so no model or engine
    // is carried over into the next test.
    void cleanup() { h.reset(); }

    void sameWordInAnotherCaseIsOneRecord()
    {
        AppModel &model = start();
        look("apple");
        // Blanks are trimmed and case is ignored when looking for the record, which then takes the
        // latest spelling: one record "Apple" with count 2.
        look("  Apple ");

        QCOMPARE(model.history().size(), 1);
        QCOMPARE(model.history().first().word, QStringLiteral("Apple"));
        QCOMPARE(model.history().first().count, 2);
        // The record is dated by the scheduler's clock, which stands still unless advanced, so an
        // exact comparison works.
        QCOMPARE(model.history().first().date, h->scheduler.now());
        QCOMPARE(model.lookupCount("APPLE"), 2);
        model.flushProfileWrites();
        const J saved = readProfile("history.json", h->profile());
        QCOMPARE(saved.arrayValue().size(), 1);
        QCOMPARE(saved.arrayValue().first()["word"].text(), QStringLiteral("Apple"));
    }

    void duplicateRecordsFromTheFileMerge()
    {
        AppModel &model = start(R"([{"word":"pear","date":800000000,"count":2},)"
                                R"({"word":"apple","date":700000000,"count":4},)"
                                R"({"word":"APPLE","date":600000000,"count":9}])");
        // The first match gives the count, 4 + 1 = 5, and the record moves ahead of "pear". The
        // later "APPLE" is dropped and its 9 is not added, which would have made 14.
        look("apple");
        QCOMPARE(words(model.history()), QStringList({"apple", "pear"}));
        QCOMPARE(model.history().first().count, 5);
    }

    void historyKeepsTheNewest500()
    {
        J::Array records;
        for (int i = 0; i < 500; ++i)
            records.append(J::Object{{"word", QStringLiteral("w%1").arg(i)}, {"date", 700000000 - i}, {"count", 1}});
        AppModel &model = start(J(records).encode().value());
        // The file holds w0 to w499, newest first. "fresh" goes in front as number 501, so w499
        // falls off the end and w498 becomes the last.
        look("fresh");

        QCOMPARE(model.history().size(), 500);
        QCOMPARE(model.history().first().word, QStringLiteral("fresh"));
        QCOMPARE(model.history().last().word, QStringLiteral("w498"));
        model.flushProfileWrites();
        QCOMPARE(readProfile("history.json", h->profile()).arrayValue().size(), 500);
    }

    void chineseLookupRecordsNoHistory()
    {
        AppModel &model = start();
        look("苹果");
        QVERIFY(model.history().isEmpty());
        // A Chinese query is a place to go back to like any other, though it leaves no trace in
        // the history.
        QCOMPARE(queries(model), QStringList({"苹果"}));
        QCOMPARE(model.navigation().first().page, ViewLocation::Page::chinese);
    }

    void newLocationDropsTheForwardPart()
    {
        AppModel &model = start();
        look("alpha");
        look("beta");
        look("gamma");
        QVERIFY(model.canGoBack());
        QVERIFY(!model.canGoForward());

        // Going back looks the word up again, so each step is settled before the next; word()
        // changes only with the reply.
        model.move(-1);
        QVERIFY(h->settle());
        model.move(-1);
        QVERIFY(h->settle());
        QCOMPARE(model.navigationIndex(), 0);
        QCOMPARE(model.word(), QStringLiteral("alpha"));
        QVERIFY(!model.canGoBack());
        QVERIFY(model.canGoForward());
        // Going back pushes nothing.
        QCOMPARE(queries(model), QStringList({"alpha", "beta", "gamma"}));

        // The index is 0 here, so everything after "alpha" is cut before "delta" is added at index
        // 1.
        look("delta");
        QCOMPARE(queries(model), QStringList({"alpha", "delta"}));
        QCOMPARE(model.navigationIndex(), 1);
        QVERIFY(model.canGoBack());
        QVERIFY(!model.canGoForward());
    }

    void sameLocationTwiceIsOneEntry()
    {
        AppModel &model = start();
        look("apple");
        // The query is trimmed before it is compared with the current entry, so this is the same
        // location and pushes nothing.
        look(" apple");
        QCOMPARE(queries(model), QStringList({"apple"}));
        QVERIFY(!model.canGoBack());
    }

    void movesBeyondTheEndsDoNothing()
    {
        AppModel &model = start();
        model.move(-1);
        QCOMPARE(model.navigationIndex(), -1);
        look("alpha");
        look("beta");
        const int lookups = h->received("dictionary.lookup").size();
        model.move(1);
        // From index 1 this would lead to -1. The move is refused as a whole, not shortened to
        // reach index 0, and no lookup goes out.
        model.move(-2);
        QVERIFY(h->settle());
        QCOMPARE(model.navigationIndex(), 1);
        QCOMPARE(h->received("dictionary.lookup").size(), lookups);
    }

    void translationEntryIsRestoredWithoutTheEngine()
    {
        AppModel &model = start();
        look("alpha");
        model.setTranslationInput("Hello world.");
        model.setTranslationDirection("en|zh-CN");
        model.enterTranslation();
        QCOMPARE(model.page(), ViewLocation::Page::translation);
        QCOMPARE(model.navigation().size(), 2);

        model.move(-1);
        // The word's follow-ups go out with its reply; let them arrive.
        QVERIFY(h->settle());
        QVERIFY(h->settle());
        QCOMPARE(model.page(), ViewLocation::Page::word);
        // Alters the live fields, so the texts checked after moving forward can only come from the
        // navigation entry.
        model.setTranslationInput("changed meanwhile");
        model.setTranslationOutput("");
        const qsizetype requests = engineRequests();

        model.move(1);
        QCOMPARE(model.page(), ViewLocation::Page::translation);
        QCOMPARE(model.translationInput(), QStringLiteral("Hello world."));
        QCOMPARE(model.translationSource(), QStringLiteral("Hello world."));
        QCOMPARE(model.translationDirection(), QStringLiteral("en|zh-CN"));
        // Gives a stray request time to reach the engine; comparing the counts at once could miss
        // it.
        QVERIFY(h->settle());
        QCOMPARE(engineRequests(), requests);
        QVERIFY(model.canGoBack());
        QVERIFY(!model.canGoForward());
    }

    void backFromTranslationCancelsIt()
    {
        AppModel &model = start();
        look("alpha");
        model.setTranslationInput("Hello world.");
        model.enterTranslation();
        model.translate();
        QVERIFY(h->waitForRequests("translate"));
        QVERIFY(model.translating());
        const qint64 version = model.translationVersion();

        model.move(-1);
        // Checked without waiting: the move itself ends the translation on the model's side,
        // before the engine has dealt with the cancel request.
        QVERIFY(!model.translating());
        QVERIFY(model.translationVersion() > version);
        QVERIFY(h->waitForRequests("cancel"));
        QVERIFY(h->settle());
        QCOMPARE(model.word(), QStringLiteral("alpha"));
        QCOMPARE(model.page(), ViewLocation::Page::word);
    }
};

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_appmodel_navigation.moc"
