// The lexicon methods through the real pipe (CoreBridge and the real engine
// over the real dictionary), next to a direct SQLite read of the same words
// in this process (same file, one read transaction, memory-mapped), and
// "initialize" as the bare round-trip floor.
//
//   bench_lookup [resources-dir] [--count N]

#include "bridgebench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>


namespace {

void report(const char *name, const Samples &samples)
{
    std::printf("%-40s n=%6zu  p50 %8.1f  p99 %8.1f  max %9.1f  (us)\n", name, samples.size(), percentile(samples, 50),
                percentile(samples, 99), percentile(samples, 100));
}


// One parameter object per word, in the order given, each with a single member called `name`. The
// default suits both lookup and suggest, while the reverse queries need a second member and so are
// built in main.
std::vector<J::Object> wordParams(const QStringList &words, const char *name = "word")
{
    std::vector<J::Object> params;
    for (const QString &word : words)
        params.push_back({{QString::fromUtf8(name), word}});
    return params;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto [resources, count] = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 10'000);
    const QByteArray database = QFile::encodeName(resources + QStringLiteral("/dictionary.sqlite"));

    // The most frequent plain words, and the direct baseline over them.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", database.constData());
        return 1;
    }
    // BEGIN keeps one read transaction open across all the point reads, so that SQLite does not
    // take and drop its file lock for each word. The map size is 1 GiB (1024 * 1024 * 1024).
    sqlite3_exec(db, "PRAGMA mmap_size = 1073741824; BEGIN", nullptr, nullptr, nullptr);
    QStringList words;
    sqlite3_stmt *common = nullptr;
    // The GLOB drops a word with any character outside a-z, so "ice cream" and "Apple" are both
    // left out. Rank is taken from the id order.
    sqlite3_prepare_v2(db, "SELECT word FROM words WHERE word NOT GLOB '*[^a-z]*' ORDER BY id LIMIT ?1", -1, &common, nullptr);
    sqlite3_bind_int(common, 1, count);
    while (sqlite3_step(common) == SQLITE_ROW)
        words.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(common, 0))));
    sqlite3_finalize(common);
    std::printf("resources: %s\nwords: %lld\n\n", qPrintable(resources), qlonglong(words.size()));

    Samples direct;
    sqlite3_stmt *point = nullptr;
    // Prepared once, outside the timer, so the baseline holds no SQL compilation.
    sqlite3_prepare_v2(db,
                       "SELECT word, phonetic, definition, translation, tag, exchange, collins, oxford, bnc, frq"
                       " FROM words WHERE word = ?1 COLLATE NOCASE LIMIT 1",
                       -1, &point, nullptr);
    // Both rounds read the same words, but the clear() discards the first, which only warms the
    // caches.
    for (int round = 0; round < 2; ++round) {
        direct.clear();
        for (const QString &word : words) {
            QElapsedTimer timer;
            timer.start();
            const QByteArray utf8 = word.toUtf8();
            // A statement that has been stepped must be reset before it takes a new binding.
            // SQLITE_STATIC makes SQLite keep the pointer without copying, so utf8 has to outlive
            // the step below.
            sqlite3_reset(point);
            sqlite3_bind_text(point, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
            sqlite3_step(point);
            direct.push_back(elapsedMicros(timer));
        }
    }
    sqlite3_finalize(point);
    sqlite3_close(db);

    QTemporaryDir profile;
    QtScheduler scheduler;
    // The profile folder and the scheduler are declared first, so they are destroyed after the
    // bridge that was given them.
    CoreBridge bridge({resources, profile.filePath(QStringLiteral("Quivera"))}, scheduler);
    int failures = 0;
    // Timed apart from the 2000 calls below, so that the engine's start-up does not distort the
    // pipe floor. `failures` is shared by every run and decides the exit code.
    const Samples start = sequential(bridge, QStringLiteral("initialize"), {J::Object{}}, &failures);
    const Samples initialize = sequential(bridge, QStringLiteral("initialize"), std::vector<J::Object>(2000), &failures);

    const Samples lookups = sequential(bridge, QStringLiteral("dictionary.lookup"), wordParams(words), &failures);
    // Read here, before the other query kinds run, because the figure is printed as the memory
    // after the lookups.
    const long rss = engineResidentKib();

    QStringList prefixes;
    // Integer halving turns "apple" (5 / 2) into "ap"; the lower bound of 1 keeps a one-letter
    // word from becoming an empty prefix.
    for (const QString &word : words.mid(0, 2000))
        prefixes.append(word.left(std::max<qsizetype>(1, word.size() / 2)));
    const Samples suggest = sequential(bridge, QStringLiteral("dictionary.suggest"), wordParams(prefixes), &failures);

    // Misspellings: the second and third letters swapped, or one dropped.
    QStringList misspelt;
    for (const QString &word : words.mid(200, 1000)) {
        if (word.size() < 5)
            continue;
        QString typo = word;
        // The parity changes only when a word is kept, so the two kinds alternate strictly:
        // "water" loses its third letter and becomes "waer", then "house" is swapped to "huose".
        if (misspelt.size() % 2)
            std::swap(typo[1], typo[2]);
        else
            typo.remove(2, 1);
        misspelt.append(typo);
    }
    const Samples spelling = sequential(bridge, QStringLiteral("dictionary.lookup"), wordParams(misspelt), &failures);

    const QStringList chinese = {
        QStringLiteral("的"), QStringLiteral("书"), QStringLiteral("水"), QStringLiteral("人"), QStringLiteral("爱"),
        QStringLiteral("苹果"), QStringLiteral("学习"), QStringLiteral("银行"), QStringLiteral("快乐"), QStringLiteral("重要"),
        QStringLiteral("计算机"), QStringLiteral("不可能"), QStringLiteral("图书馆"), QStringLiteral("高兴的"),
        QStringLiteral("中华人民"), QStringLiteral("环境保护"), QStringLiteral("国际关系"), QStringLiteral("经济发展"),
    };
    std::vector<J::Object> reverseParams;
    // 18 queries times 20 rounds give 360 samples. Cycling through the whole list keeps equal
    // queries from following one another.
    for (int round = 0; round < 20; ++round) {
        for (const QString &query : chinese)
            reverseParams.push_back({{QStringLiteral("query"), query}, {QStringLiteral("limit"), 160}});
    }
    const Samples reverse = sequential(bridge, QStringLiteral("dictionary.reverse"), reverseParams, &failures);
    bridge.stop();

    report("direct SQLite point read (baseline)", direct);
    report("initialize round trip (pipe floor)", initialize);
    report("dictionary.lookup, common words", lookups);
    report("dictionary.suggest, half-word prefixes", suggest);
    report("dictionary.lookup, misspelt (spelling)", spelling);
    report("dictionary.reverse, 1-4 Han characters", reverse);
    // front() on an empty vector is undefined, hence the 0.0 when no sample was taken.
    std::printf("engine start to first initialize reply: %.1f ms\n", start.empty() ? 0.0 : start.front() / 1000.0);
    std::printf("engine VmRSS after %lld lookups: %.1f MB\n", qlonglong(words.size()), double(rss) / 1024.0);
    // A zero median would make the division below meaningless, so the ratio is then left out.
    if (percentile(direct, 50) > 0)
        std::printf("p50 ratio lookup through the pipe / direct read: %.1f\n", percentile(lookups, 50) / percentile(direct, 50));
    std::printf("failures: %d\n", failures);
    return failures == 0 ? 0 : 1;
}
