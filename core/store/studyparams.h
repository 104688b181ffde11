#pragma once

#include "base/j.h"

#include <QString>
#include <QStringList>

#include <optional>

// Readers for the study methods' params, with the limits the editors keep:
// counted in characters as a reader sees them (grapheme clusters), each
// breach an "invalid_params" error whose Chinese message says what is
// allowed.
namespace StudyParams {

inline constexpr qsizetype maxWordCharacters = 100;
inline constexpr qsizetype maxSentenceCharacters = 2000;
inline constexpr qsizetype maxTags = 10;
inline constexpr qsizetype maxTagCharacters = 30;
inline constexpr qsizetype maxTranslationLength = 40000;
inline constexpr qsizetype maxSourceLength = 200;

qsizetype characterCount(const QString &text);

// "word": required, trimmed, not blank, at most 100 characters.
QString word(const J &params, const char *name = "word");
// A sentence: at most 2000 characters; required and not blank when asked.
QString sentence(const J &params, const char *name, bool required);
// An optional text member of at most `maxLength` UTF-16 units; "" when missing.
QString text(const J &params, const char *name, qsizetype maxLength);
// "tags": at most 10 texts of at most 30 characters each, trimmed, blanks
// and repeats (ignoring case) dropped.
QStringList tags(const J &params);
// "category": "spelling" or "sentence" (any case, trimmed); "" when missing or blank.
QString category(const J &params);
// A list of texts; empty when missing.
QStringList texts(const J &params, const char *name, qsizetype maxCount);

} // namespace StudyParams
