// The study methods through the real pipe (CoreBridge and the real engine
// over the real dictionary) with 10,000 saved sentences and 5,000 mistakes,
// each next to a bare SQLite query of the same rows on the same file in
// this process; "initialize" as the pipe floor. Then the first start of an
// engine that moves 10,000 sentences from the old JSON file into the
// database, against the start of one with nothing to move.
//
//   bench_store [resources-dir] [--count N]

#include "bridgebench.h"
#include "core/store/studydatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

// The seed, the page offsets and the row check after the move all use this number. It must not be
// below mistakeCount, because seed() takes ids.at(i) for sentence mistakes up to that index, and
// it must stay above 50, because the page offsets are taken modulo the rows less 50.
constexpr int sentenceCount = 10'000;
constexpr int mistakeCount = 5'000;

// The last column is the difference of the two medians, not the median of differences per round,
// so the two sample sets may differ in size. A pipe p50 of 900 us over a bare p50 of 300 us prints
// 600.
void report(const char *name, const Samples &pipe, const Samples &bare)
{
    const double p50 = percentile(pipe, 50);
    const double base = percentile(bare, 50);
    std::printf("%-34s n=%5zu  p50 %9.1f  p99 %9.1f   bare p50 %8.1f   over bare %9.1f  (us)\n", name, pipe.size(), p50,
                percentile(pipe, 99), base, p50 - base);
}

// Keeps the reads of the bare queries from being optimised away.
volatile qint64 readBytes = 0;

// Times `query` run `count` times on a connection of this process, every
// column of every row read.
Samples bare(sqlite3 *db, const char *sql, int count, const std::function<void(sqlite3_stmt *, int)> &bind = {})
{
    Samples samples;
    sqlite3_stmt *statement = nullptr;
    // Prepared once, before any timer starts, so the samples hold the reset, the binding and the
    // reading of rows but not the parsing of the SQL.
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        // SQLite refuses to bind to a statement that has been stepped and not reset, so this comes
        // before the binding. On the first round it changes nothing.
        sqlite3_reset(statement);
        if (bind)
            bind(statement, i);
        qint64 bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Asking for the byte length makes SQLite turn a number into text first, so numeric
            // columns cost a conversion as well. A NULL adds 0.
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                bytes += sqlite3_column_bytes(statement, c);
        }
        samples.push_back(elapsedMicros(timer));
        // Comes after the sample is taken, so the volatile write is not timed. It is spelled out
        // because compound assignment to a volatile is deprecated in C++20.
        readBytes = readBytes + bytes;
    }
    sqlite3_finalize(statement);
    return samples;
}

// Indexes start at 1, as in SQL. SQLITE_TRANSIENT makes SQLite take its own copy: the UTF-8 buffer
// dies when this function returns, before the statement is stepped.
void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Common words of the dictionary, most frequent first.
QStringList commonWords(const QString &resources, int count)
{
    // The list stays empty when the dictionary cannot be opened. The caller needs no separate
    // error, since its check for enough words catches that case too.
    sqlite3 *db = nullptr;
    QStringList words;
    if (sqlite3_open_v2(QFile::encodeName(resources + "/dictionary.sqlite").constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *query = nullptr;
        // length() counts characters of a text, not bytes. The list may come back shorter than the
        // limit.
        sqlite3_prepare_v2(db, "SELECT word FROM common_words WHERE length(word) >= 4 ORDER BY rank LIMIT ?1", -1, &query, nullptr);
        sqlite3_bind_int(query, 1, count);
        while (sqlite3_step(query) == SQLITE_ROW)
            words.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0))));
        sqlite3_finalize(query);
    }
    // Runs after a failed open too, because SQLite usually hands out a handle even then. The query
    // has to be finalized first, or the close would be refused as busy.
    sqlite3_close(db);
    return words;
}

// The same word and number give the same text each time, which lets later rounds send a seeded
// sentence again without having kept it. The number also keeps two sentences of one word apart:
// once the word list wraps round, "time" gets one sentence with its first number and another with
// a later one.
QString sentenceFor(const QString &word, int i)
{
    return QStringLiteral("Number %1 of the saved sentences holds the word %2 in the middle of it.").arg(i).arg(word);
}

// 10,000 sentences and 5,000 mistakes (half of them sentence mistakes
// pointing at a sentence), written straight into a new study database.
QStringList seed(const QString &profile, const QStringList &words)
{
    // The returned ids are in the order of insertion: ids.at(i) belongs to words.at(i %
    // words.size()) and to sentenceFor(word, i). The timed rounds rebuild a row's content from its
    // index by this rule, so changing it here means changing it there.
    StudyDatabase database(profile);
    QStringList ids;
    StudyDatabase::Session session(database);
    // One transaction holds all 15,000 inserts. Outside it SQLite would commit each row by itself,
    // which is far slower, and nothing is kept until the commit at the end.
    StudyDatabase::Transaction transaction(session);
    StudyStatement &sentence = session.statement(
        "INSERT INTO context_sentences (id, word, sentence, translation, source, matched_form, created_at, updated_at, same_key,"
        " review_count) VALUES (?1, ?2, ?3, '保存的例句之一，中间有这个词。', '自建例句', ?2, 8e8, 8e8, ?4, ?5)");
    for (int i = 0; i < sentenceCount; ++i) {
        const QString word = words.at(i % words.size());
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ids.append(id);
        // The same_key value is the word, a line break and the sentence in lower case. The review
        // count cycles through 0 to 3, so the rows are not all alike.
        sentence.reset().bind(1, id).bind(2, word).bind(3, sentenceFor(word, i)).bind(4, word + "\n" + sentenceFor(word, i).toLower()).bind(5, i % 4).run();
    }
    // ?1 fills both the key and the shown word, and ?3 both the weight and the wrong count, so the
    // two pairs start out equal in each row.
    StudyStatement &mistake = session.statement(
        "INSERT INTO mistakes (word_key, category, word, meaning, phonetic, weight, wrong_count, last_wrong_input, last_reason,"
        " context_sentence, context_translation, context_item_id, created_at, updated_at)"
        " VALUES (?1, ?2, ?1, 'n. 释义', 'fəʊ', ?3, ?3, 'typo', ?4, ?5, '译文', ?6, 8e8, 8e8)");
    // The fixed seed gives the same weights, 1 to 12, on each run, so results of different runs
    // can be compared. The standard lays down the sequence of this generator, so it does not
    // depend on the library.
    std::mt19937 random(5);
    for (int i = 0; i < mistakeCount; ++i) {
        // Even rows are spelling mistakes and odd rows sentence mistakes. An odd row i points at
        // sentence i, which was built from the same word. The list of sentence mistakes in main()
        // counts on this split.
        const bool inSentence = i % 2;
        const QString word = words.at(i % words.size());
        mistake.reset()
            .bind(1, word)
            .bind(2, inSentence ? QStringLiteral("sentence") : QStringLiteral("spelling"))
            .bind(3, int(random() % 12) + 1)
            .bind(4, inSentence ? QStringLiteral("例句填空") : QStringLiteral("拼写错误"))
            .bind(5, inSentence ? sentenceFor(word, i) : QString())
            .bind(6, inSentence ? ids.at(i) : QString())
            .run();
    }
    transaction.commit();
    return ids;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // count is the number of rounds for each method. Several rounds take words.at(i) or ids.at(i)
    // without wrapping, so it must not exceed the number of words or of sentences.
    const auto [resources, count] = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 200);
    const QStringList words = commonWords(resources, 6000);
    // Each mistake takes a word of its own from the list, so fewer than 5,000 will not do. With
    // the full 6,000 asked for, the 10,000 sentences wrap and the first 4,000 words get two each.
    if (words.size() < mistakeCount) {
        std::fprintf(stderr, "no dictionary in %s\n", qPrintable(resources));
        return 1;
    }
    QTemporaryDir profile;
    // Has to be finished before the bridge is made on the same profile, so that the engine finds a
    // filled database.
    const QStringList ids = seed(profile.path(), words);
    std::printf("resources: %s\nsentences: %d, mistakes: %d, rounds: %d\n\n", qPrintable(resources), sentenceCount,
                mistakeCount, count);

    QtScheduler scheduler;
    CoreBridge bridge({resources, profile.path()}, scheduler);
    int failures = 0;
    // The samples are dropped: this first call gets the cost of starting out of the way, so that
    // the later "initialize" rounds show the pipe alone.
    sequential(bridge, QStringLiteral("initialize"), {J::Object{}}, &failures);

    // A second connection to the file the engine is using. Being read-only, it cannot change what
    // the engine's methods work on, yet it sees the rows they have committed.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(profile.filePath(StudyDatabase::fileName())).constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    // The index wraps because some bare runs have more rounds than there are ids: the twenty-id
    // quiz asks for count * 20, which passes 10,000 once count is above 500.
    const auto byId = [&ids](sqlite3_stmt *statement, int i) { bindText(statement, 1, ids.at(i % ids.size())); };
    const auto byWord = [&words](sqlite3_stmt *statement, int i) { bindText(statement, 1, words.at(i % words.size())); };
    const auto repeat = [count](const J::Object &params) { return std::vector<J::Object>(std::size_t(count), params); };
    // All parameters are built before the call to sequential() that uses them, so making them is
    // not part of any sample. repeat() sends one object in each round, each() a different one by
    // index.
    const auto each = [count](const std::function<J::Object(int)> &make) {
        std::vector<J::Object> params;
        for (int i = 0; i < count; ++i)
            params.push_back(make(i));
        return params;
    };
    // Also stands beside the methods that write. For those, the bare figure is the read of one row
    // by its id, not a bare write of it.
    const char *oneSentence = "SELECT * FROM context_sentences WHERE id = ?1";
    const char *allSentences = "SELECT * FROM context_sentences ORDER BY seq";
    const char *allMistakes = "SELECT * FROM mistakes ORDER BY weight DESC, updated_at DESC";

    report("initialize (the pipe floor)", sequential(bridge, "initialize", repeat({}), &failures), {});
    report("contextSentences.list (10,000)", sequential(bridge, "contextSentences.list", repeat({}), &failures),
           bare(db, allSentences, count));
    // Pages of 50 spread over the list, against the same rows read bare.
    const auto pageAt = [](int i, int rows) { return qint64(i) * 97 % (rows - 50); };
    // Offsets step by 97 and stay within 0 to rows - 51, so each page is full. Round 1 starts at
    // 97 and round 199 at 19303 % 9950 = 9353. Both sides take the offset from the same function,
    // so round i reads the same rows.
    report("contextSentences.list (page of 50)",
           sequential(bridge, "contextSentences.list", each([&](int i) {
               return J::Object{{"offset", pageAt(i, sentenceCount)}, {"limit", 50}};
           }), &failures),
           bare(db, "SELECT * FROM context_sentences ORDER BY seq LIMIT 50 OFFSET ?1", count,
                [&](sqlite3_stmt *statement, int i) { sqlite3_bind_int64(statement, 1, pageAt(i, sentenceCount)); }));
    report("contextSentences.review",
           sequential(bridge, "contextSentences.review", each([&](int i) { return J::Object{{"id", ids.at(i)}}; }), &failures),
           bare(db, oneSentence, count, byId));
    report("contextSentences.update (edit)",
           sequential(bridge, "contextSentences.update", each([&](int i) {
               const QString word = words.at(i % words.size());
               return J::Object{{"id", ids.at(i)}, {"word", word}, {"sentence", sentenceFor(word, i)}, {"translation", "改"},
                                {"source", "自建例句"}, {"tags", J::strings({"考研"})}};
           }), &failures),
           bare(db, oneSentence, count, byId));
    // The translation differs from the one sent by the edit rounds above, so each row again has a
    // change to store. Otherwise only the "items" entry sets these calls apart.
    report("contextSentences.update (record only)",
           sequential(bridge, "contextSentences.update", each([&](int i) {
               const QString word = words.at(i % words.size());
               return J::Object{{"id", ids.at(i)}, {"word", word}, {"sentence", sentenceFor(word, i)}, {"translation", "再改"},
                                {"source", "自建例句"}, {"tags", J::strings({"考研"})}, {"items", false}};
           }), &failures),
           bare(db, oneSentence, count, byId));
    // Word and sentence are those of seeded row i, so these calls offer text that is already
    // saved, not new sentences.
    report("contextSentences.save (again)",
           sequential(bridge, "contextSentences.save", each([&](int i) {
               const QString word = words.at(i % words.size());
               return J::Object{{"word", word}, {"sentence", sentenceFor(word, i)}, {"translation", ""}, {"source", "网页"}};
           }), &failures),
           bare(db, oneSentence, count, byId));
    // Warm: every word's confusable words read once before the timed rounds.
    const auto twenty = [&](int i) {
        // Round i takes twenty ids in a row, kept within the first 400: round 3 takes 60 to 79,
        // and round 20 is back at 0 to 19. Twenty warm-up rounds therefore touch each of the 400
        // once, and no timed round leaves them.
        QStringList round;
        for (int k = 0; k < 20; ++k)
            round.append(ids.at((i * 20 + k) % 400));
        return J::Object{{"ids", J::strings(round)}};
    };
    sequential(bridge, "contextSentences.buildQuiz", [&] {
        std::vector<J::Object> warm;
        for (int i = 0; i < 20; ++i)
            warm.push_back(twenty(i));
        return warm;
    }(), &failures);
    int questions = 0;
    // Kept in a variable, so that the callback has counted the questions of all rounds before the
    // average is printed below.
    const Samples quiz = sequential(bridge, "contextSentences.buildQuiz", each(twenty), &failures,
                                    [&questions](std::size_t, const J &result) { questions += int(result.arrayValue().size()); });
    report("contextSentences.buildQuiz (20 ids)", quiz, bare(db, oneSentence, count * 20, byId));
    std::printf("  questions per round: %.1f of 20\n", double(questions) / double(count));
    // A whole-list round reads what its questions need of about 31
    // sentences (20 questions, half as many again for those that make none),
    // found by their row numbers: bare, 31 sentences by id in one statement.
    constexpr int roundRows = 31;
    // The lambda it returns holds a reference to the list, so pass a named list that outlives the
    // run, never a temporary. Round 1 starts at key 31 * 7 = 217 and goes on in steps of 7. As 7
    // shares no factor with 10,000 or 2,500, the 31 keys of a round are all different.
    const auto roundOf = [&](const QStringList &keys) {
        return [&keys](sqlite3_stmt *statement, int i) {
            for (int k = 0; k < roundRows; ++k)
                bindText(statement, k + 1, keys.at((i * roundRows + k) * 7 % keys.size()));
        };
    };
    // Builds "(?1, ?2, ..., ?31)". The numbers match the indexes that roundOf() binds, so both
    // must run over the same roundRows.
    const QByteArray roundIn = [] {
        QByteArray marks;
        for (int k = 1; k <= roundRows; ++k)
            marks += (k > 1 ? ", ?" : "?") + QByteArray::number(k);
        return "(" + marks + ")";
    }();
    report("contextSentences.buildQuiz (all)", sequential(bridge, "contextSentences.buildQuiz", repeat({}), &failures),
           bare(db, QByteArray("SELECT * FROM context_sentences WHERE id IN " + roundIn).constData(), count, roundOf(ids)));
    std::printf("  every sentence read bare: p50 %.1f us\n", percentile(bare(db, allSentences, count), 50));
    // The rounds above meet words no round has met (a few a round): their
    // confusable words are worked out then. Once the engine has met the
    // book's words, a round costs what its questions do.
    sequential(bridge, "contextSentences.buildQuiz", std::vector<J::Object>(std::size_t(count) * 4), &failures);
    // Same call and same bare query as two reports earlier. Only the untimed rounds in between,
    // 800 of them at a count of 200, make the difference.
    report("contextSentences.buildQuiz (all, words met)",
           sequential(bridge, "contextSentences.buildQuiz", repeat({}), &failures),
           bare(db, QByteArray("SELECT * FROM context_sentences WHERE id IN " + roundIn).constData(), count, roundOf(ids)));

    J round;
    // A real quiz is built once and kept, so the session saved below has questions of true size
    // and shape. Building it stays outside the save timings.
    sequential(bridge, "contextSentences.buildQuiz", {twenty(0)}, &failures, [&round](std::size_t, const J &result) { round = result; });
    // The counters agree with each other: two right and one wrong make three answered, so the
    // current index is 3.
    const J::Object session{{"questions", round}, {"currentIndex", 3}, {"correctCount", 2}, {"wrongCount", 1},
                            {"wrongRecords", J(J::Array{})}, {"mistakeKinds", J(J::Object{})}};
    report("contextQuiz.save (20 questions)", sequential(bridge, "contextQuiz.save", repeat(session), &failures),
           bare(db, "SELECT session FROM quiz_sessions", count));
    // Has to follow the save rounds: the seed stores no session, and without one there would be
    // nothing to load.
    report("contextQuiz.load", sequential(bridge, "contextQuiz.load", repeat({}), &failures),
           bare(db, "SELECT session FROM quiz_sessions", count));

    report("mistakes.list (5,000)", sequential(bridge, "mistakes.list", repeat({}), &failures), bare(db, allMistakes, count));
    // The inner query picks the 50 keys, and the join then fetches the full rows. The order is
    // repeated outside because a join does not promise to keep it. Key and category break ties,
    // which are common here: weights start with only 12 values and the seeded update times are all
    // equal. Without them, pages could overlap or miss rows.
    report("mistakes.list (page of 50)",
           sequential(bridge, "mistakes.list", each([&](int i) {
               return J::Object{{"offset", pageAt(i, mistakeCount)}, {"limit", 50}};
           }), &failures),
           bare(db, "SELECT m.* FROM (SELECT word_key, category FROM mistakes ORDER BY weight DESC, updated_at DESC, word_key,"
                    " category LIMIT 50 OFFSET ?1) AS page JOIN mistakes AS m USING (word_key, category)"
                    " ORDER BY m.weight DESC, m.updated_at DESC, m.word_key, m.category", count,
                [&](sqlite3_stmt *statement, int i) { sqlite3_bind_int64(statement, 1, pageAt(i, mistakeCount)); }));
    report("mistakes.status", sequential(bridge, "mistakes.status", repeat({}), &failures),
           bare(db, "SELECT EXISTS (SELECT 1 FROM mistakes WHERE viewed = 0)", count));
    report("mistakes.get",
           sequential(bridge, "mistakes.get", each([&](int i) { return J::Object{{"word", words.at(i)}}; }), &failures),
           bare(db, "SELECT * FROM mistakes WHERE word_key = ?1", count, byWord));
    report("mistakes.recordWrong",
           sequential(bridge, "mistakes.recordWrong",
                      each([&](int i) { return J::Object{{"word", words.at(i)}, {"reason", "拼写错误"}, {"wrongInput", "x"}}; }),
                      &failures),
           bare(db, "SELECT * FROM mistakes WHERE word_key = ?1", count, byWord));
    // Runs after the recordWrong rounds and on the same words. The seed gave odd words a sentence
    // mistake only, so swapping the two reports would change which spelling rows these calls can
    // meet.
    report("mistakes.recordRight",
           sequential(bridge, "mistakes.recordRight",
                      each([&](int i) { return J::Object{{"word", words.at(i)}, {"category", "spelling"}}; }), &failures),
           bare(db, "SELECT * FROM mistakes WHERE word_key = ?1", count, byWord));
    report("mistakes.sample (20 of 5,000)", sequential(bridge, "mistakes.sample", repeat({}), &failures),
           bare(db, "SELECT word, weight FROM mistakes", count));
    report("mistakes.sample (20 spelling)", sequential(bridge, "mistakes.sample", repeat({{"category", "spelling"}}), &failures),
           bare(db, "SELECT word, weight FROM mistakes WHERE category = 'spelling'", count));
    sequential(bridge, "mistakes.buildSentenceQuiz", repeat({}), &failures);
    // Bare: 31 sentence mistakes and the saved sentences they point at.
    QStringList sentenceMistakes;
    // Starts at 1 and steps by 2 to pick the odd rows, which seed() made sentence mistakes. That
    // gives 2,500 keys.
    for (int i = 1; i < mistakeCount; i += 2)
        sentenceMistakes.append(words.at(i % words.size()));
    // The left join keeps a mistake whose saved sentence cannot be found, with NULLs in the
    // sentence columns. The category is tested as well as the key, since one word can have a
    // mistake in more than one category.
    report("mistakes.buildSentenceQuiz (warm)", sequential(bridge, "mistakes.buildSentenceQuiz", repeat({}), &failures),
           bare(db, QByteArray("SELECT * FROM mistakes AS m LEFT JOIN context_sentences AS s ON s.id = m.context_item_id"
                               " WHERE m.category = 'sentence' AND m.word_key IN " + roundIn).constData(),
                count, roundOf(sentenceMistakes)));
    std::printf("  every sentence mistake read bare: p50 %.1f us\n",
                percentile(bare(db, "SELECT * FROM mistakes WHERE category = 'sentence'", count), 50));
    sequential(bridge, "mistakes.buildSentenceQuiz", std::vector<J::Object>(std::size_t(count) * 4), &failures);
    report("mistakes.buildSentenceQuiz (words met)",
           sequential(bridge, "mistakes.buildSentenceQuiz", repeat({}), &failures),
           bare(db, QByteArray("SELECT * FROM mistakes AS m LEFT JOIN context_sentences AS s ON s.id = m.context_item_id"
                               " WHERE m.category = 'sentence' AND m.word_key IN " + roundIn).constData(),
                count, roundOf(sentenceMistakes)));
    // The typed text is the word with one letter too many, such as "timex" for "time". The seed
    // writes nothing to spelling_points, so these rounds must come before the two reports that
    // read it.
    report("spelling.recordMistake",
           sequential(bridge, "spelling.recordMistake",
                      each([&](int i) { return J::Object{{"word", words.at(i)}, {"typed", words.at(i) + "x"}}; }), &failures),
           bare(db, "SELECT * FROM spelling_points WHERE word_key = ?1", count, byWord));
    report("spelling.getDrill",
           sequential(bridge, "spelling.getDrill", each([&](int i) { return J::Object{{"word", words.at(i)}}; }), &failures),
           bare(db, "SELECT * FROM spelling_points WHERE word_key = ?1", count, byWord));
    report("spelling.active", sequential(bridge, "spelling.active", repeat({}), &failures),
           bare(db, "SELECT * FROM spelling_points WHERE active = 1", count));
    sqlite3_close(db);
    bridge.stop();

    // First start: 10,000 sentences in the old file, against a start with
    // nothing to move.
    std::printf("\nfirst start (launch to the \"initialize\" reply), 3 runs each:\n");
    // Made and encoded once, outside the timings, so each run with a file moves exactly the same
    // bytes.
    J::Array records;
    for (int i = 0; i < sentenceCount; ++i) {
        const QString word = words.at(i % words.size());
        records.append(J(J::Object{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"word", word},
                                   {"sentence", sentenceFor(word, i)}, {"translation", "保存的例句之一。"}, {"source", "自建例句"},
                                   {"matchedForm", word}, {"tags", J(J::Array{})}, {"reviewCount", i % 3}, {"origin", "local"},
                                   {"cloudId", ""}, {"createdAt", 8e8}, {"updatedAt", 8e8}}));
    }
    const QByteArray json = *J(J::Object{{"version", 1}, {"items", J(records)}}).encode();
    Samples moving;
    Samples plain;
    for (int run = 0; run < 3; ++run) {
        // The two kinds of start alternate, so a slow spell of the machine falls on both and not
        // on one alone.
        for (const bool withFile : {true, false}) {
            // Each start gets a new, empty directory. In a used one the database would already
            // exist, and it would no longer be a first start.
            QTemporaryDir fresh;
            if (withFile) {
                // The file object lives only in this block: leaving it closes and flushes the file
                // before the bridge is made, so the engine cannot find half of it.
                QFile file(fresh.filePath("context-sentences.json"));
                file.open(QIODevice::WriteOnly);
                file.write(json);
            }
            CoreBridge starting({resources, fresh.path()}, scheduler);
            QString warning;
            const Samples start = sequential(starting, "initialize", {J::Object{}}, &failures,
                                             [&warning](std::size_t, const J &result) { warning = result["warning"].text(); });
            (withFile ? moving : plain).push_back(start.front());
            if (withFile) {
                sqlite3 *moved = nullptr;
                sqlite3_open_v2(QFile::encodeName(fresh.filePath(StudyDatabase::fileName())).constData(), &moved,
                                SQLITE_OPEN_READONLY, nullptr);
                sqlite3_stmt *countRows = nullptr;
                sqlite3_prepare_v2(moved, "SELECT count(*) FROM context_sentences", -1, &countRows, nullptr);
                sqlite3_step(countRows);
                // Counts the rows in the database itself rather than relying on the reply. Too few
                // or too many rows, or any warning text, adds one failure, so a quick start that
                // lost sentences does not pass as a good result.
                if (sqlite3_column_int(countRows, 0) != sentenceCount || !warning.isEmpty())
                    ++failures;
                sqlite3_finalize(countRows);
                sqlite3_close(moved);
            }
            starting.stop();
        }
    }
    // Samples are in microseconds, hence the division. With three runs the median is the middle
    // one.
    std::printf("%-34s p50 %9.1f ms   max %9.1f ms\n", "with 10,000 sentences to move", percentile(moving, 50) / 1000,
                percentile(moving, 100) / 1000);
    std::printf("%-34s p50 %9.1f ms   max %9.1f ms\n", "with nothing to move", percentile(plain, 50) / 1000,
                percentile(plain, 100) / 1000);
    std::printf("%-34s %9.1f ms\n", "the move itself (difference)", (percentile(moving, 50) - percentile(plain, 50)) / 1000);
    std::printf("\nfailures: %d\n", failures);
    // One failed call in any part, warm-up rounds included, makes the exit code 1, although the
    // timings are still printed.
    return failures ? 1 : 0;
}
