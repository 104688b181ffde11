// The cloze questions as a teacher judges them, over the real dictionary:
// bench/cloze-sentences.tsv holds exam-style sentences, each with every
// word or form a teacher accepts in its blank and the form the sentence
// uses. Each sentence is asked for a question in several draws; a question
// is sound when none of its wrong options is an accepted answer, the
// blanked sentence shows neither the answer nor an option, a note on the
// form names the form the sentence uses (or there is none), every wrong
// option is a common headword in one of its dictionary forms (no name,
// abbreviation or affix), and its kind fits (派生词 share the stem, 形近词
// are close in letters, 近义词 share a two-character meaning with the
// lemma, 词形 are forms of the word itself). The rows under each "# held
// out: NAME" line are reported apart. bench/cloze-senses.tsv holds
// sentences saved with their translations and the sense of the word each
// uses: how often the answer's meaning names that sense, with the
// translation and without it.
//   bench_cloze [resources-dir] [--count DRAWS]
// BENCH_LIST=FILE reads another list, BENCH_SENSES=FILE another list of
// senses. BENCH_VERBOSE=1 lists every unsound question of the tuned rows,
// each first draw's sentence and options, every 近义词 offered, the
// sentences that give none and the senses the meaning misses;
// BENCH_VERBOSE=2 the held-out rows as well; BENCH_VERBOSE=3 also each
// meaning the translation changes.

#include "base/j.h"
#include "benchsupport.h"
#include "core/engineservices.h"
#include "core/related/headwords.h"
#include "core/store/clozebuilder.h"
#include "core/text/wordforms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <array>
#include <cstdio>
#include <random>

namespace {

struct Row
{
    QString word;
    QString sentence;
    QStringList accepted;
    QString form;
    // 0 for the tuned rows, else the held-out list the row is in.
    int section = 0;
};

// The lines of a list; none where it cannot be read.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines.append(in.readLine());
    return lines;
}

// The rows of a list, and the names of its sections: "tuned", then one for
// each "# held out: NAME" line (the rows under it, up to the next one).
QList<Row> readRows(const QString &path, QStringList &sections)
{
    QList<Row> rows;
    sections = QStringList{QStringLiteral("tuned")};
    for (const QString &line : linesOf(path)) {
        if (line.startsWith(QLatin1String("# held out"))) {
            const QString name = line.section(QLatin1Char(':'), 1).trimmed();
            sections.append(name.isEmpty() ? QStringLiteral("held out") : QStringLiteral("held out, ") + name);
            continue;
        }
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 4)
            continue;
        QStringList accepted;
        for (const QString &answer : fields.at(2).split(QLatin1Char(',')))
            accepted.append(answer.trimmed().toLower());
        rows.append({fields.at(0), fields.at(1), accepted, fields.at(3).trimmed(), int(sections.size()) - 1});
    }
    return rows;
}

// Edit distance, a swap of two neighbouring letters counting one.
int distance(const QString &a, const QString &b)
{
    std::vector<int> previous(std::size_t(b.size()) + 1);
    std::vector<int> current(previous.size());
    std::vector<int> before(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            current[std::size_t(j)] = std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1,
                                                previous[std::size_t(j - 1)] + cost});
            // Two letters swapped are one slip.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                current[std::size_t(j)] = std::min(current[std::size_t(j)], before[std::size_t(j - 2)] + 1);
        }
        before = previous;
        std::swap(previous, current);
    }
    return previous[std::size_t(b.size())];
}

qsizetype commonPrefix(const QString &a, const QString &b)
{
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a.at(n) == b.at(n))
        ++n;
    return n;
}

bool containsWhole(const QString &sentence, const QString &word)
{
    const QRegularExpression pattern(QStringLiteral("(?<![A-Za-z])") + QRegularExpression::escape(word) + QStringLiteral("(?![A-Za-z])"),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(sentence).hasMatch();
}

// What a form note names, as the table's form column spells it.
QString namedForm(const QString &analysis)
{
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("此处用过去分词"), "pp"}, {QStringLiteral("此处用过去式"), "past"},
        {QStringLiteral("此处用-ing 形式"), "ing"}, {QStringLiteral("此处用第三人称单数"), "3sg"},
        {QStringLiteral("此处用复数"), "plural"}, {QStringLiteral("此处用比较级"), "comp"},
        {QStringLiteral("此处用最高级"), "sup"},
    };
    for (const auto &[note, form] : names) {
        if (analysis.contains(note))
            return form;
    }
    return {};
}

// The two-character Chinese words of a translation's senses (pairs of
// characters within one run), "的" and "地" left out: two words that share
// one share a meaning ("担心" in "忧虑的, 担心的" and "担心, 烦恼").
QSet<QString> meaningPairs(const QString &translation)
{
    QSet<QString> pairs;
    QString run;
    const auto flush = [&] {
        for (qsizetype i = 0; i + 1 < run.size(); ++i)
            pairs.insert(run.mid(i, 2));
        run.clear();
    };
    for (const QChar c : translation) {
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) {
            if (c != QChar(u'的') && c != QChar(u'地'))
                run.append(c);
        } else {
            flush();
        }
    }
    flush();
    return pairs;
}

// A sentence saved with its translation, and the sense of its word the
// sentence uses as a teacher glosses it ("发作" of "seizure" in a medical
// sentence): bench/cloze-senses.tsv.
struct SenseRow
{
    QString word;
    QString sentence;
    QString translation;
    QString sense;
};

QList<SenseRow> readSenseRows(const QString &path)
{
    QList<SenseRow> rows;
    for (const QString &line : linesOf(path)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (line.startsWith(QLatin1Char('#')) || fields.size() < 4)
            continue;
        rows.append({fields.at(0).trimmed(), fields.at(1).trimmed(), fields.at(2).trimmed(), fields.at(3).trimmed()});
    }
    return rows;
}

// Whether a meaning as the question shows it names a sense: two characters
// of the sense side by side in it, "的" and "地" left out.
bool namesSense(const QString &meaning, const QString &sense)
{
    QString plain = sense;
    plain.remove(QChar(u'的')).remove(QChar(u'地'));
    for (qsizetype i = 0; i + 1 < plain.size(); ++i) {
        if (meaning.contains(plain.mid(i, 2)))
            return true;
    }
    return false;
}

struct Tally
{
    int sentences = 0;
    int giving = 0;
    int questions = 0;
    int sound = 0;
    QMap<QString, int> faults;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto [resources, draws] = benchArguments(app.arguments().mid(1), QStringLiteral(QUIVERA_RESOURCES_DIR), 5);
    const int verbosity = qEnvironmentVariableIntValue("BENCH_VERBOSE");
    QTemporaryDir profile;
    EngineServices services(EnginePaths{resources, profile.path()}, TranslationConfig{});
    if (!services.dictionary.isReady()) {
        std::fprintf(stderr, "bench_cloze: no usable dictionary in %s\n", qPrintable(resources));
        return 1;
    }
    const QString list = qEnvironmentVariable("BENCH_LIST", QStringLiteral(QUIVERA_BENCH_DIR "/cloze-sentences.tsv"));
    QStringList sections;
    const QList<Row> rows = readRows(list, sections);
    WordForms forms(services.dictionary);
    std::vector<Tally> tallies(std::size_t(sections.size()));
    QElapsedTimer timer;
    timer.start();
    for (const Row &row : rows) {
        Tally &tally = tallies[std::size_t(row.section)];
        ++tally.sentences;
        const std::optional<WordRow> lemmaRow = forms.lemmaOfSaved(row.word.toLower());
        const QString lemma = lemmaRow ? lemmaRow->word.toLower() : row.word.toLower();
        QStringList answerForms = forms.formsOf(lemma);
        for (QString &form : answerForms)
            form = form.toLower();
        // The held-out rows are listed only when asked for by name.
        const bool verbose = verbosity >= (row.section > 0 ? 2 : 1);
        bool gave = false;
        for (int draw = 1; draw <= draws; ++draw) {
            std::mt19937 random{unsigned(draw)};
            ClozeBuilder builder(services.dictionary, services.clozeCandidates);
            const std::optional<QByteArray> text = builder.question({"id", row.word, row.sentence, "", "", ""}, random);
            if (!text)
                continue;
            gave = true;
            ++tally.questions;
            const J question = J::decode(*text).value_or(J());
            const QString blanked = question["blankedSentence"].text();
            QStringList faults;
            for (const QString &form : std::as_const(answerForms)) {
                if (containsWhole(blanked, form))
                    faults.append(QStringLiteral("leak: the answer's form %1 shows").arg(form));
            }
            for (const J &option : question["options"].arrayValue()) {
                const QString display = option["displayText"].text();
                const QString lower = display.toLower();
                if (containsWhole(blanked, display))
                    faults.append(QStringLiteral("leak: %1 shows").arg(display));
                if (option["isCorrect"] == J(true)) {
                    const QString named = namedForm(option["analysis"].text());
                    if (!named.isEmpty() && named != row.form)
                        faults.append(QStringLiteral("form note: %1 for %2").arg(named, row.form));
                    continue;
                }
                if (row.accepted.contains(lower))
                    faults.append(QStringLiteral("second answer: %1").arg(display));
                const QString base = option["baseWord"].text();
                const std::optional<WordRow> baseRow = forms.find(base);
                QStringList baseForms = forms.formsOf(base);
                for (QString &form : baseForms)
                    form = form.toLower();
                const QString translation = baseRow ? baseRow->translation : QString();
                const bool frequent = baseRow
                    && (!baseRow->tag.isEmpty() || (baseRow->frq > 0 && baseRow->frq <= 20000) || (baseRow->bnc > 0 && baseRow->bnc <= 20000));
                if (!baseRow || baseRow->word != base || !baseForms.contains(lower) || !frequent
                    || translation.startsWith(QLatin1String("abbr.")) || translation.startsWith(QLatin1String("pref."))
                    || translation.startsWith(QLatin1String("suf.")) || translation.contains(QStringLiteral("人名"))
                    || translation.contains(QStringLiteral("子名")))
                    faults.append(QStringLiteral("junk: %1 (%2)").arg(display, base));
                const QString kind = option["distractorKind"].text();
                const QString baseLower = base.toLower();
                if (kind == QStringLiteral("派生词")) {
                    if (commonPrefix(baseLower, lemma) < std::max<qsizetype>(3, std::min(baseLower.size(), lemma.size()) / 2))
                        faults.append(QStringLiteral("kind: %1 is no derivative").arg(base));
                } else if (kind == QStringLiteral("近义词")) {
                    if (!lemmaRow || !meaningPairs(translation).intersects(meaningPairs(lemmaRow->translation)))
                        faults.append(QStringLiteral("kind: %1 shares no meaning").arg(base));
                    if (verbose)
                        std::printf("  KINDRED %s -> %s\n", qPrintable(row.word), qPrintable(display));
                } else if (kind == QStringLiteral("形近词")) {
                    if (distance(baseLower, lemma) > (lemma.size() >= 7 ? 3 : 2))
                        faults.append(QStringLiteral("kind: %1 is no look-alike").arg(base));
                } else if (kind == QStringLiteral("词形")) {
                    if (baseLower != lemma || !answerForms.contains(lower, Qt::CaseInsensitive))
                        faults.append(QStringLiteral("kind: %1 is no form of the word").arg(display));
                } else {
                    faults.append(QStringLiteral("kind: %1 for %2").arg(kind, base));
                }
            }
            if (faults.isEmpty()) {
                ++tally.sound;
            } else {
                for (const QString &fault : std::as_const(faults))
                    ++tally.faults[fault.section(QLatin1Char(':'), 0, 0)];
                if (verbose) {
                    QStringList shown;
                    for (const J &option : question["options"].arrayValue())
                        shown.append(option["displayText"].text() + QLatin1Char('/') + option["distractorKind"].text());
                    std::printf("UNSOUND %s | %s | %s | %s\n", qPrintable(row.word), qPrintable(blanked),
                                qPrintable(shown.join(QLatin1String(", "))), qPrintable(faults.join(QLatin1String("; "))));
                }
            }
            if (verbose && draw == 1) {
                std::printf("QUESTION %s | %s\n", qPrintable(row.word), qPrintable(blanked));
                for (const J &option : question["options"].arrayValue())
                    std::printf("  %s %s: %s\n", qPrintable(option["displayText"].text()),
                                qPrintable(option["distractorKind"].text()), qPrintable(option["analysis"].text()));
            }
        }
        if (gave)
            ++tally.giving;
        else if (verbose)
            std::printf("NONE %s | %s\n", qPrintable(row.word), qPrintable(row.sentence));
    }
    const double elapsed = double(timer.elapsed());
    std::printf("cloze quality over %lld sentences, %d draws each, dictionary %s (%.0f ms)\n", qlonglong(rows.size()), draws,
                qPrintable(resources), elapsed);
    for (std::size_t i = 0; i < tallies.size(); ++i) {
        const Tally &tally = tallies[i];
        std::printf("%-22s sentences %3d  giving a question %5.1f %%  sound questions %5.1f %% (%d of %d)\n",
                    qPrintable(sections.at(qsizetype(i))),
                    tally.sentences, tally.sentences ? 100.0 * tally.giving / tally.sentences : 0.0,
                    tally.questions ? 100.0 * tally.sound / tally.questions : 0.0, tally.sound, tally.questions);
        for (auto it = tally.faults.cbegin(); it != tally.faults.cend(); ++it)
            std::printf("          %-14s %d\n", qPrintable(it.key()), it.value());
    }
    std::printf("goals: sound >= 97 %%, giving a question >= 90 %%\n");
    // Whether the answer's meaning names the sense the sentence uses, with
    // the sentence's translation and without it.
    const QList<SenseRow> senseRows
        = readSenseRows(qEnvironmentVariable("BENCH_SENSES", QStringLiteral(QUIVERA_BENCH_DIR "/cloze-senses.tsv")));
    int asked = 0;
    std::array<int, 2> named{0, 0};
    for (const SenseRow &row : senseRows) {
        std::array<QString, 2> meanings;
        for (int translated = 0; translated < 2; ++translated) {
            std::mt19937 random{1u};
            ClozeBuilder builder(services.dictionary, services.clozeCandidates);
            const std::optional<QByteArray> text
                = builder.question({"id", row.word, row.sentence, translated ? row.translation : QString(), "", ""}, random);
            const std::optional<J> question = text ? J::decode(*text) : std::nullopt;
            if (!question)
                break;
            for (const J &option : (*question)["options"].arrayValue()) {
                if (option["isCorrect"] == J(true))
                    meanings[std::size_t(translated)] = option["analysis"].text().section(QStringLiteral("。"), 0, 0);
            }
        }
        if (meanings[1].isEmpty())
            continue;
        ++asked;
        for (std::size_t i = 0; i < meanings.size(); ++i)
            named[i] += namesSense(meanings[i], row.sense) ? 1 : 0;
        if (verbosity >= 3 && meanings[0] != meanings[1])
            std::printf("CHANGED %s (%s) | %s | %s\n", qPrintable(row.word), qPrintable(row.sense), qPrintable(meanings[1]),
                        qPrintable(meanings[0]));
        if (verbosity >= 1 && !namesSense(meanings[1], row.sense))
            std::printf("SENSE %s (%s) | %s | %s\n", qPrintable(row.word), qPrintable(row.sense), qPrintable(meanings[1]),
                        qPrintable(row.translation));
    }
    if (asked > 0)
        std::printf("answer's meaning names the sentence's sense: %.1f %% with its translation, %.1f %% without (%d "
                    "sentences)\n",
                    100.0 * named[1] / asked, 100.0 * named[0] / asked, asked);
    // The same sentences again, their words met: what one question costs
    // once a round's lemmas are kept.
    QList<double> micros;
    for (int pass = 0; pass < 3; ++pass) {
        for (const Row &row : rows) {
            std::mt19937 random{unsigned(pass + 1)};
            QElapsedTimer one;
            one.start();
            ClozeBuilder builder(services.dictionary, services.clozeCandidates);
            builder.question({"id", row.word, row.sentence, "", "", ""}, random);
            micros.append(elapsedMicros(one));
        }
    }
    const Figures figures = figuresOf(micros);
    std::printf("one question, words met: p50 %.1f us, p99 %.1f us\n", figures.p50, figures.p99);
    return 0;
}
