// Related words, examples and offline definitions over the real dictionary,
// in-process through the engine's own method table (no pipe). The baseline
// in the same run is a direct SQLite point read of each word's headword on
// the same connection, the cheapest question the engine can ask.
//
//   bench_related [resources-dir] [--count N]

#include "benchsupport.h"
#include "core/dispatcher.h"
#include "core/engineservices.h"
#include "core/methods.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The ratio divides the two medians: 300 us against a baseline of 10 us prints x30. A baseline
// median of zero prints x0 instead of dividing by it.
void print(const char *name, const Figures &f, const Figures &baseline)
{
    std::printf("%-26s p50 %9.1f us   p99 %9.1f us   mean %9.1f us   p50 x%.0f of baseline\n", name, f.p50, f.p99,
                f.mean, baseline.p50 > 0 ? f.p50 / baseline.p50 : 0.0);
}

// The most frequent plain words, as the word page meets them.
QStringList commonWords(sqlite3 *db, int count)
{
    QStringList words;
    sqlite3_stmt *statement = nullptr;
    // Ascending frq puts the most frequent words first, so zero has to be filtered out or those
    // rows would lead the list. The GLOB matches a word holding any character outside a-z, and NOT
    // drops it: "paris" stays, "Paris" and "ice-cream" go.
    sqlite3_prepare_v2(db, "SELECT word FROM words WHERE frq > 0 AND word NOT GLOB '*[^a-z]*' ORDER BY frq LIMIT ?1", -1,
                       &statement, nullptr);
    sqlite3_bind_int(statement, 1, count);
    // SQLite owns the column text and may overwrite it at the next step, so each row is copied
    // into a QString before moving on.
    while (sqlite3_step(statement) == SQLITE_ROW)
        words.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    return words;
}

// Each word gets its own timer and one sample, so the percentiles show the spread between words
// rather than between repeats of one word. There is no warm-up pass: whatever the first word has
// to load counts in its sample.
Figures measure(const QStringList &words, const std::function<void(const QString &)> &work)
{
    QList<double> micros;
    for (const QString &word : words) {
        QElapsedTimer timer;
        timer.start();
        work(word);
        micros.append(elapsedMicros(timer));
    }
    return figuresOf(micros);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto [resources, count] = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 1000);

    QTemporaryDir profile;
    EngineServices services(EnginePaths{resources, profile.path()}, TranslationConfig{});
    if (!services.dictionary.isReady()) {
        std::fprintf(stderr, "bench_related: no usable dictionary in %s\n", qPrintable(resources));
        return 1;
    }
    MethodTable table;
    registerEngineMethods(table, services);
    const auto call = [&table](const char *method, const J &params) {
        // The name must be one that registerEngineMethods has put in the table, since the result
        // of find is dereferenced at once. The handler runs in the calling thread's own timing,
        // with no pipe cost.
        return table.find(QString::fromLatin1(method))->handler(params, CallContext{});
    };
    sqlite3 *db = services.dictionary.handle();
    const QStringList words = commonWords(db, count);
    std::printf("%lld common words, dictionary %s\n", qlonglong(words.size()), qPrintable(resources));

    sqlite3_stmt *point = nullptr;
    // Prepared once outside the timed work, so the baseline covers the UTF-8 conversion, bind,
    // step and reset, but not the compiling of the SQL.
    sqlite3_prepare_v2(db, "SELECT translation FROM words WHERE word = ?1 COLLATE NOCASE LIMIT 1", -1, &point, nullptr);
    const Figures baseline = measure(words, [point](const QString &word) {
        const QByteArray utf8 = word.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The binding outlives this call, because
        // reset does not clear it, while utf8 is gone when the lambda returns.
        sqlite3_bind_text(point, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(point);
        // A statement that has been stepped must be reset before it takes a new binding; without
        // this the next word's bind would fail.
        sqlite3_reset(point);
    });
    sqlite3_finalize(point);

    // Timed apart so that the one-time loading does not end up in the per-word figures below.
    QElapsedTimer first;
    first.start();
    call("dictionary.related", J(J::Object{{"word", "first"}}));
    std::printf("%-26s %9.1f ms (reads the common-word list once)\n", "first dictionary.related", double(first.nsecsElapsed()) / 1e6);

    std::printf("%-26s p50 %9.1f us   p99 %9.1f us   mean %9.1f us\n", "baseline: SQLite point read", baseline.p50,
                baseline.p99, baseline.mean);
    print("dictionary.related", measure(words, [&](const QString &w) { call("dictionary.related", J(J::Object{{"word", w}})); }),
          baseline);
    print("examples (first page)",
          measure(words, [&](const QString &w) {
              call("examples", J(J::Object{{"word", w}, {"paperType", "ALL"}, {"offset", 0}}));
          }),
          baseline);
    // Asks for the same words as the run above, so pages SQLite cached then may still be in
    // memory. Swapping the two runs could shift cost from one to the other.
    print("examples (offset 10)",
          measure(words, [&](const QString &w) {
              call("examples", J(J::Object{{"word", w}, {"paperType", "ALL"}, {"offset", 10}}));
          }),
          baseline);
    print("dictionary.online offline",
          measure(words, [&](const QString &w) { call("dictionary.online", J(J::Object{{"word", w}})); }), baseline);
    return 0;
}
