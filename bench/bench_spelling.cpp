// Spelling suggestions on a list of real learner misspellings: how often the
// word meant is our first suggestion and among our first three, next to
// hunspell (en_US) on the same list in the same run; the time a suggestion
// takes in process, through the real pipe ("dictionary.lookup" of the
// misspelt word) and in hunspell; the engine's resident memory afterwards.
//
//   bench_spelling [resources-dir] [--list FILE] [--failures]
//
// The list (bench/misspellings.tsv: typed, meant, kind) was written before
// the ranking was tuned. Its every third entry is held out: tuning looks
// only at the others (--failures prints their misses), and the held-out
// third is reported on its own.

#include "benchsupport.h"
#include "core/dictionary/dictionary.h"
#include "core/dictionary/lexicon.h"
#include "core/dictionary/spelling.h"
#include "core/dictionary/spellingindex.h"
#include "engine/corebridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>


namespace {

// One entry of the list; `heldOut` is worked out from its place in the list, not read from the
// file.
struct Misspelling
{
    QString typed;
    QString meant;
    QString kind;
    bool heldOut = false;
};

// Reads the tab-separated list and skips blank lines, # comments and lines with fewer than three
// fields. A file that can't be opened gives an empty list, which main() treats like a file without
// entries.
QList<Misspelling> readList(const QString &path)
{
    QFile file(path);
    QList<Misspelling> list;
    if (!file.open(QIODevice::ReadOnly))
        return list;
    int entry = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3)
            continue;
        // Only accepted entries are counted, so entries 3, 6, 9 and so on are held out and adding
        // a comment line moves none of them. Inserting an entry does shift the split for those
        // after it.
        ++entry;
        list.append({fields[0], fields[1], fields[2], entry % 3 == 0});
    }
    return list;
}

// Where the word meant ranks: 0 for first, -1 when absent.
int rankOf(const QStringList &suggestions, const QString &meant)
{
    for (qsizetype i = 0; i < suggestions.size(); ++i) {
        if (suggestions[i].compare(meant, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Counts ranks as rankOf() gives them. Ranks 0, 2 and -1 make total 3, first 1 and three 2,
// printed as top-1 33.3% and top-3 66.7%; an absent word thus weighs on the percentages through
// the total alone.
struct Tally
{
    int total = 0;
    int first = 0;
    int three = 0;
    void add(int rank)
    {
        ++total;
        first += rank == 0;
        three += rank >= 0 && rank < 3;
    }
    QString text() const
    {
        if (!total)
            return QStringLiteral("-");
        return QStringLiteral("top-1 %1%  top-3 %2%  (n=%3)")
            .arg(100.0 * first / total, 5, 'f', 1)
            .arg(100.0 * three / total, 5, 'f', 1)
            .arg(total);
    }
};

// hunspell's pipe interface: one "^word" line in, one answer and a blank line out.
class Hunspell
{
public:
    // Must succeed before suggest() is used. The banner is read here, or the first suggest() would
    // take it for part of its answer.
    bool start()
    {
        m_process.start(QStringLiteral("hunspell"), {QStringLiteral("-a"), QStringLiteral("-d"), QStringLiteral("en_US")});
        if (!m_process.waitForStarted(5000))
            return false;
        // The version banner.
        return !readLine().isNull();
    }
    // Sends one word and reads up to the blank line that closes the answer, so the next call
    // starts at its own reply. The leading ^ makes hunspell take the rest as text even if it
    // begins with a command character. A correct word, or one without suggestions, gives an empty
    // list.
    QStringList suggest(const QString &word)
    {
        m_process.write("^" + word.toUtf8() + "\n");
        QStringList suggestions;
        for (;;) {
            const QString line = readLine();
            if (line.isNull() || line.isEmpty())
                break;
            // "& typed count offset: one, two, three"
            if (line.startsWith(QLatin1Char('&'))) {
                // From "& teh 2 0: the, tea" the part after the colon is split at the commas and
                // trimmed to "the" and "tea".
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                for (const QString &part : line.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    suggestions.append(part.trimmed());
            }
        }
        return suggestions;
    }
    void stop()
    {
        // End of input is what makes hunspell exit; the wait lets it finish before the engine is
        // measured.
        m_process.closeWriteChannel();
        m_process.waitForFinished(5000);
    }

private:
    QString readLine()
    {
        // Output can arrive in pieces, so this waits until a whole line is buffered. Ten seconds
        // without new data, or the end of the process, returns a null string, which suggest()
        // treats as the end of an answer.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return {};
        }
        return QString::fromUtf8(m_process.readLine()).chopped(1);
    }
    QProcess m_process;
};


void report(const char *name, const Samples &samples)
{
    std::printf("%-44s n=%5zu  p50 %8.1f  p99 %8.1f  max %9.1f  (us)\n", name, samples.size(), percentile(samples, 50),
                percentile(samples, 99), percentile(samples, 100));
}

// main() passes the word meant, not the one typed: "committee" has nine letters and falls under
// "length 8-10".
QString lengthBand(const QString &word)
{
    const qsizetype n = word.size();
    return n <= 4 ? QStringLiteral("length <= 4") : n <= 7 ? QStringLiteral("length 5-7") : n <= 10 ? QStringLiteral("length 8-10") : QStringLiteral("length 11+");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString listPath = QStringLiteral(QUIVERA_SOURCE_DIR "/bench/misspellings.tsv");
    bool showFailures = false;
    // Takes out the flags handled here and leaves the rest for benchArguments(). The index stays
    // put after a removal, since the next argument has moved into its place.
    for (qsizetype i = 0; i < arguments.size();) {
        if (arguments[i] == QLatin1String("--list") && i + 1 < arguments.size()) {
            listPath = arguments[i + 1];
            arguments.remove(i, 2);
        } else if (arguments[i] == QLatin1String("--failures")) {
            showFailures = true;
            arguments.remove(i);
        } else {
            ++i;
        }
    }
    const QString resources = benchArguments(arguments, QStringLiteral(QUIVERA_RESOURCES_DIR), 1).resources;
    const QList<Misspelling> list = readList(listPath);
    if (list.isEmpty()) {
        std::fprintf(stderr, "no misspellings in %s\n", qPrintable(listPath));
        return 1;
    }
    std::printf("resources: %s\nlist: %s (%lld misspellings)\n\n", qPrintable(resources), qPrintable(listPath), qlonglong(list.size()));

    // Ours, in process: the same function "dictionary.lookup" answers with.
    Dictionary dictionary(resources + QStringLiteral("/dictionary.sqlite"));
    Lexicon lexicon(dictionary);
    // `ours`, `theirs` and `inProcess` are filled in list order, one item per entry, so the same
    // index joins them to the list in the comparisons further down.
    QList<QStringList> ours;
    Samples inProcessCold;
    Samples inProcess;
    double indexReadMs = 0;
    std::size_t indexBytes = 0;
    {
        // The block ends the session before hunspell and the engine are started.
        Lexicon::Session session(lexicon);
        QElapsedTimer timer;
        timer.start();
        // Asked for once ahead of the passes, so that reading the index has its own figure and
        // doesn't burden the first word.
        const SpellingIndex *index = session.spellingIndex();
        indexReadMs = double(timer.nsecsElapsed()) / 1e6;
        if (!index) {
            std::fprintf(stderr, "the dictionary has no spelling index\n");
            return 1;
        }
        indexBytes = index->memoryBytes();
        // The first pass keeps the answers for the accuracy tables and the comparison with the
        // engine. The second repeats the same words for their time alone, with whatever the first
        // has warmed up.
        for (const Misspelling &item : list) {
            timer.start();
            ours.append(spellingSuggestions(session, item.typed));
            inProcessCold.push_back(elapsedMicros(timer));
        }
        for (const Misspelling &item : list) {
            timer.start();
            spellingSuggestions(session, item.typed);
            inProcess.push_back(elapsedMicros(timer));
        }
    }

    // hunspell, on the same list.
    Hunspell hunspell;
    // Stays empty when hunspell can't be started, so any access by index must check `haveHunspell`
    // first.
    QList<QStringList> theirs;
    Samples hunspellTimes;
    const bool haveHunspell = hunspell.start();
    if (haveHunspell) {
        for (const Misspelling &item : list) {
            QElapsedTimer timer;
            timer.start();
            theirs.append(hunspell.suggest(item.typed));
            hunspellTimes.push_back(elapsedMicros(timer));
        }
        hunspell.stop();
    } else {
        std::printf("hunspell -d en_US is not available: install hunspell and hunspell-en-us\n\n");
    }

    // Through the pipe: a lookup of each misspelling the dictionary has no
    // entry for, in a fresh engine (its first one reads the index).
    QTemporaryDir profile;
    QtScheduler scheduler;
    // The engine's data goes to a temporary directory, away from the user's own. `profile` is
    // declared before the bridge and therefore outlives it.
    CoreBridge bridge({resources, profile.filePath(QStringLiteral("Quivera"))}, scheduler);
    Samples piped;
    int failures = 0;
    int compared = 0;
    int differing = 0;
    double firstMs = 0;
    {
        QEventLoop loop;
        // Waits for the engine's first reply, so that starting it counts neither in the first
        // lookup's time nor in the lookups' share of memory.
        bridge.request(QStringLiteral("initialize"), J::Object{}, 240, [&](const J &, const std::optional<CoreFailure> &) { loop.quit(); });
        loop.exec();
    }
    const long rssStarted = engineResidentKib();
    long rssFirst = 0;
    // Round 0 supplies the first-lookup time and warms the engine; only round 1 goes into the
    // percentiles and the comparison. Failures count in both.
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            QEventLoop loop;
            QElapsedTimer timer;
            timer.start();
            bridge.request(QStringLiteral("dictionary.lookup"), J::Object{{QStringLiteral("word"), list[i].typed}}, 240,
                           [&](const J &reply, const std::optional<CoreFailure> &failure) {
                               const double micros = elapsedMicros(timer);
                               failures += failure ? 1 : 0;
                               // Some misspellings are words in their own right. Those that have
                               // an entry are left out of the timings and the comparison.
                               if (!failure && reply["entry"].isNull()) {
                                   // Zero means not yet set, so this keeps the time of the first
                                   // lookup that found no entry.
                                   if (round == 0 && firstMs == 0)
                                       firstMs = micros / 1000.0;
                                   else if (round == 1)
                                       piped.push_back(micros);
                                   if (round == 1) {
                                       ++compared;
                                       // The lists must match in content and order; a mere change
                                       // of ranking counts as a difference.
                                       differing += reply["spellingSuggestions"].texts() != ours[i];
                                   }
                               }
                               loop.quit();
                           });
            // One loop per request keeps the lookups strictly one after another. The reply has to
            // come from within exec(), because a quit() before it would have no effect.
            loop.exec();
            if (round == 0 && i == 0)
                rssFirst = engineResidentKib();
        }
    }
    // Read before the bridge stops, while the engine process still exists.
    const long rss = engineResidentKib();
    bridge.stop();

    // Accuracy, overall and by kind, length and half of the list.
    QMap<QString, std::pair<Tally, Tally>> groups;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Misspelling &item = list[i];
        const int ourRank = rankOf(ours[i], item.meant);
        // Without hunspell each rank is -1, so its column shows 0.0% throughout.
        const int theirRank = haveHunspell ? rankOf(theirs[i], item.meant) : -1;
        // Each entry is tallied in four groups. The space before "all" sorts that row to the top
        // of the map; it is trimmed off when printed.
        for (const QString &group : {QStringLiteral(" all"), QStringLiteral("kind: ") + item.kind, lengthBand(item.meant),
                                     item.heldOut ? QStringLiteral("half: held out (every third)") : QStringLiteral("half: tuned on")}) {
            groups[group].first.add(ourRank);
            groups[group].second.add(theirRank);
        }
        // A word meant that ranks second or third is also listed as a miss, since only rank 0
        // passes.
        if (showFailures && !item.heldOut && ourRank != 0)
            std::printf("miss %-18s meant %-16s ours: %s | hunspell: %s\n", qPrintable(item.typed), qPrintable(item.meant),
                        qPrintable(ours[i].mid(0, 4).join(QLatin1Char(','))),
                        qPrintable(haveHunspell ? theirs[i].mid(0, 3).join(QLatin1Char(',')) : QString()));
    }
    if (showFailures)
        std::printf("\n");
    std::printf("%-32s %-40s %s\n", "", "ours", "hunspell en_US");
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        std::printf("%-32s %-40s %s\n", qPrintable(it.key().trimmed()), qPrintable(it.value().first.text()),
                    qPrintable(it.value().second.text()));
    std::printf("\n");
    report("ours, in process, first pass", inProcessCold);
    report("ours, in process, second pass", inProcess);
    {
        std::vector<std::pair<double, QString>> slowest;
        // The time comes first in the pair, so sorting through reverse iterators puts the slowest
        // word at the front. These are second-pass times.
        for (qsizetype i = 0; i < list.size(); ++i)
            slowest.emplace_back(inProcess[std::size_t(i)], list[i].typed);
        std::sort(slowest.rbegin(), slowest.rend());
        std::printf("  slowest:");
        for (std::size_t i = 0; i < std::min<std::size_t>(6, slowest.size()); ++i)
            std::printf(" %s %.1f ms", qPrintable(slowest[i].second), slowest[i].first / 1000.0);
        std::printf("\n");
    }
    report("ours, dictionary.lookup through the pipe", piped);
    report("hunspell -a, one word through its pipe", hunspellTimes);
    std::printf("spelling index: read in %.1f ms, %.1f MB in memory\n", indexReadMs, double(indexBytes) / 1048576.0);
    std::printf("first misspelt lookup of a fresh engine (reads the index): %.1f ms\n", firstMs);
    // The last figure is the number of lookups over both rounds: a list of 100 words makes 200.
    std::printf("engine VmRSS: %.1f MB started, %.1f MB after one misspelt lookup, %.1f MB after %d\n", double(rssStarted) / 1024.0,
                double(rssFirst) / 1024.0, double(rss) / 1024.0, 2 * int(list.size()));
    std::printf("lookups whose suggestions differ from the in-process answer: %d of %d\n", differing, compared);
    std::printf("failures: %d\n", failures);
    // The exit status reflects failed requests and answers that differ between engine and process.
    // Accuracy, speed and a missing hunspell don't affect it.
    return failures == 0 && differing == 0 ? 0 : 1;
}
