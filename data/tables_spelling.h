#pragma once

struct BuildContext;

// The spelling index (see spellingschema.h) from the ranked words table and
// the lemma list's forms; runs after the related tables, which read that list.
bool buildSpellingTables(BuildContext &context);
