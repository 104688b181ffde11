#pragma once

struct BuildContext;

// The tables behind related words, example sentences and offline
// definitions. All words are stored in lower case; lists keep their input's
// order in an explicit column.
//
//   lemma_forms(lemma, form, frequency)          lemma.en.txt: form -> lemma
//   resemble_members(group_id, position, word, note)
//                                                resemble.txt synonym groups
//   word_roots(id, root, kind, meaning)          wordroot.txt; kind is
//                                                "root", "prefix" or "suffix"
//   word_root_members(root_id, word)             the words listed under a root
//   common_words(word, rank)                     frequent and exam words, the
//                                                look-alike and derivative
//                                                candidates (lower rank: more
//                                                common)
//   wordnet_synsets(id, pos, gloss)              pos "n" "v" "a" "r"
//   wordnet_senses(lemma, synset_id, sense_rank, word_order)
//   example_sentences(id, english, translation, context_english,
//                     context_translation, source, translation_terms)
//   example_links(word, paper, sentence_id, rank, matched)
//                                                one row per word a sentence
//                                                is listed under; paper "ALL"
//                                                when it belongs to no exam
//                                                paper; matched = the forms of
//                                                the word in the sentence,
//                                                separated by line feeds
//
// The lemma, resemble and wordroot inputs are optional: a missing file gives
// an empty table and a note in the report.
bool buildRelatedTables(BuildContext &context);

// WordNet's synsets, senses, glosses and usage examples, read from the data.*
// and index.* files of sources.wordnetDir. Needs the words and lemma_forms
// tables. Without WordNet the tables stay empty and the report says so.
bool buildWordNetTables(BuildContext &context);
