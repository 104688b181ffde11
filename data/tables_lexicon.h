#pragma once

struct BuildContext;

// The lexicon tables (suggestions, Chinese reverse index) from
// the ranked words table; see lexiconschema.h.
bool buildLexiconTables(BuildContext &context);
