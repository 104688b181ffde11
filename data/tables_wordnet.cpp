/*
 * Fills the synonym and example tables from a WordNet directory. The tables are created first, so
 * they exist, empty, even when the WordNet files are incomplete. Otherwise the .exc files of all
 * parts of speech are read, then for each part its index file, which gives the sense ranks, and
 * its data file, whose lines become synsets, senses, example sentences and links. One FormFinder
 * serves the whole run and reads the words and lemma_forms tables, so those must be in place
 * beforehand. The indexes are built last.
 */
#include "tables_related.h"

#include "buildcontext.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// WordNet's parts of speech, in file order. Synset ids are unique per file
// only, so the stored id puts the file's number in front of the offset.
struct PartOfSpeech
{
    const char *file;
    const char *code;
    // A noun at offset 1740 is stored as 100001740, a verb at the same offset as 200001740.
    qint64 idBase;
};
constexpr PartOfSpeech partsOfSpeech[] = {
    {"noun", "n", 100000000},
    {"verb", "v", 200000000},
    {"adj", "a", 300000000},
    {"adv", "r", 400000000},
};

// Splits on runs of spaces.
std::vector<std::string_view> tokens(std::string_view text)
{
    // The pieces are views into text and own nothing, so text must outlive them. Spaces at either
    // end give no empty piece.
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        at = end;
    }
    return result;
}

qint64 number(std::string_view text, int base = 10)
{
    // Text that is not a number gives -1, which the offset and count checks in parseSynset reject.
    bool ok = false;
    const qint64 value = QByteArray(text.data(), qsizetype(text.size())).toLongLong(&ok, base);
    return ok ? value : -1;
}

// "give_up" -> "give up"; an adjective's position marker ("(a)", "(p)",
// "(ip)") is not part of the word.
QString lemmaText(std::string_view raw)
{
    QString lemma = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    if (lemma.endsWith(QLatin1Char(')'))) {
        const qsizetype open = lemma.lastIndexOf(QLatin1Char('('));
        // "galore(ip)" becomes "galore". With the bracket at position 0 nothing is cut, since no
        // word would be left.
        if (open > 0)
            lemma.truncate(open);
    }
    return lemma.replace(QLatin1Char('_'), QLatin1Char(' ')).toLower();
}

// The forms of a lemma that an example sentence may use: ECDICT's
// exchange forms, lemma.en.txt's forms and WordNet's irregular forms. A
// phrase ("give up") inflects its first word.
class FormFinder
{
public:
    // Both statements are prepared once and reused for each lookup; isReady() has to be checked
    // before formsOf() is called.
    explicit FormFinder(BuildContext &context)
        : m_exchange(context.prepare("SELECT exchange FROM words WHERE word = ?1 COLLATE NOCASE"))
        , m_lemmaForms(context.prepare("SELECT form FROM lemma_forms WHERE lemma = ?1"))
    {
    }
    bool isReady() const { return m_exchange && m_lemmaForms; }

    // Must be called before formsOf() sees the lemma: a cached list is not rebuilt.
    void addIrregular(const QString &form, const QString &lemma) { m_irregular[lemma].append(form); }

    // The reference points into the cache, and a later call may insert and move its entries, so
    // use the result before asking for another lemma.
    const QStringList &formsOf(const QString &lemma)
    {
        auto cached = m_cache.constFind(lemma);
        if (cached != m_cache.cend())
            return cached.value();
        QStringList forms{lemma};
        const qsizetype space = lemma.indexOf(QLatin1Char(' '));
        // rest keeps its leading space. For "give up" the head "gave" plus " up" makes "gave up";
        // a single word has an empty rest.
        const QString rest = space > 0 ? lemma.mid(space) : QString();
        for (const QString &head : singleWordForms(space > 0 ? lemma.left(space) : lemma)) {
            if (!forms.contains(head + rest))
                forms.append(head + rest);
        }
        return *m_cache.insert(lemma, forms);
    }

private:
    // The word itself comes first, followed by what the two tables and the irregular list add. The
    // sources overlap, hence the removal of duplicates at the end.
    QStringList singleWordForms(const QString &word)
    {
        QStringList forms{word};
        const QByteArray utf8 = word.toUtf8();
        sqlite3_bind_text(m_exchange.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        // The comparison ignores case, so more than one row can match; the forms of all of them
        // are gathered.
        while (sqlite3_step(m_exchange.get()) == SQLITE_ROW) {
            const QString exchange = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_exchange.get(), 0)));
            for (const QString &item : exchange.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                // p d i 3 s r t are forms of this word; 0 and 1 describe its own lemma.
                if (item.size() > 2 && item.at(1) == QLatin1Char(':') && QStringLiteral("pdi3srt").contains(item.at(0)))
                    forms.append(item.mid(2).toLower());
            }
        }
        sqlite3_reset(m_exchange.get());
        sqlite3_bind_text(m_lemmaForms.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(m_lemmaForms.get()) == SQLITE_ROW)
            forms.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_lemmaForms.get(), 0))));
        sqlite3_reset(m_lemmaForms.get());
        forms += m_irregular.value(word);
        forms.removeDuplicates();
        return forms;
    }

    Statement m_exchange;
    Statement m_lemmaForms;
    QHash<QString, QStringList> m_irregular;
    QHash<QString, QStringList> m_cache;
};

// The forms of `forms` that stand in `sentence` as whole words, ignoring case.
QStringList formsIn(const QString &sentence, const QStringList &forms)
{
    QStringList found;
    const QString lower = sentence.toLower();
    for (const QString &form : forms) {
        // A hit inside a longer word does not end the search: for "run" in "the runner had a run",
        // the first hit is followed by a letter, so the scan goes on and accepts the last word.
        for (qsizetype at = lower.indexOf(form); at >= 0; at = lower.indexOf(form, at + 1)) {
            const qsizetype end = at + form.size();
            const bool startsWord = at == 0 || !lower.at(at - 1).isLetterOrNumber();
            const bool endsWord = end == lower.size() || !lower.at(end).isLetterOrNumber();
            if (startsWord && endsWord) {
                // The sentence's own spelling, so the page can highlight it as written.
                found.append(sentence.mid(at, form.size()));
                break;
            }
        }
    }
    found.removeDuplicates();
    return found;
}

struct Synset
{
    qint64 id = 0;
    const char *pos = "";
    QStringList lemmas;
    QString gloss;
    QStringList examples;
};

// One line of a data.* file, or nullopt for the licence header and
// anything that does not parse.
std::optional<Synset> parseSynset(std::string_view line, const PartOfSpeech &pos)
{
    if (line.empty() || line.front() == ' ')
        return std::nullopt;
    const std::size_t bar = line.find(" | ");
    // With no bar, find returns npos and the whole line is split; the synset then has an empty
    // gloss and no examples.
    const std::vector<std::string_view> fields = tokens(line.substr(0, bar));
    if (fields.size() < 4)
        return std::nullopt;
    Synset synset;
    const qint64 offset = number(fields[0]);
    const qint64 wordCount = number(fields[3], 16);
    // The word count is hexadecimal, and each word takes two fields after the first four: a count
    // of 02 needs at least 8 fields. A count that is not positive is refused before it is cast to
    // an unsigned size.
    if (offset < 0 || wordCount <= 0 || fields.size() < std::size_t(4 + 2 * wordCount))
        return std::nullopt;
    synset.id = pos.idBase + offset;
    synset.pos = pos.code;
    // Steps by two to skip the field that follows each word.
    for (qint64 i = 0; i < wordCount; ++i)
        synset.lemmas.append(lemmaText(fields[std::size_t(4 + 2 * i)]));

    if (bar != std::string_view::npos) {
        // The gloss: a definition, then "; "-separated quoted examples.
        const QString gloss = QString::fromUtf8(line.data() + bar + 3, qsizetype(line.size() - bar - 3)).trimmed();
        static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
        const qsizetype firstQuote = gloss.indexOf(QLatin1Char('"'));
        // From the gloss: walk fast; "he walked home"; "walk on" the definition is walk fast, once
        // the loop below has dropped the semicolon, and both quotes become examples.
        synset.gloss = (firstQuote < 0 ? gloss : gloss.left(firstQuote)).trimmed();
        while (synset.gloss.endsWith(QLatin1Char(';')))
            synset.gloss = synset.gloss.chopped(1).trimmed();
        for (const QRegularExpressionMatch &match : quoted.globalMatch(gloss)) {
            const QString example = match.captured(1).trimmed();
            // A quoted word inside a definition is not a usage example.
            if (example.contains(QLatin1Char(' ')))
                synset.examples.append(example);
        }
    }
    return synset;
}

} // namespace

bool buildWordNetTables(BuildContext &context)
{
    if (!context.exec("CREATE TABLE wordnet_synsets (id INTEGER PRIMARY KEY, pos TEXT NOT NULL, gloss TEXT NOT NULL)")
        || !context.exec("CREATE TABLE wordnet_senses (lemma TEXT NOT NULL, synset_id INTEGER NOT NULL,"
                         " sense_rank INTEGER NOT NULL, word_order INTEGER NOT NULL)")
        || !context.exec("CREATE TABLE example_sentences (id INTEGER PRIMARY KEY, english TEXT NOT NULL,"
                         " translation TEXT NOT NULL DEFAULT '', context_english TEXT NOT NULL DEFAULT '',"
                         " context_translation TEXT NOT NULL DEFAULT '', source TEXT NOT NULL DEFAULT '',"
                         " translation_terms TEXT NOT NULL DEFAULT '')")
        || !context.exec("CREATE TABLE example_links (word TEXT NOT NULL, paper TEXT NOT NULL,"
                         " sentence_id INTEGER NOT NULL, rank INTEGER NOT NULL, matched TEXT NOT NULL DEFAULT '')"))
        return false;

    const QString &dir = context.sources.wordnetDir;
    // All eight data and index files are required. If one is missing, no WordNet row is written,
    // but the build adds a note and goes on to the indexes instead of failing.
    bool complete = !dir.isEmpty();
    for (const PartOfSpeech &pos : partsOfSpeech) {
        complete = complete && QFileInfo(QDir(dir).filePath(QLatin1String("data.") + QLatin1String(pos.file))).isFile()
            && QFileInfo(QDir(dir).filePath(QLatin1String("index.") + QLatin1String(pos.file))).isFile();
    }
    if (!complete) {
        context.report.notes.append(QStringLiteral("未找到 WordNet 数据（%1），近义词和英文例句数据表为空。")
                                        .arg(dir.isEmpty() ? QStringLiteral("未指定") : dir));
    } else {
        FormFinder forms(context);
        Statement insertSynset = context.prepare("INSERT INTO wordnet_synsets (id, pos, gloss) VALUES (?1, ?2, ?3)");
        Statement insertSense = context.prepare(
            "INSERT INTO wordnet_senses (lemma, synset_id, sense_rank, word_order) VALUES (?1, ?2, ?3, ?4)");
        Statement insertSentence = context.prepare("INSERT INTO example_sentences (english, source) VALUES (?1, 'WordNet')");
        Statement insertLink = context.prepare(
            "INSERT INTO example_links (word, paper, sentence_id, rank, matched) VALUES (?1, 'ALL', ?2, ?3, ?4)");
        if (!forms.isReady() || !insertSynset || !insertSense || !insertSentence || !insertLink)
            return false;

        // A pass of its own over all parts of speech, before any example is matched. FormFinder
        // caches a lemma's forms, so irregular verb forms read after the noun data would be missed
        // for a lemma already cached.
        for (const PartOfSpeech &pos : partsOfSpeech) {
            // Irregular forms: "ran run".
            InputText exceptions;
            QString error;
            // These files are optional: one that cannot be opened is skipped and the error text is
            // not used.
            if (exceptions.open(QDir(dir).filePath(QLatin1String(pos.file) + QLatin1String(".exc")), &error)) {
                forEachLine(exceptions.view(), [&](std::string_view line) {
                    const std::vector<std::string_view> fields = tokens(line);
                    // "ran run" files ran under run; a line with more lemmas files the form under
                    // each.
                    for (std::size_t i = 1; i < fields.size(); ++i)
                        forms.addIrregular(lemmaText(fields[0]), lemmaText(fields[i]));
                    return true;
                });
            }
        }

        for (const PartOfSpeech &pos : partsOfSpeech) {
            // A lemma's senses in index.* are listed most frequent first.
            QHash<QPair<QString, qint64>, int> senseRank;
            InputText index;
            if (!context.open(index, QDir(dir).filePath(QLatin1String("index.") + QLatin1String(pos.file))))
                return false;
            forEachLine(index.view(), [&](std::string_view line) {
                if (line.empty() || line.front() == ' ')
                    return true;
                const std::vector<std::string_view> fields = tokens(line);
                if (fields.size() < 6)
                    return true;
                const qint64 synsetCount = number(fields[2]);
                const qint64 pointerCount = number(fields[3]);
                // Four fields, the pointer symbols and two more counts come before the offsets:
                // with 3 pointers the first offset is field 9.
                const std::size_t first = std::size_t(4 + pointerCount + 2);
                if (synsetCount <= 0 || pointerCount < 0 || fields.size() < first + std::size_t(synsetCount))
                    return true;
                const QString lemma = lemmaText(fields[0]);
                // The position in the list is the rank, so the first synset gets 0.
                for (qint64 i = 0; i < synsetCount; ++i)
                    senseRank.insert({lemma, pos.idBase + number(fields[first + std::size_t(i)])}, int(i));
                return true;
            });

            InputText data;
            if (!context.open(data, QDir(dir).filePath(QLatin1String("data.") + QLatin1String(pos.file))))
                return false;
            const bool read = forEachLine(data.view(), [&](std::string_view line) {
                const std::optional<Synset> synset = parseSynset(line, pos);
                if (!synset)
                    return true;
                if (!context.run(insertSynset, "INSERT INTO wordnet_synsets", synset->id, synset->pos, synset->gloss))
                    return false;
                QList<int> ranks;
                for (qsizetype order = 0; order < synset->lemmas.size(); ++order) {
                    const QString &lemma = synset->lemmas.at(order);
                    // A sense that the index does not list gets 99, which sorts it behind the
                    // lower ranks.
                    const int rank = senseRank.value({lemma, synset->id}, 99);
                    // Kept in lemma order, so the links below can reuse each lemma's rank.
                    ranks.append(rank);
                    if (!context.run(insertSense, "INSERT INTO wordnet_senses", lemma, synset->id, rank, order))
                        return false;
                }
                for (const QString &example : synset->examples) {
                    if (!context.run(insertSentence, "INSERT INTO example_sentences", example))
                        return false;
                    // Read before the links are inserted, since each of those inserts changes the
                    // last row id.
                    const qint64 sentenceId = sqlite3_last_insert_rowid(context.db);
                    // Listed under every lemma of the synset; sentences that
                    // show the word itself come before those that only share
                    // its sense, and frequent senses before rare ones.
                    QSet<QString> linked;
                    for (qsizetype order = 0; order < synset->lemmas.size(); ++order) {
                        const QString &lemma = synset->lemmas.at(order);
                        // Lemmas that differ only in case are equal after lemmaText; without this
                        // check the sentence would be linked twice to the same word.
                        if (linked.contains(lemma))
                            continue;
                        linked.insert(lemma);
                        const QStringList matched = formsIn(example, forms.formsOf(lemma));
                        // With sense rank 2, a sentence that shows the word gets 2 and one that
                        // does not gets 1002. The matched spellings are stored one per line.
                        if (!context.run(insertLink, "INSERT INTO example_links", lemma, sentenceId,
                                         ranks.at(order) + (matched.isEmpty() ? 1000 : 0), matched.join(QLatin1Char('\n'))))
                            return false;
                    }
                }
                return true;
            });
            if (!read)
                return false;
        }
    }
    // Reached with or without WordNet data. Building the indexes after the inserts spares SQLite
    // from updating them row by row.
    return context.exec("CREATE INDEX wordnet_senses_lemma ON wordnet_senses (lemma, sense_rank)")
        && context.exec("CREATE INDEX wordnet_senses_synset ON wordnet_senses (synset_id, word_order)")
        && context.exec("CREATE INDEX example_links_word ON example_links (word, rank, sentence_id)")
        && context.exec("CREATE INDEX example_links_paper ON example_links (word, paper, rank, sentence_id)");
}
