#pragma once

struct BuildContext;

// reverse_ranked: every one- and two-character Chinese query ranked for a
// learner ahead of time (see reverserank.h and lexiconschema.h).
bool buildReverseRanking(BuildContext &context);
