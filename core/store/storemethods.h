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
// change, as the editor's requests answer.
MethodResult sentencesReply(SentenceStore &store, const std::optional<J> &item);

// The cloze round sizes: a round never asks more questions than this.
inline constexpr qsizetype clozeRoundSize = 20;
