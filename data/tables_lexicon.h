#pragma once

struct BuildContext;

// The lexicon tables (rank order, suggestions, spelling, Chinese reverse
// index) from the words table; see lexiconschema.h.
bool buildLexiconTables(BuildContext &context);
