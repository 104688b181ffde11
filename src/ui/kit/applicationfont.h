#pragma once

// Gives the application its typeface: a Simplified Chinese sans-serif that
// also carries Latin letters, so Han characters always take their mainland
// forms (a Japanese or Traditional fallback can otherwise be picked by the
// locale) and one face serves a mixed line instead of two. The size stays
// the desktop's. Families that are not installed are skipped; with none of
// them the desktop's own font stays.
void useApplicationFont();
