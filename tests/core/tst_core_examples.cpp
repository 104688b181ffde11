// "examples": the sentence store over the fixture dictionary, its paging,
// its paper filter, and a corpus dropped into the same tables.

#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "coretestsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

namespace {

// The engine over a dictionary in `resources` (the fixture's by default).
struct Engine : CoreEngine
{
    explicit Engine(const QString &resources = fixtureResources()) : CoreEngine(resourcesIn(resources)) {}

    // Hides the base call() with the method name filled in, and returns the whole reply, so that a
    // test of refusals can still read "error".
    J call(const J &params) { return CoreEngine::call(QStringLiteral("examples"), params); }

    // Asks for the page that starts `offset` sentences in, and keeps only the "result" of the
    // reply.
    J page(const QString &word, const QString &paper, qint64 offset)
    {
        return call(J(J::Object{{"word", word}, {"paperType", paper}, {"offset", offset}}))["result"];
    }
};

// The English sentences of one page, in page order, so that pages can be joined and compared.
QStringList sentencesOf(const J &page)
{
    QStringList sentences;
    for (const J &item : page["items"].arrayValue())
        sentences.append(item["english"].text());
    return sentences;
}

} // namespace

class ExamplesTest : public QObject
{
    Q_OBJECT

private slots:
    // When initTestCase fails, Qt Test skips the other tests, so a fixture that cannot be read
    // shows as one failure here.
    void initTestCase() { QVERIFY(Engine().services.dictionary.isReady()); }

    // Pages as a client would: start at offset 0 and move on by receivedCount until total is
    // reached. With 23 sentences and full pages the offsets would be 0, 10 and 20, and the last
    // page would hold 3.
    void pagesCoverEverySentenceOnce()
    {
        Engine engine;
        const J first = engine.page("run", "ALL", 0);
        const qint64 total = first["total"].intValue();
        QVERIFY2(total > 10, "the fixture needs more than one page of sentences for run");
        QCOMPARE(first["receivedCount"].intValue(), 10);
        QStringList all = sentencesOf(first);
        qint64 offset = first["receivedCount"].intValue();
        while (offset < total) {
            const J next = engine.page("run", "ALL", offset);
            QCOMPARE(next["total"].intValue(), total);
            // An empty page would leave offset where it is, and the loop would never end.
            QVERIFY(next["receivedCount"].intValue() > 0);
            all += sentencesOf(next);
            offset += next["receivedCount"].intValue();
        }
        QCOMPARE(offset, total);
        // The set drops repeats, so its size equals total only if no English sentence came twice,
        // on one page or on two.
        QCOMPARE(qint64(QSet<QString>(all.begin(), all.end()).size()), total);

        // Past the end: nothing more, the total still told.
        const J beyond = engine.page("run", "ALL", total + 5);
        QCOMPARE(beyond, decodeOrNull(QStringLiteral(R"({"items":[],"total":%1,"receivedCount":0})").arg(total).toUtf8()));
    }

    void itemsNameTheFormsTheyUse()
    {
        Engine engine;
        const J page = engine.page("run", "ALL", 0);
        bool sawInflection = false;
        // Turns false at the first item with matched words that follows one without. With, with,
        // without passes; with, without, with fails.
        bool matchedBeforeUnmatched = true;
        bool sawUnmatched = false;
        for (const J &item : page["items"].arrayValue()) {
            QCOMPARE(item["source"].text(), QStringLiteral("WordNet"));
            for (const char *member : {"translation", "contextEnglish", "contextTranslation"})
                QVERIFY2(item[member].isString(), member);
            QVERIFY(item["translationTerms"].isArray());
            const QList<J> matched = item["matchedWords"].arrayValue();
            if (matched.isEmpty())
                sawUnmatched = true;
            else if (sawUnmatched)
                matchedBeforeUnmatched = false;
            for (const J &form : matched) {
                // contains() minds the case here, so a form has to be given exactly as the
                // sentence spells it.
                QVERIFY2(item["english"].text().contains(form.text()), qPrintable(form.text()));
                sawInflection = sawInflection || form.text() == QLatin1String("ran") || form.text() == QLatin1String("runs");
            }
        }
        QVERIFY(sawInflection);
        QVERIFY(matchedBeforeUnmatched);
    }

    void wordsReachTheirSentences_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sameAs");
        QTest::newRow("inflected form reads its lemma") << "ran" << "run";
        QTest::newRow("case and spaces") << "  Run " << "run";
        QTest::newRow("phrase") << "give up" << "give up";
    }
    // Compares whole pages, so the order and the matched words must agree as well as the
    // sentences. The check on total comes first because two empty pages would also be equal.
    void wordsReachTheirSentences()
    {
        QFETCH(QString, word);
        QFETCH(QString, sameAs);
        Engine engine;
        const J page = engine.page(word, "ALL", 0);
        QVERIFY(page["total"].intValue() > 0);
        QCOMPARE(page, engine.page(sameAs, "ALL", 0));
    }

    // Each row is a well-formed request that finds nothing, so the answer is an empty page and not
    // an error. That holds for the empty word too, which "dictionary.lookup" refuses.
    void emptyPages_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("paper");
        // Relies on the fixture having no CET4 link for run; the corpus test below adds one to a
        // copy.
        QTest::newRow("other paper") << "run" << "CET4";
        QTest::newRow("unknown paper") << "run" << "NO_SUCH_PAPER";
        QTest::newRow("empty word") << "" << "ALL";
        QTest::newRow("chinese") << "跑" << "ALL";
        QTest::newRow("mixed scripts") << "run跑" << "ALL";
        QTest::newRow("no sentences") << "zzyzxq" << "ALL";
    }
    void emptyPages()
    {
        QFETCH(QString, word);
        QFETCH(QString, paper);
        Engine engine;
        QCOMPARE(engine.page(word, paper, 0), decodeOrNull(R"({"items":[],"total":0,"receivedCount":0})"));
    }

    // Each row spoils one member and leaves the other two valid, so the refusal can only come from
    // that member.
    void malformedParamsAreRefused_data()
    {
        QTest::addColumn<J>("params");
        QTest::newRow("negative offset") << decodeOrNull(R"({"word":"run","paperType":"ALL","offset":-1})");
        QTest::newRow("fractional offset") << decodeOrNull(R"({"word":"run","paperType":"ALL","offset":1.5})");
        QTest::newRow("offset as text") << decodeOrNull(R"({"word":"run","paperType":"ALL","offset":"10"})");
        QTest::newRow("word not text") << decodeOrNull(R"({"word":7,"paperType":"ALL","offset":0})");
        QTest::newRow("paper not text") << decodeOrNull(R"({"word":"run","paperType":[],"offset":0})");
        // Shows that 1000 letters are too many, without pinning where the limit lies.
        QTest::newRow("word too long") << J(J::Object{{"word", QString(1000, QLatin1Char('a'))}, {"paperType", "ALL"}, {"offset", 0}});
    }
    void malformedParamsAreRefused()
    {
        QFETCH(J, params);
        Engine engine;
        const J reply = engine.call(params);
        QCOMPARE(reply["error"]["code"].text(), QStringLiteral("invalid_params"));
        QVERIFY(!reply["error"]["message"].text().isEmpty());
    }

    // An exam corpus fills the same two tables; nothing else changes.
    void aCorpusDropsIntoTheSameTables()
    {
        // Declared before the engine that reads from it, so the directory is removed only after
        // that engine is gone. Working on a copy keeps the new rows out of the shared fixture.
        QTemporaryDir resources;
        const QString copy = resources.filePath(QStringLiteral("dictionary.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(QUIVERA_FIXTURE_DICTIONARY), copy));
        // QFile::copy carries the permissions over, so a read-only fixture would give a copy that
        // refuses the INSERTs.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(copy).constData(), &db), SQLITE_OK);
        // The link finds its sentence through id 900001. It is filed under the lemma run, while
        // matched holds ran, the form that stands in the sentence.
        const char *corpus =
            "INSERT INTO example_sentences (id, english, translation, context_english, context_translation, source,"
            " translation_terms) VALUES (900001, 'They ran out of time.', '他们没时间了。', 'Passage text.', '文章。',"
            " '2019年6月 大学英语四级', '没时间');"
            "INSERT INTO example_links (word, paper, sentence_id, rank, matched) VALUES ('run', 'CET4', 900001, 0, 'ran');";
        QCOMPARE(sqlite3_exec(db, corpus, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        Engine engine(resources.path());
        const J cet4 = engine.page("run", "CET4", 0);
        QCOMPARE(cet4, decodeOrNull(R"({"items":[{"english":"They ran out of time.","translation":"他们没时间了。",
            "contextEnglish":"Passage text.","contextTranslation":"文章。","source":"2019年6月 大学英语四级",
            "matchedWords":["ran"],"translationTerms":["没时间"]}],"total":1,"receivedCount":1})"));
        Engine fixture;
        // "ALL" takes in the exam papers too: the one CET4 sentence raises its total by exactly
        // one over the untouched fixture.
        QCOMPARE(engine.page("run", "ALL", 0)["total"].intValue(), fixture.page("run", "ALL", 0)["total"].intValue() + 1);
        // The paper's name is matched whatever its case.
        QCOMPARE(engine.page("run", "cet4", 0), cet4);
    }
};

QTEST_GUILESS_MAIN(ExamplesTest)
#include "tst_core_examples.moc"
