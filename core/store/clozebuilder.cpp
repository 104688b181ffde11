#include "core/store/clozebuilder.h"

#include "base/jsontext.h"
#include "core/dictionary/dictionary.h"
#include "core/morphemes/morphemeglosses.h"
#include "core/related/headwords.h"
#include "core/related/relatedwords.h"
#include "core/related/sqlquery.h"
#include "core/store/clozegrammar.h"
#include "core/text/collocations.h"
#include "core/text/wordforms.h"
#include "data/lexiconschema.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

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
std::pair<qsizetype, qsizetype> findWholeAscii(const QString &sentence, const QString &form, qsizetype from = 0)
{
    const qsizetype length = form.size();
    for (qsizetype at = from; at + length <= sentence.size(); ++at) {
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
        headwords = std::make_unique<HeadwordReader>(db);
        root = std::make_unique<SqlQuery>(db, "SELECT root.root, root.meaning, root.kind FROM word_root_members AS member"
                                              " JOIN word_roots AS root ON root.id = member.root_id"
                                              " WHERE member.word = ?1 AND root.meaning != '' ORDER BY root.id"
                                              " LIMIT 1");
        sense = std::make_unique<SqlQuery>(db, "SELECT positions FROM reverse_senses WHERE sense = ?1");
        phrases = std::make_unique<SqlQuery>(db, "SELECT 1 FROM words WHERE key >= ?1 AND key < ?2 LIMIT 1");
        examples = std::make_unique<SqlQuery>(db, "SELECT s.english, l.matched FROM example_links AS l"
                                                  " JOIN example_sentences AS s ON s.id = l.sentence_id"
                                                  " WHERE l.word = ?1 AND l.matched != '' LIMIT 24");
        wordAt = std::make_unique<SqlQuery>(db, "SELECT word FROM words WHERE id = ?1");
        definition = std::make_unique<SqlQuery>(db, "SELECT definition FROM words WHERE word = ?1 COLLATE NOCASE"
                                                    " ORDER BY word = ?1 DESC, id LIMIT 1");
        // A synset's number begins with its part of speech: 1 a noun's, 2 a
        // verb's, 3 an adjective's, 4 an adverb's.
        wordNet = std::make_unique<SqlQuery>(db, "SELECT DISTINCT synset_id / 100000000 FROM wordnet_senses"
                                                 " WHERE lemma = ?1");
    }
    ~ClozeReader()
    {
        // The statements go before their connection.
        forms.reset();
        related.reset();
        headwords.reset();
        root.reset();
        sense.reset();
        wordAt.reset();
        examples.reset();
        phrases.reset();
        definition.reset();
        wordNet.reset();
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
        const QList<Found> all = findAll(sentence, form, 1);
        return all.isEmpty() ? Found{} : all.first();
    }
    // Every place, in order, at most `limit`.
    QList<Found> findAll(const QString &sentence, const QString &form, qsizetype limit = 16)
    {
        QList<Found> found;
        const QString trimmed = form.trimmed();
        if (trimmed.isEmpty())
            return found;
        if (isPlainAscii(trimmed) && isPlainAscii(sentence)
            && std::none_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); })) {
            for (qsizetype from = 0; found.size() < limit;) {
                const auto [position, length] = findWholeAscii(sentence, trimmed, from);
                if (position < 0)
                    break;
                found.append({position, length});
                from = position + length;
            }
            return found;
        }
        auto it = patterns.find(trimmed);
        if (it == patterns.end()) {
            if (patterns.size() >= maxPatterns)
                patterns.clear();
            it = patterns.insert(trimmed, wholePattern(trimmed));
        }
        for (auto match = it->globalMatch(sentence); match.hasNext() && found.size() < limit;) {
            const QRegularExpressionMatch next = match.next();
            found.append({next.capturedStart(), next.capturedLength()});
        }
        return found;
    }

    // The commonest `limit` words with a sense that is `text` or `text`
    // with "的" or "地" ("危险": "danger", "dangerous", "risky").
    QStringList wordsMeaning(const QString &text, qsizetype limit)
    {
        std::vector<std::uint32_t> positions;
        for (const QString &spelt : {text, text + u'的', text + u'地'}) {
            if (!sense->reset().bind(1, spelt).next())
                continue;
            std::vector<std::uint32_t> some;
            const QByteArrayView bytes = sense->blob(0);
            LexiconSchema::decodePositions(reinterpret_cast<const unsigned char *>(bytes.data()), std::size_t(bytes.size()), some,
                                           limit);
            positions.insert(positions.end(), some.cbegin(), some.cend());
        }
        // Positions are ranks: the commonest words come first.
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        QStringList words;
        for (const std::uint32_t position : positions) {
            if (words.size() >= limit)
                break;
            if (wordAt->reset().bind(1, qint64(position)).next())
                words.append(wordAt->text(0));
        }
        return words;
    }

    // The words that follow `word` in its examples, right after it or
    // after a pronoun as its object ("excuse me from this class": "me",
    // "from").
    QSet<QString> wordsAfterInExamples(const QString &word)
    {
        static const QSet<QString> objects{"me", "you", "him", "her", "it", "us", "them", "himself", "herself",
                                           "themselves", "myself", "yourself", "itself", "ourselves", "oneself", "someone",
                                           "something"};
        static const QRegularExpression between(QStringLiteral("[^a-z']+"));
        QSet<QString> after;
        examples->reset().bind(1, word);
        while (examples->next()) {
            const QString english = examples->text(0);
            const QString matched = examples->text(1);
            for (const Found &place : findAll(english, matched, 4)) {
                const QStringList next = english.mid(place.position + place.length)
                                             .toLower()
                                             .split(between, Qt::SkipEmptyParts)
                                             .mid(0, 2);
                if (next.isEmpty())
                    continue;
                after.insert(next.first());
                if (next.size() > 1 && objects.contains(next.first()))
                    after.insert(next.at(1));
            }
        }
        return after;
    }

    // The parts of speech of `word`'s English senses ("r. throughout the
    // world"), for a word whose translation names none ("globally": "[计]
    // 全局地").
    ClozeGrammar::Parts definitionParts(const QString &word)
    {
        static const QRegularExpression tag(QStringLiteral("^([nvasr])[ .]"));
        ClozeGrammar::Parts parts = 0;
        if (!definition->reset().bind(1, word).next())
            return parts;
        QString text = definition->text(0);
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = tag.match(line.trimmed());
            if (!match.hasMatch())
                continue;
            const QChar letter = match.capturedView(1).front();
            parts |= letter == u'n'   ? ClozeGrammar::Noun
                     : letter == u'v' ? ClozeGrammar::Verb
                     : letter == u'r' ? ClozeGrammar::Adverb
                                      : ClozeGrammar::Adjective;
        }
        return parts;
    }

    // The parts of speech WordNet knows `word` as, all its senses' (none
    // where it does not know the word).
    ClozeGrammar::Parts wordNetParts(const QString &word)
    {
        return kept(wordNetAnswers, word, [this, &word] {
            ClozeGrammar::Parts parts = 0;
            for (SqlQuery &query = wordNet->reset().bind(1, word.toLower()); query.next();) {
                const qint64 part = query.integer(0);
                parts |= part == 1   ? ClozeGrammar::Noun
                         : part == 2 ? ClozeGrammar::Verb
                         : part == 3 ? ClozeGrammar::Adjective
                         : part == 4 ? ClozeGrammar::Adverb
                                     : 0u;
            }
            return parts;
        });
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
    // A candidate's headword; a word's root and its meaning.
    std::unique_ptr<HeadwordReader> headwords;
    std::unique_ptr<SqlQuery> root;
    // The words with a sense that is exactly a text, commonest first.
    std::unique_ptr<SqlQuery> sense;
    std::unique_ptr<SqlQuery> wordAt;
    // A word's example sentences, with the form each uses.
    std::unique_ptr<SqlQuery> examples;
    // Whether a headword falls between two keys.
    std::unique_ptr<SqlQuery> phrases;
    // A headword's English senses, and the parts of speech of its WordNet
    // senses.
    std::unique_ptr<SqlQuery> definition;
    std::unique_ptr<SqlQuery> wordNet;
    QHash<QString, QRegularExpression> patterns;
    // A lemma's root hint; the parts of speech of a word's English senses.
    QHash<QString, QString> hints;
    QHash<QString, ClozeGrammar::Parts> definitions;
    QHash<QString, ClozeGrammar::Parts> wordNetAnswers;
};

namespace {

// `display` written the way the answer is: "Apple" → "Pear", "APPLE" → "PEAR".
QString inCaseOf(const QString &display, const QString &answer)
{
    if (answer.size() > 1 && answer == answer.toUpper() && answer != answer.toLower())
        return display.toUpper();
    if (!answer.isEmpty() && answer.front().isUpper())
        return display.left(1).toUpper() + display.mid(1);
    return display;
}

// "v. 放弃；抛弃" lines of a senses list, at most two; those of the parts
// of speech in `prefer` first ("permitted" is "vt. 允许" before it is
// "n. 许可证"), or only those with `only` where there are any ("novels" is
// no "a. 新奇的"); then those of the parts in `known`, the parts WordNet
// knows the word as ("tentative" is "a. 试验性的" before "n. 试验"). With
// `ownLine`, where the word's first line is of another part, one line of
// `prefer` and then that one, its main sense ("cake" beside a verb's gap
// is "vt. 使结块；n. 蛋糕").
QString meaningOf(const J &senses, ClozeGrammar::Parts prefer = 0, bool only = false, ClozeGrammar::Parts known = 0,
                  bool ownLine = false)
{
    QStringList parts;
    J::Array ordered = senses.arrayValue();
    const auto lineOf = [](const J &sense) { return sense["partOfSpeech"].text() + u'|' + sense["meaning"].text(); };
    // The word's first line, where it is of another part than `prefer`.
    const QString ownFirst = ownLine && !ordered.empty()
                                     && !(ClozeGrammar::partsOfTags(ordered.front()["partOfSpeech"].text()) & prefer)
                               ? lineOf(ordered.front())
                               : QString();
    auto others = ordered.begin();
    if (prefer) {
        const auto preferred = [prefer](const J &sense) {
            return ClozeGrammar::partsOfTags(sense["partOfSpeech"].text()) & prefer;
        };
        others = std::stable_partition(ordered.begin(), ordered.end(), preferred);
        if (only && others != ordered.begin()) {
            ordered.erase(others, ordered.end());
            others = ordered.end();
        }
    }
    if (known) {
        std::stable_partition(others, ordered.end(), [known](const J &sense) {
            const ClozeGrammar::Parts tagged = ClozeGrammar::partsOfTags(sense["partOfSpeech"].text());
            return !(tagged & ~ClozeGrammar::OtherPart) || (tagged & known);
        });
    }
    if (!ownFirst.isEmpty() && others - ordered.begin() >= 2 && others != ordered.end() && lineOf(*others) == ownFirst)
        std::rotate(ordered.begin() + 1, others, others + 1);
    for (const J &sense : std::as_const(ordered)) {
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

// The parts of speech a meaning as `meaningOf` writes it names ("a. 小的；
// adv. 细小地": the adjective and the adverb).
ClozeGrammar::Parts partsNamedIn(const QString &meaning)
{
    ClozeGrammar::Parts parts = 0;
    for (const QStringView line : QStringView(meaning).split(u'；'))
        parts |= ClozeGrammar::partsOfTags(line);
    return parts;
}

// A form of the answer's own word the gap's grammar rules out ("has
// ___": "forgot") is the learner's slip too.
enum class Kind { LookAlike, Derivative, Kindred, Form };

struct Distractor
{
    QString display;
    QString base;
    Kind kind;
    // The entry it was made from, and where that is kept.
    ClozeCandidates::Group *group;
    const ClozeCandidates::Candidate *entry;
    QString phonetic;
    ClozeGrammar::Parts parts;
    // The parts of speech its form can be, where it is shown inflected: a
    // plural is a noun's, "minted" a verb's.
    ClozeGrammar::Parts formParts = 0;
    // A noun where the gap's noun could only stand before another word.
    bool asModifier = false;
    // A form's exchange code ("0" for the plain form): of the answer's own
    // word for a form of it, of the look-alike's for one shown in a form
    // the gap rules out.
    QString form;
};

// The parts of speech a form of the dictionary's word forms is: a plural
// a noun's, a comparative an adjective's or adverb's, the rest a verb's.
// Not `ClozeGrammar::partsForCode`, what a gap in that form takes: an
// "-ing" gap takes a noun, but "barrowing" is no form of the noun "barrow".
ClozeGrammar::Parts partsOfForm(const QString &code)
{
    using namespace ClozeGrammar;
    if (code == QLatin1String("s"))
        return Noun;
    if (code == QLatin1String("r") || code == QLatin1String("t"))
        return Adjective | Adverb;
    if (code.size() == 1 && QStringLiteral("pdi3").contains(code))
        return Verb;
    return Noun | Verb | Adjective | Adverb;
}

// Whether the written language puts `form` after a subject pronoun: a
// third person in use ("it flows", "she desires"), not a plural alone.
bool followsASubject(const Collocations &collocations, const QString &form)
{
    static const QStringList subjects{"he", "she", "it"};
    return std::any_of(subjects.cbegin(), subjects.cend(),
                       [&](const QString &subject) { return collocations.pairs(subject, form); });
}

// Whether `noun` is made from the adjective `adjective` by a suffix of
// nouns ("frugality", "arrogance"), not the word it is made from ("peace"
// of "peaceful").
bool madeFromAdjective(const QString &noun, const QString &adjective)
{
    static const QStringList suffixes{"ity", "ness", "ance", "ence", "ancy", "ency", "ism", "cy", "ty", "tion", "sion"};
    return noun.size() >= adjective.size()
        && std::any_of(suffixes.cbegin(), suffixes.cend(), [&noun](const QString &suffix) { return noun.endsWith(suffix); });
}

QString kindLabel(Kind kind)
{
    switch (kind) {
    case Kind::LookAlike:
        return QStringLiteral("形近词");
    case Kind::Kindred:
        return QStringLiteral("近义词");
    case Kind::Form:
        return QStringLiteral("词形");
    case Kind::Derivative:
        break;
    }
    return QStringLiteral("派生词");
}

// The word's first morpheme for the card's hint, glossed in Chinese; the
// word-root data's own glosses are English, so a part with no Chinese gloss
// is shown bare.
QString morphemeHint(const QString &spelling, const QString &english, const QString &kind)
{
    const bool prefix = kind == QLatin1String("prefix");
    const bool suffix = kind == QLatin1String("suffix");
    const QString form = prefix ? spelling + QLatin1Char('-') : suffix ? QLatin1Char('-') + spelling : spelling;
    const QString label = prefix ? QStringLiteral("前缀") : suffix ? QStringLiteral("后缀") : QStringLiteral("词根");
    const QString gloss = MorphemeGlosses::gloss(form, english);
    return gloss.isEmpty() ? QStringLiteral("%1 %2").arg(label, form) : QStringLiteral("%1 %2：%3").arg(label, form, gloss);
}

// A verb's participle the dictionary gives first as an adjective
// ("alleged": "a. 被断言的, 所谓的"; "overwhelming"): a word of its own,
// and a form of the verb as well.
bool isParticipleAdjective(const WordRow &row)
{
    const QString lemma = WordForms::exchangeLemma(row.exchange);
    if (lemma.isEmpty() || lemma.compare(row.word, Qt::CaseInsensitive) == 0)
        return false;
    const QString codes = WordForms::exchangeValue(row.exchange, u"1");
    if (!codes.contains(QLatin1Char('d')) && !codes.contains(QLatin1Char('i')))
        return false;
    // Lines are parted by a written "\n".
    const QString first = row.translation.section(QLatin1String("\\n"), 0, 0);
    return ClozeGrammar::partsOf(first) == ClozeGrammar::Adjective;
}

// How commonly a headword fit to stand as a wrong option is met: a plain
// lower-case word that is no other word's inflection (save a participle
// given as an adjective), no name, abbreviation, bare affix, function or
// crude word (`Traits::rank`).
qint64 optionRank(const WordRow &row, bool participle)
{
    constexpr qint64 unfit = std::numeric_limits<qint64>::max();
    if (row.word.size() < 3
        || std::any_of(row.word.cbegin(), row.word.cend(), [](QChar c) { return c < u'a' || c > u'z'; }))
        return unfit;
    // An inflection of another word, unless a word of its own as well
    // ("thought", "thoughts"; "rose", "roses").
    const QString lemma = WordForms::exchangeLemma(row.exchange);
    if (!lemma.isEmpty() && lemma.compare(row.word, Qt::CaseInsensitive) != 0 && !participle
        && !WordForms::inflectsOfItsOwn(row))
        return unfit;
    if (ClozeGrammar::isUnfitToOffer(row.translation))
        return unfit;
    // A word only the graduate lists hold ("farrow") is no exam word for
    // these learners.
    const QString tags = row.tag.simplified();
    if (!tags.isEmpty() && tags != QLatin1String("gre"))
        return 0;
    // Ranked by the British corpus alone, a word is mostly a name
    // ("brighton", "gerry", "terry").
    if (row.frq <= 0)
        return unfit;
    return std::min(row.frq, row.bnc > 0 ? row.bnc : unfit);
}

// A word of the school and college lists or among the commonest: a word of
// the answer's meaning is only a fair trap when the learner knows it.
bool isCoreWord(const WordRow &row)
{
    static const QStringList lists{"zk", "gk", "cet4", "cet6", "ky"};
    const QStringList tags = row.tag.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    constexpr qint64 common = 8000;
    return std::any_of(tags.cbegin(), tags.cend(), [](const QString &tag) { return lists.contains(tag); })
        || (row.frq > 0 && row.frq <= common) || (row.bnc > 0 && row.bnc <= common);
}

} // namespace

ClozeCandidates::ClozeCandidates(const RelatedWords &related, const Collocations *collocations)
    : m_related(related)
    , m_collocations(collocations)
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

// The senses read when some parts of speech go first.
constexpr int preferLimit = 8;

// The senses two words of one meaning are compared on: the lemma's main
// ones, the kindred word's first ones.
constexpr int mainSenses = 2;
constexpr int kindredSenses = 1;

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
    return keep(m_lemmas, word, maxRows, [&] { return shared(forms.lemmaOfSaved(word)); });
}

QStringList ClozeCandidates::formsOf(const QString &lemma, WordForms &forms)
{
    return keep(m_forms, lemma, maxRows, [&] { return forms.formsOf(lemma); });
}

std::shared_ptr<ClozeCandidates::Groups> ClozeCandidates::groups(const QString &lemma, ClozeReader &reader)
{
    return keep(m_groups, lemma, maxKept, [&] {
        const RelatedWords::Confusables found = m_related.confusables(lemma, *reader.related);
        // The questions' derivatives are the words of the lemma's stem (the
        // word page's list also holds words of a shared root or affix), and
        // their look-alikes reach further in long words, which have few
        // close ones.
        QStringList family = m_related.stemFamily(lemma);
        QStringList exclude = family;
        for (const QString &form : formsOf(lemma, *reader.forms))
            exclude.append(form.toLower());
        QStringList kindred;
        const auto addKindred = [&](const QString &word) {
            if (word != lemma && !exclude.contains(word) && !kindred.contains(word))
                kindred.append(word);
        };
        for (const QString &synonym : found.synonyms.mid(0, kindredSources)) {
            const QString lower = synonym.toLower();
            if (lower.contains(QLatin1Char(' ')))
                continue;
            addKindred(lower);
            for (const QString &word : m_related.stemFamily(lower))
                addKindred(word);
        }
        // The words whose first sense is the first sense of one of the
        // lemma's lines (a question takes those of its gap's line).
        QStringList sameSense;
        if (const std::shared_ptr<const WordRow> row = headword(lemma, reader)) {
            for (const QString &sense : ClozeGrammar::senseTexts(row->translation, 1)) {
                for (const QString &word : reader.wordsMeaning(sense, sameSenseWords)) {
                    if (word == lemma || word != word.toLower() || word.contains(QLatin1Char(' ')) || exclude.contains(word)
                        || kindred.contains(word) || sameSense.contains(word))
                        continue;
                    const std::shared_ptr<const WordRow> found = headword(word, reader);
                    if (found && ClozeGrammar::senseTexts(found->translation, 1, 1, true).value(0) == sense)
                        sameSense.append(word);
                }
            }
        }
        return std::make_shared<Groups>(found.synonyms, m_related.lookAlikes(lemma, exclude, 3), family, sameSense,
                                        kindred);
    });
}

const ClozeCandidates::Candidate *ClozeCandidates::entry(Group &group, qsizetype index, ClozeReader &reader)
{
    std::lock_guard lock(group.m_mutex);
    std::vector<std::unique_ptr<const Candidate>> &found = group.m_found;
    while (qsizetype(found.size()) <= index && qsizetype(found.size()) < group.m_limit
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

QString ClozeCandidates::meaning(Group &group, const Candidate &entry, unsigned prefer, bool only, const KnownParts &known)
{
    if (prefer)
        return meaning(entry.row, prefer, only, known, !only);
    std::lock_guard lock(group.m_mutex);
    if (!entry.meaning) {
        const unsigned parts = known ? known(*entry.row) : 0;
        entry.meaning = meaningOf(Headwords::senses(entry.row->translation, parts ? preferLimit : 3), 0, false, parts);
    }
    return *entry.meaning;
}

QString ClozeCandidates::meaning(const std::shared_ptr<const WordRow> &lemma, unsigned prefer, bool only,
                                 const KnownParts &known, bool ownLine)
{
    if (!lemma)
        return {};
    // The parts a word is known as are the same each time it is asked for.
    const QChar how = only ? QLatin1Char('!') : ownLine ? QLatin1Char('+') : QLatin1Char('/');
    return keep(m_meanings, lemma->word + how + QString::number(prefer), maxRows, [&lemma, prefer, only, &known, ownLine] {
        const unsigned parts = known ? known(*lemma) : 0;
        return meaningOf(Headwords::senses(lemma->translation, prefer || parts ? preferLimit : 3), prefer, only, parts,
                         ownLine);
    });
}

ClozeCandidates::Traits ClozeCandidates::traits(Group &group, qsizetype index)
{
    std::lock_guard lock(group.m_mutex);
    if (index < 0 || std::size_t(index) >= group.m_found.size())
        return {};
    if (group.m_traits.size() < group.m_found.size())
        group.m_traits.resize(group.m_found.size());
    std::optional<Traits> &traits = group.m_traits[std::size_t(index)];
    if (!traits) {
        const WordRow &row = *group.m_found[std::size_t(index)]->row;
        const bool participle = isParticipleAdjective(row);
        traits = Traits{optionRank(row, participle), isCoreWord(row), ClozeGrammar::partsOf(row.translation), participle,
                        ClozeGrammar::meaningCharacters(row.translation), ClozeGrammar::senseWords(row.translation, kindredSenses),
                        ClozeGrammar::meaningWords(row.translation),
                        ClozeGrammar::senseTexts(row.translation, 1, 1, true).value(0)};
    }
    return *traits;
}

std::shared_ptr<const ClozeCandidates::Meanings> ClozeCandidates::meanings(const std::shared_ptr<const WordRow> &lemma)
{
    if (!lemma)
        return std::make_shared<const Meanings>();
    return keep(m_lemmaMeanings, lemma->word, maxRows, [&lemma] {
        return std::make_shared<const Meanings>(Meanings{ClozeGrammar::partsOf(lemma->translation),
                                                         ClozeGrammar::meaningCharacters(lemma->translation),
                                                         ClozeGrammar::meaningWords(lemma->translation),
                                                         ClozeGrammar::senseWordsByLine(lemma->translation, mainSenses),
                                                         ClozeGrammar::senseWordsByLine(lemma->translation, 1, true),
                                                         ClozeGrammar::senseTexts(lemma->translation, 1, 1, true).value(0)});
    });
}

bool ClozeCandidates::beginsPhrases(const QString &word, ClozeReader &reader)
{
    return keep(m_beginsPhrases, word, maxRows, [&] {
        // Keys are lower case; "!" sorts right after the space.
        return reader.phrases->reset().bind(1, word + QLatin1Char(' ')).bind(2, word + QLatin1Char('!')).next();
    });
}

QSet<QString> ClozeCandidates::wordsAfter(const QString &word, ClozeReader &reader)
{
    return keep(m_wordsAfter, word, maxRows, [&] { return reader.wordsAfterInExamples(word); });
}

std::shared_ptr<const WordRow> ClozeCandidates::headword(const QString &spelling, ClozeReader &reader)
{
    return keep(m_headwords, spelling, maxRows, [&] { return shared(reader.headwords->row(spelling)); });
}

std::shared_ptr<const WordRow> ClozeCandidates::row(const QString &word, WordForms &forms)
{
    return keep(m_rows, word, maxRows, [&] { return shared(forms.find(word)); });
}

ClozeCandidates::Group::Group(const QStringList &spellings, qsizetype limit)
    : m_limit(limit)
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

namespace {

const std::array<QString, 7> formCodes{"p", "d", "i", "3", "s", "r", "t"};

constexpr qint64 maxRank = std::numeric_limits<qint64>::max();
constexpr qint64 genericRank = 1500;

// The words right before and after the gap as an n-gram model has them:
// "<s>" and "</s>" at the sentence's ends, none where a mark stands between
// ("decided, however").
std::pair<QString, QString> wordsBeside(const QString &sentence, qsizetype position, qsizetype length)
{
    const auto isWordChar = [](QChar c) { return c.isLetter() || c == u'\''; };
    qsizetype end = position;
    while (end > 0 && sentence.at(end - 1).isSpace())
        --end;
    QString before;
    if (end == 0) {
        before = QStringLiteral("<s>");
    } else if (isWordChar(sentence.at(end - 1))) {
        qsizetype start = end;
        while (start > 0 && isWordChar(sentence.at(start - 1)))
            --start;
        before = sentence.mid(start, end - start).toLower();
    }
    qsizetype start = position + length;
    while (start < sentence.size() && sentence.at(start).isSpace())
        ++start;
    QString after;
    if (start == sentence.size()) {
        after = QStringLiteral("</s>");
    } else if (isWordChar(sentence.at(start))) {
        qsizetype stop = start;
        while (stop < sentence.size() && isWordChar(sentence.at(stop)))
            ++stop;
        after = sentence.mid(start, stop - start).toLower();
    }
    return {before, after};
}

// How common a wrong option must be (`Traits::rank`): a look-alike or a
// word of the stem, told apart by sight, among the 20,000 commonest; a
// word of the same meaning, a trap only when it is met often, among the
// 15,000.
constexpr qint64 commonRank = 20000;
constexpr qint64 kindredRank = 15000;
// An adjective commoner than this fits too many gaps of its kind to be a
// wrong option there.
constexpr qint64 genericModifierRank = 7500;
// The most places one sentence may use the word in.
constexpr qsizetype maxGaps = 16;

// Whether a first sense names a kind of person ("股东", "用餐者", "乘客").
bool namesPerson(const QString &sense)
{
    static const QString persons = QStringLiteral("者人员家师手商东客士工民徒匠夫官");
    return sense.size() >= 2 && persons.contains(sense.back());
}

// Whether `other` is `word` with the opposite beginning on the same ending
// ("include", "exclude"; "increase", "decrease"): an opposite fits the
// sentence as well as the word does.
bool swapsPrefix(const QString &other, const QString &word)
{
    qsizetype shared = 0;
    while (shared < other.size() && shared < word.size() && other.at(other.size() - 1 - shared) == word.at(word.size() - 1 - shared))
        ++shared;
    if (shared < 3)
        return false;
    static const QList<QPair<QString, QString>> opposites{
        {"in", "ex"}, {"im", "ex"}, {"in", "de"}, {"in", "out"}, {"up", "down"}, {"en", "dis"}, {"em", "dis"},
        {"ap", "de"}, {"ac", "de"}, {"as", "de"}, {"pro", "con"}, {"max", "min"}, {"under", "over"}, {"pre", "post"},
        {"en", "de"}, {"im", "de"}, {"inter", "exter"}, {"ascend", "descend"}, {"", "un"}, {"", "dis"}, {"", "in"}, {"", "im"},
    };
    const QString mine = word.chopped(shared);
    const QString theirs = other.chopped(shared);
    return std::any_of(opposites.cbegin(), opposites.cend(), [&](const QPair<QString, QString> &pair) {
        return (mine == pair.first && theirs == pair.second) || (mine == pair.second && theirs == pair.first);
    });
}

// How many letters two words begin with alike: a word that shares most of
// the lemma's beginning is of its stem, whatever the stem lists say.
qsizetype sharedStart(const QString &a, const QString &b)
{
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a.at(n) == b.at(n))
        ++n;
    return n;
}

const QStringList &prefixes()
{
    static const QStringList prefixes{"un", "dis", "in", "im", "il", "ir", "non", "mis", "re", "de", "en", "em",
                                      "over", "under", "out", "pre", "co", "anti", "inter", "sub", "super", "trans",
                                      "a", "be", "fore", "up", "self", "counter"};
    return prefixes;
}

// How many letters two words begin with alike past a prefix both have:
// "underpin" and "underlying" share no stem.
qsizetype sharedStem(const QString &a, const QString &b)
{
    const qsizetype shared = sharedStart(a, b);
    qsizetype prefix = 0;
    for (const QString &candidate : prefixes()) {
        if (candidate.size() > prefix && candidate.size() <= shared && a.startsWith(candidate))
            prefix = candidate.size();
    }
    return shared - prefix;
}

// Whether `longer` is `word` with an affix before or after it ("unaware",
// "awareness", "encourage" of "courage"): of its family, whatever the
// stem lists say. Letters that make no affix make another word ("purge"
// holds "urge").
bool affixedOf(const QString &longer, const QString &word)
{
    const qsizetype at = longer.indexOf(word);
    if (at < 0 || longer.size() == word.size())
        return false;
    static const QStringList suffixes{"s", "es", "d", "ed", "ing", "er", "est", "ly", "ness", "ment", "less", "ful",
                                      "able", "ible", "al", "ic", "ive", "ion", "ation", "ity", "ous", "y", "ize",
                                      "ise", "ist", "ism", "ship", "hood", "ward", "wise", "like"};
    const QString before = longer.left(at);
    const QString after = longer.mid(at + word.size());
    return (before.isEmpty() || prefixes().contains(before)) && (after.isEmpty() || suffixes.contains(after));
}

// Whether two words are one stem of five letters or more, four past a
// prefix, with two suffixes ("jeopardy" and "jeopardize", "amputee" and
// "amputate", "irritable" and "irritate"): of one family, whatever the stem
// lists say. "overhead" and "overheat" share a longer start but no suffix,
// "oversee" and "oversize" only a prefix.
bool suffixedAlike(const QString &a, const QString &b)
{
    if (sharedStem(a, b) < 4)
        return false;
    static const QStringList suffixes{"", "e", "y", "ee", "ate", "ion", "ation", "ing", "ed", "er", "or", "ist", "ism",
                                      "ity", "ness", "ment", "able", "ible", "al", "ial", "ic", "ical", "ify", "ific",
                                      "fy", "ful", "ize", "ise", "ous", "ive", "ly", "ant", "ent", "ance", "ence", "ure",
                                      "ary", "ory", "s", "es"};
    constexpr qsizetype shortest = 5;
    for (qsizetype stem = sharedStart(a, b); stem >= shortest; --stem) {
        if (stem < a.size() && stem < b.size() && suffixes.contains(a.mid(stem)) && suffixes.contains(b.mid(stem)))
            return true;
    }
    return false;
}

// `word` in the American spelling where the British one differs by its
// ending ("rumour", "organise", "analyse", "centre", "catalogue"): two
// options that are one word spelt two ways are one option.
QString americanSpelling(const QString &word)
{
    QString spelt = word;
    if (spelt.size() >= 5 && spelt.contains(QLatin1String("our")))
        spelt.replace(QLatin1String("our"), QLatin1String("or"));
    static const char *const endings[][2]{
        {"isation", "ization"}, {"isations", "izations"}, {"ise", "ize"}, {"ised", "ized"}, {"ises", "izes"},
        {"ising", "izing"},     {"yse", "yze"},           {"ysed", "yzed"}, {"tre", "ter"},   {"tres", "ters"},
        {"ogue", "og"},
    };
    for (const auto &[british, american] : endings) {
        const QLatin1StringView ending(british);
        if (spelt.endsWith(ending) && spelt.size() > ending.size() + 2)
            return spelt.chopped(ending.size()) + QLatin1StringView(american);
    }
    return spelt;
}

// `text` without the marks that show nothing (soft hyphens, zero-width
// spaces and joiners, byte-order marks).
QString withoutInvisibleMarks(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Format; }))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Format)
            plain.append(c);
    }
    return plain;
}

} // namespace

bool ClozeCandidates::Group::holds(const QString &spelling) const
{
    qsizetype start = 0;
    for (const qsizetype end : m_ends) {
        if (QStringView(m_spellings).sliced(start, end - start) == spelling)
            return true;
        start = end;
    }
    return false;
}

std::optional<QByteArray> ClozeBuilder::question(const Source &source, std::mt19937 &random)
{
    using namespace ClozeGrammar;
    const QString word = source.word.trimmed();
    // Soft hyphens and zero-width marks show nothing: a word broken by one
    // would be missed as a gap and still read as the answer.
    const QString sentence = withoutInvisibleMarks(source.sentence);
    if (word.isEmpty() || isBlank(sentence) || !m_dictionary.isReady())
        return std::nullopt;
    WordForms &wordForms = *m_reader->forms;
    const std::shared_ptr<const WordRow> lemmaRow = m_candidates.lemmaOf(word.toLower(), wordForms);
    const QString lemma = lemmaRow ? lemmaRow->word : word;
    const QString lemmaLower = lemma.toLower();
    const QStringList lemmaFormList = m_candidates.formsOf(lemma, wordForms);

    // The answer: the saved form first, then the word, then its other forms.
    QStringList forms{source.matchedForm.trimmed(), word};
    forms += lemmaFormList;
    ClozeReader::Found found;
    for (const QString &form : forms) {
        found = m_reader->findWhole(sentence, form);
        if (found.position >= 0)
            break;
    }
    if (found.position < 0)
        return std::nullopt;
    const QString answer = sentence.mid(found.position, found.length);
    const QString answerLower = answer.toLower();

    // Every place the word stands is a gap, or the sentence gives the
    // answer away. Each gap shows the one answer, so a sentence that uses
    // two forms of the word gives no question.
    QList<ClozeReader::Found> gaps;
    QStringList tried;
    for (const QString &form : std::as_const(forms)) {
        const QString lower = form.trimmed().toLower();
        if (lower.isEmpty() || tried.contains(lower))
            continue;
        tried.append(lower);
        const QList<ClozeReader::Found> places = m_reader->findAll(sentence, form, maxGaps + 1);
        // More gaps than a sentence has: a text, not a sentence, and one
        // place left standing would give the answer away.
        if (places.size() > maxGaps)
            return std::nullopt;
        for (const ClozeReader::Found &place : places) {
            if (sentence.mid(place.position, place.length).toLower() != answerLower)
                return std::nullopt;
            const bool overlaps = std::any_of(gaps.cbegin(), gaps.cend(), [&place](const ClozeReader::Found &gap) {
                return place.position < gap.position + gap.length && gap.position < place.position + place.length;
            });
            if (!overlaps)
                gaps.append(place);
        }
    }
    std::sort(gaps.begin(), gaps.end(), [](const auto &a, const auto &b) { return a.position < b.position; });
    QString blanked;
    qsizetype copied = 0;
    for (const ClozeReader::Found &gap : std::as_const(gaps)) {
        blanked += QStringView(sentence).sliced(copied, gap.position - copied);
        blanked += blank;
        copied = gap.position + gap.length;
    }
    blanked += QStringView(sentence).sliced(copied);

    // Which form of the lemma the sentence uses, when the words around it
    // tell; the parts of speech the gap takes.
    QStringList codes;
    if (answerLower != lemmaLower && lemmaRow) {
        for (const QString &candidate : formCodes) {
            if (WordForms::exchangeValue(lemmaRow->exchange, candidate).toLower() == answerLower)
                codes.append(candidate);
        }
        // A verb whose past tense the lemma's row misspells ("plummet":
        // "plummetted") has it from the form's own row, which says it is
        // both ("plummeted": "pd").
        const bool past = codes.contains(QLatin1String("p"));
        if (past != codes.contains(QLatin1String("d"))) {
            const std::shared_ptr<const WordRow> own = m_candidates.row(answerLower, wordForms);
            const QString ownCodes = own ? WordForms::exchangeValue(own->exchange, QStringLiteral("1")) : QString();
            if (ownCodes.contains(QLatin1Char('p')) && ownCodes.contains(QLatin1Char('d')))
                codes.append(past ? QStringLiteral("d") : QStringLiteral("p"));
        }
    }
    const std::shared_ptr<const ClozeCandidates::Meanings> lemmaMeanings = m_candidates.meanings(lemmaRow);
    // An answer whose translation names no part of speech has them from
    // its English senses. (An option's translation must name its own: one
    // that names none is seldom of its headword's common meaning.)
    const auto englishParts = [this](const WordRow &row) {
        return ClozeReader::kept(m_reader->definitions, row.word, [this, &row] { return m_reader->definitionParts(row.word); });
    };
    // One whose translation names the adjective where its English senses
    // name the adverb alone is the adverb ("conveniently": "a. 方便",
    // "r. in a convenient manner").
    const auto partsOfRow = [&englishParts](const WordRow &row, Parts named) {
        if (!(named & ~OtherPart))
            return named | englishParts(row);
        if ((named & ~OtherPart) == Adjective && englishParts(row) == Adverb)
            return (named & OtherPart) | Adverb;
        return named;
    };
    // Those of a word whose translation names two parts of speech or more,
    // to tell which come first (see `ClozeCandidates::meaning`).
    const ClozeCandidates::KnownParts knownParts = [this](const WordRow &row) -> unsigned {
        return std::popcount(partsOf(row.translation) & ~OtherPart) > 1 ? m_reader->wordNetParts(row.word) : 0;
    };
    const Parts lemmaParts = lemmaRow ? partsOfRow(*lemmaRow, lemmaMeanings->parts) : lemmaMeanings->parts;
    // A verb sense the lemma's English senses give and its translation does
    // not ("critique": "n. 评论文章", "v. appraise critically").
    const bool untranslatedVerb = lemmaRow && !(lemmaParts & Verb) && (englishParts(*lemmaRow) & Verb);
    const QSet<QChar> &lemmaMeaning = lemmaMeanings->characters;
    const QSet<QString> &lemmaWords = lemmaMeanings->words;
    QString code = formIn(sentence, found.position, found.length, codes, lemmaParts);
    // A learner who saved "crowded" saved the adjective, not a form of
    // "crowd": unless the words around make it a past tense, the sentence
    // uses the adjective, and no form is named.
    // The explanations name it too ("与「contented」拼写相近").
    std::shared_ptr<const WordRow> answerRow;
    QString headword = lemma;
    if (!codes.isEmpty() && code != QLatin1String("p") && word.compare(answer, Qt::CaseInsensitive) == 0) {
        const std::shared_ptr<const WordRow> saved = m_candidates.row(answerLower, wordForms);
        if (saved && saved->word.compare(answer, Qt::CaseInsensitive) == 0 && (partsOf(saved->translation) & Adjective)) {
            answerRow = saved;
            headword = saved->word;
            code.clear();
            codes.clear();
        }
    }
    Parts needed = 0;
    bool nounBefore = false;
    if (!code.isEmpty()) {
        needed = formPartsIn(sentence, found.position, found.length, code);
    } else if (!codes.isEmpty()) {
        for (const QString &candidate : std::as_const(codes))
            needed |= partsForCode(candidate);
    } else {
        if (!answerRow)
            answerRow = m_candidates.row(answerLower, wordForms);
        needed = (answerRow ? partsOfRow(*answerRow, partsOf(answerRow->translation)) : 0)
               | (answerLower == lemmaLower ? lemmaParts : 0);
        const Parts own = needed;
        needed = needed ? basePartsIn(sentence, found.position, found.length, needed) : partsForCode({});
        // An adjective before another word, where a noun could stand too
        // ("a peace agreement").
        nounBefore = own && !(own & Noun) && (needed & Noun);
    }

    // What the answer means in the gap: the senses of the gap's part of
    // speech ("essential" is first a noun, "要素", but "必要的" before
    // "for").
    const QSet<QString> lemmaSenses = sensesFor(lemmaMeanings->mainSenses, needed & ~OtherPart);

    // The lemma's first sense in the gap, whole.
    const QSet<QString> lemmaFirst = sensesFor(lemmaMeanings->firstSenses, needed & ~OtherPart);

    const QString preposition = prepositionAfter(sentence, found.position + found.length);
    // Whether a word's examples with that preposition say it takes the
    // gap's pattern: nearly every noun is met before "of", which tells
    // nothing.
    const bool prepositionTells
        = !preposition.isEmpty() && !((needed & ~OtherPart) == Noun && preposition == QLatin1String("of"));

    // The last character of the lemma's first sense, where that names a
    // kind of thing or person ("杀虫剂", "用餐者": three characters or more).
    const QString &lemmaFirstSense = lemmaMeanings->firstSense;
    const QChar lemmaKind = lemmaFirstSense.size() > 2 ? lemmaFirstSense.back() : QChar();
    const bool lemmaPerson = namesPerson(lemmaFirstSense);

    // A few words each: a list is quicker than hashing them.
    QStringList excluded{lemmaLower, word.toLower(), answerLower};
    for (const QString &form : lemmaFormList)
        excluded.append(form.toLower());
    const bool phrase = answer.contains(QLatin1Char(' '));

    // Whether `longer` is `part` and another common word, one way or the
    // other ("counter" and "act" in "counteract"): the part says much of
    // what the whole says.
    const auto compoundOf = [this](const QString &longer, const QString &part) {
        const qsizetype rest = longer.size() - part.size();
        if (part.size() < 4 || rest < 3 || !(longer.startsWith(part) || longer.endsWith(part)))
            return false;
        const std::shared_ptr<const WordRow> other
            = m_candidates.headword(longer.startsWith(part) ? longer.right(rest) : longer.left(rest), *m_reader);
        return other && optionRank(*other, false) <= commonRank;
    };
    // Whether `lower` keeps most of the lemma's beginning, more than a
    // prefix both have: spelt from its stem.
    const auto spelledFromStem = [&lemmaLower](const QString &lower) {
        return sharedStart(lower, lemmaLower) >= std::max<qsizetype>(5, lemmaLower.size() / 2)
            && sharedStem(lower, lemmaLower) >= 3;
    };
    const std::shared_ptr<ClozeCandidates::Groups> groups = m_candidates.groups(lemmaLower, *m_reader);
    const ClozeCandidates::Group &synonyms = groups->lists[0];
    const ClozeCandidates::Group &family = groups->lists[2];
    const std::array<Kind, 3> kinds{Kind::Derivative, Kind::LookAlike, Kind::Kindred};
    std::array<QList<Distractor>, 3> pools;
    QStringList shown{answerLower};
    // Whether an option may be shown: not blank, not the answer or a form
    // of it, not shown already, and nowhere in the sentence, which would
    // give it away.
    const auto showable = [&](const QString &display, const QString &base) {
        const QString lower = display.toLower();
        const QString american = americanSpelling(lower);
        return !isBlank(display) && !excluded.contains(lower) && !shown.contains(lower)
            && std::none_of(shown.cbegin(), shown.cend(),
                            [&](const QString &other) {
                                return std::abs(other.size() - lower.size()) <= 2 && americanSpelling(other) == american;
                            })
            && m_reader->findWhole(blanked, display).position < 0 && m_reader->findWhole(blanked, base).position < 0;
    };
    // Look-alikes the gap's grammar takes, turned down above.
    QList<Distractor> ofTheGapsKind;
    const Collocations *collocations = m_candidates.collocations();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const Kind kind = kinds[k];
        ClozeCandidates::Group &group = groups->lists[kind == Kind::LookAlike ? 1 : kind == Kind::Derivative ? 2 : 3];
        // Some variety between rounds among the closest few.
        std::array<qsizetype, 4> closest{0, 1, 2, 3};
        qsizetype shuffled = 0;
        while (shuffled < qsizetype(closest.size()) && m_candidates.entry(group, shuffled, *m_reader))
            ++shuffled;
        std::shuffle(closest.begin(), closest.begin() + shuffled, random);
        for (qsizetype i = 0; pools[k].size() < 3; ++i) {
            const qsizetype at = i < shuffled ? closest[std::size_t(i)] : i;
            const ClozeCandidates::Candidate *entry = m_candidates.entry(group, at, *m_reader);
            if (!entry)
                break;
            const QString &base = entry->word;
            if (base.isEmpty() || excluded.contains(entry->lower) || base.contains(QLatin1Char(' ')) != phrase)
                continue;
            const WordRow &row = *entry->row;
            const ClozeCandidates::Traits traits = m_candidates.traits(group, at);
            // A participle stands where its verb does, in another form.
            if (traits.participle && (needed & Verb))
                continue;
            // An "-ly" adverb whose translation calls it an adjective is the
            // adverb ("eerily": "a. 怪诞的", "r. in an unnatural eery manner").
            const Parts ownParts = (traits.parts & ~OtherPart) == Adjective && entry->lower.endsWith(QLatin1String("ly"))
                                     ? partsOfRow(row, traits.parts)
                                     : traits.parts;
            const Parts parts = ownParts | (traits.participle ? Parts(Verb) : 0u);
            // A word of the same meaning is a trap only when the learner
            // meets it often; a word of the lemma's own stem, or one spelt
            // like it, is one to tell apart even when it is rarer
            // ("enormity" of "enormous", "habitable" beside "habitat"). A
            // pronoun, preposition or other function word is no word a
            // learner saves ("our" beside "occur").
            const qint64 frequent = kind == Kind::Kindred ? kindredRank : commonRank;
            if (row.word != base || traits.rank > frequent || !(parts & ~OtherPart))
                continue;
            // A word of the stem a learner sees as one: it keeps half the
            // lemma's beginning ("admission" of "admittedly", not
            // "admissible").
            if (kind == Kind::Derivative
                && sharedStart(entry->lower, lemmaLower) < std::max<qsizetype>(3, std::min(entry->lower.size(), lemmaLower.size()) / 2))
                continue;
            // Whether it means what the lemma means. A word of the same
            // meaning says with its first sense what the lemma's main senses
            // say; a look-alike shares no word of any meaning; a word of
            // the stem shares a character, or keeps all of a long lemma but
            // its ending and adds or drops letters ("typical", "typically";
            // "flexible", "flexibility"; one letter changed is a look-alike,
            // "steeple" beside "steeply").
            const auto ofTheStem = [&lemmaMeaning, &lemmaLower](const QString &lower, const QSet<QChar> &meaning) {
                return meaning.intersects(lemmaMeaning)
                    || (lemmaLower.size() >= 7 && lower.size() != lemmaLower.size()
                        && sharedStart(lower, lemmaLower) >= lemmaLower.size() - 2);
            };
            bool related = false;
            if (kind != Kind::Kindred) {
                related = kind == Kind::LookAlike ? traits.meaningWords.intersects(lemmaWords) : ofTheStem(entry->lower, traits.meaning);
            } else if (groups->sameSense.contains(entry->lower)) {
                // A word found by a sense of the lemma's, not as a synonym,
                // means first what the lemma means first in the gap
                // ("danger" and "risky": "危险"); a sense further down is a
                // meaning of its own ("moment" is "重要" too).
                related = lemmaFirst.contains(traits.firstSense);
            } else {
                related = traits.senseWords.intersects(lemmaSenses);
            }
            // Or made from a word of the stem by a suffix, with its meaning:
            // "deliberation" of "deliberate", of "deliberately".
            for (qsizetype j = 0; kind == Kind::Derivative && !related && j < ClozeCandidates::entryLimit; ++j) {
                const ClozeCandidates::Candidate *other = j == at ? nullptr : m_candidates.entry(group, j, *m_reader);
                if (!other && j != at)
                    break;
                if (!other || other->lower.size() < 5 || sharedStart(entry->lower, other->lower) < other->lower.size() - 2)
                    continue;
                const ClozeCandidates::Traits made = m_candidates.traits(group, j);
                related = made.meaning.intersects(traits.meaning) && ofTheStem(other->lower, made.meaning);
            }
            // A negative prefix on another word is no suffix on this one:
            // "informal" is "in" and "formal", not "inform" and "al". A
            // lemma that denies something has the prefix itself
            // ("indifferent", "漠不关心的", and "indifference"), and a word
            // whose rest is no word has no prefix ("unanimity", "无异议", of
            // "unanimously").
            if (kind == Kind::Derivative && related && ClozeGrammar::isNegated(row.translation)
                && !(lemmaRow && ClozeGrammar::isNegated(lemmaRow->translation, true))) {
                static const QStringList negativePrefixes{"in", "im", "il", "ir", "un", "dis", "non"};
                for (const QString &prefix : negativePrefixes) {
                    if (entry->lower.startsWith(prefix) && sharedStart(entry->lower.mid(prefix.size()), lemmaLower) < 3
                        && m_candidates.headword(entry->lower.mid(prefix.size()), *m_reader))
                        related = false;
                }
            }
            // A word of the same meaning is a trap only when the learner
            // knows it, and one that shares most of the lemma's beginning is
            // of its stem, whatever the stem lists say.
            if (kind == Kind::Kindred
                && (!traits.core || sharedStart(entry->lower, lemmaLower) >= std::max<qsizetype>(4, lemmaLower.size() / 2)))
                continue;
            QString display = base;
            Parts formParts = 0;
            // The parts of speech it is shown as.
            Parts optionParts = ownParts;
            // A look-alike of the lemma's meaning that keeps most of its
            // beginning, more than a prefix, is a word of its stem the stem
            // rules do not spell ("voluntary" of "volunteer", "curricular"
            // of "curriculum"; not "underlying" of "underpin").
            Kind as = kind;
            if (kind == Kind::LookAlike && related && !synonyms.holds(base) && !family.holds(base) && spelledFromStem(entry->lower))
                as = Kind::Derivative;
            // A word of the same meaning that keeps the lemma's first four
            // letters and its stem is of the stem, spelt apart by its suffix
            // ("pronounce" beside "pronunciation", "drama" beside
            // "dramatically").
            if (kind == Kind::Kindred && sharedStart(entry->lower, lemmaLower) >= 4 && sharedStem(entry->lower, lemmaLower) >= 3)
                as = Kind::Derivative;
            bool asModifier = false;
            if (as != Kind::LookAlike) {
                // Of the same stem or meaning, but of a part of speech the
                // gap does not take: the grammar rules it out. A noun made
                // from an adjective ("frugality") is no noun that stands
                // before another as the adjective does, unless the
                // dictionary knows it so ("security guard").
                asModifier = as == Kind::Derivative && nounBefore && parts == Noun && madeFromAdjective(entry->lower, lemmaLower)
                          && !m_candidates.beginsPhrases(entry->lower, *m_reader);
                if (!related || (parts & (asModifier ? needed & ~Noun : needed)))
                    continue;
            } else {
                // Only the spelling alike: not a synonym, not the word
                // inside a longer one ("aware", "unaware"), not a
                // derivative, nothing of the same meaning; and no word of
                // three letters beside one of five or more, which it does
                // not look like ("bee" beside "obese").
                if (related || (entry->lower.size() <= 3 && lemmaLower.size() >= 5) || synonyms.holds(base)
                    || family.holds(base) || affixedOf(base, lemmaLower)
                    || affixedOf(lemmaLower, base) || swapsPrefix(base, lemmaLower) || compoundOf(lemmaLower, entry->lower)
                    || compoundOf(entry->lower, lemmaLower))
                    continue;
                // A verb spelt from the stem of a lemma whose verb sense goes
                // untranslated may be that sense ("criticize" beside
                // "students ___ one another's work", "critique").
                if (untranslatedVerb && (parts & Verb) && spelledFromStem(entry->lower))
                    continue;
                // One of the stem with another suffix is of the family, told
                // apart by its part of speech ("beauty" beside "beautify").
                if (!(parts & needed) && suffixedAlike(entry->lower, lemmaLower))
                    as = Kind::Derivative;
                // One its examples use with the preposition after the gap
                // may take the gap's pattern ("excused from" beside
                // "excluded from").
                if ((parts & needed) && prepositionTells && m_candidates.wordsAfter(entry->lower, *m_reader).contains(preposition))
                    continue;
                // A word of the lemma's kind may stand where it stands
                // ("除草剂" beside "杀虫剂", "潜水者" beside "用餐者").
                if ((parts & needed) && !lemmaKind.isNull() && traits.firstSense.size() > 2
                    && traits.firstSense.endsWith(lemmaKind))
                    continue;
                // Nor may a person where a person stands: "questions from
                // ___" takes "stakeholders" and "smallholders" as well as
                // "shareholders".
                if ((parts & needed & Noun) && lemmaPerson && namesPerson(traits.firstSense))
                    continue;
                // One of the commonest words of the gap's own part of
                // speech fits too many sentences ("lend" and "send").
                const qint64 rank = std::min(row.frq > 0 ? row.frq : maxRank, row.bnc > 0 ? row.bnc : maxRank);
                const bool generic = (parts & needed) && rank <= genericRank;
                // In the answer's form, from the dictionary's forms only,
                // when the gap can take its part of speech.
                if (!codes.isEmpty()) {
                    const QStringList &wanted = code.isEmpty() ? codes : QStringList{code};
                    QString inflected;
                    for (const QString &candidate : wanted) {
                        const QString value = WordForms::exchangeValue(row.exchange, candidate).toLower();
                        if (value.isEmpty() || (!inflected.isEmpty() && value != inflected)) {
                            inflected.clear();
                            break;
                        }
                        inflected = value;
                    }
                    // A word of another part of speech stays as it is
                    // ("defect" is a noun, whatever form "defected" is).
                    if (parts & needed) {
                        // Nor a form its parts of speech do not have: the
                        // dictionary gives the noun "barrow" an "-ing".
                        for (const QString &form : wanted)
                            formParts |= partsOfForm(form);
                        formParts &= parts;
                        if (inflected.isEmpty() || !formParts)
                            continue;
                        // Nor one of a part of speech the word is not first
                        // that the written language never uses, whatever the
                        // dictionary's forms say: "fating" of the noun "fate",
                        // "peached" of "peach", but "finalizes".
                        if (collocations && !(formParts & firstParts(row.translation)) && collocations->available()
                            && !collocations->written(inflected))
                            continue;
                        // A third person spelt as the plural of a word first
                        // a noun is read as the plural where the written
                        // language never has it after a subject: "coals" is
                        // "煤块", not "v. 加煤", beside "The python ___ its
                        // body"; "flows" and "desires" are verbs too.
                        if (formParts == Verb && firstParts(row.translation) == Noun
                            && WordForms::exchangeValue(row.exchange, u"s").compare(inflected, Qt::CaseInsensitive) == 0
                            && !(collocations && followsASubject(*collocations, inflected))) {
                            formParts = Noun;
                            optionParts = Noun;
                        }
                        display = inflected;
                    }
                }
                // A gap that takes an adjective takes most common ones ("was
                // ___ about everything": curious, cautious, nervous), and
                // nothing here tells which; a rarer one says something too
                // particular to stand anywhere ("frugal" and "feudal",
                // "plausible" and "audible"). A gap that takes an adverb
                // takes rare ones too ("___ warned the staff": repeatedly,
                // belatedly, reputedly). A verb in the answer's form is
                // judged as a verb.
                const bool verbForm = formParts == Verb;
                if (generic || (!verbForm && ((parts & needed & Adverb) || ((parts & needed & Adjective) && rank < genericModifierRank)))) {
                    // Kept in case the question is short of options (see
                    // below).
                    ofTheGapsKind.append({display, base, as, &group, entry, row.phonetic, optionParts, formParts, false, {}});
                    continue;
                }
            }
            display = inCaseOf(display, answer);
            if (!showable(display, base))
                continue;
            shown.append(display.toLower());
            // Named by the parts of speech its translation gives.
            pools[as == kind ? k : 0].append(
                {display, base, as, &group, entry, row.phonetic, optionParts, formParts, asModifier, {}});
        }
    }
    // One of each kind there is, a derivative, a look-alike and a word of
    // the same meaning; then more look-alikes, derivatives and kindred.
    QList<Distractor> chosen;
    for (QList<Distractor> &pool : pools) {
        if (!pool.isEmpty())
            chosen.append(pool.takeFirst());
    }
    for (QList<Distractor> *pool : {&pools[1], &pools[0], &pools[2]}) {
        while (!pool->isEmpty() && chosen.size() < 3)
            chosen.append(pool->takeFirst());
    }
    // Short of options, a common look-alike of the gap's own kind that the
    // written language never puts beside the words around the gap, where
    // it does put the answer beside each of them: "mutually beneficial",
    // not "manually beneficial". Where the answer's company on one side is
    // not known, a look-alike missing there tells nothing ("teenagers
    // consistently check" beside "constantly").
    if (chosen.size() < 3 && !ofTheGapsKind.isEmpty() && collocations) {
        const auto [before, after] = wordsBeside(sentence, found.position, found.length);
        const QString said = answer.toLower();
        const bool pairsBefore = collocations->pairs(before, said);
        const bool pairsAfter = collocations->pairs(said, after);
        const bool wordBefore = !before.isEmpty() && before != QLatin1String("<s>");
        const bool wordAfter = !after.isEmpty() && after != QLatin1String("</s>");
        if ((pairsBefore || pairsAfter) && (pairsBefore || !wordBefore) && (pairsAfter || !wordAfter)) {
            for (Distractor &distractor : ofTheGapsKind) {
                distractor.display = inCaseOf(distractor.display, answer);
                const QString lower = distractor.display.toLower();
                if (!collocations->common(lower) || collocations->pairs(before, lower) || collocations->pairs(lower, after)
                    || !showable(distractor.display, distractor.base))
                    continue;
                shown.append(lower);
                chosen.append(distractor);
                if (chosen.size() == 3)
                    break;
            }
        }
    }
    // Short of one or two, forms of the word itself that the words around
    // the gap rule out: the plain form where the gap's form is known or the
    // answer is plain. With one other word, that makes the word-form
    // question exams set ("Students are ___ to use phones": forbidden,
    // forbid, forbade and a look-alike).
    const QString answerCode = answerLower == lemmaLower ? QStringLiteral("0") : code;
    if (!chosen.isEmpty() && chosen.size() < 3 && lemmaRow && !answerCode.isEmpty()) {
        const auto isAdjective = [this, &wordForms](const QString &word) {
            const std::shared_ptr<const WordRow> row = m_candidates.row(word, wordForms);
            return row && firstParts(row->translation) == Adjective;
        };
        for (const QString &ruled : formsRuledOut(sentence, found.position, found.length, answerCode, lemmaParts, isAdjective)) {
            const QString form = ruled == QLatin1String("0") ? lemma : WordForms::exchangeValue(lemmaRow->exchange, ruled);
            const QString display = inCaseOf(form, answer);
            if (isBlank(form) || form.contains(QLatin1Char(' ')) || shown.contains(display.toLower())
                || m_reader->findWhole(blanked, display).position >= 0)
                continue;
            // Two "-ed" spellings of one verb are one form, one of them
            // misspelt ("plummetted" beside "plummeted"), not a past tense
            // beside a participle.
            if (ruled == QLatin1String("p") && form.endsWith(QLatin1String("ed"))
                && WordForms::exchangeValue(lemmaRow->exchange, QStringLiteral("d")).endsWith(QLatin1String("ed")))
                continue;
            const std::shared_ptr<const WordRow> row = m_candidates.row(form.toLower(), wordForms);
            chosen.append(
                {display, lemma, Kind::Form, nullptr, nullptr, row ? row->phonetic : QString(), lemmaParts, 0, false, ruled});
            shown.append(display.toLower());
            if (chosen.size() == 3)
                break;
        }
    }
    // Short of one still, another form of a word of the stem whose part of
    // speech the gap rules out, as exam questions on word forms set them:
    // "hesitates" beside "hesitate" and "hesitant" in an adverb's gap. Only
    // a form the written language uses.
    if (chosen.size() == 2 && collocations && collocations->available()) {
        const QList<Distractor> two = chosen;
        for (const Distractor &stem : two) {
            if (stem.kind != Kind::Derivative || stem.formParts || !stem.entry || chosen.size() == 3)
                continue;
            // A noun's plural before a verb's third person where it is first
            // a noun ("tents", not the verb "to tent").
            const bool noun = ClozeGrammar::firstParts(stem.entry->row->translation) & Noun;
            const QString plural = QStringLiteral("s");
            const QString third = QStringLiteral("3");
            for (const QString &form : {noun ? plural : third, noun ? third : plural}) {
                // A plural stands where an adjective does after "are"
                // ("Economists are pessimists about it").
                const Parts of = partsOfForm(form) & stem.parts;
                if (!of || (of & needed) || (of == Noun && (needed & Adjective)))
                    continue;
                const QString value = WordForms::exchangeValue(stem.entry->row->exchange, form).toLower();
                const QString display = inCaseOf(value, answer);
                if (value.isEmpty() || !collocations->written(value) || !showable(display, stem.base))
                    continue;
                shown.append(value);
                chosen.append({display, stem.base, Kind::Derivative, stem.group, stem.entry, stem.phonetic, of, of, false, {}});
                break;
            }
        }
    }
    // Short of one still, a look-alike of the gap's kind in a form of the
    // word offered above, the two-by-two question exams set: "diploma" and
    // "dilemmas" beside "a real ___" give "diplomas", wrong in spelling and
    // in form alike. Only a form its part of speech has and the written
    // language uses.
    if (chosen.size() == 2 && collocations && collocations->available()) {
        const auto form = std::find_if(chosen.cbegin(), chosen.cend(), [](const Distractor &d) { return d.kind == Kind::Form; });
        const auto alike = std::find_if(chosen.cbegin(), chosen.cend(), [needed, &answerCode](const Distractor &d) {
            return d.kind == Kind::LookAlike && d.entry && (d.parts & needed) && (d.formParts || answerCode == QLatin1String("0"));
        });
        if (form != chosen.cend() && alike != chosen.cend()) {
            const bool plain = form->form == QLatin1String("0");
            const Parts of = plain ? alike->parts : partsOfForm(form->form) & alike->parts;
            const QString value
                = plain ? alike->base.toLower() : WordForms::exchangeValue(alike->entry->row->exchange, form->form).toLower();
            const QString display = inCaseOf(value, answer);
            if (of && !value.isEmpty() && !value.contains(QLatin1Char(' ')) && collocations->written(value)
                && showable(display, alike->base)) {
                shown.append(value);
                chosen.append({display, alike->base, Kind::LookAlike, alike->group, alike->entry, alike->phonetic, alike->parts,
                               plain ? 0 : of, false, form->form});
            }
        }
    }
    if (chosen.size() < 3)
        return std::nullopt;

    // The meanings of the part of speech the gap takes come first; of a
    // form of the word, only those of the form ("conversing" is "vi. 交谈",
    // whatever else "converse" is).
    const Parts prefer = (needed & ~OtherPart) == (Noun | Verb | Adjective | Adverb) ? 0 : needed;
    Parts ofForm = 0;
    for (const QString &form : code.isEmpty() ? codes : QStringList{code})
        ofForm |= partsOfForm(form) & lemmaParts;
    const std::shared_ptr<const WordRow> &meant = answerRow && answerLower != lemmaLower ? answerRow : lemmaRow;
    QString answerMeaning
        = m_candidates.meaning(meant, ofForm ? ofForm : prefer, ofForm != 0, knownParts);
    // The sense the sentence's own translation gives it comes first, where
    // the first meanings leave it out: "癫痫发作" gives "seizures" its
    // "[医] 发作".
    if (meant && !source.translation.isEmpty()) {
        const QString used = ClozeGrammar::senseIn(meant->translation, source.translation, ofForm ? ofForm : prefer);
        if (!used.isEmpty() && !answerMeaning.contains(used.mid(used.indexOf(QLatin1Char(' ')) + 1)))
            answerMeaning = answerMeaning.isEmpty() ? used : used + QStringLiteral("；") + answerMeaning;
    }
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
    const QString neededName = !code.isEmpty() ? QStringLiteral("「%1」的%2").arg(lemma, formName(code)) : partNames(needed & ~OtherPart);
    const QString adjectiveName = partNames(needed & ~(OtherPart | Noun));
    // The name of a form where a form of the word is offered: the plain
    // form is a noun's singular, an adjective's positive, a verb's own.
    const bool nounNumber = answerCode == QLatin1String("s") || std::any_of(chosen.cbegin(), chosen.cend(), [](const Distractor &d) {
                                return d.form == QLatin1String("s");
                            });
    const auto nameOfForm = [&answerCode, nounNumber](const QString &form, bool wanted) {
        if (form != QLatin1String("0"))
            return formName(form);
        if (nounNumber)
            return QStringLiteral("单数");
        if (answerCode == QLatin1String("r"))
            return QStringLiteral("原级");
        return wanted ? QStringLiteral("动词原形") : QStringLiteral("原形");
    };
    for (const Distractor &distractor : std::as_const(chosen)) {
        if (distractor.kind == Kind::Form) {
            // The senses of its form ("exchanging" is no "交换局").
            const Parts formOf = distractor.form == QLatin1String("0") ? 0 : partsOfForm(distractor.form) & lemmaParts;
            const QString meaning
                = formOf ? m_candidates.meaning(lemmaRow, formOf, true, knownParts) : answerMeaning;
            QString analysis = meaning.isEmpty() ? QString() : meaning + QStringLiteral("。");
            analysis += QStringLiteral("它是「%1」的%2，这里要用%3，词形不对。")
                            .arg(lemma, nameOfForm(distractor.form, false), nameOfForm(answerCode, true));
            options.append({distractor.display, distractor.base, kindLabel(distractor.kind), analysis, distractor.phonetic, false});
            continue;
        }
        const QString meaning
            = distractor.formParts
                ? m_candidates.meaning(*distractor.group, *distractor.entry, distractor.formParts, true, knownParts)
                : m_candidates.meaning(*distractor.group, *distractor.entry, distractor.kind == Kind::LookAlike ? prefer : 0,
                                       false, knownParts);
        // Why it does not fit: a look-alike the gap's grammar takes by its
        // meaning, every other option by its part of speech, as far as the
        // meanings shown name it ("small" shows "a." and "adv.", not the
        // noun further down).
        QString why;
        if (distractor.kind == Kind::LookAlike && !distractor.form.isEmpty()) {
            why = QStringLiteral("与「%1」拼写相近，意思却不同；它又是「%2」的%3，这里要用%4，词形也不对。")
                      .arg(headword, distractor.base, nameOfForm(distractor.form, false), nameOfForm(answerCode, true));
        } else if (distractor.kind == Kind::LookAlike && (distractor.parts & needed)) {
            why = QStringLiteral("与「%1」拼写相近，意思却不同，放进句中不合句意。").arg(headword);
        } else {
            const Parts shownParts = distractor.parts & partsNamedIn(meaning);
            why = (distractor.kind == Kind::Derivative  ? QStringLiteral("与「%1」同根，但它是%2")
                   : distractor.kind == Kind::Kindred ? QStringLiteral("与「%1」意思相近，但它是%2")
                                                      : QStringLiteral("与「%1」拼写相近，但它是%2"))
                      .arg(headword, partNames(shownParts ? shownParts : distractor.parts));
            const QString &against = distractor.asModifier ? adjectiveName : neededName;
            why += against.isEmpty() || against.contains(QStringLiteral("、"))
                       ? QStringLiteral("，词性不合这里的用法。")
                       : QStringLiteral("，这里要填%1，词性不对。").arg(against);
        }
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
        return root.reset().bind(1, lemmaLower).next() ? morphemeHint(root.text(0), root.text(1), root.text(2)) : QString();
    });

    // Members in the order J writes them.
    JsonText out;
    out.beginObject();
    out.key("answerBaseWord").string(word);
    out.key("answerDisplay").string(answer);
    out.key("blankedSentence").string(blanked);
    out.key("explanationSummary").string(summary);
    out.key("fullSentence").string(sentence);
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
