/*
 * Binds the saved sentences, the cloze rounds over them and the one unfinished round to named
 * methods in the engine's table. A handler checks its parameters first, then goes to the sentence
 * store or the study database, and answers with a J value or with JSON text put together from
 * pieces that are JSON already. Rounds are built in batches: the store yields sources,
 * questionsFrom turns them into questions, and more are read while the round is short. A
 * background job runs the same question builder ahead of time to fill the shared cloze candidates.
 */
#include "core/store/storemethods.h"

#include "base/jsontext.h"
#include "core/params.h"
#include "core/store/clozebuilder.h"
#include "core/store/studyparams.h"
#include "core/text/sentences.h"
#include "core/text/textclassifier.h"
#include "core/text/textmethods.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <random>

namespace {

using namespace StudyParams;

// A saved round is the application's own record, kept as it came; this
// bounds what one may cost.
constexpr qsizetype maxQuizSessionBytes = qsizetype(4) * 1024 * 1024;
constexpr qsizetype maxQuizIds = 100000;

// Text of nothing but white space becomes a null string, so that one isEmpty() test covers missing
// and blank; other text comes back untrimmed.
QString nonBlank(const QString &text)
{
    return text.trimmed().isEmpty() ? QString() : text;
}

// The form of `word` as `sentence` has it, for highlighting; `given` when
// the caller named one.
QString formIn(const Dictionary &dictionary, const QString &sentence, const QString &word, const QString &given)
{
    if (!given.trimmed().isEmpty())
        return given.trimmed();
    // No translation is passed, since the matched form alone is used from the result.
    return Sentences::findContext(sentence, QString(), searchFormsOf(dictionary, word, QString())).matchedForm;
}

// Whether `text` is one JSON object on one line, as a saved round is
// written: checked, not decoded, before it goes into a reply as it is.
class OneLineObject
{
public:
    // The parser has to end exactly at the end of the text, so anything after the closing brace
    // fails, a line feed included. UTF-8 is tested apart because string() lets bytes from 0x80 up
    // through unexamined.
    static bool check(QByteArrayView text)
    {
        OneLineObject reader(text);
        return !text.isEmpty() && text.front() == '{' && reader.value(0) && reader.m_at == text.size() && text.isValidUtf8();
    }

private:
    // Bounds the recursion of value(), and with it the stack a deeply nested row can use. The
    // outer object is depth 0, so a value at depth 257 is refused.
    static constexpr int maxDepth = 256;

    explicit OneLineObject(QByteArrayView text)
        : m_text(text)
    {
    }
    bool more() const { return m_at < m_text.size(); }
    // The end of the text reads as '\0', which starts no token, so the callers need no end test of
    // their own.
    char peek() const { return more() ? m_text[m_at] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    // value() calls this after peeking a letter, so m_at lies inside the text, as sliced()
    // requires.
    bool word(const char *literal)
    {
        const QByteArrayView expected(literal);
        if (m_text.sliced(m_at).startsWith(expected)) {
            m_at += expected.size();
            return true;
        }
        return false;
    }
    bool string()
    {
        if (!take('"'))
            return false;
        while (more()) {
            // Without the cast, a byte from 0x80 up would be negative where char is signed and
            // would fail the control character test below.
            const auto c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"')
                return true;
            // A raw line break inside a string fails here. Between tokens no white space is
            // accepted at all, and the two together keep the text on one line.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                // A text that ends in the backslash gives '\0' here and is refused below, before
                // anything more is read.
                const char escaped = peek();
                ++m_at;
                if (escaped == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        if (!std::isxdigit(static_cast<unsigned char>(peek())))
                            return false;
                        ++m_at;
                    }
                } else if (!QByteArrayView("\"\\/bfnrt").contains(escaped) || escaped == '\0') {
                    return false;
                }
            }
        }
        return false;
    }
    bool number()
    {
        const qsizetype start = m_at;
        take('-');
        // Tells whether at least one digit was there, which is what refuses "-", "1." and "1e".
        // "-1.5e+3" passes through it three times: for 1, 5 and 3.
        const auto digits = [this] {
            const qsizetype from = m_at;
            while (std::isdigit(static_cast<unsigned char>(peek())))
                ++m_at;
            return m_at > from;
        };
        if (!digits())
            return false;
        if (take('.') && !digits())
            return false;
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return m_at > start;
    }
    // Reads one value and leaves m_at just behind it; on false m_at means nothing, and the callers
    // give up at once. Recursion goes one depth further for each nested object or array.
    bool value(int depth)
    {
        if (depth > maxDepth)
            return false;
        switch (peek()) {
        case '{':
            ++m_at;
            // Empty objects are settled before the loop, which demands a member on each turn. That
            // is also why {"a":1,} fails: after the comma string() finds a brace.
            if (take('}'))
                return true;
            do {
                if (!string() || !take(':') || !value(depth + 1))
                    return false;
            } while (take(','));
            return take('}');
        case '[':
            ++m_at;
            if (take(']'))
                return true;
            do {
                if (!value(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        // Whatever starts no other value lands here, the end of the text and white space included,
        // and fails for want of a digit.
        default:
            return number();
        }
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
};

// Questions from `sources` in order, at most `wanted`; sentences that give
// none are passed over.
QList<QByteArray> questionsFrom(EngineServices &services, const std::vector<ClozeBuilder::Source> &sources,
                                std::mt19937 &random, const CallContext &call, qsizetype wanted)
{
    ClozeBuilder builder(services.dictionary, services.clozeCandidates);
    QList<QByteArray> questions;
    for (const ClozeBuilder::Source &source : sources) {
        // Tested before each source, so a cancelled call stops between questions and hands back
        // those it has.
        if (questions.size() >= wanted || call.isCancelled())
            break;
        if (std::optional<QByteArray> question = builder.question(source, random))
            questions.append(std::move(*question));
    }
    return questions;
}

} // namespace

// The values go by position. The first and the last two stay null, and the builder gets the word,
// its sentence and the translation.
ClozeBuilder::Source clozeSource(const MistakeBook::Entry &entry)
{
    return {QString(), entry.word, entry.contextSentence, entry.contextTranslation, QString(), QString()};
}

void prepareClozeRounds(EngineServices &services)
{
    // Far more than the kept lemmas: the work stops once they are kept.
    constexpr qsizetype maxSources = 16384;
    // The job holds `services` by reference, so they must outlive it.
    services.clozeCandidates.prepareAhead([&services](const std::atomic<bool> &stopping) {
        std::vector<ClozeBuilder::Source> sentences;
        std::vector<MistakeBook::Entry> mistakes;
        try {
            // Both lists are read in full before any question is built, so the slow part works on
            // copies and needs no further read of either list here.
            sentences = services.contextSentences.leastReviewed(maxSources);
            mistakes = services.mistakes.entries(QStringLiteral("sentence"), {});
        } catch (const MethodError &) {
            // An unusable study file: the rounds will say so themselves.
            return;
        }
        // The smaller of the two sizes, so the list is cut and never filled up with empty entries.
        mistakes.resize(std::min(mistakes.size(), std::size_t(maxSources)));
        // The study file is free again: the rest may wait for whatever else
        // the machine has to do. The questions themselves are thrown away:
        // what they leave kept is the point. The two lists in turn, each from
        // the words met first.
        QThread::currentThread()->setPriority(QThread::IdlePriority);
        ClozeBuilder builder(services.dictionary, services.clozeCandidates);
        // Left at its default seed: the questions are dropped, so their random choices need not
        // differ between runs.
        std::mt19937 random;
        // Runs to the end of the longer list. Two sentences and four mistakes are met as s0, m0,
        // s1, m1, m2, m3.
        for (std::size_t i = 0; i < std::max(sentences.size(), mistakes.size()); ++i) {
            // Asked once per pair, so at most two more questions are built after a stop.
            if (stopping || services.clozeCandidates.preparedEnough())
                return;
            if (i < sentences.size())
                builder.question(sentences[i], random);
            if (i < mistakes.size())
                builder.question(clozeSource(mistakes[i]), random);
        }
    });
}

// The questions are put in as they are, without parsing them again; a round without any gives an
// empty array.
MethodResult clozeReply(const QList<QByteArray> &questions)
{
    JsonText reply;
    reply.beginArray();
    for (const QByteArray &question : questions)
        reply.raw(question);
    reply.endArray();
    return MethodResult::written(reply.take());
}

MethodResult sentencesReply(SentenceStore &store, const std::optional<J> &item, const J &params)
{
    // By now the change is written, which is why sentenceEdit tests this parameter beforehand.
    const bool withList = optionalBool(params, "items", true);
    JsonText reply;
    reply.beginObject();
    // A record that can't be encoded is answered as null, so the reply stays valid JSON.
    if (item)
        reply.key("item").raw(item->encode().value_or("null"));
    // Read here, after the caller's change, so the list already shows it.
    if (withList)
        reply.key("items").raw(store.listJson());
    reply.endObject();
    return MethodResult::written(reply.take());
}

std::optional<ListPage> listPage(const J &params, qint64 maxLimit)
{
    if (!params.contains(u"offset") && !params.contains(u"limit"))
        return std::nullopt;
    ListPage page;
    page.offset = optionalInt(params, "offset", 0, 0);
    // An offset alone takes the largest page: {offset: 100} on the sentence list means offset 100
    // and limit 50000.
    page.limit = optionalInt(params, "limit", maxLimit, 1, maxLimit);
    return page;
}

// Offset and limit are those applied, defaults filled in, so the caller can tell where the next
// page starts.
MethodResult pageReply(const QByteArray &items, qint64 total, const ListPage &page)
{
    JsonText reply;
    reply.beginObject();
    reply.key("items").raw(items);
    reply.key("total").number(total);
    reply.key("offset").number(page.offset);
    reply.key("limit").number(page.limit);
    reply.endObject();
    return MethodResult::written(reply.take());
}

SentenceStore::Edit sentenceEdit(const J &params, const Dictionary &dictionary)
{
    // Checked before anything is written.
    optionalBool(params, "items", true);
    SentenceStore::Edit edit;
    // An id of white space alone is trimmed to empty, and the store then takes the edit as one
    // without an id.
    edit.id = text(params, "id", 200).trimmed();
    edit.word = StudyParams::word(params);
    edit.sentence = StudyParams::sentence(params, "sentence", true).trimmed();
    edit.translation = text(params, "translation", maxTranslationLength).trimmed();
    edit.source = text(params, "source", maxSourceLength).trimmed();
    edit.tags = StudyParams::tags(params);
    edit.cloudId = text(params, "cloudId", 200).trimmed();
    // Comes after the word and the sentence are set, since the form is searched for in them when
    // the caller gives none.
    edit.matchedForm = formIn(dictionary, edit.sentence, edit.word, text(params, "matchedForm", maxWordParamLength));
    return edit;
}

void registerStoreMethods(MethodTable &table, EngineServices &services)
{
    // The lambdas outlive this function. Capturing `store` by reference binds them to the object
    // in `services`, not to this local name, so `services` has to live as long as the table.
    SentenceStore &store = services.contextSentences;

    // Two shapes: {word, sentence, translation, source, matchedForm?} from
    // the sentence editor and the word page; {word, matchedForm, paragraph,
    // translation, source} from the translation page, whose sentence is cut
    // out of the paragraph here.
    table.add(QStringLiteral("contextSentences.save"), Execution::Concurrent, [&services](const J &params, const CallContext &) {
        SentenceStore::Entry entry;
        entry.word = StudyParams::word(params);
        entry.source = text(params, "source", maxSourceLength).trimmed();
        const QString matchedForm = nonBlank(text(params, "matchedForm", maxWordParamLength)).trimmed();
        const QString translation = text(params, "translation", maxTranslationLength);
        const QString sentence = nonBlank(StudyParams::sentence(params, "sentence", false));
        // A form named by the caller joins the search, so both shapes below can find an inflected
        // word by it.
        const QStringList forms = searchFormsOf(services.dictionary, entry.word, matchedForm);

        // A sentence wins over a paragraph when both are sent.
        if (!sentence.isEmpty()) {
            entry.sentence = sentence.trimmed();
            entry.translation = translation.trimmed();
            // The form as the sentence has it, for highlighting; the
            // caller's form when the sentence does not hold the word.
            const QString found = Sentences::findContext(entry.sentence, QString(), forms).matchedForm;
            // Here the caller's form is kept even if the sentence has another; in the paragraph
            // branch the form found in the text is stored instead.
            entry.matchedForm = matchedForm.isEmpty() ? found : matchedForm;
        } else {
            const QString paragraph = nonBlank(text(params, "paragraph", TextClassifier::maxTextLength));
            if (paragraph.isEmpty())
                throw invalidParams(QStringLiteral("缺少要收藏的例句。"));
            // The whole translation goes in, and the one saved is what findContext returns beside
            // the sentence.
            const Sentences::Context context = Sentences::findContext(paragraph, translation, forms);
            if (context.sentence.isEmpty())
                throw MethodError(QStringLiteral("not_found"),
                                  QStringLiteral("在段落中没有找到「%1」所在的句子。").arg(entry.word));
            // The paragraph was held to the limit for texts alone, so the sentence cut from it
            // needs the sentence limit checked here, before the save.
            if (characterCount(context.sentence) > maxSentenceCharacters)
                throw invalidParams(QStringLiteral("所在句子过长，无法收藏。"));
            entry.sentence = context.sentence;
            entry.translation = context.translation;
            entry.matchedForm = context.matchedForm;
        }
        return services.contextSentences.save(entry);
    });

    // {}: every sentence, oldest first; {offset?, limit?}: a page of them,
    // with the total.
    table.add(QStringLiteral("contextSentences.list"), Execution::Concurrent, [&store](const J &params, const CallContext &) {
        const std::optional<ListPage> page = listPage(params, SentenceStore::maxItems);
        // Without paging parameters the reply is the bare array, not an object with a total.
        if (!page)
            return MethodResult::written(store.listJson());
        qint64 total = 0;
        const QByteArray items = store.listJson(page->offset, page->limit, &total);
        return pageReply(items, total, *page);
    });

    // The editor's save: no id creates the sentence. Answers the record and
    // the whole list, or the record alone with "items": false.
    table.add(QStringLiteral("contextSentences.update"), Execution::Concurrent, [&services, &store](const J &params, const CallContext &) {
        // Runs from the inside out: the fields are checked, the record is written, then the list
        // is read for the reply. A failed check or an unknown id therefore throws before any reply
        // is begun.
        return sentencesReply(store, store.update(sentenceEdit(params, services.dictionary)), params);
    });

    table.add(QStringLiteral("contextSentences.remove"), Execution::Concurrent, [&store](const J &params, const CallContext &) {
        // An unknown id is no error here: it answers false, while review throws "not_found" for
        // one.
        return J(J::Object{{QStringLiteral("removed"), store.remove(requireNonEmptyString(params, "id", 200))}});
    });

    table.add(QStringLiteral("contextSentences.review"), Execution::Concurrent, [&store](const J &params, const CallContext &) {
        return store.review(requireNonEmptyString(params, "id", 200));
    });

    table.add(QStringLiteral("contextSentences.clear"), Execution::Concurrent, [&store](const J &, const CallContext &) {
        // "removed" is a count here, not the true or false of contextSentences.remove.
        return J(J::Object{{QStringLiteral("removed"), store.clear()}});
    });

    // {ids}: a round over those sentences, in a fresh order; {}: a round
    // over all of them, the least practised first. Fewer questions when
    // fewer sentences make one.
    table.add(QStringLiteral("contextSentences.buildQuiz"), Execution::Concurrent, [&services, &store](const J &params, const CallContext &call) {
        // An empty list means a round over everything. A list holding nothing but empty ids passes
        // this test, loses them below and gives an empty round.
        QStringList ids = StudyParams::texts(params, "ids", maxQuizIds);
        std::mt19937 random{std::random_device{}()};
        QList<QByteArray> questions;
        if (ids.isEmpty()) {
            // Kept across the batches: it remembers which sentences were met, so a later batch
            // goes on where the last one stopped.
            SentenceStore::RoundDraw draw;
            while (questions.size() < clozeRoundSize && !call.isCancelled()) {
                // The first batch asks for 20 + 10 + 1 = 31 sentences. If they make 18 questions,
                // 2 are still wanted and the next batch asks for 2 + 1 + 1 = 4.
                const std::vector<ClozeBuilder::Source> sources = store.drawForRound(draw, clozeBatch(questions.size()), random);
                // Every sentence was met. Without this exit a list too small for a full round
                // would loop forever, as the number of questions no longer grows.
                if (sources.empty())
                    break;
                questions.append(questionsFrom(services, sources, random, call, clozeRoundSize - questions.size()));
            }
            return clozeReply(questions);
        }
        QSet<QString> seen;
        // Keeps the first of equal ids and drops empty ones, so no sentence is asked twice in a
        // round.
        ids.removeIf([&seen](const QString &id) {
            const bool again = id.isEmpty() || seen.contains(id);
            seen.insert(id);
            return again;
        });
        // Shuffled before the batches are cut, so when there are more ids than a round needs,
        // chance picks which ones are used.
        std::shuffle(ids.begin(), ids.end(), random);
        for (qsizetype at = 0; at < ids.size() && questions.size() < clozeRoundSize && !call.isCancelled();) {
            // Taken before the questions grow, because `at` must move on by the same size that was
            // cut. It counts ids, not sources: unknown ids yield none but are passed all the same.
            // mid() shortens the last batch.
            const qsizetype size = clozeBatch(questions.size());
            questions.append(questionsFrom(services, store.clozeSources(ids.mid(at, size)), random, call,
                                           clozeRoundSize - questions.size()));
            at += size;
        }
        return clozeReply(questions);
    });

    // The unfinished cloze round, kept whole as the application wrote it.
    table.add(QStringLiteral("contextQuiz.load"), Execution::Concurrent, [&services](const J &, const CallContext &) {
        StudyDatabase::Session session(services.study);
        StudyStatement &query = session.statement("SELECT session FROM quiz_sessions WHERE kind = 'context'");
        // No saved round is answered with an empty J, not with an error.
        if (!query.next())
            return MethodResult(J());
        // Handed back as it was saved; a row that is not what the engine
        // wrote (its file edited or damaged) reads as no round.
        QByteArray saved = query.bytes(0);
        // The text goes into the reply unparsed, so broken JSON here would spoil the whole reply
        // and not just this value.
        if (!OneLineObject::check(saved))
            return MethodResult(J());
        return MethodResult::written(std::move(saved));
    });

    table.add(QStringLiteral("contextQuiz.save"), Execution::Concurrent, [&services](const J &params, const CallContext &) {
        J::Object round;
        // Other members are dropped, so the row holds nothing but these six; absent ones are left
        // out, not stored as null.
        for (const char *member : {"questions", "currentIndex", "correctCount", "wrongCount", "wrongRecords", "mistakeKinds"}) {
            if (params.contains(QString::fromLatin1(member)))
                round.insert(QString::fromLatin1(member), params[member]);
        }
        // The one member a round can't do without; the rest may be missing.
        if (!round.value(QStringLiteral("questions")).isArray())
            throw invalidParams(QStringLiteral("自测进度缺少题目，未能保存。"));
        // Encoded and measured before the session is opened, so a refused round leaves the earlier
        // one in place. The text must stay compact: contextQuiz.load accepts no white space
        // between tokens.
        const std::optional<QByteArray> bytes = J(round).encode();
        if (!bytes || bytes->size() > maxQuizSessionBytes)
            throw invalidParams(QStringLiteral("自测进度过大，未能保存。"));
        StudyDatabase::Session session(services.study);
        // The conflict on `kind` keeps a single row for the sentence round: a later save replaces
        // the earlier one.
        session.statement("INSERT INTO quiz_sessions (kind, session, saved_at) VALUES ('context', ?1, ?2)"
                          " ON CONFLICT (kind) DO UPDATE SET session = excluded.session, saved_at = excluded.saved_at")
            .bind(1, QString::fromUtf8(*bytes))
            .bind(2, studyClockNow())
            .run();
        return J(J::Object{{QStringLiteral("saved"), true}});
    });

    // {all: false}: the sentence round; {all: true}: every saved round.
    table.add(QStringLiteral("contextQuiz.clear"), Execution::Concurrent, [&services](const J &params, const CallContext &) {
        // This branch leaves the deleting to the study database and returns before a session is
        // opened here.
        if (optionalBool(params, "all", false))
            return J(J::Object{{QStringLiteral("cleared"), services.study.clear(QStringLiteral("contextQuiz")) > 0}});
        StudyDatabase::Session session(services.study);
        session.statement("DELETE FROM quiz_sessions WHERE kind = 'context'").run();
        // Read in the same session right after the DELETE, so it tells whether that statement
        // removed a row; with no saved round the answer is false.
        return J(J::Object{{QStringLiteral("cleared"), session.changes() > 0}});
    });
}
