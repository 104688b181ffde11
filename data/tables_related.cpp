/*
 * Fills the tables for lemma forms, synonym groups, word roots and common words through the shared
 * BuildContext. The first three builders follow one pattern: create the tables, open an optional
 * text input, insert a row per parsed item, and add the indexes once the rows are in. An absent
 * input skips only the parsing, so its tables and indexes still exist. The common-word table is
 * computed in SQL from words, which must be filled beforehand. A false result from any step passes
 * straight up and ends the build.
 */
#include "tables_related.h"

#include "buildcontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <string>
#include <string_view>

namespace {

// Returns a view into the caller's bytes, not a copy, so it is valid only as long as the text it
// was cut from. Blank text gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Changes ASCII letters only. The bytes of a multi-byte UTF-8 character lie outside A to Z, so
// they pass through intact and an accented capital keeps its case.
std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char &c : result) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return result;
}

// An optional input: false only on a read error; a missing file reads as
// empty and leaves a note.
bool openOptional(BuildContext &context, const QString &path, const char *name, InputText &input, bool *present)
{
    *present = !path.isEmpty();
    // Only an empty path counts as missing. A path that is set but cannot be opened makes the
    // caller fail.
    if (!*present) {
        context.report.notes.append(QStringLiteral("未找到 %1，相关数据表为空。").arg(QLatin1String(name)));
        return true;
    }
    return context.open(input, path);
}

// "be/4109826 -> is,was,are" : one row per form.
bool buildLemmaForms(BuildContext &context)
{
    if (!context.exec("CREATE TABLE lemma_forms (lemma TEXT NOT NULL, form TEXT NOT NULL, frequency INTEGER NOT NULL)"))
        return false;
    InputText input;
    bool present = false;
    if (!openOptional(context, context.sources.lemmaFile, "lemma.en.txt", input, &present))
        return false;
    Statement insert = context.prepare("INSERT INTO lemma_forms (lemma, form, frequency) VALUES (?1, ?2, ?3)");
    if (!insert)
        return false;
    // Lines without usable data return true to go on to the next one; false is kept for a failed
    // insert.
    const bool read = !present || forEachLine(input.view(), [&](std::string_view line) {
        if (line.empty() || line.front() == ';')
            return true;
        const std::size_t arrow = line.find("->");
        if (arrow == std::string_view::npos)
            return true;
        std::string_view head = trimmed(line.substr(0, arrow));
        qint64 frequency = 0;
        // For "be/4109826" the frequency becomes 4109826 and the head "be". Without a slash the
        // frequency stays 0, and text that is not a number also converts to 0.
        if (const std::size_t slash = head.find('/'); slash != std::string_view::npos) {
            frequency = QByteArray(head.data() + slash + 1, qsizetype(head.size() - slash - 1)).toLongLong();
            head = head.substr(0, slash);
        }
        const std::string lemma = lowered(trimmed(head));
        if (lemma.empty())
            return true;
        std::string_view forms = line.substr(arrow + 2);
        while (!forms.empty()) {
            // Takes one form per pass: "is,was,are" yields "is" and leaves "was,are". At the last
            // form the comma search gives npos, so substr takes the whole rest and the view
            // becomes empty, which ends the loop.
            const std::size_t comma = forms.find(',');
            const std::string form = lowered(trimmed(forms.substr(0, comma)));
            forms = comma == std::string_view::npos ? std::string_view() : forms.substr(comma + 1);
            // The lemma is not stored as a form of itself, and empty pieces from doubled or
            // trailing commas are dropped.
            if (form.empty() || form == lemma)
                continue;
            if (!context.run(insert, "INSERT INTO lemma_forms", lemma, form, frequency))
                return false;
        }
        return true;
    });
    // Building an index once over finished rows is cheaper than updating it on each insert.
    return read && context.exec("CREATE INDEX lemma_forms_form ON lemma_forms (form)")
        && context.exec("CREATE INDEX lemma_forms_lemma ON lemma_forms (lemma)");
}

// "% quite, rather, pretty" opens a group; "- quite: 含义…" notes a member.
bool buildResembleGroups(BuildContext &context)
{
    if (!context.exec("CREATE TABLE resemble_members (group_id INTEGER NOT NULL, position INTEGER NOT NULL,"
                      " word TEXT NOT NULL, note TEXT NOT NULL DEFAULT '')"))
        return false;
    InputText input;
    bool present = false;
    if (!openOptional(context, context.sources.resembleFile, "resemble.txt", input, &present))
        return false;
    // Members start with an empty note because their notes come on later lines, which update the
    // row by group and word. A note for a word outside the group matches no row and changes
    // nothing.
    Statement insert = context.prepare(
        "INSERT INTO resemble_members (group_id, position, word, note) VALUES (?1, ?2, ?3, '')");
    Statement note = context.prepare("UPDATE resemble_members SET note = ?3 WHERE group_id = ?1 AND word = ?2");
    if (!insert || !note)
        return false;
    // Zero means that no group is open yet, so note lines before the first "%" line are ignored.
    // Stored group ids start at 1.
    qint64 group = 0;
    const bool read = !present || forEachLine(input.view(), [&](std::string_view line) {
        line = trimmed(line);
        if (line.size() > 1 && line.front() == '%') {
            ++group;
            std::string_view words = line.substr(1);
            int position = 0;
            while (!words.empty()) {
                const std::size_t comma = words.find(',');
                const std::string word = lowered(trimmed(words.substr(0, comma)));
                words = comma == std::string_view::npos ? std::string_view() : words.substr(comma + 1);
                if (word.empty())
                    continue;
                // The position advances only for words that are stored, so "% quite, , pretty"
                // gives quite 0 and pretty 1, without a gap.
                if (!context.run(insert, "INSERT INTO resemble_members", group, position++, word))
                    return false;
            }
            return true;
        }
        if (group > 0 && line.size() > 2 && line.front() == '-') {
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                return true;
            // In "- quite: x" the colon is at 7, so six characters from index 1 give " quite",
            // trimmed to "quite". The line starts with "-", so the colon is at 1 or later and the
            // length cannot underflow. Further colons stay in the note, which keeps its case.
            const std::string word = lowered(trimmed(line.substr(1, colon - 1)));
            return context.run(note, "UPDATE resemble_members", group, word, trimmed(line.substr(colon + 1)));
        }
        return true;
    });
    return read && context.exec("CREATE INDEX resemble_members_word ON resemble_members (word)")
        && context.exec("CREATE INDEX resemble_members_group ON resemble_members (group_id, position)");
}

// wordroot.txt is one JSON object: "-less": {class, meaning, example: […]}.
// A key may name several spellings ("-ize, -ise"), each with a homograph
// number ("-al1"); every spelling becomes its own row.
bool buildWordRoots(BuildContext &context)
{
    if (!context.exec("CREATE TABLE word_roots (id INTEGER PRIMARY KEY, root TEXT NOT NULL, kind TEXT NOT NULL,"
                      " meaning TEXT NOT NULL DEFAULT '')")
        || !context.exec("CREATE TABLE word_root_members (root_id INTEGER NOT NULL, word TEXT NOT NULL)"))
        return false;
    InputText input;
    bool present = false;
    if (!openOptional(context, context.sources.wordrootFile, "wordroot.txt", input, &present))
        return false;
    if (present) {
        const std::string_view text = input.view();
        QJsonParseError parseError;
        // fromRawData wraps the input's bytes without copying them, so input has to stay alive
        // while they are parsed.
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), qsizetype(text.size())), &parseError);
        // Catches both broken JSON, which gives a null document, and valid JSON whose top level is
        // an array.
        if (!document.isObject())
            return context.fail(QStringLiteral("%1 不是词根数据文件：%2").arg(context.sources.wordrootFile, parseError.errorString()));

        Statement insertRoot = context.prepare("INSERT INTO word_roots (root, kind, meaning) VALUES (?1, ?2, ?3)");
        Statement insertMember = context.prepare("INSERT INTO word_root_members (root_id, word) VALUES (?1, ?2)");
        if (!insertRoot || !insertMember)
            return false;
        static const QRegularExpression homographNumber(QStringLiteral("\\d+$"));
        const QJsonObject roots = document.object();
        for (auto it = roots.begin(); it != roots.end(); ++it) {
            // A value of the wrong type converts to an empty object, string or array, so such an
            // entry still gets its root row, with an empty meaning and no members.
            const QJsonObject root = it.value().toObject();
            const QString meaning = root.value(QLatin1String("meaning")).toString().trimmed();
            QStringList members;
            for (const QJsonValue &example : root.value(QLatin1String("example")).toArray()) {
                // Trimming comes first because the pattern matches digits only at the very end of
                // the text.
                const QString word = example.toString().trimmed().remove(homographNumber).toLower();
                if (!word.isEmpty())
                    members.append(word);
            }
            // "-less" is a suffix, "ab-" (by its first spelling) a prefix.
            const QString key = it.key().trimmed();
            const char *kind = "root";
            // The kind is decided once per key and shared by its spellings. The leading hyphen is
            // tested first, so "-o-" counts as a suffix. For "in-1, im-" the first spelling loses
            // its number, becomes "in-" and makes the key a prefix.
            if (key.startsWith(QLatin1Char('-')))
                kind = "suffix";
            else if (key.section(QLatin1Char(','), 0, 0).trimmed().remove(homographNumber).endsWith(QLatin1Char('-')))
                kind = "prefix";
            for (QString spelling : it.key().split(QLatin1Char(','))) {
                spelling = spelling.trimmed().remove(homographNumber).toLower();
                // remove() edits spelling in place, so the root is stored without hyphens: "-ize,
                // -ise" gives the rows "ize" and "ise". Only the kind column still tells where the
                // affix attaches.
                if (spelling.remove(QLatin1Char('-')).isEmpty())
                    continue;
                if (!context.run(insertRoot, "INSERT INTO word_roots", spelling, kind, meaning))
                    return false;
                // The id must be read before the member inserts, because each of those replaces
                // the connection's last row id.
                const qint64 rootId = sqlite3_last_insert_rowid(context.db);
                for (const QString &member : std::as_const(members)) {
                    if (!context.run(insertMember, "INSERT INTO word_root_members", rootId, member))
                        return false;
                }
            }
        }
    }
    return context.exec("CREATE INDEX word_root_members_word ON word_root_members (word)")
        && context.exec("CREATE INDEX word_root_members_root ON word_root_members (root_id)");
}

// Plain lower-case single words that a learner meets: exam-tagged, in the
// Oxford 3000 or Collins-starred, or among the 30,000 most frequent. Their
// rank puts frequent words first and exam words before the rest.
bool buildCommonWords(BuildContext &context)
{
    // A frequency of 0 counts as unknown and becomes 100000. With frq 500 and bnc 800 a tagged
    // word ranks 500 and an untagged one 100500. GLOB is case-sensitive, so words with capitals,
    // spaces or hyphens are left out. Rows arrive in rank order, so when a word occurs twice OR
    // IGNORE keeps its lowest rank.
    return context.exec("CREATE TABLE common_words (word TEXT PRIMARY KEY, rank INTEGER NOT NULL) WITHOUT ROWID")
        && context.exec(
            "INSERT OR IGNORE INTO common_words (word, rank)"
            " SELECT lower(word),"
            "  min(coalesce(nullif(frq, 0), 100000), coalesce(nullif(bnc, 0), 100000))"
            "  + CASE WHEN tag <> '' OR oxford > 0 OR collins > 0 THEN 0 ELSE 100000 END"
            " FROM words"
            " WHERE length(word) BETWEEN 2 AND 30 AND word NOT GLOB '*[^a-z]*'"
            "  AND (tag <> '' OR oxford > 0 OR collins > 0 OR frq BETWEEN 1 AND 30000 OR bnc BETWEEN 1 AND 30000)"
            " ORDER BY 2");
}

} // namespace

bool buildRelatedTables(BuildContext &context)
{
    // The first failure skips the remaining builders, so their tables may not exist after a false
    // result.
    return buildLemmaForms(context) && buildResembleGroups(context) && buildWordRoots(context)
        && buildCommonWords(context);
}
