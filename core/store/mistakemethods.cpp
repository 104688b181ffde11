/*
 * Registers the "mistakes" and "spelling" methods in the method table. Each is a lambda that reads
 * its arguments from the params, calls the mistake book or the spelling points, and turns what
 * comes back into a reply. They are all registered as concurrent and keep no state between calls,
 * so random generators and draws are local to one call. Two do more than pass values on: recording
 * a wrong answer adds a dictionary note first, and the sentence quiz joins mistakes with saved
 * sentences before it builds questions.
 */
#include "core/store/storemethods.h"

#include "core/params.h"
#include "core/related/headwords.h"
#include "core/store/clozebuilder.h"
#include "core/store/studyparams.h"
#include "core/text/wordforms.h"

#include <QHash>

#include <random>

namespace {

using namespace StudyParams;

// A practice round of words when the caller names no size.
constexpr qint64 defaultSampleSize = 20;
constexpr qint64 maxSampleSize = 1000;
// Shared by mistakes.sample and mistakes.buildSentenceQuiz, so both take word filters of the same
// size.
constexpr qsizetype maxFilterWords = 100000;
constexpr qint64 maxListPage = 100000;

// The short meaning and phonetic shown with a mistake, from the dictionary.
std::pair<QString, QString> dictionaryNote(const Dictionary &dictionary, const QString &word)
{
    // The word is looked up as given first; only when that finds no row is its lower-case form
    // passed to lemmaOf. When both fail the result is two empty strings, and the mistake is
    // recorded without a note.
    WordForms forms(dictionary);
    std::optional<WordRow> row = forms.find(word);
    if (!row)
        row = forms.lemmaOf(word.toLower());
    if (!row)
        return {};
    QStringList senses;
    const J list = Headwords::senses(row->translation, 3);
    // One line per sense: "n." with "apple" gives "n. apple", and a sense without a part of speech
    // gives the meaning alone, with no leading space.
    for (const J &sense : list.arrayValue()) {
        const QString pos = sense["partOfSpeech"].text();
        senses.append(pos.isEmpty() ? sense["meaning"].text() : pos + QLatin1Char(' ') + sense["meaning"].text());
    }
    return {senses.join(QLatin1Char('\n')), row->phonetic};
}

} // namespace

void registerMistakeMethods(MethodTable &table, EngineServices &services)
{
    // The lambdas below hold references to these services and run after this function has
    // returned, so the services must live as long as the table.
    MistakeBook &book = services.mistakes;
    SpellingPoints &spelling = services.spelling;

    // {}: both books, heaviest first; {offset?, limit?}: a page of them,
    // with the total.
    table.add(QStringLiteral("mistakes.list"), Execution::Concurrent, [&book](const J &params, const CallContext &) {
        // Without a page the reply is the list itself; with one, the same listJson call fills in
        // the total that goes out beside the items.
        const std::optional<ListPage> page = listPage(params, maxListPage);
        if (!page)
            return MethodResult::written(book.listJson());
        qint64 total = 0;
        const QByteArray items = book.listJson(page->offset, page->limit, &total);
        return pageReply(items, total, *page);
    });

    table.add(QStringLiteral("mistakes.status"), Execution::Concurrent, [&book](const J &, const CallContext &) {
        return J(J::Object{{QStringLiteral("hasUnread"), book.hasUnread()}});
    });

    table.add(QStringLiteral("mistakes.markViewed"), Execution::Concurrent, [&book](const J &, const CallContext &) {
        book.markViewed();
        // The answer is not read back from the book, so a mistake recorded in the meantime shows
        // only in a later mistakes.status.
        return J(J::Object{{QStringLiteral("hasUnread"), false}});
    });

    // The book comes from "category" when given, else from the reason.
    table.add(QStringLiteral("mistakes.recordWrong"), Execution::Concurrent, [&services, &book](const J &params, const CallContext &) {
        MistakeBook::Wrong wrong;
        wrong.word = StudyParams::word(params);
        wrong.reason = text(params, "reason", 200);
        wrong.wrongInput = text(params, "wrongInput", maxWordCharacters * 8).trimmed();
        wrong.contextSentence = StudyParams::sentence(params, "contextSentence", false).trimmed();
        wrong.contextTranslation = text(params, "contextTranslation", maxTranslationLength).trimmed();
        wrong.contextItemId = text(params, "contextItemId", 200).trimmed();
        wrong.category = StudyParams::category(params);
        // The sentence was trimmed above, so one made of blanks counts as none here and does not
        // by itself turn the mistake into a sentence mistake.
        if (wrong.category.isEmpty())
            wrong.category = MistakeBook::categoryFor(wrong.reason, !wrong.contextSentence.isEmpty());
        std::tie(wrong.meaning, wrong.phonetic) = dictionaryNote(services.dictionary, wrong.word);
        return book.recordWrong(wrong);
    });

    table.add(QStringLiteral("mistakes.recordRight"), Execution::Concurrent, [&book](const J &params, const CallContext &) {
        return book.recordRight(StudyParams::word(params), StudyParams::category(params));
    });

    table.add(QStringLiteral("mistakes.get"), Execution::Concurrent, [&book](const J &params, const CallContext &) {
        return book.get(StudyParams::word(params), StudyParams::category(params));
    });

    table.add(QStringLiteral("mistakes.remove"), Execution::Concurrent, [&book](const J &params, const CallContext &) {
        return J(J::Object{{QStringLiteral("removed"), book.remove(StudyParams::word(params), StudyParams::category(params))}});
    });

    table.add(QStringLiteral("mistakes.clear"), Execution::Concurrent, [&book](const J &params, const CallContext &) {
        // The qualified name is needed: the new variable hides the function of the same name from
        // its own initialiser on.
        const QString category = StudyParams::category(params);
        if (category.isEmpty())
            return J(J::Object{{QStringLiteral("removed"), book.clear()}});
        qint64 removed = 0;
        // One book is emptied entry by entry. The total adds up what each remove reports rather
        // than the length of the list, and an entry added after the list was read stays.
        for (const MistakeBook::Entry &entry : book.entries(category, {}))
            removed += book.remove(entry.word, category);
        return J(J::Object{{QStringLiteral("removed"), removed}});
    });

    // Words to drill, heavier ones more likely and earlier.
    table.add(QStringLiteral("mistakes.sample"), Execution::Concurrent, [&book](const J &params, const CallContext &) {
        const QStringList words = StudyParams::texts(params, "words", maxFilterWords);
        qint64 limit = optionalInt(params, "limit", 0, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        // Zero and negative limits mean the default: -5 gives 20, 50 stays 50, and 5000 is cut to
        // 1000.
        limit = limit > 0 ? std::min(limit, maxSampleSize) : defaultSampleSize;
        std::mt19937 random{std::random_device{}()};
        const QStringList sample = book.sample(StudyParams::category(params), words, limit, random);
        return J::strings(sample);
    });

    // A cloze round over the sentence book: each word in the sentence it was
    // missed in (the saved sentence when it still exists).
    table.add(QStringLiteral("mistakes.buildSentenceQuiz"), Execution::Concurrent, [&services, &book](const J &params, const CallContext &call) {
        // Works in batches: pick some mistakes, fetch their saved sentences in one call, build
        // questions, and repeat until the round is full, the entries run out or the call is
        // cancelled. An entry may give no question, so more entries than questions can be used.
        const QString category = QStringLiteral("sentence");
        const QStringList words = StudyParams::texts(params, "words", maxFilterWords);
        std::mt19937 random{std::random_device{}()};
        // The whole book is drawn from a few entries at a time; a filter's
        // entries are read together and put in the same order.
        MistakeBook::Draw drawing(category);
        std::vector<MistakeBook::Entry> filtered;
        std::vector<std::size_t> order;
        // Kept outside the batch loop so that each batch goes on where the last one stopped and no
        // filtered entry is used twice.
        std::size_t at = 0;
        if (!words.isEmpty()) {
            filtered = book.entries(category, words);
            std::vector<qint64> weights;
            for (const MistakeBook::Entry &entry : filtered)
                weights.push_back(entry.weight);
            // Holds indexes into the filtered entries. With weights 3 and 12, the second comes
            // first in 12 of 15 draws, or 80 percent.
            order = heavierFirst(weights, random);
        }
        ClozeBuilder builder(services.dictionary, services.clozeCandidates);
        QList<QByteArray> questions;
        while (questions.size() < clozeRoundSize && !call.isCancelled()) {
            const qsizetype size = clozeBatch(questions.size());
            std::vector<MistakeBook::Entry> entries;
            if (words.isEmpty()) {
                entries = book.draw(drawing, size, random);
            } else {
                for (; at < order.size() && qsizetype(entries.size()) < size; ++at)
                    entries.push_back(filtered[order[at]]);
            }
            // An empty batch means the entries are used up; without this exit a round that cannot
            // be filled would loop until cancelled.
            if (entries.empty())
                break;
            // Their saved sentences, read together.
            QStringList ids;
            for (const MistakeBook::Entry &entry : entries) {
                if (!entry.contextItemId.isEmpty())
                    ids.append(entry.contextItemId);
            }
            QHash<QString, ClozeBuilder::Source> saved;
            for (ClozeBuilder::Source &source : services.contextSentences.clozeSources(ids))
                saved.insert(source.itemId, std::move(source));
            for (const MistakeBook::Entry &entry : entries) {
                // Checked for each entry too, since a batch can hold more entries than the round
                // has places left.
                if (questions.size() >= clozeRoundSize || call.isCancelled())
                    break;
                ClozeBuilder::Source source = clozeSource(entry);
                // The copy kept with the mistake is the fallback. The saved sentence replaces it
                // only when it still belongs to the same word, ignoring case, so one since edited
                // for another word is not used.
                if (const auto item = saved.constFind(entry.contextItemId);
                    item != saved.cend() && item->word.trimmed().compare(entry.word, Qt::CaseInsensitive) == 0) {
                    source = *item;
                    // The saved record may differ in case or outer blanks, so the book's own
                    // spelling of the word is put back.
                    source.word = entry.word;
                }
                if (std::optional<QByteArray> question = builder.question(source, random))
                    questions.append(std::move(*question));
            }
        }
        // A cancelled call also ends here, with the questions built so far.
        return clozeReply(questions);
    });

    table.add(QStringLiteral("spelling.active"), Execution::Concurrent, [&spelling](const J &, const CallContext &) {
        return J(spelling.active());
    });

    table.add(QStringLiteral("spelling.getDrill"), Execution::Concurrent, [&spelling](const J &params, const CallContext &) {
        return spelling.drill(StudyParams::word(params));
    });

    table.add(QStringLiteral("spelling.recordMistake"), Execution::Concurrent, [&spelling](const J &params, const CallContext &) {
        // Unlike wrongInput above, the typed text is not trimmed here, so outer blanks reach the
        // spelling points as they were typed.
        return spelling.recordMistake(StudyParams::word(params), text(params, "typed", maxWordCharacters * 8));
    });

    table.add(QStringLiteral("spelling.recordSuccess"), Execution::Concurrent, [&spelling](const J &params, const CallContext &) {
        return spelling.recordSuccess(StudyParams::word(params));
    });

    table.add(QStringLiteral("spelling.clear"), Execution::Concurrent, [&spelling](const J &, const CallContext &) {
        return J(J::Object{{QStringLiteral("removed"), spelling.clear()}});
    });
}
