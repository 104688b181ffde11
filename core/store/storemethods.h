#pragma once

#include "core/engineservices.h"
#include "core/methodtable.h"

// "contextSentences.*" (but the cloud ones) and "contextQuiz.*" over the
// study database.
void registerStoreMethods(MethodTable &table, EngineServices &services);
// "mistakes.*" and "spelling.*".
void registerMistakeMethods(MethodTable &table, EngineServices &services);

// The editor's fields of "contextSentences.update" and ".publish", checked.
SentenceStore::Edit sentenceEdit(const J &params, const Dictionary &dictionary);

// {item, items}: a changed record (when given) and the whole list after the
// change, as the editor's requests answer. The caller that keeps its own
// copy of the list sends "items": false and gets {item} alone.
MethodResult sentencesReply(SentenceStore &store, const std::optional<J> &item, const J &params);

// A page of a list method: "offset" (0 or more, 0 when missing) and "limit"
// (1 to `maxLimit`). None when neither is given: the caller wants the whole
// list, a bare array, as always.
struct ListPage
{
    qint64 offset = 0;
    qint64 limit = 0;
};
std::optional<ListPage> listPage(const J &params, qint64 maxLimit);
// {items, total, offset, limit}: the page's rows as JSON text and how many
// the whole list holds.
MethodResult pageReply(const QByteArray &items, qint64 total, const ListPage &page);

// A cloze round's reply: its questions, JSON text each, as one array.
MethodResult clozeReply(const QList<QByteArray> &questions);

// A sentence mistake as a cloze question's source: the word in the sentence
// it was missed in.
ClozeBuilder::Source clozeSource(const MistakeBook::Entry &entry);

// Works out ahead, in the background, the words the first cloze rounds over
// the whole sentence list and over the sentence mistakes will meet, so that
// the first rounds cost what later ones do. Once in the engine's run.
void prepareClozeRounds(EngineServices &services);

// The cloze round sizes: a round never asks more questions than this.
inline constexpr qsizetype clozeRoundSize = 20;
// How many candidates a round reads next, having `asked` questions: a few
// more than it still wants, since some make no question.
inline qsizetype clozeBatch(qsizetype asked)
{
    const qsizetype wanted = clozeRoundSize - asked;
    return wanted + wanted / 2 + 1;
}
