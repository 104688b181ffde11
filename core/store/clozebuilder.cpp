#include "core/store/clozebuilder.h"

#include "base/jsontext.h"
#include "core/dictionary/dictionary.h"
#include "core/related/headwords.h"
#include "core/related/relatedwords.h"
#include "core/related/sqlquery.h"
#include "core/text/wordforms.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <array>

namespace {

const QString blank = QStringLiteral("______");

// The pattern that finds `form` (trimmed, not blank) as a whole word (or
// phrase, any white space between its words), ignoring case.
QRegularExpression wholePattern(const QString &form)
{
    QString pattern = QRegularExpression::escape(form);
    pattern.replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
    return QRegularExpression(QStringLiteral("(?<![\\p{L}'’-])") + pattern + QStringLiteral("(?![\\p{L}])"),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

bool isPlainAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What `wholePattern(form)` finds, for a form without white space in a
// sentence of plain ASCII: no pattern to compile, and the same answer.
std::pair<qsizetype, qsizetype> findWholeAscii(const QString &sentence, const QString &form)
{
    const qsizetype length = form.size();
    for (qsizetype at = 0; at + length <= sentence.size(); ++at) {
        if (at > 0) {
            const char16_t before = sentence.at(at - 1).unicode();
            if (isAsciiLetter(before) || before == u'\'' || before == u'-')
                continue;
        }
        if (at + length < sentence.size() && isAsciiLetter(sentence.at(at + length).unicode()))
            continue;
        if (QStringView(sentence).mid(at, length).compare(form, Qt::CaseInsensitive) == 0)
            return {at, length};
    }
    return {-1, 0};
}

} // namespace

// A builder's own reader of the dictionary: a pinned connection (no lock
// or change check per statement), its statements prepared once, and the
// whole-word patterns already compiled. One builder at a time.
struct ClozeReader
{
    explicit ClozeReader(const Dictionary &dictionary)
        : dictionary(&dictionary)
        , own(dictionary.openPinnedReader())
    {
        // Without a reader of its own it reads through the shared connection.
        sqlite3 *db = own ? own : (dictionary.isReady() ? dictionary.handle() : nullptr);
        forms = std::make_unique<WordForms>(db);
        related = std::make_unique<RelatedWords::Reader>(db);
        note = std::make_unique<SqlQuery>(db, "SELECT other.note FROM resemble_members AS mine"
                                              " JOIN resemble_members AS other ON other.group_id = mine.group_id"
                                              " WHERE mine.word = ?1 AND other.word = ?2 AND other.note != ''"
                                              " LIMIT 1");
        headwords = std::make_unique<HeadwordReader>(db);
        root = std::make_unique<SqlQuery>(db, "SELECT root.root, root.meaning FROM word_root_members AS member"
                                              " JOIN word_roots AS root ON root.id = member.root_id"
                                              " WHERE member.word = ?1 AND root.meaning != '' ORDER BY root.id"
                                              " LIMIT 1");
    }
    ~ClozeReader()
    {
        // The statements go before their connection.
        forms.reset();
        related.reset();
        note.reset();
        headwords.reset();
        root.reset();
        if (own)
            sqlite3_close_v2(own);
    }
    ClozeReader(const ClozeReader &) = delete;
    ClozeReader &operator=(const ClozeReader &) = delete;

    // Where `form` stands in `sentence` as a whole word (or phrase),
    // ignoring case.
    struct Found
    {
        qsizetype position = -1;
        qsizetype length = 0;
    };
    Found findWhole(const QString &sentence, const QString &form)
    {
        const QString trimmed = form.trimmed();
        if (trimmed.isEmpty())
            return {};
        if (isPlainAscii(trimmed) && isPlainAscii(sentence)
            && std::none_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); })) {
            const auto [position, length] = findWholeAscii(sentence, trimmed);
            return {position, length};
        }
        auto it = patterns.find(trimmed);
        if (it == patterns.end()) {
            if (patterns.size() >= maxPatterns)
                patterns.clear();
            it = patterns.insert(trimmed, wholePattern(trimmed));
        }
        const QRegularExpressionMatch match = it->match(sentence);
        if (!match.hasMatch())
            return {};
        return {match.capturedStart(), match.capturedLength()};
    }

    // What `query` gives for `key`, kept: the dictionary does not change
    // while the engine runs.
    template<typename Answer, typename Query>
    static Answer kept(QHash<QString, Answer> &answers, const QString &key, const Query &query)
    {
        if (const auto it = answers.constFind(key); it != answers.cend())
            return it.value();
        if (answers.size() >= maxAnswers)
            answers.clear();
        return answers.insert(key, query()).value();
    }

    static constexpr qsizetype maxPatterns = 4096;
    // Short texts, for as many lemmas as the candidates keep and more.
    static constexpr qsizetype maxAnswers = 16384;
    const Dictionary *dictionary;
    sqlite3 *own;
    std::unique_ptr<WordForms> forms;
    std::unique_ptr<RelatedWords::Reader> related;
    // A synonym's note in its group; a candidate's headword; a word's root
    // and its meaning.
    std::unique_ptr<SqlQuery> note;
    std::unique_ptr<HeadwordReader> headwords;
    std::unique_ptr<SqlQuery> root;
    QHash<QString, QRegularExpression> patterns;
    // A synonym's note by "lemma\nsynonym"; a lemma's root hint.
    QHash<QString, std::optional<QString>> notes;
    QHash<QString, QString> hints;
};

namespace {

constexpr std::array<const char16_t *, 7> formCodes{u"p", u"d", u"i", u"3", u"s", u"r", u"t"};

QString formName(const QString &code)
{
    static const QHash<QString, QString> names{
        {"p", QStringLiteral("过去式")},     {"d", QStringLiteral("过去分词")}, {"i", QStringLiteral("现在分词")},
        {"3", QStringLiteral("第三人称单数")}, {"s", QStringLiteral("复数")},     {"r", QStringLiteral("比较级")},
        {"t", QStringLiteral("最高级")},
    };
    return names.value(code);
}

bool isVowel(QChar c)
{
    return QStringLiteral("aeiou").contains(c);
}

// The regular form of a word for a code, when English spelling rules give
// one with confidence; empty otherwise.
QString regularForm(const QString &word, const QString &code)
{
    if (word.size() < 2 || word.contains(QLatin1Char(' ')))
        return {};
    const QChar last = word.back();
    const QChar before = word.at(word.size() - 2);
    if (code == QLatin1String("s") || code == QLatin1String("3")) {
        if (last == QLatin1Char('y') && !isVowel(before))
            return word.chopped(1) + QStringLiteral("ies");
        if (word.endsWith(QLatin1String("s")) || word.endsWith(QLatin1String("x")) || word.endsWith(QLatin1String("ch"))
            || word.endsWith(QLatin1String("sh")) || word.endsWith(QLatin1String("z")))
            return word + QStringLiteral("es");
        return word + QLatin1Char('s');
    }
    if (code == QLatin1String("p") || code == QLatin1String("d")) {
        if (last == QLatin1Char('e'))
            return word + QLatin1Char('d');
        if (last == QLatin1Char('y') && !isVowel(before))
            return word.chopped(1) + QStringLiteral("ied");
        return word + QStringLiteral("ed");
    }
    if (code == QLatin1String("i")) {
        if (word.endsWith(QLatin1String("ie")))
            return word.chopped(2) + QStringLiteral("ying");
        if (last == QLatin1Char('e') && before != QLatin1Char('e'))
            return word.chopped(1) + QStringLiteral("ing");
        return word + QStringLiteral("ing");
    }
    return {};
}

// `display` written the way the answer is: "Apple" → "Pear", "APPLE" → "PEAR".
QString inCaseOf(const QString &display, const QString &answer)
{
    if (answer.size() > 1 && answer == answer.toUpper() && answer != answer.toLower())
        return display.toUpper();
    if (!answer.isEmpty() && answer.front().isUpper())
        return display.left(1).toUpper() + display.mid(1);
    return display;
}

// "v. 放弃；抛弃" lines of a senses list, at most two.
QString meaningOf(const J &senses)
{
    QStringList parts;
    for (const J &sense : senses.arrayValue()) {
        if (parts.size() >= 2)
            break;
        const QString meaning = sense["meaning"].text().trimmed();
        if (meaning.isEmpty())
            continue;
        const QString pos = sense["partOfSpeech"].text().trimmed();
        parts.append(pos.isEmpty() ? meaning : pos + QLatin1Char(' ') + meaning);
    }
    return parts.join(QStringLiteral("；"));
}

enum class Kind { Synonym, LookAlike, Derivative };

struct Distractor
{
    QString display;
    QString base;
    Kind kind;
    // The entry it was made from, and where that is kept.
    ClozeCandidates::Group *group;
    const ClozeCandidates::Candidate *entry;
    QString phonetic;
};

QString kindLabel(Kind kind)
{
    switch (kind) {
    case Kind::Synonym:
        return QStringLiteral("近义词");
    case Kind::LookAlike:
        return QStringLiteral("形近词");
    case Kind::Derivative:
        break;
    }
    return QStringLiteral("派生词");
}

// Whether a translation ("vt. 放弃\\nn. 放任") lists a sense of the part
// of speech a form code needs: a verb for p d i 3, a noun for s, an
// adjective or adverb for r t.
bool hasPartOfSpeechFor(const QString &translation, const QString &code)
{
    static const QRegularExpression verb(QStringLiteral("(^|\\\\n|\\n|\\s)v[ti]?\\."));
    static const QRegularExpression noun(QStringLiteral("(^|\\\\n|\\n|\\s)n\\."));
    static const QRegularExpression adjective(QStringLiteral("(^|\\\\n|\\n|\\s)(a|adj|ad|adv)\\."));
    if (code == QLatin1String("s"))
        return noun.match(translation).hasMatch();
    if (code == QLatin1String("r") || code == QLatin1String("t"))
        return adjective.match(translation).hasMatch();
    return verb.match(translation).hasMatch();
}

} // namespace

ClozeCandidates::ClozeCandidates(const RelatedWords &related)
    : m_related(related)
{
}

ClozeCandidates::~ClozeCandidates()
{
    m_stopping = true;
    if (m_preparing)
        m_preparing->wait();
}

void ClozeCandidates::prepareAhead(std::function<void(const std::atomic<bool> &stopping)> work)
{
    std::lock_guard lock(m_mutex);
    if (m_preparing)
        return;
    m_preparing.reset(QThread::create([this, work = std::move(work)] { work(m_stopping); }));
    m_preparing->start();
}

bool ClozeCandidates::preparedEnough() const
{
    std::lock_guard lock(m_mutex);
    return m_groups.size() >= maxKept / 4 * 3;
}

void ClozeReaderClose::operator()(ClozeReader *reader) const
{
    delete reader;
}

ClozeReaderHandle ClozeCandidates::takeReader(const Dictionary &dictionary)
{
    {
        std::lock_guard lock(m_mutex);
        while (!m_readers.empty()) {
            ClozeReaderHandle reader = std::move(m_readers.back());
            m_readers.pop_back();
            if (reader->dictionary == &dictionary)
                return reader;
        }
    }
    return ClozeReaderHandle(new ClozeReader(dictionary));
}

void ClozeCandidates::giveBack(ClozeReaderHandle reader)
{
    if (!reader)
        return;
    std::lock_guard lock(m_mutex);
    m_readers.push_back(std::move(reader));
}

namespace {

std::shared_ptr<const WordRow> shared(std::optional<WordRow> row)
{
    return row ? std::make_shared<const WordRow>(std::move(*row)) : nullptr;
}

bool isBlank(QStringView text)
{
    return text.trimmed().isEmpty();
}

} // namespace

std::shared_ptr<const WordRow> ClozeCandidates::lemmaOf(const QString &word, WordForms &forms)
{
    return keep(m_lemmas, word, maxRows, [&] { return shared(forms.lemmaOf(word)); });
}

QStringList ClozeCandidates::formsOf(const QString &lemma, WordForms &forms)
{
    return keep(m_forms, lemma, maxRows, [&] { return forms.formsOf(lemma); });
}

std::shared_ptr<ClozeCandidates::Groups> ClozeCandidates::groups(const QString &lemma, ClozeReader &reader)
{
    return keep(m_groups, lemma, maxKept, [&] {
        RelatedWords::Confusables found = m_related.confusables(lemma, *reader.related);
        return std::make_shared<Groups>(found.synonyms, found.similar, found.derivatives);
    });
}

const ClozeCandidates::Candidate *ClozeCandidates::entry(Group &group, qsizetype index, ClozeReader &reader)
{
    std::lock_guard lock(group.m_mutex);
    std::vector<std::unique_ptr<const Candidate>> &found = group.m_found;
    while (qsizetype(found.size()) <= index && qsizetype(found.size()) < RelatedWords::groupLimit
           && group.m_next < group.m_ends.size()) {
        const qsizetype start = group.m_next > 0 ? group.m_ends[group.m_next - 1] : 0;
        const qsizetype end = group.m_ends[group.m_next++];
        std::shared_ptr<const WordRow> row = headword(group.m_spellings.sliced(start, end - start), reader);
        // A headword without a translation has nothing to show.
        if (!row || isBlank(row->translation))
            continue;
        const QString key = row->word.toLower();
        if (std::any_of(found.cbegin(), found.cend(), [&key](const auto &shown) { return shown->row->word.toLower() == key; }))
            continue;
        const QString word = row->word.trimmed();
        found.push_back(std::make_unique<const Candidate>(Candidate{word, word.toLower(), std::move(row), std::nullopt}));
    }
    return index < qsizetype(found.size()) ? found[std::size_t(index)].get() : nullptr;
}

QString ClozeCandidates::meaning(Group &group, const Candidate &entry)
{
    std::lock_guard lock(group.m_mutex);
    if (!entry.meaning)
        entry.meaning = meaningOf(Headwords::senses(entry.row->translation, 3));
    return *entry.meaning;
}

QString ClozeCandidates::meaning(const std::shared_ptr<const WordRow> &lemma)
{
    if (!lemma)
        return {};
    return keep(m_meanings, lemma->word, maxRows, [&lemma] { return meaningOf(Headwords::senses(lemma->translation, 3)); });
}

std::shared_ptr<const WordRow> ClozeCandidates::headword(const QString &spelling, ClozeReader &reader)
{
    return keep(m_headwords, spelling, maxRows, [&] { return shared(reader.headwords->row(spelling)); });
}

std::shared_ptr<const WordRow> ClozeCandidates::row(const QString &word, WordForms &forms)
{
    return keep(m_rows, word, maxRows, [&] { return shared(forms.find(word)); });
}

ClozeCandidates::Group::Group(const QStringList &spellings)
{
    m_ends.reserve(std::size_t(spellings.size()));
    for (const QString &spelling : spellings) {
        m_spellings += spelling;
        m_ends.push_back(m_spellings.size());
    }
    m_spellings.squeeze();
}

ClozeBuilder::ClozeBuilder(const Dictionary &dictionary, ClozeCandidates &candidates)
    : m_dictionary(dictionary)
    , m_candidates(candidates)
    , m_reader(candidates.takeReader(dictionary))
{
}

ClozeBuilder::~ClozeBuilder()
{
    m_candidates.giveBack(std::move(m_reader));
}

std::optional<QByteArray> ClozeBuilder::question(const Source &source, std::mt19937 &random)
{
    const QString word = source.word.trimmed();
    if (word.isEmpty() || isBlank(source.sentence) || !m_dictionary.isReady())
        return std::nullopt;
    WordForms &wordForms = *m_reader->forms;
    const std::shared_ptr<const WordRow> lemmaRow = m_candidates.lemmaOf(word.toLower(), wordForms);
    const QString lemma = lemmaRow ? lemmaRow->word : word;
    const QStringList lemmaFormList = m_candidates.formsOf(lemma, wordForms);

    // The answer: the saved form first, then the word, then its other forms.
    QStringList forms{source.matchedForm.trimmed(), word};
    forms += lemmaFormList;
    ClozeReader::Found found;
    for (const QString &form : forms) {
        found = m_reader->findWhole(source.sentence, form);
        if (found.position >= 0)
            break;
    }
    if (found.position < 0)
        return std::nullopt;
    const QString answer = source.sentence.mid(found.position, found.length);
    const QString answerLower = answer.toLower();

    // Which form of the lemma the sentence uses.
    QString code;
    if (answerLower != lemma.toLower() && lemmaRow) {
        for (const char16_t *candidate : formCodes) {
            if (WordForms::exchangeValue(lemmaRow->exchange, candidate).toLower() == answerLower) {
                code = QStringView(candidate).toString();
                break;
            }
        }
    }

    // A few words each: a list is quicker than hashing them.
    QStringList excluded{lemma.toLower(), word.toLower(), answerLower};
    for (const QString &form : lemmaFormList)
        excluded.append(form.toLower());
    const bool phrase = answer.contains(QLatin1Char(' '));

    const std::shared_ptr<ClozeCandidates::Groups> groups = m_candidates.groups(lemma.toLower(), *m_reader);
    const std::array<Kind, 3> kinds{Kind::Synonym, Kind::LookAlike, Kind::Derivative};
    std::array<QList<Distractor>, 3> pools;
    QStringList shown{answerLower};
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        ClozeCandidates::Group &group = groups->lists[k];
        // Some variety between rounds among the closest few.
        std::array<qsizetype, 4> closest{0, 1, 2, 3};
        qsizetype shuffled = 0;
        while (shuffled < qsizetype(closest.size()) && m_candidates.entry(group, shuffled, *m_reader))
            ++shuffled;
        std::shuffle(closest.begin(), closest.begin() + shuffled, random);
        // No round takes more than three of one kind: the rest would be
        // looked up for nothing.
        for (qsizetype i = 0; pools[k].size() < 3; ++i) {
            const ClozeCandidates::Candidate *entry =
                m_candidates.entry(group, i < shuffled ? closest[std::size_t(i)] : i, *m_reader);
            if (!entry)
                break;
            const QString &base = entry->word;
            if (base.isEmpty() || excluded.contains(entry->lower) || base.contains(QLatin1Char(' ')) != phrase)
                continue;
            // Names and words without a meaning make no fair option.
            // A headword stored with white space around it is taken as shown.
            // (An entry's own row has a translation.)
            const bool own = entry->row->word == base;
            const std::shared_ptr<const WordRow> row = own ? entry->row : m_candidates.row(base, wordForms);
            if (!row || (!own && isBlank(row->translation)) || (!row->word.isEmpty() && row->word.front().isUpper()))
                continue;
            QString display = entry->lower;
            // Put into the answer's form when the word has that part of
            // speech; a derivative of another part of speech stays as it
            // is, which is the confusion it stands for.
            if (!code.isEmpty()) {
                QString inflected = WordForms::exchangeValue(row->exchange, code).toLower();
                if (inflected.isEmpty() && hasPartOfSpeechFor(row->translation, code))
                    inflected = regularForm(entry->lower, code);
                if (!inflected.isEmpty())
                    display = inflected;
                else if (kinds[k] != Kind::Derivative)
                    continue;
            }
            display = inCaseOf(display, answer);
            if (isBlank(display) || excluded.contains(display.toLower()) || shown.contains(display.toLower()))
                continue;
            shown.append(display.toLower());
            pools[k].append({display, base, kinds[k], &group, entry, row->phonetic});
        }
    }
    // One of each kind while there are, then the rest in kind order.
    QList<Distractor> chosen;
    for (auto &pool : pools) {
        if (!pool.isEmpty() && chosen.size() < 3)
            chosen.append(pool.takeFirst());
    }
    for (auto &pool : pools) {
        while (!pool.isEmpty() && chosen.size() < 3)
            chosen.append(pool.takeFirst());
    }
    if (chosen.size() < 3)
        return std::nullopt;

    const QString lemmaLower = lemma.toLower();
    const QString answerMeaning = m_candidates.meaning(lemmaRow);
    SqlQuery &note = *m_reader->note;
    struct Option
    {
        QString display;
        QString base;
        QString kind;
        QString analysis;
        QString phonetic;
        bool correct = false;
    };
    QList<Option> options;
    {
        QString analysis = answerMeaning.isEmpty() ? QString() : answerMeaning + QStringLiteral("。");
        analysis += code.isEmpty() ? QStringLiteral("填入后句意通顺。")
                                   : QStringLiteral("此处用%1「%2」，句意和语法都通顺。").arg(formName(code), answer);
        const std::shared_ptr<const WordRow> row = m_candidates.row(word, wordForms);
        options.append({answer, word, QString(), analysis, row ? row->phonetic : QString(), true});
    }
    for (const Distractor &distractor : std::as_const(chosen)) {
        QString why;
        if (distractor.kind == Kind::Synonym) {
            const QString other = distractor.base.toLower();
            const std::optional<QString> noted = ClozeReader::kept(m_reader->notes, lemmaLower + QLatin1Char('\n') + other, [&] {
                note.reset().bind(1, lemmaLower).bind(2, other);
                return note.next() ? std::optional<QString>(note.text(0).trimmed()) : std::nullopt;
            });
            why = noted ? *noted : QStringLiteral("与「%1」意思相近，但放进这句话不合句意或搭配。").arg(lemma);
        } else if (distractor.kind == Kind::LookAlike) {
            why = QStringLiteral("与「%1」拼写相近，意思却不同，注意区分。").arg(lemma);
        } else {
            why = QStringLiteral("与「%1」同根，但词性或意思不同，放在这里不合语法或句意。").arg(lemma);
        }
        const QString meaning = m_candidates.meaning(*distractor.group, *distractor.entry);
        QString analysis = meaning.isEmpty() ? QString() : meaning + QStringLiteral("。");
        options.append({distractor.display, distractor.base, kindLabel(distractor.kind), analysis + why, distractor.phonetic, false});
    }
    std::shuffle(options.begin(), options.end(), random);

    QString summary = QStringLiteral("正确答案是「%1」").arg(answer);
    if (!code.isEmpty())
        summary += QStringLiteral("（「%1」的%2）").arg(lemma, formName(code));
    if (!answerMeaning.isEmpty())
        summary += QStringLiteral("，意为：") + answerMeaning;
    summary += QStringLiteral("。");

    const QString hint = ClozeReader::kept(m_reader->hints, lemmaLower, [this, &lemmaLower] {
        SqlQuery &root = *m_reader->root;
        return root.reset().bind(1, lemmaLower).next() ? QStringLiteral("词根 %1：%2").arg(root.text(0), root.text(1)) : QString();
    });

    // Members in the order J writes them.
    JsonText out;
    out.beginObject();
    out.key("answerBaseWord").string(word);
    out.key("answerDisplay").string(answer);
    out.key("blankedSentence").string(source.sentence.left(found.position) + blank + source.sentence.mid(found.position + found.length));
    out.key("explanationSummary").string(summary);
    out.key("fullSentence").string(source.sentence);
    out.key("itemId").string(source.itemId);
    out.key("mnemonicHint").string(hint);
    out.key("options").beginArray();
    for (qsizetype i = 0; i < options.size(); ++i) {
        const Option &option = options.at(i);
        out.beginObject();
        out.key("analysis").string(option.analysis);
        out.key("baseWord").string(option.base);
        out.key("displayText").string(option.display);
        out.key("distractorKind").string(option.kind);
        out.key("isCorrect").boolean(option.correct);
        out.key("label").string(QString(QChar(char16_t(u'A' + i))));
        out.key("phonetic").string(option.phonetic);
        out.endObject();
    }
    out.endArray();
    out.key("source").string(source.source);
    out.key("translation").string(source.translation);
    out.endObject();
    return out.take();
}
