// The study methods through the engine's request loop on a scratch
// profile: the sentence editor's requests, cloze rounds and their saved
// progress, the mistake book's weights and rounds, spelling weak points.

#include "core/store/mistakebook.h"
#include "core/store/sentencestore.h"
#include "core/store/studydatabase.h"
#include "coretestsupport.h"

#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the study methods at two levels. Tests of replies send named requests through Engine and
// compare the JSON, with edit and wrong filling in the members a request needs. Tests of chance
// and order skip the request loop and call MistakeBook or SentenceStore over a StudyDatabase,
// after recordIn and fillBook or plain SQL have put in rows of known weight or review level.
// Expected counts follow from those rows, so changing a helper's numbers means working out the
// bounds again.
struct Engine : CoreEngine
{
    Engine()
        : CoreEngine(CoreEngine::resourcesIn(fixtureResources()))
    {
    }

    // Hands back the result alone and prints an error as a warning, so an unexpected refusal can
    // be read in the output before the caller's comparison fails. A test that expects a refusal
    // uses errorCode or call, which print nothing.
    J result(const QString &method, const J &params = J(J::Object{}))
    {
        const J reply = call(method, params);
        if (!reply["error"].isNull())
            qWarning("%s: %s", qPrintable(method), qPrintable(reply["error"]["message"].text()));
        return reply["result"];
    }
    QString errorCode(const QString &method, const J &params) { return call(method, params)["error"]["code"].text(); }
};

// The optional members in `more` (id, tags, items, cloudId) go in first and the four fixed ones
// are inserted over them, so a caller cannot change the translation or source this way.
J edit(const QString &word, const QString &sentence, J::Object more = {})
{
    more.insert("word", word);
    more.insert("sentence", sentence);
    more.insert("translation", "译文");
    more.insert("source", "自建例句");
    return J(more);
}

// The reason decides which book the answer goes to when `more` names no category, so callers pick
// the book by the reason they pass.
J wrong(const QString &word, const QString &reason, J::Object more = {})
{
    more.insert("word", word);
    more.insert("reason", reason);
    return J(more);
}

// A wrong answer in a book, with the sentence it was given in.
void recordIn(MistakeBook &book, const QString &word, const QString &category)
{
    MistakeBook::Wrong wrong;
    wrong.word = word;
    wrong.category = category;
    // The book is called directly here, with no request to work out the category from the reason,
    // so the two are set to agree by hand.
    wrong.reason = category == QLatin1String("spelling") ? QStringLiteral("拼写错误") : QStringLiteral("例句填空");
    wrong.contextSentence = QStringLiteral("A sentence with %1.").arg(word);
    // The id is built from the word so that a draw can check each entry against its own word. No
    // saved sentence has this id.
    wrong.contextItemId = QStringLiteral("id-") + word;
    book.recordWrong(wrong);
}

// 40 words of weight 3 in each book ("Word0"… spelling, "word0"…
// sentence), and "heavy" of weight 11 in `heavyBook`.
void fillBook(MistakeBook &book, const QString &heavyBook)
{
    // The words of the two books differ only in their first letter's case. That tells them apart
    // when one book is drawn from, and makes each pair count as one word when both are;
    // samplingFromALargeBook relies on both.
    for (int i = 0; i < 40; ++i) {
        recordIn(book, QStringLiteral("Word%1").arg(i), QStringLiteral("spelling"));
        recordIn(book, QStringLiteral("word%1").arg(i), QStringLiteral("sentence"));
    }
    // The first wrong answer gives weight 3 and each further one adds 2, so five of them make 3 +
    // 4 × 2 = 11.
    for (int i = 0; i < 5; ++i)
        recordIn(book, QStringLiteral("heavy"), heavyBook);
}

} // namespace

// Each slot builds its own engine or database, so no records pass from one to the next and a slot
// can be run alone. A slot whose name ends in _data supplies the rows for the slot named before
// that ending.
class StudyTest : public QObject
{
    Q_OBJECT

private slots:
    // The editor's save: no id creates, the same sentence again is the
    // same record, an id edits; the reply carries the record and the list.
    void theEditorCreatesAndEdits()
    {
        Engine engine;
        // Tags are trimmed before repeats are dropped: " 考研 " and "考研" become one, so three tags
        // sent leave two, in the order first seen.
        const J created = engine.result("contextSentences.update", edit(" happy ", "She looked happy.", {{"tags", J::strings({" 考研 ", "考研", "四级"})}}));
        const QString id = created["item"]["id"].text();
        QVERIFY(!id.isEmpty());
        QCOMPARE(created["item"]["word"].text(), QStringLiteral("happy"));
        QCOMPARE(created["item"]["matchedForm"].text(), QStringLiteral("happy"));
        QCOMPARE(created["item"]["tags"], J::strings({"考研", "四级"}));
        QCOMPARE(created["items"].arrayValue().size(), 1);

        // The doubled space and the capitals differ from the first save, so the old id comes back
        // only if the comparison ignores both.
        const J again = engine.result("contextSentences.update", edit("happy", "She  looked HAPPY."));
        QCOMPARE(again["item"]["id"].text(), id);

        // With an id the record is found by that id and not by its text, so the sentence can
        // change completely and the list still holds one record.
        const J edited = engine.result("contextSentences.update", edit("happy", "Happy days.", {{"id", id}, {"cloudId", "c1"}}));
        QCOMPARE(edited["item"]["sentence"].text(), QStringLiteral("Happy days."));
        QCOMPARE(edited["item"]["cloudId"].text(), QStringLiteral("c1"));
        QCOMPARE(edited["items"].arrayValue().size(), 1);
        // An id that matches nothing is an error. Creating a record instead would bring back a
        // sentence deleted elsewhere under a new id.
        QCOMPARE(engine.errorCode("contextSentences.update", edit("happy", "X.", {{"id", "gone"}})), QStringLiteral("not_found"));

        QCOMPARE(engine.result("contextSentences.review", params("id", id))["reviewCount"].intValue(), 1);
        QCOMPARE(engine.result("contextSentences.review", params("id", id))["reviewCount"].intValue(), 2);
        QCOMPARE(engine.result("contextSentences.list").arrayValue().first()["reviewCount"].intValue(), 2);
        QCOMPARE(engine.errorCode("contextSentences.review", params("id", "gone")), QStringLiteral("not_found"));

        QCOMPARE(engine.result("contextSentences.remove", params("id", id))["removed"], J(true));
        // Removing a record that is already gone is no error; the flag tells the caller that
        // nothing was deleted this time.
        QCOMPARE(engine.result("contextSentences.remove", params("id", id))["removed"], J(false));
        engine.result("contextSentences.update", edit("happy", "One."));
        engine.result("contextSentences.update", edit("happy", "Two."));
        QCOMPARE(engine.result("contextSentences.clear")["removed"].intValue(), 2);
        QCOMPARE(engine.result("contextSentences.list"), J(J::Array{}));
    }

    // The editor that keeps its own list asks for the record alone.
    void theEditorsReplyCanLeaveTheListOut()
    {
        Engine engine;
        engine.result("contextSentences.update", edit("happy", "First."));
        const J reply = engine.result("contextSentences.update", edit("happy", "Second.", {{"items", false}}));
        QCOMPARE(reply["item"]["sentence"].text(), QStringLiteral("Second."));
        QVERIFY(!reply.contains(u"items"));
        // The list holds three records, so the second save was stored although its reply left the
        // list out: the flag shapes the reply and not the write.
        QCOMPARE(engine.result("contextSentences.update", edit("happy", "Third.", {{"items", true}}))["items"].arrayValue().size(), 3);
        // A flag that is no flag is refused before anything is written.
        QCOMPARE(engine.errorCode("contextSentences.update", edit("happy", "Fourth.", {{"items", "no"}})), QStringLiteral("invalid_params"));
        QCOMPARE(engine.result("contextSentences.list").arrayValue().size(), 3);
    }

    // Pages of both lists: in the whole list's order, with its total; past
    // the end an empty page; no paging member, the bare list as before.
    void listsComeInPages_data()
    {
        QTest::addColumn<J>("params");
        QTest::addColumn<QList<int>>("expected"); // places in the whole list; {-1}: refused
        QTest::newRow("first page") << J(J::Object{{"limit", 2}}) << QList<int>{0, 1};
        QTest::newRow("middle page") << J(J::Object{{"offset", 2}, {"limit", 2}}) << QList<int>{2, 3};
        // The five records stand at places 0 to 4, so a page of 10 from offset 4 holds one record
        // and is not an error.
        QTest::newRow("last page, short") << J(J::Object{{"offset", 4}, {"limit", 10}}) << QList<int>{4};
        QTest::newRow("offset alone: the rest") << J(J::Object{{"offset", 3}}) << QList<int>{3, 4};
        QTest::newRow("at the end") << J(J::Object{{"offset", 5}, {"limit", 2}}) << QList<int>{};
        QTest::newRow("far past the end") << J(J::Object{{"offset", 1000000}}) << QList<int>{};
        // This row and the next three are refused, not rounded or clamped: a limit is a whole
        // number of at least 1, an offset is not negative, and a number sent as text is no number.
        QTest::newRow("limit 0") << J(J::Object{{"limit", 0}}) << QList<int>{-1};
        QTest::newRow("negative offset") << J(J::Object{{"offset", -1}, {"limit", 2}}) << QList<int>{-1};
        QTest::newRow("fractional limit") << J(J::Object{{"limit", 1.5}}) << QList<int>{-1};
        QTest::newRow("limit as text") << J(J::Object{{"limit", "2"}}) << QList<int>{-1};
    }
    void listsComeInPages()
    {
        QFETCH(J, params);
        QFETCH(QList<int>, expected);
        Engine engine;
        // Word i gets i + 1 wrong answers, which gives the entries weights 3, 5, 7, 9 and 11. With
        // no two alike, an order by weight has no ties that could fall differently between two
        // requests.
        for (int i = 0; i < 5; ++i) {
            engine.result("contextSentences.update", edit("happy", QStringLiteral("Sentence %1.").arg(i)));
            for (int w = 0; w <= i; ++w)
                engine.result("mistakes.recordWrong", wrong(QStringLiteral("word%1").arg(i), "拼写错误"));
        }
        for (const char *method : {"contextSentences.list", "mistakes.list"}) {
            const J::Array whole = engine.result(method).arrayValue();
            QCOMPARE(whole.size(), 5);
            if (expected == QList<int>{-1}) {
                QCOMPARE(engine.errorCode(method, params), QStringLiteral("invalid_params"));
                continue;
            }
            const J page = engine.result(method, params);
            // The expected page is cut from the whole list fetched just before, so this checks
            // that paging keeps the list's order without fixing what that order is.
            J::Array wanted;
            for (const int at : expected)
                wanted.append(whole.at(at));
            QCOMPARE(page["items"], J(wanted));
            QCOMPARE(page["total"].intValue(), 5);
            // The offset comes back as it was asked, even past the end: 1000000 is not pulled back
            // to 5.
            QCOMPARE(page["offset"].intValue(), params["offset"].intValue());
        }
    }

    // Limits counted in characters as a reader sees them.
    void editorLimits_data()
    {
        QTest::addColumn<J>("params");
        QTest::addColumn<bool>("accepted");
        const QString accented = QStringLiteral("e\u0301"); // one character, two code units
        // The 100 accented letters take 200 code units, so this row passes only when the limit
        // counts visible characters. The refused row uses plain letters, where both ways of
        // counting give 101.
        QTest::newRow("word of 100 characters") << edit(accented.repeated(100), "A b.") << true;
        QTest::newRow("word of 101 characters") << edit(QString("a").repeated(101), "A b.") << false;
        QTest::newRow("sentence of 2000 characters") << edit("word", accented.repeated(2000)) << true;
        QTest::newRow("sentence of 2001 characters") << edit("word", QString("a").repeated(2001)) << false;
        QTest::newRow("blank sentence") << edit("word", "  ") << false;
        QTest::newRow("blank word") << edit(" ", "A b.") << false;
        // Ten tags is the last number accepted and eleven the first refused. The tag length rows
        // below use the accented letter again, 30 of them being 60 code units.
        QTest::newRow("ten tags") << edit("word", "A b.", {{"tags", J::strings(QString("a b c d e f g h i j").split(' '))}}) << true;
        QTest::newRow("eleven tags") << edit("word", "A b.", {{"tags", J::strings(QString("a b c d e f g h i j k").split(' '))}}) << false;
        QTest::newRow("tag of 30 characters") << edit("word", "A b.", {{"tags", J::strings({accented.repeated(30)})}}) << true;
        QTest::newRow("tag of 31 characters") << edit("word", "A b.", {{"tags", J::strings({QString("t").repeated(31)})}}) << false;
        QTest::newRow("tags not a list") << edit("word", "A b.", {{"tags", "a,b"}}) << false;
    }
    void editorLimits()
    {
        QFETCH(J, params);
        QFETCH(bool, accepted);
        Engine engine;
        const J reply = engine.call("contextSentences.update", params);
        if (accepted) {
            QVERIFY2(reply["error"].isNull(), qPrintable(reply["error"]["message"].text()));
        } else {
            QCOMPARE(reply["error"]["code"].text(), QStringLiteral("invalid_params"));
            // The range is the main block of Chinese characters, so the message must hold at least
            // some Chinese text for the user, whatever its wording.
            QVERIFY(reply["error"]["message"].text().contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")));
            QCOMPARE(engine.result("contextSentences.list"), J(J::Array{}));
        }
    }

    // A round over all sentences, or over the ids asked; a sentence that
    // makes no question is left out, not padded.
    void clozeRounds()
    {
        Engine engine;
        const QString happy = engine.result("contextSentences.update", edit("happy", "She looked happy today."))["item"].idText();
        const QString took = engine.result("contextSentences.update", edit("take", "She took the offer."))["item"].idText();
        // This sentence is saved like the others but yields no question, so neither of the rounds
        // below may return it.
        const QString none = engine.result("contextSentences.update", edit("amentoflavone", "Amentoflavone is a compound."))["item"].idText();

        const J all = engine.result("contextSentences.buildQuiz");
        QStringList ids;
        for (const J &question : all.arrayValue())
            ids.append(question["itemId"].text());
        // The order within a round is random, so both lists are sorted and only their members are
        // compared.
        ids.sort();
        QStringList expected{happy, took};
        expected.sort();
        QCOMPARE(ids, expected);

        // Of the four ids asked for, one is a repeat, one makes no question and one belongs to no
        // record. The repeat is folded and the other two are passed over without an error, which
        // leaves one question.
        const J picked = engine.result("contextSentences.buildQuiz", params("ids", J::strings({took, none, "gone", took})));
        QCOMPARE(picked.arrayValue().size(), 1);
        QCOMPARE(picked.arrayValue().first()["itemId"].text(), took);
        // The answer shown is the form that stands in the sentence, "took", and not the saved word
        // "take".
        QCOMPARE(picked.arrayValue().first()["answerDisplay"].text(), QStringLiteral("took"));
    }

    // The round in progress is kept as it came, replaced by the next save,
    // and cleared by the round or with everything.
    void savedRoundProgress()
    {
        Engine engine;
        // With nothing saved the reply is a null result and no error, so a caller can load at
        // every start.
        QCOMPARE(engine.result("contextQuiz.load"), J());
        // The round nests lists and objects and uses a Chinese member name. The comparison after
        // the load covers the whole object, so a member dropped or changed on the way fails the
        // test.
        const J round = decodeOrNull(R"({"questions":[{"itemId":"a","options":[{"label":"A"}]}],"currentIndex":0,)"
                                     R"("correctCount":2,"wrongCount":1,"wrongRecords":[{"itemId":"a","chosenLabel":"B"}],)"
                                     R"("mistakeKinds":{"近义词":1,"":2}})");
        engine.result("contextQuiz.save", round);
        QCOMPARE(engine.result("contextQuiz.load"), round);

        // Too large: refused, the saved round kept.
        J::Object huge = round.objectValue();
        // One string of 5 × 1024 × 1024 letters takes the place of the question list, which puts
        // the round over the size accepted; the other members stay valid, so size is the one
        // reason to refuse it.
        huge.insert("questions", J(J::Array{J(QString("x").repeated(5 * 1024 * 1024))}));
        QCOMPARE(engine.errorCode("contextQuiz.save", J(huge)), QStringLiteral("invalid_params"));
        QCOMPARE(engine.result("contextQuiz.load"), round);

        // Both values of `all` clear this one round. It is saved again in between, so that the
        // second clear has something to remove.
        QCOMPARE(engine.result("contextQuiz.clear", params("all", false))["cleared"], J(true));
        QCOMPARE(engine.result("contextQuiz.load"), J());
        engine.result("contextQuiz.save", round);
        QCOMPARE(engine.result("contextQuiz.clear", params("all", true))["cleared"], J(true));
        QCOMPARE(engine.result("contextQuiz.load"), J());
    }

    // The saved text goes back as it is; a row the engine did not write
    // that way (an edited or damaged file) reads as no round rather than
    // breaking the reply line.
    void savedRoundAsStored()
    {
        Engine engine;
        // Writes the text straight into the table, past contextQuiz.save and its checks. The
        // conflict clause replaces the text of a row already there, so the loop below can call
        // this repeatedly. The session ends with the lambda, before the next request reads the
        // row.
        const auto store = [&engine](const QByteArray &text) {
            StudyDatabase::Session session(engine.services.study);
            session.statement("INSERT INTO quiz_sessions (kind, session, saved_at) VALUES ('context', ?1, 0)"
                              " ON CONFLICT (kind) DO UPDATE SET session = excluded.session")
                .bind(1, QString::fromUtf8(text))
                .run();
        };
        // Valid text with escapes, an exponent, a negative number, all three literals and empty
        // containers. A check that is too strict about legal JSON fails on this one.
        const QByteArray good = "{\"questions\":[{\"t\":\"\\u00e9\\n\\\"x\\\"\",\"n\":[-1.5e3,0,true,false,null,{}]}],\"k\":[]}";
        store(good);
        QCOMPARE(engine.result("contextQuiz.load"), decodeOrNull(good));
        // In order: text cut short, two objects on two lines, a list at the top, a raw line break
        // inside a string, a broken literal, a trailing space, an unknown escape and a number
        // ending in its point. A raw line break would split a one-line reply in two. The trailing
        // space is legal JSON, yet it too must read as no round.
        const QByteArray damaged[] = {
            "{\"questions\":[", "{\"a\":1}\n{\"b\":2}", "[1]", "{\"a\":\"x\ny\"}",
            "{\"a\":tru}", "{\"a\":1} ", "{\"a\":\"\\q\"}", "{\"a\":1.}",
        };
        for (const QByteArray &text : damaged) {
            store(text);
            QVERIFY2(engine.result("contextQuiz.load").isNull(), text.constData());
        }
    }

    // The book follows the reason; wrong answers raise the weight, right
    // ones lower it, and three right in a row take the word out.
    void mistakeWeights()
    {
        Engine engine;
        QCOMPARE(engine.result("mistakes.recordWrong", wrong("happy", "拼写错误", {{"wrongInput", "hapy"}})),
                 J(J::Object{{"word", "happy"}, {"category", "spelling"}, {"weight", 3}, {"wrongCount", 1}}));
        // The spaces and the capital do not make a new entry: the word is trimmed and matched
        // without regard to case, so the weight rises from 3 to 5.
        QCOMPARE(engine.result("mistakes.recordWrong", wrong(" Happy ", "拼写错误"))["weight"].intValue(), 5);
        QCOMPARE(engine.result("mistakes.get", J(J::Object{{"word", "happy"}, {"category", "spelling"}}))["weight"].intValue(), 5);
        const J sentence = engine.result("mistakes.recordWrong", wrong("take", "例句填空", {{"contextSentence", "She took it."}}));
        QCOMPARE(sentence["category"].text(), QStringLiteral("sentence"));
        // Without a reason, the sentence sent along is what places the answer in the sentence
        // book.
        QCOMPARE(engine.result("mistakes.recordWrong", wrong("leave", "", {{"contextSentence", "He left."}}))["category"].text(),
                 QStringLiteral("sentence"));

        const J list = engine.result("mistakes.list");
        QCOMPARE(list.arrayValue().size(), 3);
        // Happy leads with weight 5 against two entries of weight 3. Its fields follow the latest
        // wrong answer: the word is spelled as last sent, and "hapy" is gone because the second
        // request carried no typed text.
        const J &first = list.arrayValue().first();
        QCOMPARE(first["word"].text(), QStringLiteral("Happy"));
        QCOMPARE(first["wrongCount"].intValue(), 2);
        QCOMPARE(first["lastWrongInput"].text(), QString());
        // No request sent a meaning, so the engine must have added it itself.
        QVERIFY(first["meaning"].text().contains(QStringLiteral("快乐")));

        const J right = J(J::Object{{"word", "happy"}, {"category", "spelling"}});
        // From weight 5 each right answer takes off 1, giving 4 and then 3. The third in a row
        // removes the entry and reports 0, not the 2 that subtraction would leave. A fourth finds
        // no entry and is still no error.
        const QList<J> rights{
            J(J::Object{{"wasInBook", true}, {"removed", false}, {"remainingWeight", 4}}),
            J(J::Object{{"wasInBook", true}, {"removed", false}, {"remainingWeight", 3}}),
            J(J::Object{{"wasInBook", true}, {"removed", true}, {"remainingWeight", 0}}),
            J(J::Object{{"wasInBook", false}, {"removed", false}, {"remainingWeight", 0}}),
        };
        for (const J &expected : rights)
            QCOMPARE(engine.result("mistakes.recordRight", right), expected);
        // A wrong answer between rights starts the count again.
        engine.result("mistakes.recordWrong", wrong("take", "例句填空"));
        engine.result("mistakes.recordRight", J(J::Object{{"word", "take"}, {"category", "sentence"}}));
        engine.result("mistakes.recordWrong", wrong("take", "例句填空"));
        engine.result("mistakes.recordRight", J(J::Object{{"word", "take"}, {"category", "sentence"}}));
        // The word now has three right answers since it entered the book, but the wrong one after
        // the first splits them into runs of one and two, so it must still be there.
        engine.result("mistakes.recordRight", J(J::Object{{"word", "take"}, {"category", "sentence"}}));
        QCOMPARE(engine.result("mistakes.get", params("word", "take"))["inBook"], J(true));

        // The whole object is compared, so a word that is not in the book answers with these three
        // members and no category.
        QCOMPARE(engine.result("mistakes.get", params("word", "happy")),
                 J(J::Object{{"word", "happy"}, {"weight", 0}, {"inBook", false}}));
        QCOMPARE(engine.errorCode("mistakes.recordWrong", wrong("happy", "x", {{"category", "grammar"}})), QStringLiteral("invalid_params"));
    }

    // Checks that any new mistake sets the unread mark and that viewing clears it without removing
    // entries. The word stands in both books, so removing it from the sentence book, asked for in
    // capitals, must leave the spelling entry for the list and for clear to count.
    void unreadMarkAndRemoval()
    {
        Engine engine;
        QCOMPARE(engine.result("mistakes.status")["hasUnread"], J(false));
        engine.result("mistakes.recordWrong", wrong("happy", "拼写错误"));
        engine.result("mistakes.recordWrong", wrong("happy", "例句填空"));
        QCOMPARE(engine.result("mistakes.status")["hasUnread"], J(true));
        engine.result("mistakes.markViewed");
        QCOMPARE(engine.result("mistakes.status")["hasUnread"], J(false));
        QCOMPARE(engine.result("mistakes.remove", J(J::Object{{"word", "HAPPY"}, {"category", "sentence"}}))["removed"].intValue(), 1);
        QCOMPARE(engine.result("mistakes.list").arrayValue().size(), 1);
        QCOMPARE(engine.result("mistakes.clear")["removed"].intValue(), 1);
        QCOMPARE(engine.result("mistakes.list"), J(J::Array{}));
    }

    // Heavier words come up more often and earlier; filters and sizes hold.
    void samplingFavoursHeavyWords()
    {
        Engine engine;
        // Five wrong answers give "heavy" weight 11 against 3 for "light".
        for (int i = 0; i < 5; ++i)
            engine.result("mistakes.recordWrong", wrong("heavy", "拼写错误"));
        engine.result("mistakes.recordWrong", wrong("light", "拼写错误"));
        engine.result("mistakes.recordWrong", wrong("other", "例句填空"));
        QHash<QString, int> firsts;
        // Each request asks for one word. Drawn in proportion to weight, "heavy" should come in 11
        // of 14 requests, about 47 of the 60, so the plain comparison below leaves wide room for
        // chance.
        for (int i = 0; i < 60; ++i)
            ++firsts[engine.result("mistakes.sample", J(J::Object{{"limit", 1}, {"category", "spelling"}})).arrayValue().first().text()];
        QVERIFY2(firsts.value("heavy") > firsts.value("light"), qPrintable(QString::number(firsts.value("heavy"))));
        QCOMPARE(firsts.value("other"), 0);

        QStringList all = engine.result("mistakes.sample").texts();
        all.sort();
        QCOMPARE(all, QStringList({"heavy", "light", "other"}));
        // The filter ignores case and passes over a word that is not in the book. The reply has
        // the book's own spelling, not the filter's.
        QCOMPARE(engine.result("mistakes.sample", params("words", J::strings({"LIGHT", "unknown"}))).texts(), QStringList{"light"});
    }

    // A book much larger than the round is drawn from entry by entry, not
    // read whole: still weighted, within the book asked, each word once.
    void samplingFromALargeBook()
    {
        QTemporaryDir profile;
        StudyDatabase database(profile.path());
        MistakeBook book(database);
        fillBook(book, QStringLiteral("spelling"));

        // The generator has a fixed seed and is passed in, so a failing count can be repeated and
        // does not depend on the engine's own source of chance.
        std::mt19937 random(7);
        int heavyFirst = 0;
        for (int round = 0; round < 300; ++round) {
            const QStringList drawn = book.sample(QStringLiteral("spelling"), {}, 2, random);
            QCOMPARE(drawn.size(), 2);
            QVERIFY(drawn.first() != drawn.last());
            // Spelling words begin with a capital here, so a lower-case "word" would be an entry
            // that slipped in from the sentence book.
            QVERIFY2(drawn.first().startsWith(QLatin1String("Word")) || drawn.first() == QLatin1String("heavy"), qPrintable(drawn.first()));
            // The weights add up to 40 × 3 + 11 = 131, so about 300 × 11 / 131 = 25 rounds should
            // start with "heavy". An even draw would give about 7, which is under the lower bound
            // of 15 checked below.
            heavyFirst += drawn.first() == QLatin1String("heavy");
        }
        // Weight 11 against 40 of weight 3: about one round in twelve, where
        // an even draw would give one in forty-one.
        QVERIFY2(heavyFirst >= 15 && heavyFirst <= 45, qPrintable(QString::number(heavyFirst)));

        // A change to the book is seen by the next draw: a word gone, and
        // one of a weight no entry had before.
        book.remove(QStringLiteral("heavy"), QStringLiteral("spelling"));
        // Four wrong answers give "fresh" weight 3 + 3 × 2 = 9, while the entries left in this
        // book all weigh 3. A draw that kept its old totals or weight levels would never reach it.
        for (int i = 0; i < 4; ++i)
            recordIn(book, QStringLiteral("fresh"), QStringLiteral("spelling"));
        int fresh = 0;
        for (int round = 0; round < 100; ++round) {
            const QStringList drawn = book.sample(QStringLiteral("spelling"), {}, 2, random);
            QVERIFY(!drawn.contains(QStringLiteral("heavy")));
            // With 9 of a total weight of 129, "fresh" should be drawn first in about 7 of the 100
            // rounds, and sometimes second, so none at all points to an outdated draw.
            fresh += drawn.contains(QStringLiteral("fresh"));
        }
        QVERIFY(fresh > 0);

        // Both books: a word in both comes once.
        for (int round = 0; round < 50; ++round) {
            // The empty category draws from both books. Lower-casing folds Word3 and word3 into
            // one, so the set falls below five if a pair is drawn from the two books in one round.
            const QStringList drawn = book.sample(QString(), {}, 5, random);
            QCOMPARE(drawn.size(), 5);
            QSet<QString> words;
            for (const QString &word : drawn)
                words.insert(word.toLower());
            QCOMPARE(words.size(), 5);
        }
    }

    // A round over the whole list meets the least reviewed sentences first,
    // each level in an even random order, every sentence once, whatever
    // the batches; the few rows of a small level among many are found too.
    void wholeListRoundsDrawEvenly()
    {
        QTemporaryDir profile;
        StudyDatabase database(profile.path());
        SentenceStore store(database);
        // 90 sentences, every third one deleted (gaps in the row numbers):
        // 20 left at level 0, 40 at level 2.
        QHash<QString, int> levelOf;
        {
            StudyDatabase::Session session(database);
            for (int i = 0; i < 90; ++i) {
                const int level = i < 30 ? 0 : 2;
                // The rows are written by SQL because the test needs exact review counts. The id
                // also serves as sentence and as same_key, which keeps the rows distinct and lets
                // a drawn sentence be checked against its id.
                session.statement("INSERT INTO context_sentences (id, word, sentence, created_at, updated_at, same_key, review_count)"
                                  " VALUES (?1, 'word', ?1, 0, 0, ?1, ?2)")
                    .bind(1, QStringLiteral("s%1").arg(i))
                    .bind(2, level)
                    .run();
                if (i % 3 == 2)
                    session.statement("DELETE FROM context_sentences WHERE id = ?1").bind(1, QStringLiteral("s%1").arg(i)).run();
                else
                    levelOf.insert(QStringLiteral("s%1").arg(i), level);
            }
        }
        std::mt19937 random(11);
        // Plays one round to its end. The draw object carries the round's progress from call to
        // call, so it has to be the same one for every batch, and a new one starts a new round. An
        // empty batch is the sign that nothing is left.
        const auto wholeRound = [&](qsizetype batch) {
            SentenceStore::RoundDraw draw;
            QStringList ids;
            for (;;) {
                const std::vector<ClozeBuilder::Source> sources = store.drawForRound(draw, batch, random);
                if (sources.empty())
                    return ids;
                for (const ClozeBuilder::Source &source : sources)
                    ids.append(source.itemId);
            }
        };
        // The 60 sentences are drawn singly, in batches that do not fit the levels, and in one
        // batch larger than the list. In full batches of 7 the third covers places 15 to 21 and so
        // crosses from level 0 to level 2 after the twentieth.
        for (const qsizetype batch : {1, 7, 100}) {
            const QStringList ids = wholeRound(batch);
            QCOMPARE(ids.size(), levelOf.size());
            // The right number of ids could still hide a repeat in place of a missing one; the set
            // of the same size rules that out.
            QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), levelOf.size());
            for (qsizetype i = 0; i < ids.size(); ++i)
                QCOMPARE(levelOf.value(ids.at(i)), i < 20 ? 0 : 2);
        }

        // Each of the 20 comes first about as often: 4,000 rounds, 200 each,
        // within 3.5 standard deviations (a draw that favoured the rows
        // after a gap would give them 267, the others 133).
        QHash<QString, int> firsts;
        // With 4,000 rounds and a chance of 1 in 20, the mean is 200 and the standard deviation is
        // the root of 4000 × 0.05 × 0.95, about 13.8. Three and a half of those are 48, hence the
        // bounds 152 and 248.
        for (int round = 0; round < 4000; ++round) {
            SentenceStore::RoundDraw draw;
            ++firsts[store.drawForRound(draw, 1, random).front().itemId];
        }
        // Twenty different openers is the whole of level 0, so no sentence of level 2 ever came
        // first and none of level 0 was left out.
        QCOMPARE(firsts.size(), 20);
        for (auto it = firsts.cbegin(); it != firsts.cend(); ++it)
            QVERIFY2(it.value() >= 152 && it.value() <= 248, qPrintable(it.key() + ": " + QString::number(it.value())));

        // One sentence never reviewed among the rest: first in every round.
        {
            StudyDatabase::Session session(database);
            // Moves the other 19 sentences of level 0 up to level 1, which leaves s4 alone at the
            // bottom.
            session.statement("UPDATE context_sentences SET review_count = 1 WHERE review_count = 0 AND id != 's4'").run();
        }
        for (int round = 0; round < 20; ++round) {
            SentenceStore::RoundDraw draw;
            const std::vector<ClozeBuilder::Source> sources = store.drawForRound(draw, 3, random);
            // A level with a single sentence must not cut the batch short: the other two places
            // are filled from the levels above.
            QCOMPARE(sources.size(), std::size_t(3));
            QCOMPARE(sources.front().itemId, QStringLiteral("s4"));
            QCOMPARE(sources.front().sentence, QStringLiteral("s4"));
        }
    }

    // The sentence book's round is drawn a few entries at a time: every
    // entry once with what it keeps of its sentence, heavier ones earlier,
    // and an entry added between batches neither lost nor repeated.
    void mistakeRoundsDrawHeavierFirst()
    {
        QTemporaryDir profile;
        StudyDatabase database(profile.path());
        MistakeBook book(database);
        fillBook(book, QStringLiteral("sentence"));

        std::mt19937 random(3);
        int heavyFirst = 0;
        for (int round = 0; round < 300; ++round) {
            // The draw object remembers the round between batches. It is made anew for each of the
            // 300 rounds, so that every round can start with any entry.
            MistakeBook::Draw drawing(QStringLiteral("sentence"));
            std::vector<MistakeBook::Entry> all;
            for (;;) {
                const std::vector<MistakeBook::Entry> batch = book.draw(drawing, 7, random);
                if (batch.empty())
                    break;
                all.insert(all.end(), batch.begin(), batch.end());
            }
            // The sentence book holds its 40 words and "heavy"; the 40 spelling entries that
            // fillBook also wrote must stay out.
            QCOMPARE(all.size(), std::size_t(41));
            QSet<QString> words;
            for (const MistakeBook::Entry &entry : all) {
                QCOMPARE(entry.category, QStringLiteral("sentence"));
                // Sentence, id and weight were all built from the word, so a batch that mixed the
                // columns of two entries would show here.
                QCOMPARE(entry.contextSentence, QStringLiteral("A sentence with %1.").arg(entry.word));
                QCOMPARE(entry.contextItemId, QStringLiteral("id-") + entry.word);
                QCOMPARE(entry.weight, entry.word == QLatin1String("heavy") ? 11 : 3);
                words.insert(entry.word);
            }
            QCOMPARE(words.size(), 41);
            // The total weight is again 131, so about 25 of the 300 rounds should open with
            // "heavy".
            heavyFirst += all.front().word == QLatin1String("heavy");
        }
        // Weight 11 against 40 of weight 3: about one round in twelve.
        QVERIFY2(heavyFirst >= 10 && heavyFirst <= 45, qPrintable(QString::number(heavyFirst)));

        MistakeBook::Draw drawing(QStringLiteral("sentence"));
        QStringList seen;
        for (const MistakeBook::Entry &entry : book.draw(drawing, 10, random))
            seen.append(entry.word);
        // Ten of the 41 entries are out when "late" comes in, so the rest of the round has to pick
        // it up, and the words seen end at 41 + 1 = 42.
        recordIn(book, QStringLiteral("late"), QStringLiteral("sentence"));
        for (;;) {
            const std::vector<MistakeBook::Entry> batch = book.draw(drawing, 10, random);
            if (batch.empty())
                break;
            for (const MistakeBook::Entry &entry : batch)
                seen.append(entry.word);
        }
        // A set drops repeats, so equal sizes mean that the new entry did not make the draw hand
        // out an earlier word again.
        QCOMPARE(QSet<QString>(seen.cbegin(), seen.cend()).size(), seen.size());
        QVERIFY(seen.contains(QStringLiteral("late")));
        QCOMPARE(seen.size(), 42);
    }

    // A sentence mistake is practised in the saved sentence it came from,
    // or in the sentence kept with it.
    void sentenceMistakeRounds()
    {
        Engine engine;
        const QString id = engine.result("contextSentences.update", edit("take", "She took the offer."))["item"].idText();
        // The text sent differs from the saved sentence on purpose: the question must use the
        // record behind the id, "She took the offer.", and not "Old text."
        engine.result("mistakes.recordWrong", wrong("take", "例句填空", {{"contextSentence", "Old text."}, {"contextItemId", id}}));
        // This entry has no sentence id, so its own text is all there is to practise with. The
        // spelling mistake below must make no question, which is why the round has two.
        engine.result("mistakes.recordWrong", wrong("leave", "例句填空", {{"contextSentence", "He left early."}}));
        engine.result("mistakes.recordWrong", wrong("happy", "拼写错误"));
        const J round = engine.result("mistakes.buildSentenceQuiz");
        QCOMPARE(round.arrayValue().size(), 2);
        // Questions come in a random order, so they are looked up by base word and not by place.
        QHash<QString, J> byWord;
        for (const J &question : round.arrayValue())
            byWord.insert(question["answerBaseWord"].text(), question);
        QCOMPARE(byWord.value("take")["itemId"].text(), id);
        QCOMPARE(byWord.value("take")["fullSentence"].text(), QStringLiteral("She took the offer."));
        QCOMPARE(byWord.value("leave")["fullSentence"].text(), QStringLiteral("He left early."));
        QCOMPARE(engine.result("mistakes.buildSentenceQuiz", params("words", J::strings({"LEAVE"}))).arrayValue().size(), 1);
    }

    // Follows one weak point through its life: no drill before a mistake, an active one after it,
    // and none active after three right answers. Those answers retire the record without deleting
    // it, which is why clear removes two: "accommodate" and "receive".
    void spellingWeakPoints()
    {
        Engine engine;
        QCOMPARE(engine.result("spelling.getDrill", params("word", "accommodate"))["correctOption"].text(), QString());
        QCOMPARE(engine.result("spelling.recordMistake", J(J::Object{{"word", "accommodate"}, {"typed", "acommodate"}}))["mistakeCount"].intValue(), 1);
        const J drill = engine.result("spelling.getDrill", params("word", "accommodate"));
        QCOMPARE(drill["correctOption"].text(), QStringLiteral("accommodate"));
        QCOMPARE(drill["wrongOption"].text(), QStringLiteral("acommodate"));
        // The blank stands for the letter that was left out, so the mask is as long as the correct
        // word.
        QCOMPARE(drill["contextMask"].text(), QStringLiteral("ac_ommodate"));
        QVERIFY(drill["explanation"].text().contains(QStringLiteral("「c」")));
        QCOMPARE(engine.result("spelling.active").arrayValue().size(), 1);
        for (int i = 0; i < 3; ++i)
            engine.result("spelling.recordSuccess", params("word", "accommodate"));
        QCOMPARE(engine.result("spelling.active"), J(J::Array{}));
        engine.result("spelling.recordMistake", J(J::Object{{"word", "receive"}, {"typed", "recieve"}}));
        QCOMPARE(engine.result("spelling.clear")["removed"].intValue(), 2);
    }

    // The two spellings' tricky spot, in the drill's words.
    void drillTexts_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("explanation");
        // The spellings are compared from the front first: both begin with "ac", then the word
        // goes on with "c" where "o" was typed, so the gap is at place 3. Matching from the end
        // first would put it at place 2.
        QTest::newRow("a letter left out") << "accommodate" << "acommodate" << "ac_ommodate" << "第 3 位起还有「c」，上次漏写了";
        // All five letters agree and one typed letter is left over, so the place named, 6, lies
        // past the end of the word and the blank is added after it.
        QTest::newRow("a letter too many") << "until" << "untill" << "until_" << "第 6 位多写了「l」";
        // "rec" and "ve" agree at the two ends, so the swapped pair between them is treated as one
        // spot of two letters starting at place 4.
        QTest::newRow("letters swapped") << "receive" << "recieve" << "rec__ve" << "第 4 位起应是「ei」，上次写成了「ie」";
    }
    void drillTexts()
    {
        QFETCH(QString, word);
        QFETCH(QString, typed);
        QFETCH(QString, mask);
        QFETCH(QString, explanation);
        Engine engine;
        engine.result("spelling.recordMistake", J(J::Object{{"word", word}, {"typed", typed}}));
        const J drill = engine.result("spelling.getDrill", params("word", word));
        QCOMPARE(drill["contextMask"].text(), mask);
        QCOMPARE(drill["explanation"].text(), explanation);
    }

    // Writes from many workers at once all land.
    void concurrentWritesAllLand()
    {
        Engine engine;
        constexpr int count = 40;
        for (int i = 0; i < count; ++i) {
            // Odd rounds all hit "happy" and even ones each name a new word, so the 40 writes mix
            // 20 updates of one entry with 20 new entries. All 80 requests go out before the first
            // reply is awaited.
            engine.send(QStringLiteral("w%1").arg(i), "mistakes.recordWrong", wrong(i % 2 ? "happy" : QStringLiteral("word%1").arg(i), "拼写错误"));
            engine.send(QStringLiteral("s%1").arg(i), "contextSentences.update", edit("happy", QStringLiteral("Sentence %1 is happy.").arg(i)));
        }
        // Replies are awaited by request id, so it does not matter in which order the workers
        // finish.
        for (int i = 0; i < count; ++i) {
            QVERIFY(engine.await(QStringLiteral("w%1").arg(i))["error"].isNull());
            QVERIFY(engine.await(QStringLiteral("s%1").arg(i))["error"].isNull());
        }
        QCOMPARE(engine.result("contextSentences.list").arrayValue().size(), count);
        // Twenty updates of the same entry must count up to 20. Two workers that read the same old
        // count and both wrote it back plus one would leave it lower.
        QCOMPARE(engine.result("mistakes.get", params("word", "happy"))["wrongCount"].intValue(), count / 2);
        QCOMPARE(engine.result("mistakes.list").arrayValue().size(), count / 2 + 1);
    }

    // What the local-data page measures and clears, per category.
    void usageByCategory()
    {
        Engine engine;
        // Usage is read from the engine's own database object and not through a request, so the
        // figures are those of the data the requests below have written.
        StudyDatabase &study = engine.services.study;
        QCOMPARE(study.usage("contextSentences").count, 0);
        engine.result("contextSentences.update", edit("happy", "She looked happy."));
        engine.result("mistakes.recordWrong", wrong("happy", "拼写错误"));
        const StudyDatabase::Usage sentences = study.usage("contextSentences");
        QCOMPARE(sentences.count, 1);
        // The size must exceed the 17 bytes of the sentence alone, since the record holds more
        // than that. The exact figure is left open, so a new column does not break the test.
        QVERIFY(sentences.bytes > qint64(QByteArray("She looked happy.").size()));
        QCOMPARE(study.usage("mistakes").count, 1);
        QCOMPARE(study.clear("mistakes"), 1);
        QCOMPARE(study.usage("mistakes").count, 0);
        // An unknown category throws instead of answering 0, so a misspelled name cannot pass for
        // an empty category.
        QVERIFY_THROWS_EXCEPTION(MethodError, study.usage("unknown"));
    }
};

QTEST_GUILESS_MAIN(StudyTest)
#include "tst_core_study.moc"
