#include "core/store/studydatabase.h"

// The study database's schema, one step per version, oldest first. A step
// is never edited once shipped: a change is a new step at the end. Each
// family that keeps records here adds its steps and its categories below.
// Times are seconds since 2001-01-01T00:00:00Z.

namespace {

constexpr StudySchemaStep steps[] = {
    // 1: saved sentences, the cloze round in progress, the mistake book and
    // spelling weak points.
    {"CREATE TABLE study_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
     "CREATE TABLE context_sentences ("
     " seq INTEGER PRIMARY KEY,"
     " id TEXT NOT NULL UNIQUE,"
     " word TEXT NOT NULL,"
     " sentence TEXT NOT NULL,"
     " translation TEXT NOT NULL DEFAULT '',"
     " source TEXT NOT NULL DEFAULT '',"
     " matched_form TEXT NOT NULL DEFAULT '',"
     " tags TEXT NOT NULL DEFAULT '[]',"
     " review_count INTEGER NOT NULL DEFAULT 0,"
     " origin TEXT NOT NULL DEFAULT 'local',"
     " cloud_id TEXT NOT NULL DEFAULT '',"
     " created_at REAL NOT NULL,"
     " updated_at REAL NOT NULL,"
     " reviewed_at REAL,"
     // lower-case word, line feed, lower-case sentence with its white
     // space collapsed: the same sentence saved twice is one record.
     " same_key TEXT NOT NULL,"
     // Members of an imported record that have no column, kept as they came.
     " extra TEXT NOT NULL DEFAULT '{}');"
     "CREATE INDEX context_sentences_same ON context_sentences (same_key);"
     "CREATE TABLE quiz_sessions (kind TEXT PRIMARY KEY, session TEXT NOT NULL, saved_at REAL NOT NULL) WITHOUT ROWID;"
     "CREATE TABLE mistakes ("
     " word_key TEXT NOT NULL,"
     " category TEXT NOT NULL,"
     " word TEXT NOT NULL,"
     " meaning TEXT NOT NULL DEFAULT '',"
     " phonetic TEXT NOT NULL DEFAULT '',"
     " weight INTEGER NOT NULL,"
     " wrong_count INTEGER NOT NULL DEFAULT 0,"
     " right_count INTEGER NOT NULL DEFAULT 0,"
     " right_streak INTEGER NOT NULL DEFAULT 0,"
     " last_wrong_input TEXT NOT NULL DEFAULT '',"
     " last_reason TEXT NOT NULL DEFAULT '',"
     " context_sentence TEXT NOT NULL DEFAULT '',"
     " context_translation TEXT NOT NULL DEFAULT '',"
     " context_item_id TEXT NOT NULL DEFAULT '',"
     " created_at REAL NOT NULL,"
     " updated_at REAL NOT NULL,"
     " viewed INTEGER NOT NULL DEFAULT 0,"
     " PRIMARY KEY (word_key, category)) WITHOUT ROWID;"
     "CREATE INDEX mistakes_by_weight ON mistakes (weight DESC, updated_at DESC);"
     "CREATE TABLE spelling_points ("
     " word_key TEXT PRIMARY KEY,"
     " word TEXT NOT NULL,"
     " mistake_count INTEGER NOT NULL DEFAULT 0,"
     " success_streak INTEGER NOT NULL DEFAULT 0,"
     " last_wrong_input TEXT NOT NULL DEFAULT '',"
     " active INTEGER NOT NULL DEFAULT 1,"
     " created_at REAL NOT NULL,"
     " updated_at REAL NOT NULL) WITHOUT ROWID;"},
    // 2: the user's own mnemonic notes, by lower-case word.
    {"CREATE TABLE mnemonic_notes ("
     " id TEXT PRIMARY KEY,"
     " word TEXT NOT NULL,"
     " note_type TEXT NOT NULL DEFAULT '',"
     " text TEXT NOT NULL,"
     " created_at REAL NOT NULL,"
     " updated_at REAL NOT NULL);"
     "CREATE INDEX mnemonic_notes_word ON mnemonic_notes (word, created_at);"},
    // 3: the mistake book by book and weight, for drawing practice rounds
    // without reading every entry.
    {"CREATE INDEX mistakes_by_book_weight ON mistakes (category, weight, word);"},
    // 4: saved sentences by how often they were reviewed, for drawing the
    // whole list's rounds without reading every sentence.
    {"CREATE INDEX context_sentences_by_reviews ON context_sentences (review_count);"},
};

#define TEXT_BYTES(column) "length(CAST(" column " AS BLOB))"

constexpr StudyCategory categories[] = {
    {"contextSentences",
     "SELECT count(*), coalesce(sum(" TEXT_BYTES("id") "+" TEXT_BYTES("word") "+" TEXT_BYTES("sentence") "+" TEXT_BYTES(
         "translation") "+" TEXT_BYTES("source") "+" TEXT_BYTES("matched_form") "+" TEXT_BYTES("tags") "+" TEXT_BYTES("origin") "+" TEXT_BYTES(
         "cloud_id") "+" TEXT_BYTES("extra") "), 0) FROM context_sentences",
     "DELETE FROM context_sentences"},
    {"contextQuiz", "SELECT count(*), coalesce(sum(" TEXT_BYTES("kind") "+" TEXT_BYTES("session") "), 0) FROM quiz_sessions",
     "DELETE FROM quiz_sessions"},
    {"mistakes",
     "SELECT count(*), coalesce(sum(" TEXT_BYTES("word") "+" TEXT_BYTES("category") "+" TEXT_BYTES("meaning") "+" TEXT_BYTES(
         "phonetic") "+" TEXT_BYTES("last_wrong_input") "+" TEXT_BYTES("last_reason") "+" TEXT_BYTES("context_sentence") "+" TEXT_BYTES(
         "context_translation") "+" TEXT_BYTES("context_item_id") "), 0) FROM mistakes",
     "DELETE FROM mistakes"},
    {"spelling",
     "SELECT count(*), coalesce(sum(" TEXT_BYTES("word") "+" TEXT_BYTES("last_wrong_input") "), 0) FROM spelling_points",
     "DELETE FROM spelling_points"},
};

#undef TEXT_BYTES

} // namespace

std::span<const StudySchemaStep> studySchemaSteps()
{
    return steps;
}

std::span<const StudyCategory> studyCategories()
{
    return categories;
}
