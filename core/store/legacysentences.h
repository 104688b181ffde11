#pragma once

#include <QString>

#include <optional>

struct sqlite3;

// Earlier versions kept the saved sentences in "context-sentences.json" in
// the profile folder. On the first start with the study database the file
// is renamed to "….json.migrating", its records are written into the
// database in one transaction, and only once that is committed is it
// renamed to "….json.migrated", where it stays. A start that finds a
// ".migrating" file (the last one ended half way) imports it again; records
// already in the database (same id, or same word and sentence) are skipped.
// Returns what the user must be told, if anything.
std::optional<QString> importLegacySentences(sqlite3 *db, const QString &profileFolder);

QString legacySentenceFileName();
