/*
 * Turns the ECDICT CSV, the word lists beside it and an optional WordNet folder into one SQLite
 * dictionary. The inputs are located and hashed first, and the resulting digest is compared with
 * the one stored in an existing output; a match ends the work early. Otherwise the table steps run
 * in order inside one transaction on a temporary file, sharing a context that holds the
 * connection, the sources and the report. The meta rows come after the tables, because they record
 * the word count. Only a finished, flushed file is renamed over the old output.
 */
#include "dictionarybuilder.h"

#include "buildcontext.h"
#include "csvreader.h"
#include "dictionaryschema.h"
#include "lexiconschema.h"
#include "ranking.h"
#include "tables_lexicon.h"
#include "tables_related.h"
#include "tables_reverse.h"
#include "tables_spelling.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Bumped when the builder writes the same schema differently (another
// normalisation, another source column), so old databases are rebuilt.
constexpr char builderVersion[] = "1";

// Limits the listed line numbers only, while the row count goes on: 12 bad rows give a count of 12
// and 5 lines.
constexpr int maxListedMalformedLines = 5;

bool isBlank(std::string_view text)
{
    // An empty text counts as blank too, since the search then finds nothing.
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// ECDICT writes some IPA letters with Cyrillic look-alikes: ә (U+04D9) for
// ə (U+0259) and є (U+0454) for ɛ (U+025B). Each pair is two bytes in UTF-8,
// so the swap is in place.
void normalisePhonetic(std::string &phonetic)
{
    static constexpr std::pair<std::string_view, std::string_view> lookAlikes[] = {
        {"\xD3\x99", "\xC9\x99"},
        {"\xD1\x94", "\xC9\x9B"},
    };
    for (const auto &[cyrillic, ipa] : lookAlikes) {
        // The search resumes two bytes on, just past the letter that was swapped in.
        for (std::size_t at = phonetic.find(cyrillic); at != std::string::npos; at = phonetic.find(cyrillic, at + 2))
            phonetic.replace(at, 2, ipa);
    }
}

// A real line break inside a quoted field becomes ECDICT's own written form,
// so the engine reads one form only.
std::string_view escapeLineBreaks(const std::string &text, std::string &scratch)
{
    // The result is a view of either the text or the scratch buffer, so neither may change while
    // it is in use. Text without breaks is not copied.
    if (text.find_first_of("\r\n") == std::string::npos)
        return text;
    scratch.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF is one break, not two, so its LF is consumed here. A lone CR or a lone LF also
            // gives one escape.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // Writes two characters, a backslash and an n.
            scratch += "\\n";
        } else {
            scratch += c;
        }
    }
    return scratch;
}

// A number column of the CSV: nullopt for an empty or malformed field.
std::optional<qint64> parseInteger(std::string_view text)
{
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field has to be a number: "12" is read, while "12a", " 12" and a value too large
    // for 64 bits all give nullopt.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One ECDICT entry as the words table stores it, its texts back to back in
// one buffer (770,000 rows are held at once for ranking).
struct WordRow
{
    // buildWords fills the texts by position, so its array must follow this order.
    enum Text { Word, Key, Phonetic, Definition, Translation, Pos, Tag, Exchange, TextCount };
    // The initialiser of numbers in buildWords relies on this order as well.
    enum Number { Collins, Oxford, Bnc, Frq, NumberCount };

    std::string texts;
    // Text i runs from bounds[i] to bounds[i + 1], and the extra entry closes the last one. A
    // 3-byte word followed by a 5-byte key gives 0, 3, 8, so the key is the 5 bytes from offset 3.
    std::array<std::uint32_t, TextCount + 1> bounds{};
    std::array<std::optional<qint64>, NumberCount> numbers;
    double score = Ranking::unrankedScore;

    std::string_view text(Text which) const
    {
        return std::string_view(texts).substr(bounds[which], bounds[which + 1] - bounds[which]);
    }
    // Ranking sees a missing number as 0; the insert uses numbers directly and so keeps missing
    // apart from a real 0.
    qint64 number(Number which) const { return numbers[which].value_or(0); }
};

// words: one row per ECDICT entry, in rank order (id 0 is the most useful
// word), so the words people look up most share a few pages of the file.
bool buildWords(BuildContext &context)
{
    const QString &path = context.sources.ecdictCsv;
    // The reader only views this text, so it has to stay alive until the last row is read.
    InputText input;
    if (!context.open(input, path))
        return false;

    CsvReader reader(input.view());
    std::vector<std::string> header;
    if (reader.readHeader(header) != CsvReader::Result::Record)
        return context.fail(QStringLiteral("%1 不是 ECDICT 词典文件：缺少表头。").arg(path));

    // Columns by name, so a reordered or extended CSV still reads right.
    enum Column { Word, Phonetic, Definition, Translation, Pos, Collins, Oxford, Tag, Bnc, Frq, Exchange, ColumnCount };
    static constexpr const char *columnNames[ColumnCount] = {
        "word", "phonetic", "definition", "translation", "pos", "collins",
        "oxford", "tag", "bnc", "frq", "exchange",
    };
    int columnAt[ColumnCount];
    for (int column = 0; column < ColumnCount; ++column) {
        // -1 marks a column the header lacks. If a name occurs twice, the later position wins.
        columnAt[column] = -1;
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == columnNames[column])
                columnAt[column] = int(i);
        }
    }
    // Only these two columns are required; any other may be absent and then reads as empty text or
    // a missing number.
    if (columnAt[Word] < 0 || columnAt[Translation] < 0)
        return context.fail(QStringLiteral("%1 不是 ECDICT 词典文件：表头缺少 word 或 translation 列。").arg(path));

    std::vector<WordRow> rows;
    std::vector<std::string> fields;
    std::string definitionScratch;
    std::string translationScratch;
    std::string missing; // what a column the CSV lacks reads as
    for (;;) {
        const CsvReader::Result result = reader.next(fields);
        if (result == CsvReader::Result::End)
            break;
        if (result == CsvReader::Result::Malformed) {
            ++context.report.malformedRows;
            // Rows are dropped, not fatal: the count and the first few line numbers go into the
            // report and reading goes on.
            if (context.report.malformedLines.size() < maxListedMalformedLines)
                context.report.malformedLines.append(qint64(reader.line()));
            continue;
        }
        // Indexing needs no bounds check, because the reader returns a record only when it has as
        // many fields as the header. The reference points into storage that the next read
        // overwrites.
        auto field = [&](Column column) -> std::string & {
            return columnAt[column] < 0 ? missing : fields[std::size_t(columnAt[column])];
        };
        if (isBlank(field(Word))) {
            ++context.report.emptyWordRows;
            continue;
        }
        // Has to run before the texts are gathered below, as it edits the field in place. The test
        // keeps it away from the shared string that stands in for absent columns.
        if (columnAt[Phonetic] >= 0)
            normalisePhonetic(field(Phonetic));

        WordRow row;
        const std::string key = LexiconSchema::lexiconKey(QString::fromStdString(field(Word))).toStdString();
        // These are views into the fields, the key and the scratch buffers, so all of them must
        // stay untouched until the loop below has copied the bytes. Definition and translation
        // need a scratch buffer each because both views are live at once.
        const std::string_view texts[WordRow::TextCount] = {
            field(Word), key, field(Phonetic),
            escapeLineBreaks(field(Definition), definitionScratch),
            escapeLineBreaks(field(Translation), translationScratch),
            field(Pos), field(Tag), field(Exchange),
        };
        for (int text = 0; text < WordRow::TextCount; ++text) {
            // The start is noted before the text is added, so an empty text gets two equal bounds
            // and reads back as empty.
            row.bounds[text] = std::uint32_t(row.texts.size());
            row.texts += texts[text];
        }
        row.bounds[WordRow::TextCount] = std::uint32_t(row.texts.size());
        // Spare capacity left by the appends would otherwise be held for each row until the
        // inserts are done.
        row.texts.shrink_to_fit();
        row.numbers = {parseInteger(field(Collins)), parseInteger(field(Oxford)), parseInteger(field(Bnc)),
                       parseInteger(field(Frq))};
        // Reads the tag back through text(), so the buffer and its bounds must be complete by now.
        row.score = Ranking::score(row.number(WordRow::Collins), row.number(WordRow::Oxford) > 0,
                                   row.text(WordRow::Tag), row.number(WordRow::Bnc), row.number(WordRow::Frq));
        rows.push_back(std::move(row));
    }
    // Stable: rows alike in every ranked respect keep the CSV's order, so a build
    // is repeatable.
    std::stable_sort(rows.begin(), rows.end(), [](const WordRow &a, const WordRow &b) {
        return Ranking::before(a.score, a.text(WordRow::Key), a.text(WordRow::Word), b.score, b.text(WordRow::Key),
                               b.text(WordRow::Word));
    });

    if (!context.exec("CREATE TABLE words ("
                      "id INTEGER PRIMARY KEY,"
                      "word TEXT NOT NULL,"
                      "key TEXT NOT NULL,"
                      "phonetic TEXT NOT NULL DEFAULT '',"
                      "definition TEXT NOT NULL DEFAULT '',"
                      "translation TEXT NOT NULL DEFAULT '',"
                      "pos TEXT NOT NULL DEFAULT '',"
                      "tag TEXT NOT NULL DEFAULT '',"
                      "exchange TEXT NOT NULL DEFAULT '',"
                      "collins INTEGER,"
                      "oxford INTEGER,"
                      "bnc INTEGER,"
                      "frq INTEGER)"))
        return false;
    // Prepared only after the table exists, since SQLite resolves table and column names when it
    // compiles a statement.
    Statement insert = context.prepare(
        "INSERT INTO words (id, word, key, phonetic, definition, translation, pos, tag, exchange, collins, oxford, bnc, frq)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    if (!insert)
        return false;
    for (std::size_t id = 0; id < rows.size(); ++id) {
        const WordRow &row = rows[id];
        // The arguments follow the column list of the INSERT, so a new column means changing both.
        // The id is simply the row's place after sorting.
        if (!context.run(insert, "INSERT INTO words", qint64(id), row.text(WordRow::Word), row.text(WordRow::Key),
                         row.text(WordRow::Phonetic), row.text(WordRow::Definition), row.text(WordRow::Translation),
                         row.text(WordRow::Pos), row.text(WordRow::Tag), row.text(WordRow::Exchange),
                         row.numbers[WordRow::Collins], row.numbers[WordRow::Oxford], row.numbers[WordRow::Bnc],
                         row.numbers[WordRow::Frq]))
            return false;
    }
    // writeMeta stores this number later, so it has to be set during the table steps.
    context.report.wordCount = qint64(rows.size());

    // Built after the rows: one sort instead of a B-tree update per insert.
    return context.exec("CREATE INDEX words_word_nocase ON words (word COLLATE NOCASE)")
        && context.exec("CREATE INDEX words_by_key ON words (key, word)");
}

// One step per table, in build order. A new input and its table add one
// function here and, when it has its own file, one member of DictionarySources.
struct TableStep
{
    const char *table;
    // Returning false stops the build; the steps after it do not run.
    bool (*build)(BuildContext &context);
};

// buildInto runs these from top to bottom within one transaction.
constexpr TableStep tableSteps[] = {
    {"words", buildWords},
    {"lexicon", buildLexiconTables},
    {"reverse ranking", buildReverseRanking},
    {"related", buildRelatedTables},
    {"wordnet", buildWordNetTables},
    {"spelling", buildSpellingTables},
};

bool writeMeta(BuildContext &context, const QString &sourceDigest)
{
    if (!context.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"))
        return false;
    Statement insert = context.prepare("INSERT INTO meta (key, value) VALUES (?1, ?2)");
    if (!insert)
        return false;
    // isUpToDate reads back the schema version, source digest and builder version and rebuilds if
    // one differs. The word count is stored but not compared.
    const std::pair<const char *, QString> rows[] = {
        {DictionarySchema::metaSchemaVersion, QString::number(DictionarySchema::version)},
        {DictionarySchema::metaWordCount, QString::number(context.report.wordCount)},
        {DictionarySchema::metaSource, sourceDigest},
        {DictionarySchema::metaBuilder, dictionaryBuilderVersion()},
    };
    for (const auto &[key, value] : rows) {
        if (!context.run(insert, "INSERT INTO meta", key, value))
            return false;
    }
    return true;
}

// True when `path` holds a database this builder wrote, at this schema
// version, from inputs with `sourceDigest`. Anything unreadable is not.
bool isUpToDate(const QString &path, const QString &sourceDigest)
{
    if (!QFileInfo(path).isFile())
        return false;
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Takes the handle before the result is checked, because SQLite usually returns one even when
    // opening fails, and it still has to be closed.
    Database db(raw);
    if (opened != SQLITE_OK)
        return false;
    sqlite3_stmt *rawStatement = nullptr;
    // Opening does not yet read the file's content, so a file that is no database, or one without
    // a meta table, is turned away here.
    if (sqlite3_prepare_v2(db.get(), "SELECT key, value FROM meta", -1, &rawStatement, nullptr) != SQLITE_OK)
        return false;
    // Declared after db, so it is destroyed first and the statement is finalised before its
    // connection closes.
    Statement statement(rawStatement);
    QString schema, source, builder;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto text = [&](int column) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), column)),
                                     sqlite3_column_bytes(statement.get(), column));
        };
        const QString key = text(0);
        if (key == QLatin1String(DictionarySchema::metaSchemaVersion))
            schema = text(1);
        else if (key == QLatin1String(DictionarySchema::metaSource))
            source = text(1);
        else if (key == QLatin1String(DictionarySchema::metaBuilder))
            builder = text(1);
    }
    // The loop also ends on a read error, and only SQLITE_DONE shows that the rows were read to
    // the end. A key that was not found leaves an empty string, which matches none of the expected
    // values.
    return step == SQLITE_DONE && schema == QString::number(DictionarySchema::version) && source == sourceDigest
        && builder == dictionaryBuilderVersion();
}

bool syncFile(const QByteArray &localPath, int flags)
{
    // The caller's flags decide what may be opened: with O_DIRECTORY the call fails on anything
    // but a directory.
    const int fd = ::open(localPath.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Builds every table into the empty database file at `path`.
bool buildInto(const QByteArray &path, const DictionarySources &sources, const QString &digest, BuildReport &report)
{
    sqlite3 *raw = nullptr;
    // There is no create flag, so the file must already exist. SQLite accepts an empty file as a
    // new database.
    const int opened = sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Database db(raw);
    BuildContext context{db.get(), sources, report};
    if (opened != SQLITE_OK)
        return context.failSql("open");

    // Nobody reads the file before it is renamed into place, and a failed
    // build throws it away: no journal, no syncing until the end.
    if (!context.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
                      "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -131072;")
        || !context.exec("BEGIN"))
        return false;
    for (const TableStep &step : tableSteps) {
        if (!step.build(context))
            return false;
    }
    // The meta rows join the same transaction as the tables. ANALYZE runs after the commit, when
    // the tables and indexes it measures are complete.
    if (!writeMeta(context, digest) || !context.exec("COMMIT") || !context.exec("ANALYZE"))
        return false;

    // Closed by hand so that a failure can be reported; release() keeps the guard from closing the
    // handle a second time. SQLite refuses to close while a statement is still open. The caller
    // syncs and renames the file next, so the connection must be done with it.
    if (sqlite3_close(db.release()) != SQLITE_OK)
        return context.fail(QStringLiteral("写入词典数据库失败：无法关闭 %1。").arg(QFile::decodeName(path)));
    return true;
}

} // namespace

QString dictionaryBuilderVersion()
{
    return QString::fromLatin1(builderVersion);
}

std::optional<DictionarySources> DictionarySources::resolve(const QString &ecdictPath, QString *error)
{
    const QFileInfo info(ecdictPath);
    if (ecdictPath.isEmpty() || !info.exists()) {
        *error = QStringLiteral("找不到 ECDICT 数据：%1").arg(ecdictPath);
        return std::nullopt;
    }
    DictionarySources sources;
    if (info.isDir()) {
        // The npm package keeps its data under assets/; a plain folder may not.
        const QDir dir(info.absoluteFilePath());
        // The first match wins, so a folder holding both files uses the one under assets/.
        for (const QString &candidate : {QStringLiteral("assets/ecdict.csv"), QStringLiteral("ecdict.csv")}) {
            if (QFileInfo(dir.filePath(candidate)).isFile()) {
                sources.ecdictCsv = dir.filePath(candidate);
                break;
            }
        }
        if (sources.ecdictCsv.isEmpty()) {
            *error = QStringLiteral("%1 中没有 ECDICT 词典文件（assets/ecdict.csv）。").arg(ecdictPath);
            return std::nullopt;
        }
    } else {
        sources.ecdictCsv = info.absoluteFilePath();
    }
    // lemma.en.txt, resemble.txt and wordroot.txt sit beside ecdict.csv.
    const QDir beside = QFileInfo(sources.ecdictCsv).absoluteDir();
    // Pairs each file name with the member that receives its path. A file that is not there leaves
    // its member empty, which is no error. The WordNet folder is not looked for here;
    // buildDictionary sets it.
    for (auto [name, target] : {std::pair{"lemma.en.txt", &sources.lemmaFile}, std::pair{"resemble.txt", &sources.resembleFile},
                                std::pair{"wordroot.txt", &sources.wordrootFile}}) {
        if (QFileInfo(beside.filePath(QLatin1String(name))).isFile())
            *target = beside.filePath(QLatin1String(name));
    }
    return sources;
}

std::optional<QString> DictionarySources::digest(QString *error) const
{
    // The labels are fixed names, not paths, so moving the inputs to another folder leaves the
    // digest as it was.
    QList<std::pair<QString, QString>> inputs = {
        {QStringLiteral("ecdict.csv"), ecdictCsv},
        {QStringLiteral("lemma.en.txt"), lemmaFile},
        {QStringLiteral("resemble.txt"), resembleFile},
        {QStringLiteral("wordroot.txt"), wordrootFile},
    };
    if (!wordnetDir.isEmpty()) {
        const QDir wordnet(wordnetDir);
        // Sorted by name, because the digest depends on the order of its parts and must not vary
        // with the order the file system lists them in.
        const QStringList files = wordnet.entryList({QStringLiteral("data.*"), QStringLiteral("index.*"), QStringLiteral("*.exc")},
                                                    QDir::Files, QDir::Name);
        for (const QString &file : files)
            inputs.append({QStringLiteral("wordnet/") + file, wordnet.filePath(file)});
    }
    QStringList parts;
    for (const auto &[name, path] : std::as_const(inputs)) {
        if (path.isEmpty()) {
            // An absent list is recorded as such, so adding the file later changes the digest and
            // leads to a rebuild.
            parts.append(name + QStringLiteral(" absent"));
            continue;
        }
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            *error = QStringLiteral("无法读取 %1：%2").arg(path, file.errorString());
            return std::nullopt;
        }
        // A part reads like "ecdict.csv 120 md5:" followed by the hash in hex.
        parts.append(QStringLiteral("%1 %2 md5:%3").arg(name).arg(file.size()).arg(QString::fromLatin1(hash.result().toHex())));
    }
    return parts.join(QStringLiteral("; "));
}

BuildReport buildDictionary(const BuildOptions &options)
{
    // The outcome starts as Failed, so the early returns below only need to set the error text.
    BuildReport report;
    QString error;
    std::optional<DictionarySources> sources = DictionarySources::resolve(options.ecdictPath, &error);
    if (sources && QFileInfo(options.wordnetPath).isDir())
        sources->wordnetDir = QFileInfo(options.wordnetPath).absoluteFilePath();
    // Both steps write to the same error string, so one check covers a missing input and an
    // unreadable one.
    const std::optional<QString> digest = sources ? sources->digest(&error) : std::nullopt;
    if (!digest) {
        report.error = error;
        return report;
    }

    const QFileInfo output(options.outputPath);
    if (options.outputPath.isEmpty() || output.isDir()) {
        report.error = QStringLiteral("输出路径无效：%1").arg(options.outputPath);
        return report;
    }
    const QByteArray outputPath = QFile::encodeName(output.absoluteFilePath());
    if (!options.force && isUpToDate(output.absoluteFilePath(), *digest)) {
        // A fresh time stamp tells the build system the output is current.
        ::utimensat(AT_FDCWD, outputPath.constData(), nullptr, 0);
        // The word count stays 0 on this path, since no tables were built.
        report.outcome = BuildReport::Outcome::UpToDate;
        return report;
    }

    const QString outputDir = output.absolutePath();
    if (!QDir().mkpath(outputDir)) {
        report.error = QStringLiteral("无法创建输出目录：%1").arg(outputDir);
        return report;
    }
    // Placed in the output's own folder because rename() cannot cross file systems. For dict.db
    // the name is .dict.db. plus six characters that replace the X's.
    QTemporaryFile temporary(outputDir + QStringLiteral("/.") + output.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary.open()) {
        report.error = QStringLiteral("无法在 %1 中写入词典：%2").arg(outputDir, temporary.errorString());
        return report;
    }
    // Read only after open(), which settles the actual name.
    const QByteArray temporaryPath = QFile::encodeName(temporary.fileName());
    const auto announce = [&](const QByteArray &path) {
        if (options.temporaryFileChanged)
            options.temporaryFileChanged(path);
    };
    announce(temporaryPath);

    // QTemporaryFile creates the file for its owner alone, so group and others are given read
    // access before it takes the final name.
    const bool built = buildInto(temporaryPath, *sources, *digest, report)
        && temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    // The order matters: SQLite ran with syncing off, so the data is flushed here before the
    // rename. Renaming first could leave an incomplete file under the final name after a crash.
    // The rename replaces an existing output in one step.
    if (built && ::fsync(temporary.handle()) == 0 && ::rename(temporaryPath.constData(), outputPath.constData()) == 0) {
        // The old name is gone, so there is nothing left to remove. On the failure path this stays
        // on and the temporary file is deleted with its object.
        temporary.setAutoRemove(false);
        // Flushes the directory entry, so the rename itself survives a crash. The result is
        // ignored: the new file is already in place.
        syncFile(QFile::encodeName(outputDir), O_RDONLY | O_DIRECTORY);
        report.outcome = BuildReport::Outcome::Built;
    } else {
        // A message from the build is kept. The errno text serves the steps that leave none, such
        // as a failed fsync or rename.
        if (report.error.isEmpty())
            report.error = QStringLiteral("无法写入 %1：%2").arg(options.outputPath, QString::fromLocal8Bit(std::strerror(errno)));
        // The words step may have set a count before a later step failed.
        report.wordCount = 0;
    }
    temporary.close();
    announce({});
    return report;
}
