// Chinese → English lookup as a learner meets it: whether "dictionary.reverse"
// puts the word a teacher would accept first (top-1) or among the first three
// (top-3), over a list of common Chinese queries written down with their
// accepted answers; and the method's time through the real pipe for those
// queries and for 1–4 character queries of every kind, against "initialize"
// (the bare round trip) in the same run.
//
//   bench_reverse [resources-dir] [--count N] [--queries FILE] [--misses]
//
// Goals: top-1 ≥ 85 %, top-3 ≥ 95 %, p50 ≤ 2 ms for 1–4 characters.

#include "bridgebench.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Query
{
    QString text;
    QStringList accepted; // lower case
};

// "query<TAB>word, word…" a line; '#' starts a comment line.
std::vector<Query> readQueries(const QString &path)
{
    std::vector<Query> queries;
    QFile file(path);
    // A file that cannot be opened gives the same empty list as one without usable rows; main
    // stops on either.
    if (!file.open(QIODevice::ReadOnly))
        return queries;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        // Trimming also removes the carriage return of a CRLF file. It takes a trailing tab too,
        // so a query with no answers is left with one field and is skipped below.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 2)
            continue;
        Query query{fields[0].trimmed(), {}};
        // Answers are split at the ASCII comma only and lowered here, because main lowers just the
        // engine's word before comparing. "book, Volume" becomes "book" and "volume"; spaces
        // inside an answer stay.
        for (const QString &word : fields[1].split(QLatin1Char(',')))
            query.accepted.append(word.trimmed().toLower());
        queries.push_back(std::move(query));
    }
    return queries;
}


void report(const char *name, const Samples &samples)
{
    std::printf("%-44s n=%5zu  p50 %7.1f  p99 %8.1f  max %8.1f  (us)\n", name, samples.size(), percentile(samples, 50),
                percentile(samples, 99), percentile(samples, 100));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString queriesPath = QStringLiteral(QUIVERA_REVERSE_QUERIES);
    bool listMisses = false;
    // The index moves on only when nothing was removed, since a removal shifts the next argument
    // into place i. This program's own options are taken out here, and the rest goes to
    // benchArguments. A "--queries" with no value after it is not consumed.
    for (qsizetype i = 0; i < arguments.size();) {
        if (arguments[i] == QLatin1String("--queries") && i + 1 < arguments.size()) {
            queriesPath = arguments[i + 1];
            arguments.remove(i, 2);
        } else if (arguments[i] == QLatin1String("--misses")) {
            listMisses = true;
            arguments.remove(i);
        } else {
            ++i;
        }
    }
    // Here the count is a number of rounds, not of samples: at the default 20, the 18 mixed
    // queries below give 360 timed calls.
    const auto [resources, count] = benchArguments(arguments, QStringLiteral(QUIVERA_RESOURCES_DIR), 20);
    const std::vector<Query> queries = readQueries(queriesPath);
    // Stopping here also keeps the divisor of the percentages at the end above zero.
    if (queries.empty()) {
        std::fprintf(stderr, "no queries in %s\n", qPrintable(queriesPath));
        return 1;
    }
    std::printf("resources: %s\nqueries: %zu from %s\n\n", qPrintable(resources), queries.size(), qPrintable(queriesPath));

    QTemporaryDir profile;
    QtScheduler scheduler;
    CoreBridge bridge({resources, profile.filePath(QStringLiteral("Quivera"))}, scheduler);
    int failures = 0;
    sequential(bridge, QStringLiteral("initialize"), {J::Object{}}, &failures);

    // Ranking quality, as the results page asks (160 rows).
    std::vector<J::Object> params;
    for (const Query &query : queries)
        params.push_back({{QStringLiteral("query"), query.text}, {QStringLiteral("limit"), 160}});
    int top1 = 0;
    int top3 = 0;
    // The callback's index picks the query, which holds because params has exactly one entry per
    // query in the same order. Keep the two lists in step if entries are ever filtered.
    sequential(bridge, QStringLiteral("dictionary.reverse"), params, &failures, [&](std::size_t index, const J &result) {
        const Query &query = queries[index];
        QStringList firstWords;
        // Three words are enough for the scores; the other two only give the listing of misses
        // more to show.
        for (const J &item : result["items"].arrayValue().mid(0, 5))
            firstWords.append(item["word"].text());
        const auto accepted = [&](qsizetype at) {
            // The bounds check lets a short or empty reply count as a miss instead of reading past
            // the end.
            return at < firstWords.size() && query.accepted.contains(firstWords[at].toLower());
        };
        top1 += accepted(0) ? 1 : 0;
        // A top-1 hit counts here as well, so top3 is at least top1. With "book" accepted and a
        // reply of "volume", "book", only top3 grows, and --misses still lists the query, as it
        // goes by the first place alone.
        top3 += (accepted(0) || accepted(1) || accepted(2)) ? 1 : 0;
        if (listMisses && !accepted(0))
            std::printf("  %s (%s) → %s\n", qPrintable(query.text), qPrintable(query.accepted.join(QLatin1Char('/'))),
                        qPrintable(firstWords.join(QStringLiteral(", "))));
    });

    // Speed: the same queries, and 1–4 character queries of every kind.
    const QStringList mixed = {
        QStringLiteral("的"), QStringLiteral("书"), QStringLiteral("水"), QStringLiteral("人"), QStringLiteral("爱"),
        QStringLiteral("苹果"), QStringLiteral("学习"), QStringLiteral("银行"), QStringLiteral("快乐"), QStringLiteral("重要"),
        QStringLiteral("计算机"), QStringLiteral("不可能"), QStringLiteral("图书馆"), QStringLiteral("高兴的"),
        QStringLiteral("中华人民"), QStringLiteral("环境保护"), QStringLiteral("国际关系"), QStringLiteral("经济发展"),
    };
    std::vector<J::Object> timed;
    std::vector<J::Object> timedMixed;
    // Whole lists are repeated round by round, so the repeats of a query are spread over the run
    // with the other queries between them, not sent back to back.
    for (int round = 0; round < count; ++round) {
        for (const J::Object &param : params)
            timed.push_back(param);
        for (const QString &query : mixed)
            timedMixed.push_back({{QStringLiteral("query"), query}, {QStringLiteral("limit"), 160}});
    }
    // Paging past the ranked words of a common character keeps the order
    // and lists no word twice.
    for (const QString &query : {QStringLiteral("的"), QStringLiteral("人"), QStringLiteral("大")}) {
        std::vector<J> replies;
        sequential(bridge, QStringLiteral("dictionary.reverse"),
                   {{{QStringLiteral("query"), query}, {QStringLiteral("limit"), 160}},
                    {{QStringLiteral("query"), query}, {QStringLiteral("limit"), 2500}}},
                   &failures, [&](std::size_t, const J &result) { replies.push_back(result); });
        // Both replies are needed for the comparison; with one missing, the character is passed
        // over and no paging line is printed.
        if (replies.size() != 2)
            continue;
        const J::Array first = replies[0]["items"].arrayValue();
        const J::Array all = replies[1]["items"].arrayValue();
        QSet<qint64> ids;
        for (const J &item : all)
            ids.insert(item["id"].intValue());
        // Three things must hold: the shorter page is exactly the start of the longer one, no id
        // occurs twice, and the total does not depend on the limit. The set drops repeats, so 2500
        // items with one id listed twice leave 2499 ids and fail. If the longer reply had fewer
        // items than the shorter, mid would return fewer and the comparison would fail too.
        const bool consistent = all.mid(0, first.size()) == first && ids.size() == all.size()
            && replies[0]["total"] == replies[1]["total"];
        std::printf("paging %s: %lld of %lld listed, %s\n", qPrintable(query), qlonglong(all.size()),
                    qlonglong(replies[1]["total"].intValue()), consistent ? "consistent" : "INCONSISTENT");
        // An inconsistent page counts as a failure, so it changes the exit code like a failed
        // call.
        failures += consistent ? 0 : 1;
    }

    // The vector holds 2000 empty parameter objects, one for each round trip. This and the two
    // runs below go over the same bridge one after another, which keeps the figures comparable.
    const Samples floor = sequential(bridge, QStringLiteral("initialize"), std::vector<J::Object>(2000), &failures);
    const Samples listed = sequential(bridge, QStringLiteral("dictionary.reverse"), timed, &failures);
    const Samples varied = sequential(bridge, QStringLiteral("dictionary.reverse"), timedMixed, &failures);
    bridge.stop();

    const double total = double(queries.size());
    std::printf("\ntop-1 %5.1f %%  (%d of %zu; goal 85 %%)\n", 100.0 * top1 / total, top1, queries.size());
    std::printf("top-3 %5.1f %%  (%d of %zu; goal 95 %%)\n\n", 100.0 * top3 / total, top3, queries.size());
    // The floor is printed beside the other rows, not subtracted from them; their times include
    // the round trip.
    report("initialize round trip (pipe floor)", floor);
    report("dictionary.reverse, the listed queries", listed);
    report("dictionary.reverse, 1-4 Han characters", varied);
    std::printf("failures: %d\n", failures);
    // Only failures decide the exit code. Missing a top-1 or top-3 goal shows in the printed
    // percentages but still returns 0.
    return failures == 0 ? 0 : 1;
}
