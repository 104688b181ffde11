// Roots and affixes over the real dictionary. Quality, in-process: the
// segmentation of each word of bench/morphemes.tsv (exactly right, target
// right); the sense each prefix of bench/morpheme-senses.tsv takes in its
// word; the precision of the families the forms of both lists and of
// bench/morpheme-roots.tsv name, judged against bench/morpheme-families.tsv;
// the common roots of bench/morpheme-roots.tsv with five true members or
// more; glosses shown that are not Chinese; quiz questions with an option
// twice or two right ones. The rows below the held-out marker of each list
// are reported apart. Speed, through the real pipe: every "mnemonic.*" method
// and "dictionary.contrast" (each word once, then again), against
// "initialize" as the pipe's baseline; and each method's first call in an
// engine just started.
//
//   bench_morphemes [resources-dir] [--count N]

#include "bridgebench.h"
#include "core/engineservices.h"
#include "core/morphemes/morphemeindex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Row
{
    QString word;
    QString target;
    QString form;
    QString accepted;
    bool heldOut = false;
};

// A list's rows, fields split at tabs, and whether each is held out.
QList<QPair<QStringList, bool>> readList(const QString &path, qsizetype fields)
{
    QList<QPair<QStringList, bool>> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    bool heldOut = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line == QLatin1String("# held out"))
            heldOut = true;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList split = line.split(QLatin1Char('\t'));
        if (split.size() == fields)
            rows.append({split, heldOut});
    }
    return rows;
}

bool hasLatin(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}

QList<Row> readRows(const QString &path)
{
    QList<Row> rows;
    for (const auto &[fields, heldOut] : readList(path, 4))
        rows.append({fields[0], fields[1], fields[2], fields[3], heldOut});
    return rows;
}

struct Score
{
    int rows = 0;
    int exact = 0;
    int target = 0;
};

void print(const char *name, const Figures &f)
{
    std::printf("%-34s p50 %8.1f us   p99 %8.1f us   mean %8.1f us\n", name, f.p50, f.p99, f.mean);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto [resources, count] = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 200);
    const QList<Row> rows = readRows(QStringLiteral(QUIVERA_BENCH_DIR "/morphemes.tsv"));

    QTemporaryDir profile;
    EngineServices services(EnginePaths{resources, profile.path()}, TranslationConfig{});
    if (!services.dictionary.isReady()) {
        std::fprintf(stderr, "bench_morphemes: no usable dictionary in %s\n", qPrintable(resources));
        return 1;
    }
    const MorphemeIndex &index = services.morphemes;
    {
        // What the engine's warm-up does: the index read, every handbook
        // entry's family built.
        QElapsedTimer timer;
        timer.start();
        MorphemeIndex fresh(services.dictionary);
        fresh.guideEntries();
        const qint64 read = timer.elapsed();
        for (const MorphemeIndex::Morpheme &entry : fresh.guideEntries())
            fresh.family(entry);
        std::printf("warm-up: index read %lld ms, handbook families %lld ms\n", qlonglong(read),
                    qlonglong(timer.elapsed() - read));
        if (qEnvironmentVariableIsSet("BENCH_WARMUP_ONLY"))
            return 0;
    }
    Score scores[2];
    // BENCH_VERBOSE=1 lists the tuning rows' misses; the held-out rows'
    // only at 2, so that tuning never sees them by accident.
    const int verboseLevel = qEnvironmentVariableIsSet("BENCH_VERBOSE")
        ? std::max(1, qEnvironmentVariableIntValue("BENCH_VERBOSE"))
        : 0;
    const bool verbose = verboseLevel > 0;
    const auto shows = [verboseLevel](bool heldOut) { return verboseLevel >= (heldOut ? 2 : 1); };
    for (const Row &row : rows) {
        Score &score = scores[row.heldOut ? 1 : 0];
        ++score.rows;
        const MorphemeIndex::Morpheme *morpheme = index.find(row.form);
        QStringList pieces;
        QString target;
        if (morpheme) {
            for (const MorphemeIndex::Segment &segment : index.segment(row.word, *morpheme)) {
                pieces.append(segment.form);
                if (segment.target)
                    target = segment.form;
            }
        }
        const QString found = pieces.join(QLatin1Char('+'));
        score.exact += found == row.accepted ? 1 : 0;
        score.target += target == row.target ? 1 : 0;
        if (shows(row.heldOut) && (found != row.accepted || target != row.target))
            std::printf("  %s%-16s %-22s got %-22s target %s\n", row.heldOut ? "[held] " : "", qPrintable(row.word),
                        qPrintable(row.accepted), qPrintable(found), qPrintable(target));
    }
    for (int part = 0; part < 2; ++part) {
        const Score &score = scores[part];
        std::printf("%s: %d words, segmentation exactly right %.1f %%, target right %.1f %%\n",
                    part ? "held out" : "tuning", score.rows, 100.0 * score.exact / std::max(1, score.rows),
                    100.0 * score.target / std::max(1, score.rows));
    }

    // A prefix's sense in its word.
    const QList<QPair<QStringList, bool>> senses = readList(QStringLiteral(QUIVERA_BENCH_DIR "/morpheme-senses.tsv"), 3);
    for (int part = 0; part < 2; ++part) {
        int rowsSeen = 0, right = 0;
        for (const auto &[fields, heldOut] : senses) {
            if (heldOut != (part == 1))
                continue;
            ++rowsSeen;
            const MorphemeIndex::Morpheme *sense = index.prefixSense(fields[0], 0, fields[1]);
            const bool ok = sense && sense->meaning == fields[2];
            right += ok ? 1 : 0;
            if (shows(heldOut) && !ok)
                std::printf("  sense %s%-14s %-4s want %s got %s\n", heldOut ? "[held] " : "", qPrintable(fields[0]),
                            qPrintable(fields[1]), qPrintable(fields[2]), sense ? qPrintable(sense->meaning) : "-");
        }
        std::printf("%s: %d prefixed words, sense right %.1f %%\n", part ? "held out" : "tuning", rowsSeen,
                    100.0 * right / std::max(1, rowsSeen));
    }

    // Family precision: the first 18 members (what a family box shows) of
    // each form of the lists, against the members judged wrong.
    QSet<QString> wrong;
    QFile judged(QStringLiteral(QUIVERA_BENCH_DIR "/morpheme-families.tsv"));
    if (judged.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : judged.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
                wrong.insert(line);
        }
    }
    const QList<QPair<QStringList, bool>> roots = readList(QStringLiteral(QUIVERA_BENCH_DIR "/morpheme-roots.tsv"), 2);
    for (int part = 0; part < 2; ++part) {
        // A form, with the meaning that picks its sense.
        QSet<QPair<QString, QString>> forms;
        // Judged as form, or form/meaning where the list names the sense.
        for (const Row &row : rows)
            if (row.heldOut == (part == 1))
                forms.insert({row.form, QString()});
        for (const auto &[fields, heldOut] : senses)
            if (heldOut == (part == 1))
                forms.insert({fields[1] + QLatin1Char('-'), fields[2]});
        for (const auto &[fields, heldOut] : roots)
            if (heldOut == (part == 1))
                forms.insert({fields[0], QString()});
        int members = 0, bad = 0;
        for (const auto &[form, meaning] : forms) {
            const MorphemeIndex::Morpheme *morpheme = index.find(form, meaning);
            if (!morpheme)
                continue;
            const QStringList family = index.family(*morpheme).mid(0, 18);
            for (const QString &member : family) {
                ++members;
                const QString key = meaning.isEmpty() ? form : form + QLatin1Char('/') + meaning;
                const bool isWrong = wrong.contains(key + QLatin1Char('\t') + member);
                bad += isWrong ? 1 : 0;
                if (qEnvironmentVariableIsSet("BENCH_FAMILIES") && (part == 0 || verboseLevel >= 2))
                    std::printf("%s\t%s%s\n", qPrintable(key), qPrintable(member), isWrong ? "\t(wrong)" : "");
            }
        }
        std::printf("%s: family precision %.1f %% (%d members of %lld forms, %d judged wrong)\n",
                    part ? "held out" : "tuning", 100.0 * (members - bad) / std::max(1, members), members,
                    qlonglong(forms.size()), bad);
    }

    // Common roots with five true members or more (the first 18 judged).
    for (int part = 0; part < 2; ++part) {
        int seen = 0, covered = 0;
        for (const auto &[fields, heldOut] : roots) {
            if (heldOut != (part == 1))
                continue;
            ++seen;
            const MorphemeIndex::Morpheme *morpheme = index.find(fields[0]);
            int good = 0;
            if (morpheme) {
                for (const QString &member : index.family(*morpheme).mid(0, 18))
                    good += wrong.contains(fields[0] + QLatin1Char('\t') + member) ? 0 : 1;
            }
            covered += good >= 5 ? 1 : 0;
            if (shows(heldOut) && good < 5)
                std::printf("  root %s%s: %d true members\n", heldOut ? "[held] " : "", qPrintable(fields[0]), good);
        }
        std::printf("%s: %d common roots, with five true members or more %.1f %%\n", part ? "held out" : "tuning", seen,
                    100.0 * covered / std::max(1, seen));
    }

    // Glosses a learner is shown that are not Chinese: every morpheme's, and
    // every segment of the lists' words.
    {
        int glosses = 0, latin = 0;
        const auto check = [&](const QString &gloss, const QString &where) {
            if (gloss.isEmpty())
                return;
            ++glosses;
            if (hasLatin(gloss)) {
                ++latin;
                if (verbose)
                    std::printf("  English gloss %s: %s\n", qPrintable(where), qPrintable(gloss));
            }
        };
        for (const MorphemeIndex::Morpheme &morpheme : index.morphemes())
            check(morpheme.meaning, morpheme.form);
        for (const Row &row : rows) {
            for (const MorphemeIndex::Segment &segment : index.breakdown(row.word))
                check(segment.meaning, row.word);
        }
        std::printf("glosses shown: %d, of them not Chinese: %d\n", glosses, latin);
    }

    // Through the pipe.
    QTemporaryDir pipeProfile;
    QtScheduler scheduler;
    CoreBridge bridge({resources, pipeProfile.filePath(QStringLiteral("Quivera"))}, scheduler);
    int failures = 0;
    sequential(bridge, QStringLiteral("initialize"), {J::Object{}}, &failures);
    const auto repeat = [count](const std::vector<J::Object> &params) {
        std::vector<J::Object> all;
        while (int(all.size()) < count)
            all.insert(all.end(), params.begin(), params.end());
        all.resize(std::size_t(count));
        return all;
    };
    std::vector<J::Object> preview, family, practice, similar, synonyms;
    // Contrast reports are kept per word: every word once, then again.
    QSet<QString> contrasted;
    for (const Row &row : rows) {
        if (int(similar.size()) >= count || contrasted.contains(row.word))
            continue;
        contrasted.insert(row.word);
        similar.push_back({{QStringLiteral("word"), row.word}, {QStringLiteral("mode"), QStringLiteral("similar")}});
        synonyms.push_back({{QStringLiteral("word"), row.word}, {QStringLiteral("mode"), QStringLiteral("synonyms")}});
    }
    // Words not asked about yet, opened as a person does: the word page
    // lists the related words, then its 辨析 button asks for the contrast.
    std::vector<J::Object> fromPage, pageRelated;
    for (const Row &row : rows) {
        if (int(fromPage.size()) >= count || contrasted.contains(row.word))
            continue;
        contrasted.insert(row.word);
        pageRelated.push_back({{QStringLiteral("word"), row.word}});
        fromPage.push_back({{QStringLiteral("word"), row.word}, {QStringLiteral("mode"), QStringLiteral("similar")}});
    }
    for (const Row &row : rows.mid(0, 60)) {
        preview.push_back({{QStringLiteral("word"), row.word}, {QStringLiteral("noteType"), QStringLiteral("词根词缀")},
                           {QStringLiteral("text"), row.accepted.split(QLatin1Char('+')).join(QStringLiteral("（）＋"))
                                                        + QStringLiteral("（）→ ") + row.word}});
        family.push_back({{QStringLiteral("form"), row.form}, {QStringLiteral("meaning"), QString()},
                          {QStringLiteral("excludeWord"), row.word}, {QStringLiteral("limit"), 18}});
        practice.push_back({{QStringLiteral("form"), row.form}, {QStringLiteral("meaning"), QString()},
                            {QStringLiteral("currentWord"), row.word}, {QStringLiteral("priorityWords"), J(J::Array{})},
                            {QStringLiteral("limit"), 6}});
    }
    // First calls read the index and fill the caches; then the timed runs.
    sequential(bridge, QStringLiteral("mnemonic.guide"), {J::Object{}}, &failures);
    sequential(bridge, QStringLiteral("mnemonic.family"), family, &failures);
    const auto runOnce = [&](const char *name, const char *method, const std::vector<J::Object> &params) {
        const Samples samples = sequential(bridge, QString::fromLatin1(method), params, &failures);
        print(name, figuresOf(QList<double>(samples.begin(), samples.end())));
    };
    const auto run = [&](const char *name, const char *method, const std::vector<J::Object> &params) {
        runOnce(name, method, repeat(params));
    };
    run("initialize (pipe baseline)", "initialize", {J::Object{}});
    run("mnemonic.preview", "mnemonic.preview", preview);
    run("mnemonic.family", "mnemonic.family", family);
    run("mnemonic.practiceGroup", "mnemonic.practiceGroup", practice);
    run("mnemonic.guide", "mnemonic.guide", {J::Object{}});
    run("mnemonic.guideQuiz", "mnemonic.guideQuiz",
        {{{QStringLiteral("scope"), QStringLiteral("starter")}, {QStringLiteral("count"), 8}}});
    runOnce("dictionary.contrast similar", "dictionary.contrast", similar);
    runOnce("  the same words again", "dictionary.contrast", similar);
    runOnce("dictionary.contrast synonyms", "dictionary.contrast", synonyms);
    runOnce("  the same words again", "dictionary.contrast", synonyms);
    // A few words at a time, as pages are opened: the engine keeps the
    // related words of the last few dozen words only.
    Samples fromPageSamples;
    for (std::size_t start = 0; start < fromPage.size(); start += 8) {
        const std::size_t end = std::min(fromPage.size(), start + 8);
        sequential(bridge, QStringLiteral("dictionary.related"),
                   std::vector<J::Object>(pageRelated.begin() + long(start), pageRelated.begin() + long(end)), &failures);
        const Samples chunk = sequential(bridge, QStringLiteral("dictionary.contrast"),
                                         std::vector<J::Object>(fromPage.begin() + long(start), fromPage.begin() + long(end)),
                                         &failures);
        fromPageSamples.insert(fromPageSamples.end(), chunk.begin(), chunk.end());
    }
    print("dictionary.contrast from the word page", figuresOf(QList<double>(fromPageSamples.begin(), fromPageSamples.end())));

    // Quiz questions with an option twice, or with two right ones: another
    // sense of the asked spelling, or a second word that holds the root.
    {
        int asked = 0, faulty = 0;
        for (const char *scope : {"starter", "prefix", "suffix", "root", "all"}) {
            const std::vector<J::Object> batches(
                25, J::Object{{QStringLiteral("scope"), QString::fromLatin1(scope)}, {QStringLiteral("count"), 8}});
            sequential(bridge, QStringLiteral("mnemonic.guideQuiz"), batches, &failures, [&](std::size_t, const J &result) {
                for (const J &question : result.arrayValue()) {
                    ++asked;
                    const QStringList options = question["options"].texts();
                    const QString form = question["badgeForm"].text();
                    int right = 0;
                    for (const QString &option : options) {
                        bool isRight = false;
                        for (const MorphemeIndex::Morpheme &morpheme : index.guideEntries()) {
                            if (morpheme.form == form && morpheme.meaning == option)
                                isRight = true;
                        }
                        const MorphemeIndex::Morpheme *root = index.find(form.section(QLatin1Char(','), 0, 0));
                        if (question["prompt"].text().startsWith(QStringLiteral("哪个单词")) && root
                            && index.contains(option, *root))
                            isRight = true;
                        right += isRight ? 1 : 0;
                    }
                    const bool repeated = QSet<QString>(options.begin(), options.end()).size() != options.size();
                    if (repeated || right != 1) {
                        ++faulty;
                        if (verbose)
                            std::printf("  quiz %s: %s\n", qPrintable(question["prompt"].text()),
                                        qPrintable(options.join(QStringLiteral(" | "))));
                    }
                }
            });
        }
        std::printf("quiz: %d questions, with an option twice or two right ones: %d\n", asked, faulty);
    }
    bridge.stop();

    // The first call of each method in an engine just started, as someone
    // meets it who opens the handbook or a contrast right after launch:
    // at once after "initialize", and after a second's pause. Each is
    // measured in five fresh engines: the median, and the fastest and
    // slowest.
    for (const int pause : {0, 1000}) {
        std::printf("first call, %d ms after \"initialize\" (median, min-max of 5 engines):\n", pause);
        const auto first = [&](const char *name, const char *method, const J::Object &params) {
            QList<double> times;
            for (int engine = 0; engine < 5; ++engine) {
                QTemporaryDir freshProfile;
                CoreBridge fresh({resources, freshProfile.filePath(QStringLiteral("Quivera"))}, scheduler);
                sequential(fresh, QStringLiteral("initialize"), {J::Object{}}, &failures);
                if (pause > 0) {
                    QEventLoop wait;
                    QTimer::singleShot(pause, &wait, &QEventLoop::quit);
                    wait.exec();
                }
                times.append(sequential(fresh, QString::fromLatin1(method), {params}, &failures).front());
                fresh.stop();
            }
            std::sort(times.begin(), times.end());
            std::printf("  %-32s %8.1f ms   %8.1f - %8.1f\n", name, times[2] / 1000, times.front() / 1000,
                        times.back() / 1000);
        };
        first("mnemonic.preview", "mnemonic.preview", preview.front());
        first("mnemonic.family", "mnemonic.family", family.front());
        first("mnemonic.practiceGroup", "mnemonic.practiceGroup", practice.front());
        first("mnemonic.guide", "mnemonic.guide", J::Object{});
        first("mnemonic.guideQuiz", "mnemonic.guideQuiz",
              {{QStringLiteral("scope"), QStringLiteral("starter")}, {QStringLiteral("count"), 8}});
        first("dictionary.contrast similar", "dictionary.contrast", similar.front());
        first("dictionary.contrast synonyms", "dictionary.contrast", synonyms.front());
    }
    std::printf("failures: %d\n", failures);
    return failures == 0 ? 0 : 1;
}
