/*
 * Tests spelling suggestions from the outside in: first what dictionary.lookup returns for a
 * misspelt word, then the parts beneath, namely the error cost, the sound key and the index
 * search. Engine sets up the services and method table over a dictionary folder; the index tests
 * open a Lexicon session on its dictionary and read the index directly. The trie search is
 * compared with a plain scan using editDistance. The last test damages a copy of the fixture with
 * SQL and expects lookups to go on without suggestions.
 */
#include "core/dictionary/dictionary.h"
#include "core/dictionary/lexicon.h"
#include "core/dictionary/spelling.h"
#include "core/dictionary/spellingindex.h"
#include "core/engineservices.h"
#include "core/methods.h"
#include "coretestsupport.h"
#include "data/spellingschema.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <set>

namespace {

// The engine's methods over a dictionary folder (the fixture's by default).
struct Engine
{
    explicit Engine(const QString &resources = fixtureResources())
        : services(EnginePaths{resources, profile.path()}, TranslationConfig{"x"})
    {
        registerEngineMethods(table, services);
    }

    QStringList spellingSuggestions(const QString &word)
    {
        const J reply = table.find(QStringLiteral("dictionary.lookup"))
                            ->handler(J(J::Object{{QStringLiteral("word"), word}}), CallContext{})
                            .toJ();
        return reply["spellingSuggestions"].texts();
    }

    // Declared before services because members are initialised in this order and services takes
    // profile.path(). Destruction runs backwards, so the table goes before the services its
    // methods were registered with, and the folder goes last.
    QTemporaryDir profile;
    EngineServices services;
    MethodTable table;
};

// A copy of the fixture dictionary in its own folder, changed by `sql`.
QString changedFixture(const QTemporaryDir &dir, const char *sql)
{
    // The copy takes the name Dictionary uses, so an Engine given the folder as its resources can
    // find it.
    const QString path = dir.filePath(Dictionary::fileName());
    QFile::copy(QStringLiteral(QUIVERA_FIXTURE_DICTIONARY), path);
    // QFile::copy carries the permissions over, so a read-only fixture would give a copy the SQL
    // can't change.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // Closed before the path is handed out, so this connection is gone when an engine opens the
    // copy.
    sqlite3_close(db);
    return result == SQLITE_OK ? dir.path() : QString();
}

} // namespace

class SpellingTest : public QObject
{
    Q_OBJECT

private slots:
    // What a learner typed and the word meant, which must come first.
    void suggestsTheWordMeantFirst_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("meant");
        QTest::newRow("swapped letters") << "recieve" << "receive";
        QTest::newRow("swap in an inflected form") << "beleived" << "believed";
        QTest::newRow("double letter missed") << "accomodate" << "accommodate";
        QTest::newRow("double letter added") << "neccessary" << "necessary";
        QTest::newRow("both doubles wrong") << "ocurence" << "occurrence";
        QTest::newRow("wrong vowel") << "seperate" << "separate";
        QTest::newRow("two wrong vowels") << "definatly" << "definitely";
        QTest::newRow("silent letter left out") << "enviroment" << "environment";
        QTest::newRow("form of a word, letter missing") << "goverments" << "governments";
        QTest::newRow("plural without an entry of its own") << "poeoples" << "peoples";
        QTest::newRow("y kept before a suffix") << "happyness" << "happiness";
        QTest::newRow("sounds alike") << "skool" << "school";
        QTest::newRow("ie and ei") << "freind" << "friend";
        QTest::newRow("keyboard neighbour") << "sxhool" << "school";
        QTest::newRow("three edits in a long word") << "aknoleging" << "acknowledging";
        QTest::newRow("capitals") << "RECIEVE" << "receive";
        QTest::newRow("proper noun keeps its capital") << "englsih" << "English";
    }
    void suggestsTheWordMeantFirst()
    {
        QFETCH(QString, typed);
        QFETCH(QString, meant);
        Engine engine;
        const QStringList suggestions = engine.spellingSuggestions(typed);
        QVERIFY2(!suggestions.isEmpty() && suggestions.first() == meant, qPrintable(suggestions.join(',')));
        QVERIFY(!suggestions.contains(typed, Qt::CaseInsensitive));
        // A set drops repeats, so equal sizes mean no word is suggested twice.
        QCOMPARE(QSet<QString>(suggestions.begin(), suggestions.end()).size(), suggestions.size());
    }

    // The ranking's core: of two words, the mistake people make more often
    // must cost less.
    void likelierMistakesCostLess_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("likelier");
        QTest::addColumn<QString>("lesser");
        // One swap gives receive, though a count without swaps would call it two changes; relieve
        // needs just one changed letter, c to l, and must still cost more.
        QTest::newRow("swap over two substitutions") << "recieve" << "receive" << "relieve";
        QTest::newRow("dropped double over a changed letter") << "hapen" << "happen" << "haven";
        QTest::newRow("vowel over consonant") << "seperate" << "separate" << "sederate";
        // A plain count of edits would choose wrongly here: physics takes three (add p, f to h, i
        // to y) and fists two (i to t, drop c).
        QTest::newRow("ph for f") << "fisics" << "physics" << "fists";
        QTest::newRow("neighbouring key over a distant one") << "hrllo" << "hello" << "hullo";
        // Both words are one changed letter away; only the place differs, the last letter for book
        // and the first for good.
        QTest::newRow("first letter rarely wrong") << "bood" << "book" << "good";
        QTest::newRow("silent k") << "nife" << "knife" << "life";
    }
    void likelierMistakesCostLess()
    {
        QFETCH(QString, typed);
        QFETCH(QString, likelier);
        QFETCH(QString, lesser);
        const double likely = spellingErrorCost(typed.toStdString(), likelier.toStdString());
        const double less = spellingErrorCost(typed.toStdString(), lesser.toStdString());
        QVERIFY2(likely < less, qPrintable(QStringLiteral("%1 vs %2").arg(likely).arg(less)));
        QCOMPARE(spellingErrorCost(likelier.toStdString(), likelier.toStdString()), 0.0);
    }

    void soundKeys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("ph and f") << "fisics" << "physics" << true;
        QTest::newRow("silent k, dg") << "nolege" << "knowledge" << true;
        QTest::newRow("sch") << "skedule" << "schedule" << true;
        QTest::newRow("gh as f") << "enuf" << "enough" << true;
        QTest::newRow("tion") << "nashun" << "nation" << true;
        QTest::newRow("qu") << "kwestion" << "question" << true;
        QTest::newRow("x") << "eksample" << "example" << true;
        QTest::newRow("doubled letters") << "nessesary" << "necessary" << true;
        QTest::newRow("other consonants") << "bat" << "pat" << false;
        // The rows expecting false guard against a key that is too coarse: slit and list have the
        // same consonants, so the key must keep their order.
        QTest::newRow("another order") << "slit" << "list" << false;
    }
    void soundKeys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        const std::string keyA = SpellingSchema::soundKey(a.toStdString());
        const std::string keyB = SpellingSchema::soundKey(b.toStdString());
        QVERIFY2((keyA == keyB) == same, (keyA + " / " + keyB).c_str());
    }

    // The trie walk finds exactly the words a scan of every word finds (one
    // edit less for another first letter).
    void searchMatchesAScan_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("bound");
        QTest::newRow("one edit") << "aple" << 1;
        QTest::newRow("two edits") << "becuase" << 2;
        QTest::newRow("three edits") << "aknowlege" << 3;
        QTest::newRow("swaps") << "recieve" << 2;
        QTest::newRow("longer than every word") << "internationalisations" << 3;
        QTest::newRow("hyphen") << "self-estem" << 2;
    }
    void searchMatchesAScan()
    {
        QFETCH(QString, typed);
        QFETCH(int, bound);
        Engine engine;
        Lexicon lexicon(engine.services.dictionary);
        Lexicon::Session session(lexicon);
        // The index is reached through the session, so engine, lexicon and session are kept in
        // scope for as long as it is used.
        const SpellingIndex *index = session.spellingIndex();
        QVERIFY(index);
        // With a nearly empty index the two sets could agree without proving much.
        QVERIFY(index->wordCount() > 100);
        const QByteArray key = typed.toUtf8();
        std::set<std::uint32_t> walked;
        index->search(key.toStdString(), bound, [&](std::uint32_t word, int distance) {
            walked.insert(word);
            QCOMPARE(distance, editDistance(key, QByteArray::fromStdString(index->key(word)), bound));
        });
        std::set<std::uint32_t> scanned;
        for (std::uint32_t word = 0; word < index->wordCount(); ++word) {
            const std::string other = index->key(word);
            // At a bound of 2, a word with the same first letter may be 2 edits away but another
            // one just 1. At a bound of 1 the other first letters get 0, which rules them out, as
            // they differ by at least one edit.
            const int reach = other.front() == key.front() ? bound : bound - 1;
            if (editDistance(key, QByteArray::fromStdString(other), reach) <= reach)
                scanned.insert(word);
        }
        QCOMPARE(walked, scanned);
        // Samples words 0, 37, 74 and so on: looking up a word's key must give back the same
        // number.
        for (std::uint32_t word = 0; word < index->wordCount(); word += 37)
            QCOMPARE(index->find(index->key(word)), qint64(word));
        QCOMPARE(index->find("zzzzq"), qint64(-1));
    }

    // Forms of ranked words are candidates even without an entry of their
    // own; a misspelt form is suggested as the form, not the lemma.
    void formsAreCandidates()
    {
        Engine engine;
        Lexicon lexicon(engine.services.dictionary);
        Lexicon::Session session(lexicon);
        const SpellingIndex *index = session.spellingIndex();
        QVERIFY(index);
        // find gives -1 for a key it doesn't have, so 0 is a valid word number.
        for (const char *form : {"peoples", "governments", "happier", "believed"})
            QVERIFY2(index->find(form) >= 0, form);
        // Junk without rank or lemma stays out.
        QCOMPARE(index->find("beens"), qint64(-1));
    }

    // A dictionary whose index is missing a part or damaged still answers
    // lookups, without suggestions.
    void damagedIndexGivesNoSuggestions_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("part missing") << QByteArray("DELETE FROM spelling_index WHERE part = 'ends'");
        // Keeps the length and zeroes the content, so a check of sizes alone would let it through.
        QTest::newRow("subtree past the end") << QByteArray("UPDATE spelling_index SET data = zeroblob(length(data)) WHERE part = 'ends'");
        // Three bytes can't be a whole number of 2, 4 or 8 byte values.
        QTest::newRow("odd size") << QByteArray("UPDATE spelling_index SET data = x'010203' WHERE part = 'costs'");
        QTest::newRow("word out of range") << QByteArray("UPDATE spelling_index SET data = x'00000000ffffff7f' WHERE part = 'sounds'");
        QTest::newRow("keys cut") << QByteArray("UPDATE spelling_index SET data = substr(data, 1, 10) WHERE part = 'keys'");
    }
    void damagedIndexGivesNoSuggestions()
    {
        QFETCH(QByteArray, sql);
        QTemporaryDir dir;
        const QString resources = changedFixture(dir, sql.constData());
        // An empty path means the SQL failed, and the test would then not be looking at a damaged
        // index.
        QVERIFY(!resources.isEmpty());
        Engine engine(resources);
        // The intact fixture suggests receive for this word, so an empty list here comes from the
        // damage.
        QCOMPARE(engine.spellingSuggestions(QStringLiteral("recieve")), QStringList());
        const J reply = engine.table.find(QStringLiteral("dictionary.lookup"))
                            ->handler(J(J::Object{{QStringLiteral("word"), QStringLiteral("receive")}}), CallContext{})
                            .toJ();
        QCOMPARE(reply["entry"]["word"].text(), QStringLiteral("receive"));
    }
};

QTEST_GUILESS_MAIN(SpellingTest)
#include "tst_core_spelling.moc"
