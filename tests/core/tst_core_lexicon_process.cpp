// Lookup, suggestions, reverse lookup and word lists through the real
// Quivera.Core executable over the fixture dictionary: the reply shapes the
// application reads, and one reply per request when requests arrive in a burst.

#include "coretestsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// Starts from the system environment, so the engine still finds what any process needs, and then
// fixes the settings that matter here. A dictionary URL set in the developer's shell is removed,
// or it would be inherited by the engine. Only the path of `profile` is copied, so the directory
// object must outlive the process.
QProcessEnvironment engineEnvironment(const QTemporaryDir &profile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUIVERA_RESOURCES", fixtureResources());
    environment.insert("QUIVERA_PROFILE", profile.path());
    environment.remove("QUIVERA_ONLINE_DICTIONARY_URL");
    return environment;
}

// The fixture's headwords counted from its rows, not from what it says of itself.
qint64 fixtureWordCount()
{
    sqlite3 *db = nullptr;
    // Stays -1 when opening, preparing or stepping fails. COUNT(*) is never negative, so a failure
    // can't pass for an empty table.
    qint64 count = -1;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_open_v2(QUIVERA_FIXTURE_DICTIONARY, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM words", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // Runs on every path: finalizing a null statement does nothing. The order matters, because
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// Checks a "dictionary.reverse" result for `query` and collects its words.
void checkReverse(const J &result, const QString &query, QStringList &words)
{
    // A failing QVERIFY returns from this helper only, not from the test, so the caller has to ask
    // QTest::currentTestFailed() before it goes on.
    const J::Array &items = result["items"].arrayValue();
    QVERIFY2(result["items"].isArray() && !items.isEmpty(), qPrintable(query));
    QVERIFY(result["total"].isNumber());
    // The total may be larger than the list, which the request's limit cuts short, but never
    // smaller.
    QVERIFY(result["total"].intValue() >= qint64(items.size()));
    for (const J &item : items) {
        const QByteArray shown = *item.encode();
        const QString kind = item["kind"].text();
        const bool exact = kind == QStringLiteral("完全匹配");
        QVERIFY2(item["id"].isNumber(), shown.constData());
        QVERIFY2(item["word"].isString() && !item["word"].text().isEmpty(), shown.constData());
        QVERIFY2(item["displayMeaning"].isString() && item["displayMeaning"].text().contains(query), shown.constData());
        QVERIFY2(exact || kind == QStringLiteral("部分匹配"), shown.constData());
        // One word is appended per item, in the same order. The caller relies on this when it uses
        // a position in `words` as an index into the items.
        words.append(item["word"].text());
    }
}

} // namespace

// Each test starts its own process over its own temporary profile, so nothing one of them stores
// reaches the other.
class LexiconProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void methodsAnswerThroughThePipe()
    {
        // Declared before the engine, so it is destroyed after it and the directory still exists
        // while the process runs.
        QTemporaryDir profile;
        EngineRun engine(QStringLiteral(QUIVERA_CORE_EXECUTABLE), engineEnvironment(profile));
        QVERIFY(engine.started());

        const J init = engine.call("i", "initialize", J(J::Object{}))["result"];
        QVERIFY(init["wordCount"].isNumber());
        QCOMPARE(init["wordCount"].intValue(), fixtureWordCount());
        QCOMPARE(init["warning"], J(""));

        // Upper case finds the stored lower-case headword.
        const J found = engine.call("l", "dictionary.lookup", params("word", "ABANDON"))["result"];
        QCOMPARE(found["word"], J("abandon"));
        const J entry = found["entry"];
        QVERIFY(entry.isObject());
        // These ten members must be there and be strings. The loop after it covers whatever else
        // the entry holds, so a member added later as a number fails too.
        for (const char *member : {"word", "phonetic", "definition", "translation", "tag", "exchange", "collins", "oxford",
                                   "bnc", "frq"})
            QVERIFY2(entry.contains(QString::fromUtf8(member)) && entry[member].isString(), member);
        for (auto it = entry.objectValue().begin(); it != entry.objectValue().end(); ++it)
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
        QCOMPARE(entry["word"], J("abandon"));
        QVERIFY(!entry["phonetic"].text().isEmpty() && !entry["phonetic"].text().contains(QLatin1Char('/')));
        QVERIFY(entry["translation"].text().contains(QStringLiteral("放弃")));
        QVERIFY(entry["tag"].text().split(QLatin1Char(' ')).contains(QStringLiteral("cet4")));
        // Numeric columns arrive as text, "3" and not 3, in line with the rule that every member
        // of an entry is a string.
        QCOMPARE(entry["collins"], J("3"));
        QCOMPARE(entry["bnc"], J("2057"));
        QVERIFY(found["suggestions"].isArray());
        // value(0) yields an empty string for an empty list, so a missing suggestion fails the
        // comparison instead of reading past the end.
        QCOMPARE(texts(found["suggestions"]).value(0), QStringLiteral("abandon"));
        QCOMPARE(found["spellingSuggestions"], J(J::Array{}));
        QCOMPARE(found["notes"], J(J::Array{}));

        // An unknown word is still answered with a result, not an error: the word comes back as
        // typed and the near matches stand in spellingSuggestions.
        const J misspelt = engine.call("m", "dictionary.lookup", params("word", "abandonn"))["result"];
        QCOMPARE(misspelt["word"], J("abandonn"));
        // Asks for a member that is present and null; contains() is what tells this from an entry
        // left out of the reply.
        QVERIFY(misspelt["entry"].isNull() && misspelt.contains(u"entry"));
        QVERIFY(misspelt["notes"].isArray() && misspelt["suggestions"].isArray());
        const QStringList close = texts(misspelt["spellingSuggestions"]);
        QVERIFY2(close.contains(QStringLiteral("abandon")), qPrintable(close.join(',')));

        const J suggest = engine.call("s", "dictionary.suggest", params("word", "AbS"))["result"];
        QVERIFY(suggest.isArray());
        const QStringList words = texts(suggest);
        QVERIFY(!words.isEmpty() && words.size() <= 10);
        for (const QString &word : words)
            QVERIFY2(word.startsWith(QStringLiteral("abs"), Qt::CaseInsensitive), qPrintable(word));

        for (const QString &query : {QStringLiteral("果"), QStringLiteral("苹果")}) {
            const J reverse = engine.call(query, "dictionary.reverse", J(J::Object{{"query", query}, {"limit", 20}}))["result"];
            QStringList matched;
            checkReverse(reverse, query, matched);
            // Without this stop, a failed check in the helper would let the loop carry on with an
            // incomplete `matched`.
            if (QTest::currentTestFailed())
                return;
            if (query.size() == 2) {
                // "苹果" is one of apple's senses as it stands.
                const qsizetype apple = matched.indexOf(QStringLiteral("apple"));
                QVERIFY2(apple >= 0, qPrintable(matched.join(',')));
                QCOMPARE(reverse["items"].arrayValue()[apple]["kind"], J("完全匹配"));
            }
        }

        // Three lines give three rows, and the final line break adds no fourth. The "# " marks a
        // chapter and is cut from its title, while "Happy" keeps its capital and still finds its
        // meaning.
        const J batch = engine.call("b", "dictionary.batch", params("content", "# Unit 1\nabandon\nHappy\n"))["result"];
        const J::Array &rows = batch.arrayValue();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]["word"], J("Unit 1"));
        QCOMPARE(rows[0]["isChapter"], J(true));
        QCOMPARE(rows[1]["word"], J("abandon"));
        QCOMPARE(rows[1]["isChapter"], J(false));
        QVERIFY(rows[1]["meaning"].text().contains(QStringLiteral("放弃")));
        QCOMPARE(rows[2]["word"], J("Happy"));
        QCOMPARE(rows[2]["isChapter"], J(false));
        QVERIFY(rows[2]["meaning"].text().contains(QStringLiteral("快乐")));

        // A word left out and an empty word are refused alike, with the same code and with no
        // result beside the error.
        const J missing = engine.call("x1", "dictionary.lookup", J(J::Object{}));
        const J empty = engine.call("x2", "dictionary.lookup", params("word", ""));
        for (const J &reply : {missing, empty}) {
            QVERIFY2(!reply.contains(u"result"), qPrintable(reply.idText()));
            QCOMPARE(reply["error"]["code"], J("invalid_params"));
            QVERIFY(!reply["error"]["message"].text().isEmpty());
        }
        QVERIFY(engine.finishes());
    }

    // Requests written in one go, before any reply is read: each is answered
    // exactly once, under its own id, with its own word.
    void burstIsAnsweredOncePerRequest()
    {
        const QStringList words{"abandon", "apple", "book", "happy", "ability", "absorb", "abroad", "above"};
        // Each id with its method and word; an empty word is refused.
        QMap<QString, QPair<QString, QString>> sent;
        QByteArray input;
        // `word` is what the reply is checked against and `typed` is what is sent; they differ for
        // lookups, which are typed in upper case. The id is the map's size before the insertion,
        // so ids run q0, q1, q2 and never repeat.
        const auto add = [&](const QString &method, const QString &word, const QString &typed) {
            const QString id = QStringLiteral("q%1").arg(sent.size());
            sent.insert(id, {method, word});
            input += requestLine(id, method, params("word", typed)) + '\n';
        };
        for (int round = 0; round < 5; ++round) {
            for (const QString &word : words) {
                add(QStringLiteral("dictionary.lookup"), word, word.toUpper());
                add(QStringLiteral("dictionary.suggest"), word, word);
            }
            add(QStringLiteral("dictionary.lookup"), QString(), QString());
        }
        // 5 rounds of 8 words with two requests each, plus one refused lookup a round: 5 × (16 +
        // 1) = 85.
        const qsizetype requests = sent.size();

        QTemporaryDir profile;
        QProcess process;
        process.setProcessEnvironment(engineEnvironment(profile));
        process.start(QStringLiteral(QUIVERA_CORE_EXECUTABLE), {});
        QVERIFY(process.waitForStarted(30000));
        process.write(input);
        // Input stays open until every reply is in: at its end the engine
        // cancels whatever is still running.
        QByteArray output;
        // The macro evaluates this expression again and again, and each time newly arrived bytes
        // are appended, so nothing read earlier is lost. Waiting also runs the event loop, which
        // moves the queued input out to the process. One line break stands for one reply.
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).count('\n') >= requests, 60000);
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // Picks up whatever came after the 85th line, so a second answer to a request is counted
        // below.
        output += process.readAllStandardOutput();

        QMap<QString, int> answered;
        const QList<QByteArray> lines = output.split('\n');
        // Output that ends in a line break splits into a last empty piece; anything else there is
        // a reply cut off midway.
        QVERIFY(lines.last().isEmpty());
        for (const QByteArray &line : lines.first(lines.size() - 1)) {
            // A line that can't be decoded becomes a default J, which the next check rejects while
            // showing the raw line.
            const J reply = J::decode(line).value_or(J());
            QVERIFY2(reply.isObject(), line.constData());
            const QString id = reply.idText();
            QVERIFY2(sent.contains(id), line.constData());
            ++answered[id];
            // value() returns a copy, and the const reference keeps that copy alive for the rest
            // of the pass.
            const auto &[method, word] = sent.value(id);
            if (word.isEmpty()) {
                QCOMPARE(reply["error"]["code"], J("invalid_params"));
            } else if (method == QStringLiteral("dictionary.suggest")) {
                QVERIFY2(reply["result"].isArray(), line.constData());
                const QStringList suggested = texts(reply["result"]);
                QVERIFY2(!suggested.isEmpty() && suggested.size() <= 10, line.constData());
                for (const QString &suggestion : suggested)
                    QVERIFY2(suggestion.startsWith(word, Qt::CaseInsensitive), line.constData());
            } else {
                QCOMPARE(reply["result"]["word"].text(), word);
                QCOMPARE(reply["result"]["entry"]["word"].text(), word);
            }
        }
        // Every id was already found in `sent`, so equal sizes mean that no request went
        // unanswered. The loop below then rules out double answers.
        QCOMPARE(answered.size(), requests);
        for (auto it = answered.begin(); it != answered.end(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(LexiconProcessTest)
#include "tst_core_lexicon_process.moc"
