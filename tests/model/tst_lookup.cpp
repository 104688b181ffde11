// The word lookup against the fake engine: its guards, what an English reply
// publishes, the online definition, version checks and cancellation, recall
// mode's start rule, and failures.

#include "modelharness.h"

#include "base/preferences.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The fake engine replaces "$params.word" with the word of the request, so one script serves any
// lookup. The translation is what counts as a definition.
const J withDefinition = J::Object{{"word", "$params.word"}, {"entry", J::Object{{"translation", "n. 释义"}}}};
// The entry has a phonetic but no translation, which makes the model ask for the online definition
// and show the spelling suggestions.
const J withoutDefinition =
    J::Object{{"word", "$params.word"}, {"entry", J::Object{{"phonetic", "x"}}}, {"spellingSuggestions", J::strings({"appel"})}};

// Collects the ids named inside the cancel requests, in order of arrival, to be compared with the
// ids of the requests they are meant to stop.
QStringList cancelledIds(const ModelHarness &h)
{
    QStringList ids;
    for (const J &line : h.received("cancel"))
        ids.append(line["params"]["id"].text());
    return ids;
}

QString repeated(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

} // namespace

// Runs AppModel's lookup against a scripted fake engine. A test starts a harness with a reply for
// dictionary.lookup, calls lookup() directly or through look(), and compares the model's published
// state with the requests the engine received. Where the order of replies matters, the script
// holds one back, by a request count, by a named release or for good, so that the state in between
// can be read without racing the engine.
class TestLookup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ModelHarness> h;

    // The scripts are set before ready(), so they are in place before the model can send a lookup.
    // Further methods, such as the online definition, go into the second argument.
    AppModel &start(const J &lookupBehaviour, J::Object more = {})
    {
        h = std::make_unique<ModelHarness>();
        h->script("dictionary.lookup", lookupBehaviour);
        h->script(more);
        return h->ready();
    }

    AppModel &startWithDefinition() { return start(J::Object{{"result", withDefinition}}); }

    // Sends an ordinary lookup and waits for things to settle. The three flags after navigate stay
    // off: the first asks for recall mode, and the last two keep the search text and the pending
    // context.
    void look(const QString &text, bool navigate = true)
    {
        h->model().lookup(text, navigate, false, false, false);
        QVERIFY(h->settle());
    }

private slots:
    // Qt Test calls this after each test and each data row, also after a failure, so no model or
    // engine carries over into the next one.
    void cleanup() { h.reset(); }

    void guardsOnTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("white space only") << QStringLiteral(" \t\n ") << false;
        QTest::newRow("100 letters") << repeated("a", 100) << true;
        QTest::newRow("101 letters") << repeated("a", 101) << false;
        // The spaces and the line break are removed before the length is measured, so 103
        // characters of input still count as 100.
        QTest::newRow("100 letters inside spaces") << "  " + repeated("a", 100) + "\n" << true;
        // Written as e + combining accent: 200 code units, 100 characters.
        QTest::newRow("100 composed characters") << repeated(QStringLiteral("e\u0301"), 100) << true;
        // 202 code units, but refused for being 101 characters; together with the row above it
        // shows that the limit counts composed characters.
        QTest::newRow("101 composed characters") << repeated(QStringLiteral("e\u0301"), 101) << false;
    }

    void guardsOnTheText()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        AppModel &model = startWithDefinition();
        model.lookup(text, true, false, false, false);
        // Read before the engine can answer: an accepted lookup raises the version at once, and a
        // refused one leaves it at 0.
        QCOMPARE(model.wordVersion(), accepted ? 1 : 0);
        QVERIFY(h->settle());
        // A refused text must not reach the engine at all.
        QCOMPARE(h->received("dictionary.lookup").size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(model.search(), text.trimmed());
    }

    void webCopiedAndFullWidthFormsAreLookedUpAsTheWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::newRow("zero-width space") << QStringLiteral("\u200bapple") << QStringLiteral("apple");
        QTest::newRow("soft hyphen") << QStringLiteral("ap\u00adple") << QStringLiteral("apple");
        QTest::newRow("full width") << QStringLiteral("ａｐｐｌｅ") << QStringLiteral("apple");
        // The full-width comma stays as it is, so the folding that turns full-width letters into
        // ASCII is not applied to Chinese text.
        QTest::newRow("Chinese unchanged") << QStringLiteral("苹果，") << QStringLiteral("苹果，");
    }
    void webCopiedAndFullWidthFormsAreLookedUpAsTheWord()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        // The reverse lookup is scripted as well, because the Chinese row takes that path and not
        // dictionary.lookup.
        AppModel &model = start(J::Object{{"result", withDefinition}},
                                {{"dictionary.reverse", J::Object{{"result", J::Object{{"items", J::Array{}}}}}}});
        look(text);
        QCOMPARE(model.search(), query);
        const bool chinese = query.startsWith(QStringLiteral("苹"));
        // A Chinese query sends no dictionary.lookup, so the checks below would have no request to
        // read; the row ends here.
        if (chinese) {
            QCOMPARE(h->received("dictionary.reverse").first()["params"]["query"].text(), query);
            return;
        }
        QCOMPARE(h->received("dictionary.lookup").first()["params"]["word"].text(), query);
        QCOMPARE(model.word(), query);
        // The history holds the word itself, not its invisible twin.
        QCOMPARE(model.history().size(), 1);
        QCOMPARE(model.history().first().word, query);
        QCOMPARE(model.navigation().first().query, query);
    }

    void nothingBeforeTheEngineIsReady()
    {
        h = std::make_unique<ModelHarness>();
        // create() is used in place of ready(), so the model exists while the engine has not been
        // started.
        AppModel &model = h->create();
        int shown = 0;
        model.showWindow = [&] { ++shown; };
        model.lookup("apple", true, false, false, false);
        QCOMPARE(model.wordVersion(), 0);
        QCOMPARE(model.search(), QString());
        QCOMPARE(shown, 0);
        // The refused lookup must not start an engine either; -1 stands for no process.
        QCOMPARE(model.core().enginePid(), -1);
    }

    void englishReplyIsPublished()
    {
        // The reply mixes in two odd parts on purpose of the checks below: a number among the
        // suggestions, and spelling suggestions beside a valid definition.
        AppModel &model = start(J::Object{{"result", J::Object{{"word", "$params.word"},
                                                               {"entry", J::Object{{"translation", "n. 苹果"}}},
                                                               {"notes", J::Array{J::Object{{"text", "助记"}}}},
                                                               {"suggestions", J::Array{"apple", "applet", 3}},
                                                               {"spellingSuggestions", J::strings({"appel"})}}}});
        int shown = 0;
        // Counts the calls, so that the check below can demand exactly one: neither a missing
        // window nor a second request for it.
        model.showWindow = [&] { ++shown; };
        model.lookup("  apple \n", true, false, false, false);

        // Before the reply: the field, the page and the loading state.
        QCOMPARE(model.search(), QStringLiteral("apple"));
        QCOMPARE(model.word(), QStringLiteral("apple"));
        QCOMPARE(model.page(), ViewLocation::Page::word);
        // The entry is empty while loading, so the page cannot show the definition of an earlier
        // word under the new one.
        QVERIFY(model.entry().isNull());
        QVERIFY(model.definitionLoading());
        QCOMPARE(shown, 1);

        QVERIFY(h->settle());
        QCOMPARE(model.entry()["translation"].text(), QStringLiteral("n. 苹果"));
        QCOMPARE(model.notes().size(), 1);
        // The number 3 is read as text and gives an empty string. The item keeps its place in the
        // list and does not make the reply fail.
        QCOMPARE(model.suggestions(), QStringList({"apple", "applet", ""}));
        // The reply did hold "appel", but spelling suggestions are dropped when the entry has a
        // definition; onlineDefinitionWhenTheEntryHasNone shows the other case.
        QCOMPARE(model.spellingSuggestions(), QStringList());
        QVERIFY(!model.definitionLoading());
        QCOMPARE(model.status(), QStringLiteral("查词完成。"));
        QCOMPARE(model.history().size(), 1);
        QCOMPARE(model.navigation().size(), 1);
        QCOMPARE(model.navigation().first().query, QStringLiteral("apple"));
        QCOMPARE(h->received("dictionary.lookup").first()["params"]["word"].text(), QStringLiteral("apple"));

        // The follow-ups: related words (echoed by the fake) and examples.
        QVERIFY(h->settle());
        QCOMPARE(model.relations()["word"].text(), QStringLiteral("apple"));
        QCOMPARE(h->received("examples").size(), 1);
        // The entry already had a translation, so the online service is not asked.
        QVERIFY(h->received("dictionary.online").isEmpty());
        QVERIFY(!model.notice());
    }

    void replyWithoutAWordKeepsTheQuery()
    {
        // The online definition it asks for next stays unanswered, so that
        // the status read is the one while it is awaited.
        AppModel &model = start(J::Object{{"result", "not an object"}}, {{"dictionary.online", J::Object{{"silent", true}}}});
        look("apple");
        QCOMPARE(model.word(), QStringLiteral("apple"));
        QVERIFY(model.entry().isNull());
        // The reply was a plain string and named no word, so the history takes the word that was
        // asked for.
        QCOMPARE(model.history().first().word, QStringLiteral("apple"));
        QCOMPARE(model.status(), QStringLiteral("正在查找释义…"));
    }

    void onlineDefinitionWhenTheEntryHasNone_data()
    {
        QTest::addColumn<J>("online");
        QTest::addColumn<QString>("status");
        QTest::newRow("found") << J(J::Object{{"result", J::Object{{"meaning", "苹果"}}}}) << QStringLiteral("查词完成。");
        // The definition may be an object or a bare string; a result other than null is enough in
        // these rows.
        QTest::newRow("a plain text counts") << J(J::Object{{"result", "苹果"}}) << QStringLiteral("查词完成。");
        QTest::newRow("null") << J(J::Object{{"result", J()}}) << QStringLiteral("暂无释义。");
        // A failed online request ends like an empty one, with the "no definition" status. The
        // test also checks that no notice appears, since the lookup itself succeeded.
        QTest::newRow("failure")
            << J(J::Object{{"error", J::Object{{"code", "offline"}, {"message", "网络不可用。"}}}})
            << QStringLiteral("暂无释义。");
    }

    void onlineDefinitionWhenTheEntryHasNone()
    {
        QFETCH(J, online);
        QFETCH(QString, status);
        // The online reply waits until the state before it has been read.
        J::Object held = online.objectValue();
        // Added to a copy of the row's reply. The fake engine then holds the answer until the test
        // calls release() with the same name.
        held["until"] = "release";
        AppModel &model = start(J::Object{{"result", withoutDefinition}}, {{"dictionary.online", J(std::move(held))}});
        look("apple");
        QCOMPARE(model.status(), QStringLiteral("正在查找释义…"));
        QCOMPARE(model.spellingSuggestions(), QStringList({"appel"}));
        QVERIFY(model.definitionLoading());

        QVERIFY(h->release("release"));
        // Polls until loading ends, so the checks that follow see the state after the reply.
        QTRY_VERIFY_WITH_TIMEOUT(!model.definitionLoading(), 20'000);
        QCOMPARE(model.status(), status);
        // The failure row has no "result" member, so the right side reads as null, and the same
        // comparison covers success and failure.
        QCOMPARE(model.onlineDefinition(), online["result"]);
        QCOMPARE(h->received("dictionary.online").first()["params"]["word"].text(), QStringLiteral("apple"));
        QVERIFY(!model.notice());
    }

    void newerLookupWinsAndCancelsTheOlder()
    {
        // The engine answers the first lookup only once the second arrived.
        AppModel &model = start(J::Object{{"result", withDefinition}, {"hold", 2}});
        QStringList words;
        // Records the word at each signal, so a brief return to the older word would be seen even
        // if the final state were right.
        connect(&model, &AppModel::wordChanged, this, [&] { words.append(model.word()); });

        model.lookup("first", true, false, false, false);
        model.lookup("second", true, false, false, false);
        QVERIFY(h->waitForRequests("dictionary.lookup", 2));
        QVERIFY(h->settle());

        // The first two entries come from the calls to lookup(), the third from the reply to the
        // second one. A late "first" in the list would mean that the outdated reply had been
        // published.
        QCOMPARE(words, QStringList({"first", "second", "second"}));
        QCOMPARE(model.history().size(), 1);
        QCOMPARE(model.history().first().word, QStringLiteral("second"));
        QCOMPARE(model.navigation().size(), 1);
        QVERIFY(h->waitForRequests("cancel"));
        // The cancel names the id of the first lookup request, which must be the only one
        // cancelled.
        QCOMPARE(cancelledIds(*h), QStringList({h->received("dictionary.lookup").first().idText()}));
        QVERIFY(!model.notice());
    }

    void olderOnlineDefinitionNeitherPublishesNorClears()
    {
        AppModel &model = start(J::Object{{"result", withoutDefinition}},
                                {{"dictionary.online", J::Object{{"silent", true}}}});
        look("first");
        QVERIFY(h->waitForRequests("dictionary.online"));
        // Noted before the second lookup, so the id is known to belong to the first word's online
        // request.
        const QString firstOnline = h->received("dictionary.online").first().idText();

        look("second");
        QVERIFY(h->waitForRequests("cancel"));
        QCOMPARE(cancelledIds(*h), QStringList({firstOnline}));
        // The cancelled request must not end the loading state, because the second word's online
        // definition is still awaited.
        QVERIFY(model.definitionLoading());
        QVERIFY(model.onlineDefinition().isNull());
        QCOMPARE(model.status(), QStringLiteral("正在查找释义…"));
        QVERIFY(!model.notice());
    }

    // The user left the word page (a Chinese lookup, the translation page)
    // before the online definition came: it changes nothing.
    void onlineDefinitionAfterLeavingTheWordPage_data()
    {
        QTest::addColumn<bool>("toTranslation");
        QTest::newRow("Chinese page") << false;
        QTest::newRow("translation page") << true;
    }

    void onlineDefinitionAfterLeavingTheWordPage()
    {
        QFETCH(bool, toTranslation);
        AppModel &model = start(J::Object{{"result", withoutDefinition}},
                                {{"dictionary.online", J::Object{{"result", J::Object{{"meaning", "苹果"}}}, {"until", "release"}}},
                                 {"dictionary.reverse", J::Object{{"result", J::Object{{"items", J::Array()}, {"total", 0}}}}}});
        look("apple");
        // The online request has to be under way before the page changes; otherwise there would be
        // no late reply to ignore.
        QVERIFY(h->waitForRequests("dictionary.online"));
        if (toTranslation)
            model.enterTranslation();
        else
            look("苹果");
        // Read after leaving the page, so it is the new page's status that the late reply must not
        // overwrite.
        const QString status = model.status();

        QVERIFY(h->release("release"));
        QVERIFY(model.onlineDefinition().isNull());
        // The late reply is dropped as a whole, so it does not end the loading state of the page
        // that was left either.
        QVERIFY(model.definitionLoading());
        QCOMPARE(model.status(), status);
        QCOMPARE(model.page(), toTranslation ? ViewLocation::Page::translation : ViewLocation::Page::chinese);
    }

    // An account change while the engine looks the word up: the reply's notes
    // belong to the old account, so the notes stay as the account logic left them.
    void accountChangeDuringALookupKeepsItsNotes()
    {
        AppModel &model = start(J::Object{{"result", J::Object{{"word", "$params.word"},
                                                               {"entry", J::Object{{"translation", "n. 苹果"}}},
                                                               {"notes", J::Array{J::Object{{"text", "旧账号的助记"}}}}}},
                                          {"until", "release"}});
        model.lookup("apple", true, false, false, false);
        // Makes sure the lookup has reached the engine before the account changes, so that its
        // reply really belongs to the old account.
        QVERIFY(h->waitForRequests("dictionary.lookup"));
        bool signedOut = false;
        model.logout([&] { signedOut = true; });
        QVERIFY(QTest::qWaitFor([&] { return signedOut; }, 20'000));
        const J::Array cloudNotes{J::Object{{"text", "新状态"}}};
        // Plays the part of the new account's state; it is set before the held reply is let go.
        model.setNotes(cloudNotes);

        QVERIFY(h->release("release"));
        // The dictionary entry does not depend on the account, so it is still published. Only the
        // notes of the reply are discarded.
        QCOMPARE(model.entry()["translation"].text(), QStringLiteral("n. 苹果"));
        QCOMPARE(model.notes(), cloudNotes);
    }

    void relatedWordsOfAnOlderLookupAreDropped()
    {
        // Both related requests are answered once the second has arrived, so the first word's
        // reply comes when it is already out of date.
        AppModel &model = start(J::Object{{"result", withDefinition}},
                                {{"dictionary.related", J::Object{{"result", J::Object{{"of", "$params.word"}}}, {"hold", 2}}}});
        QList<J> seen;
        // Keeps each published value, because the final one alone would not show that the first
        // word's relations had appeared for a moment.
        connect(&model, &AppModel::relationsChanged, this, [&] { seen.append(model.relations()); });
        look("first");
        look("second");
        QVERIFY(h->waitForRequests("dictionary.related", 2));
        QTRY_VERIFY_WITH_TIMEOUT(!model.relations().isNull(), 20'000);
        QCOMPARE(model.relations()["of"].text(), QStringLiteral("second"));
        for (const J &relations : seen)
            QVERIFY(relations["of"].text() != u"first");
    }

    void recallStartsOnlyForASeenWordWithADefinition()
    {
        AppModel &model = startWithDefinition();
        // The preference alone does not mask anything; it is a condition beside a word already in
        // the history and a definition to hide.
        model.preferences().setRecallModeEnabled(true);

        look("apple");
        QVERIFY(!model.recallMode());
        look("pear");
        QVERIFY(!model.recallMode());
        // The history holds "apple", so this match ignores case. The first lookups of apple and
        // pear did not start recall because neither word had been seen before.
        look("APPLE");
        QVERIFY(model.recallMode());

        // Back and forward never mask, though pear is in the history.
        model.move(-1);
        QVERIFY(h->settle());
        // The visited words are apple, pear and APPLE, so one step back from the last gives pear.
        QCOMPARE(model.word(), QStringLiteral("pear"));
        QVERIFY(!model.recallMode());

        // The caller may ask for it on a first lookup.
        model.lookup("plum", true, true, false, false);
        QVERIFY(h->settle());
        // Plum is new to the history, so recall comes from the flag in the call, not from the rule
        // for seen words.
        QVERIFY(model.recallMode());
    }

    void recallNeverMasksAMissingDefinition()
    {
        AppModel &model = start(J::Object{{"result", withoutDefinition}},
                                {{"dictionary.online", J::Object{{"silent", true}}}});
        model.preferences().setRecallModeEnabled(true);
        look("apple");
        // The second lookup finds apple in the history and the preference is on, so the missing
        // translation is the one thing left to prevent recall. The online request stays
        // unanswered, so no definition can arrive in the meantime.
        look("apple");
        QVERIFY(!model.recallMode());
    }

    void keptSearchQueryAndPendingContext()
    {
        // The reply spells the word "Apple" while the query is "apple"; the check on the pending
        // context depends on that difference.
        AppModel &model = start(J::Object{{"result", J::Object{{"word", "Apple"},
                                                               {"entry", J::Object{{"translation", "n. 苹果"}}},
                                                               {"suggestions", J::strings({"apple"})}}}});
        model.setSearch("app");
        model.setSuggestions({"apple", "applet"});
        const PendingWordContext context{"apple", "apples", "I like apples.", "我喜欢苹果。", "段落翻译"};
        model.setPendingContext(context);

        model.lookup("apple", true, false, true, true);
        QVERIFY(h->settle());
        QCOMPARE(model.search(), QStringLiteral("app"));
        // The reply brought a list with just "apple"; with the search text kept, the longer list
        // that belongs to "app" must survive.
        QCOMPARE(model.suggestions(), QStringList({"apple", "applet"}));
        // The context is kept, but its word follows the spelling of the reply, so that it still
        // matches the word shown. The other fields are unchanged.
        PendingWordContext renamed = context;
        renamed.word = "Apple";
        QCOMPARE(model.pendingContext(), std::optional(renamed));

        // Without the flags the field follows and the context goes at once.
        model.lookup("apple", true, false, false, false);
        // Checked without waiting for the engine: the context is dropped when the lookup starts,
        // not when its reply comes.
        QVERIFY(!model.pendingContext());
        QCOMPARE(model.search(), QStringLiteral("apple"));
    }

    void failureIsReported_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("notice");
        QTest::newRow("engine error") << "lookup_failed" << QStringLiteral("词库读取失败。") << true;
        QTest::newRow("timeout") << "timeout" << QStringLiteral("操作超时，请重试。") << true;
        // A cancelled operation is no failure to report, so its message must appear neither as a
        // notice nor in the status.
        QTest::newRow("cancelled is silent") << "cancelled" << QStringLiteral("操作已取消。") << false;
    }

    void failureIsReported()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, notice);
        AppModel &model = start(J::Object{{"error", J::Object{{"code", code}, {"message", message}}}});
        // Needed for the cancelled row, where the status has to be the same after the lookup as
        // before it.
        const QString before = model.status();
        look("apple");
        QVERIFY(!model.definitionLoading());
        // The word was set when the lookup began and stays, so the page still names what was asked
        // for.
        QCOMPARE(model.word(), QStringLiteral("apple"));
        // A word enters the history only with a successful reply, so a failed lookup cannot later
        // count as seen for recall mode.
        QVERIFY(model.history().isEmpty());
        QCOMPARE(bool(model.notice()), notice);
        if (notice) {
            QCOMPARE(model.status(), message);
            QCOMPARE(model.notice()->title, QStringLiteral("操作未完成"));
            QCOMPARE(model.notice()->message, message);
        } else {
            QCOMPARE(model.status(), before);
        }
    }
};

QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"
